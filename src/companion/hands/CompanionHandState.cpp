/*
 * Turns a pickup into a blended arm pose and puts contacts and layer weights back afterwards.
 * OnPostPickupItem caches where the hand and elbow stand and restarts the ease. ApplyIK then
 * blends from that cached pose to the item's hold pose, writes the goal into holdRetargeting and
 * hands it to m_holdArmIK with the weight from HoldWeight. InitializeIK has to run before any of
 * this, because it builds m_holdArmIK and finds the animator. The pre and post holding-transform
 * hooks form a pair that shares cachedSelfItemPos and cachedSelfItemRot.
 */
#include "companion/hands/CompanionHandState.h"

#include <algorithm>
#include <cmath>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// The animator state of a hold form; a form outside the table is logged and changes nothing.
std::optional<int32_t> HoldFormState(CompanionAnimations::HoldFormAnimation form) {
  const std::optional<int32_t> state = CompanionAnimations::GetHoldAnimationState(form);
  if (!state)
    engine::LogError("[Companion] No hold-form state for " + std::string(engine::EnumName(form)) +
                     "; the hand layer stays as it is");
  return state;
}

// Items whose content lists no colliders use the ones on their object.
std::vector<engine::Collider*> CollidersOf(Item* item) {
  if (item->colliders().empty()) return item->gameObject()->GetComponentsInChildren<engine::Collider>(true);
  std::vector<engine::Collider*> colliders;
  for (const auto& c : item->colliders())
    if (engine::Collider* a = c.Get()) colliders.push_back(a);
  return colliders;
}

}  // namespace

REGISTER_COMPONENT(CompanionHandState);

void CompanionHandState::Fields(engine::FieldVisitor& v) {
  HandState::Fields(v);
  v.Visit("armAndHandColliders", armAndHandColliders);
  v.Visit("m_handRestPoseRotation", m_handRestPoseRotation);
}

// [SECTION] Set-up

void CompanionHandState::InitializeIK() {
  // Works from the pose the rig has at the time of the call: the shoulder's base rotation and both
  // bone lengths are measured from it. The owner must already be set.
  Character* c = owner();
  if (!c) {
    engine::LogError("[Companion] Hand holder " + gameObject()->name() + " has no owner; no arm IK");
    return;
  }
  // Found before the bones are checked, so the hand layers still work on a rig whose arm bones are
  // missing.
  m_animator = c->gameObject()->GetComponent<engine::Animator>();
  const bool        right = rightSide();
  const std::string side  = right ? "r" : "l";
  // The two sides use the same pair of bone offsets in swapped order: the right arm gets x angles
  // of 0 for the upper bone and 180 for the lower, the left arm 180 and 0.
  const float       d     = right ? 180.0f : 0.0f;
  ArmIK ik(right);
  Transform* root = c->transform();
  ik.spine2   = root->FindDeep("spine2");
  ik.shoulder = root->FindDeep("shoulder_" + side);
  Transform* control = ik.shoulder ? ik.shoulder->Find("armControl_" + side) : nullptr;
  Transform* forearm = control ? control->Find("forearmControl_" + side) : nullptr;
  if (!ik.spine2 || !control || !forearm) {
    engine::LogError("[Companion] Arm bones missing for the " + std::string(right ? "right" : "left") +
                     " hand; no arm IK");
    // The partial result is still stored, because Spine2BodyRotation can use its spine2 even when
    // the arm itself cannot be solved.
    m_holdArmIK = ik;
    return;
  }
  ik.shoulderLocalBaseRotation = ik.shoulder->localRotation();
  ik.upperArm = control->Find("upperArm_" + side);
  ik.arm      = forearm->Find("arm_" + side);
  ik.wrist    = forearm->Find("wrist_" + side);
  ik.hand     = forearm->Find("hand_" + side);
  const float upperLength = (control->position() - forearm->position()).magnitude();
  const float lowerLength = ik.hand ? (forearm->position() - ik.hand->position()).magnitude() : 0.0f;
  ik.ik = TwoBoneIK(control, forearm, upperLength, lowerLength, Quaternion::Euler(180 - d, 90, 90),
                    Quaternion::Euler(d, 90, 90));
  m_holdArmIK = ik;
}

// [SECTION] Hold IK

float CompanionHandState::HoldWeight() const {
  // Starting at 1 means a cap above 1 has no effect; caps of 0.6 and 0.3 give 0.3. There is no
  // lower bound, so a negative cap would come through as it is.
  float w = 1;
  for (const HoldBlendMax* cap : holdBlendMaxes) w = std::min(w, cap->value);
  return w;
}

void CompanionHandState::ApplyIK() {
  // The hand layer reaches full weight in the first quarter of the hold blend: progress 0.1 gives
  // 0.4, and 0.25 or more gives 1. It is set before the item is tested, so the layer also follows
  // the blend with an empty hand.
  SetHandLayerWeight(std::clamp(4 * blendProgress(), 0.0f, 1.0f));
  Item* item = heldItem.Get();
  if (!item || !item->settings()) return;  // an item without settings has no hold pose
  SetupItemHoldIK(item);
  m_holdArmIK.Apply(holdRetargeting, HoldWeight());
}

// Advances the ease by one fixed step, so it must run once per simulated step; a second call would
// shorten the move from the taking pose. The item must have settings, which ApplyIK checks.
void CompanionHandState::SetupItemHoldIK(Item* item) {
  const auto& settings = *item->settings();
  cacheIKEaseBlend.Update(engine::Time::fixedDeltaTime());
  const float   c      = cacheIKEaseBlend.value();
  const Vector3 target = cachedIKTargetPos + (settings.IKHoldTarget - cachedIKTargetPos) * c;
  const Vector3 pole   = cachedIKPolePos + (settings.IKHoldPole - cachedIKPolePos) * c;
  // Whole turns are dropped because the angles are scaled by c below. An angle of 370 becomes 10
  // and stands at 5 when c is 0.5, where the full value would swing the hand through 185.
  const Vector3 e(std::fmod(settings.IKHoldEuler.x, 360.0f), std::fmod(settings.IKHoldEuler.y, 360.0f),
                  std::fmod(settings.IKHoldEuler.z, 360.0f));
  // The y and z angles take the arm's sign, so one set of item angles serves both hands.
  const float      s    = m_holdArmIK.sign;
  const Quaternion turn = Quaternion::Euler(e.x * c, e.y * c * s, e.z * c * s);
  holdRetargeting.target       = target;
  holdRetargeting.pole         = pole;
  // The item's turn is applied in the frame of the blended rotation and grows with c itself. At c
  // = 0 it is the identity and the hand keeps its taking rotation; at c = 1 the hand has the level
  // chest heading plus the full item turn.
  holdRetargeting.handRotation = Quaternion::LerpUnclamped(cachedIKHandRotation, LevelHeading(Spine2BodyRotation()), c) * turn;
}

Quaternion CompanionHandState::LevelHeading(const Quaternion& chest) {
  // The chest's heading without its lean: a bowl of flour stays level while she bends down to
  // put something else on the floor. Lying (the chest's forward near vertical) keeps the chest.
  const Vector3 f = chest * Vector3(0, 0, 1);
  const Vector3 flat(f.x, 0, f.z);
  // The length of flat is the sine of the angle between the chest's forward and the vertical, so
  // 0.2 is about 11.5 degrees. Closer to vertical, a tiny movement would spin the heading, and a
  // zero vector has none.
  if (flat.magnitude() < 0.2f) return chest;
  return Quaternion::LookRotation(flat, Vector3(0, 1, 0));
}

// Prefers the chest body's rotation from the body link, then the spine2 bone, then the identity,
// so the hold goal can be computed even on an incomplete rig.
Quaternion CompanionHandState::Spine2BodyRotation() const {
  if (body.spine2BodyRotation) return body.spine2BodyRotation();
  const Transform* chest = m_holdArmIK.spine2.Get();
  return chest ? chest->rotation() : Quaternion::identity();
}

// Only the pointer is kept, so changes to the cap's value count at the next HoldWeight without
// another request. The owner must unset the cap before it is destroyed. Setting the same cap twice
// has no further effect, so one unset is enough.
void CompanionHandState::RequestSetHoldBlendMax(HoldBlendMax* cap) {
  if (cap && std::find(holdBlendMaxes.begin(), holdBlendMaxes.end(), cap) == holdBlendMaxes.end())
    holdBlendMaxes.push_back(cap);
}

void CompanionHandState::RequestUnsetHoldBlendMax(HoldBlendMax* cap) {
  if (!cap) return;
  holdBlendMaxes.erase(std::remove(holdBlendMaxes.begin(), holdBlendMaxes.end(), cap), holdBlendMaxes.end());
}

// The curve and its cap are installed and removed together, so a cap left by an earlier animation
// cannot go on limiting the hold. The cap's value is refreshed by UpdateAnimationHoldBlendMap, not
// here.
void CompanionHandState::SetupAnimationHoldBlendMap(std::optional<std::vector<float>> curve) {
  if (curve && !curve->empty()) {
    animationHoldBlendMap = std::move(curve);
    RequestSetHoldBlendMax(&animationHoldBlendMax);
  } else {
    animationHoldBlendMap.reset();
    RequestUnsetHoldBlendMax(&animationHoldBlendMax);
  }
}

void CompanionHandState::UpdateAnimationHoldBlendMap() {
  if (!animationHoldBlendMap) return;
  const engine::Animator* anim = animator();
  if (!anim || anim->layerCount() < 2) return;
  // During a transition the incoming state's time is used, so the curve follows the animation that
  // is starting, not the one fading out.
  const engine::AnimatorStateInfo info =
      anim->IsInTransition(1) ? anim->GetNextAnimatorStateInfo(1) : anim->GetCurrentAnimatorStateInfo(1);
  animationHoldBlendMax.value = EvaluateHoldBlendMap(*animationHoldBlendMap, info.normalizedTime);
}

// An example with the curve 1, 0, 0.5, 1 at time 2.3: t is 0.3, t * n is 1.2, so i is 1 and the
// result is 0 + 0.2 * 0.5 = 0.1. From t = 0.75 on the result stays at the last sample, 1.
float CompanionHandState::EvaluateHoldBlendMap(const std::vector<float>& curve, float normalizedTime) {
  if (curve.empty()) return 1;
  const float t = normalizedTime - std::floor(normalizedTime);
  const int   n = int(curve.size());
  // The clamp matters for a tiny negative time, where t can round to exactly 1 and the index would
  // be n.
  const int   i = std::clamp(int(std::floor(t * float(n))), 0, n - 1);
  float v = curve[size_t(i)];
  if (i < n - 1) v += (t * float(n) - float(i)) * (curve[size_t(i) + 1] - curve[size_t(i)]);
  return v;
}

bool CompanionHandState::UpdateHoldItemInteractTimer(double& timerVariable, float waitAmount) {
  const double now = engine::Time::time();
  // The comparison is strict, so a wait of exactly waitAmount is not enough. The timer restarts
  // from now and not from the due time: with timer 10, wait 0.25 and now 10.3, the next success
  // comes after 10.55.
  if (now - timerVariable <= waitAmount) return false;
  timerVariable = now;
  return true;
}

void CompanionHandState::NotifyAnimationChange(Animation oldAnim, Animation newAnim) {
  // Both fields are written before the listeners run, so a listener that reads them sees the new
  // state.
  lastAnimation    = oldAnim;
  currentAnimation = newAnim;
  if (onAnimationChange.HasListeners()) onAnimationChange.Invoke(oldAnim, newAnim);
}

// [SECTION] Animator

void CompanionHandState::SetHandLayerWeight(float weight) {
  engine::Animator* anim = animator();
  if (anim && GetAnimatorHandLayer() < anim->layerCount()) anim->SetLayerWeight(GetAnimatorHandLayer(), weight);
}

void CompanionHandState::SetHandAnimationImmediate(engine::Animator* animator, int layer, HoldFormAnimation form) {
  if (!animator || layer >= animator->layerCount()) return;
  const std::optional<int32_t> state = HoldFormState(form);
  if (!state) return;
  // The small update evaluates the animator at once instead of at its next regular step, because
  // OnPreApplyHoldingTransform reads the wrist bone straight afterwards.
  animator->CrossFade(*state, 0, layer, 0);
  animator->Update(0.0001f);
}

// [SECTION] Holder hooks

void CompanionHandState::IgnoreArmContacts(Item* item, bool ignore) {
  // Switches every pair of item collider and body collider, so the same walk with ignore false
  // turns the contacts on again. The item must not be null.
  const std::vector<engine::Collider*> mine = CollidersOf(item);
  // Her whole body, not only this arm: a wide bowl turning from the taking pose to its hold
  // swung into her hip and stayed there upside down.
  std::vector<engine::Collider*> theirs;
  // May be null or another kind of holder; the cast then gives null and the loop skips it.
  const HandState* other = otherHandState();
  for (const CompanionHandState* hand : {static_cast<const CompanionHandState*>(this),
                                         dynamic_cast<const CompanionHandState*>(other)})
    if (hand)
      for (const auto& own : hand->armAndHandColliders)
        if (engine::Collider* b = own.Get()) theirs.push_back(b);
  if (auto* her = dynamic_cast<Companion*>(owner()))
    if (Marionel* body = her->marionel())
      for (const Muscle& m : body->muscles)
        for (engine::Collider* b : m.colliders)
          if (b && std::find(theirs.begin(), theirs.end(), b) == theirs.end()) theirs.push_back(b);
  // What the other hand holds too: her two hands work one inside the other (the pestle in the
  // mortar, the spoon in the bowl), and her hands only follow their poses closely enough for
  // the work, not for a tool to find its way past a rim it bumps into.
  if (Item* held = other ? other->heldItem.Get() : nullptr; held && held != item)
    for (engine::Collider* b : CollidersOf(held)) theirs.push_back(b);
  for (engine::Collider* a : mine)
    for (engine::Collider* b : theirs) engine::Physics::IgnoreCollision(a, b, ignore);
}

// Expects the item to be in this hand already. The other hand is looked at too, so the pair counts
// whichever hand was filled last. Items without settings count as NONE and complete nothing.
void CompanionHandState::CompleteObjectives(Item* item) {
  Player* player = GameDirector::player.Get();
  if (!player) return;
  auto kindOf = [](const Item* held) {
    return held && held->settings() ? held->settings()->itemType : Item::Type::NONE;
  };
  const HandState* other = otherHandState();
  if (kindOf(item) == Item::Type::DONUT && other && kindOf(other->heldItem.Get()) == Item::Type::DONUT)
    player->CompleteAchievement(PlayerObjectives::ObjectiveType::GIVE_2_DONUTS);
  if (kindOf(item) == Item::Type::WATER_REED)
    player->CompleteAchievement(PlayerObjectives::ObjectiveType::FIND_WENDREL_A_WATER_REED);
}

void CompanionHandState::OnPostPickupItem() {
  HandState::OnPostPickupItem();
  Item* item = heldItem.Get();
  if (!item) return;
  // Starting again from 0 makes the hold goal begin at the pose cached below, so the arm does not
  // jump when an item is taken during an earlier blend.
  cacheIKEaseBlend.reset(0);
  cacheIKEaseBlend.StartBlend(1, kTakeToHoldTime);
  IgnoreArmContacts(item, true);
  CompleteObjectives(item);
  if (item->settings()) {
    engine::Animator* anim  = animator();
    const auto        state = HoldFormState(item->settings()->companionHeldAnimation);
    if (state && anim && GetAnimatorHandLayer() < anim->layerCount()) anim->CrossFade(*state, 0, GetAnimatorHandLayer(), 0);
  }
  // The taking pose the hold goal starts from.
  Item* self = selfItem();
  engine::Rigidbody* handBody = self ? self->rigidBody() : nullptr;
  const Vector3 handPos = handBody ? handBody->position() : (self ? self->transform()->position() : Vector3::zero());
  // The position is kept in hold space, so the starting point moves along with her, while the
  // rotation cached next is a world rotation, like the heading it is blended with.
  cachedIKTargetPos    = m_holdArmIK.WorldToHoldSpace(handPos);
  cachedIKHandRotation = handBody ? handBody->rotation() : (self ? self->transform()->rotation() : Quaternion::identity());
  if (const Transform* elbow = m_holdArmIK.arm.Get()) cachedIKPolePos = m_holdArmIK.WorldToHoldSpace(elbow->position());
}

void CompanionHandState::OnPreDropItem() {
  HandState::OnPreDropItem();
  // Has to happen while heldItem is still set; once it is cleared, the item's colliders could no
  // longer be found to restore their contacts.
  if (Item* item = heldItem.Get()) IgnoreArmContacts(item, false);
}

// Gives the pose of the finger animator's target bone in the wrist's frame, so it does not depend
// on where the arm is. Without both bones the anchor is the wrist itself.
void CompanionHandState::GetRigidBodyBlendConnectedAnchor(Vector3& position, Quaternion& rotation) {
  FingerAnimator* fingers = fingerAnimator();
  const Transform* handBone = fingers ? fingers->wrist.Get() : nullptr;
  const Transform* target   = fingers ? fingers->targetBone.Get() : nullptr;
  if (!handBone || !target) {
    position = Vector3::zero();
    rotation = Quaternion::identity();
    return;
  }
  position = handBone->InverseTransformPoint(target->position());
  rotation = Quaternion::Inverse(handBone->rotation()) * target->rotation();
}

void CompanionHandState::OnPreApplyHoldingTransform(Item* targetItem) {
  if (targetItem) {
    // Full weight lets the hold form show completely while the item is placed;
    // OnPostApplyHoldingTransform takes it back to 0.
    SetHandLayerWeight(1);
    SetHandAnimationImmediate(animator(), GetAnimatorHandLayer(), targetItem->GetPreferredCompanionHeldAnimation(this));
    // The bones stand in the hold pose before the item is put into the hand.
    if (body.applyCurrentPose) body.applyCurrentPose();
  }
  Item* self = selfItem();
  FingerAnimator* fingers = fingerAnimator();
  const Transform* handBone = fingers ? fingers->wrist.Get() : nullptr;
  if (!self || !handBone) return;
  // The hand object is put on the wrist bone only for the placing of the item; its own place is
  // remembered here so the post hook can return it.
  cachedSelfItemPos = self->transform()->position();
  cachedSelfItemRot = self->transform()->rotation();
  self->transform()->SetPositionAndRotation(handBone->position(), handBone->rotation());
}

void CompanionHandState::OnPostApplyHoldingTransform(Transform* grabTransform) {
  HandState::OnPostApplyHoldingTransform(grabTransform);
  if (Item* self = selfItem()) {
    // The grab joint takes its rest pose from where the two bodies stand at the next step: the
    // item moves back with her hand, keeping its place in the hand. Left at the bone, it would
    // keep the hand's lag behind the bone at the moment of the grab (several cm mid-reach: a
    // fetched pestle was held 8 cm higher than one put in her hand, and ground above the mortar).
    Transform* hand = self->transform();
    if (Item* held = heldItem.Get(); held && grabTransform == held->transform() && grabTransform != hand) {
      // The rotation from the hand at the bone to the hand at its cached place. With no turn
      // between them, the bone at z 0, the cached place at z 0.05 and the item at z 0.10, the item
      // ends at z 0.15. This must come before the hand itself is moved, since it reads the hand's
      // pose at the bone.
      const Quaternion back     = cachedSelfItemRot * Quaternion::Inverse(hand->rotation());
      const Vector3    itemPos  = cachedSelfItemPos + back * (grabTransform->position() - hand->position());
      grabTransform->SetPositionAndRotation(itemPos, back * grabTransform->rotation());
    }
    hand->SetPositionAndRotation(cachedSelfItemPos, cachedSelfItemRot);
  }
  // The next ApplyIK raises the layer again from the blend's progress.
  SetHandLayerWeight(0);
}

// [SECTION] Which hand

CompanionHandState* CompanionHandState::GetPreferredHandState(const Character& companion, Item* item) {
  auto* right = dynamic_cast<CompanionHandState*>(companion.rightHandState());
  auto* left  = dynamic_cast<CompanionHandState*>(companion.leftHandState());
  if (!item) {
    if (right && !right->occupied()) return right;
    if (left && !left->occupied()) return left;
    return nullptr;
  }
  auto holdsNothing = [](const CompanionHandState* h) { return h && !h->heldItem.Get(); };
  CompanionHandState* first  = right;
  CompanionHandState* second = left;
  // The item only chooses which hand is asked first. If that hand is full or missing, the other
  // one is tried, and null means neither can take it, which callers must handle.
  if (!item->ShouldPickupWithRightHand(const_cast<Character*>(&companion))) std::swap(first, second);
  if (holdsNothing(first)) return first;
  if (holdsNothing(second)) return second;
  return nullptr;
}

}  // namespace quom
