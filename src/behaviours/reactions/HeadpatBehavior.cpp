// The headpat reaction.
//
// [SECTION] Beginning
// [SECTION] Physics step and meters
// [SECTION] Outcomes and endings
// [SECTION] The hand on her head and her bend toward it
#include "behaviours/reactions/HeadpatBehavior.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "core/director/GameDirector.h"
#include "core/foundations/DevTools.h"
#include "core/foundations/Instance.h"
#include "core/items/FingerAnimator.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using A         = Companion::Animation;
using Sets      = AnimationSet;
using VoiceLine = Companion::VoiceLine;

namespace {
// Handed to OverrideClearAnimationPriority right before an animation request.
constexpr int32_t kPriorityNone = -1;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// From `from` toward `to`, but by at most maxDegrees.
Quaternion AtMost(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  const float angle = Quaternion::Angle(from, to);
  // Equal rotations leave here too, so the division below has no zero angle. For 90 degrees apart
  // and a limit of 30, the slerp goes a third of the way.
  if (angle <= maxDegrees) return to;
  return Quaternion::Slerp(from, to, maxDegrees / angle);
}
engine::SphereCollider* HeadSphere(Companion& her) {
  return dynamic_cast<engine::SphereCollider*>(her.GetColliderBodyPart(CompanionImpacts::BodyPart::HEAD_SC));
}
// Falls back to the game's player when the hand is null or its owner is not a Player, so the
// result can still be null.
Player* PlayerOf(HandState* hand) {
  if (auto* p = hand ? dynamic_cast<Player*>(hand->owner()) : nullptr) return p;
  return GameDirector::player.Get();
}
}  // namespace

HeadpatBehavior::HeadpatBehavior(Companion& self) : PassiveTask(self, 0), m_alive(std::make_shared<HeadpatBehavior*>(this)) {
  SecondaryHeadpatOnPostRigHierarchyChange();
  // Her appearance may outlive this reaction or go before it; the token tells.
  std::weak_ptr<HeadpatBehavior*> alive = m_alive;
  // The weak pointer stops locking once m_alive is destroyed with this reaction, so a later rig
  // change does not reach a dead object.
  self.look().onRigHierarchyChange.Add(engine::CallbackKey::Tag(this, 1), [alive] {
    if (auto me = alive.lock()) (*me)->SecondaryHeadpatOnPostRigHierarchyChange();
  });
}

HeadpatBehavior::~HeadpatBehavior() {
  // She goes with her reactions: nothing of hers may stay on the player's chain.
  if (Character* owner = m_sourceOwner.Get()) owner->RemoveModifyAnimationCallback(this, &HeadpatBehavior::AnimateHeadpatSourceHand);
  self.RemoveModifyAnimationCallback(this, &HeadpatBehavior::AnimateReceiveHeadpat);
  // An empty hand returns to idle at once; a hand that holds something has just its idle replaced.
  if (auto* hand = dynamic_cast<PlayerHandState*>(headpatSourceHoldState.Get())) {
    if (Player::HandAnimationSystem* sys = hand->animSys()) {
      if (!hand->occupied()) sys->SetTargetAndIdleAnimation(Player::Animation::IDLE);
      else sys->idleAnimation = Player::Animation::IDLE;
    }
  }
}

// Rebuilds the bend solver for the current bones: spine3, its direct child named "neck", and the
// head. The two lengths are measured in the pose at the time of the call, so this must run again
// whenever the rig's hierarchy changes.
void HeadpatBehavior::SecondaryHeadpatOnPostRigHierarchyChange() {
  Transform* upper = self.spine3();
  Transform* lower = nullptr;
  if (upper)
    for (Transform* child : upper->children())
      if (child && child->gameObject()->name() == "neck") lower = child;
  Transform* head = self.head();
  if (!upper || !lower || !head) {
    // Without a full chain the solver is left empty, and the null checks in AnimateReceiveHeadpat
    // then skip the bend.
    spineIK = TwoBoneIK();
    return;
  }
  spineIK = TwoBoneIK(upper, lower, Vector3::Distance(upper->position(), lower->position()),
                      Vector3::Distance(lower->position(), head->position()), Quaternion::identity(), Quaternion::identity());
}

// Asked from the callback on the player's animation chain, which can still run after she has been
// disabled.
bool HeadpatBehavior::SheIsAround() const {
  const engine::GameObject* go = self.gameObject();
  return engine::Ref<Companion>(&self).Get() && go && go->activeInHierarchy() && self.enabled();
}

// [SECTION] Beginning

bool HeadpatBehavior::AllowedToBeginHeadpat(Item* item) {
  if (!item || !item->settings() || item->settings()->itemType != Item::Type::CHARACTER) return false;
  Transform* head = self.head();
  if (!head) return false;
  const engine::Rigidbody* body = item->rigidBody();
  const Vector3 v = body ? body->velocity() : Vector3::zero();
  // A positive dot product means the hand moves away from her head. A hand 0.2 above it rising at
  // 0.5 gives 0.1 and is refused; sinking gives -0.1 and passes, as does a hand at rest with 0.
  if (Vector3::Dot(v, item->transform()->position() - head->position()) > 0) return false;  // rising away
  if (self.IsAnimationChangingBodyState()) return false;
  const ActiveBehaviors* active = self.active();
  if (!active || !active->RequestPermission(ActiveBehaviors::Permission::BEGIN_HEADPAT)) return false;
  // Measured in the head's own frame, so "above" tilts along with her head.
  if (head->InverseTransformPoint(item->transform()->position()).y < 0.05f) return false;  // from below
  if (IsHeadpatActive()) return false;
  // The hand is glued to that sphere; without it there is nothing to pat.
  if (!HeadSphere(self)) {
    if (!m_noSphereLogged) {
      m_noSphereLogged = true;
      engine::LogError("[Companion] " + self.gameObject()->name() + " has no HEAD_SC sphere collider: no headpat");
    }
    return false;
  }
  return true;
}

bool HeadpatBehavior::AttemptBeginHeadpat(Item* item) {
  auto* player = item ? dynamic_cast<Player*>(item->mainOwner()) : nullptr;
  if (!player) return false;
  PlayerHandState* hand = player->GetHandStateFromSelfItem(item);
  if (!hand || !AllowedToBeginHeadpat(item)) return false;
  // Tiredness goes before mood, and a happiness of exactly 0 counts as happy.
  const Sets set = self.Tired ? Sets::HEADPAT_START_TIRED : self.happiness < 0 ? Sets::HEADPAT_START_ANGRY : Sets::HEADPAT_START_HAPPY;
  const A start = self.GetAnimationFromSet(set);
  if (start == A::NONE) return false;  // no headpat in this posture
  // Asked last, after her own checks have passed, so the player's hand is not engaged for a
  // headpat she would refuse.
  if (!player->AttemptApplyHeadpatAsSource(hand)) return false;
  InitializeHeadpat(start, hand);
  return true;
}

// Hooks both animation chains: the owner's moves the hand onto her head, hers bends her toward it.
// The owner is stored apart from the hand so that ReleaseSource can unhook the same character
// later.
void HeadpatBehavior::InitializeHeadpat(Animation start, HandState* hand) {
  headpatSourceHoldState = hand;
  m_sourceOwner          = hand ? hand->owner() : nullptr;
  if (Character* owner = m_sourceOwner.Get()) owner->AddModifyAnimationCallback(this, &HeadpatBehavior::AnimateHeadpatSourceHand);
  self.AddModifyAnimationCallback(this, &HeadpatBehavior::AnimateReceiveHeadpat);
  headpatBlend.StartBlend(1, 0.8f);
  // The seconds of rough patting this headpat puts up with in total; gentle strokes do not refill
  // them.
  headpatRoughnessTolerance = 0.5f;
  headpatProper = headpatProperCooldownMult = headpatRoughness = headpatRoughnessCooldownMult = headpatProperTotal = 0;
  ++headpats;
  self.OverrideClearAnimationPriority(kPriorityNone);
  self.SetTargetAnimation(start);
  self.view.SetViewAwarenessTimeout(0.5f);
  // Applied only when she sits on the floor, but ReleaseSource removes it in any posture, as she
  // may have stood up by then.
  if (self.bodyState() == BodyState::FLOOR_SIT) self.anchors.ApplyDisableFaceYaw(floorSitDisableYaw);
  engine::Log("[Companion] " + self.gameObject()->name() + " headpat begins: " + std::string(engine::EnumName(start)) +
              " by the " + (hand && hand->rightSide() ? "right" : "left") + " hand");
}

// [SECTION] Physics step and meters

void HeadpatBehavior::OnFixedUpdate() {
  // Runs on her animation time, so the blend stands still while her animation does.
  headpatBlend.Update(self.animationDelta());
  // At zero weight no headpat is running or fading. A source hand that is still set is let go
  // here, and the meters stay untouched.
  if (headpatBlend.value() == 0) {
    if (headpatSourceHoldState.Get()) ReleaseSource();
    headpatSourceHoldState = nullptr;
    return;
  }
  // Called during the fade-out as well, so the meters and their animator values keep moving; the
  // loops and the scream below need an active headpat.
  RespondToHeadpatForces();
  if (!IsHeadpatActive()) return;
  A idle = A::NONE;
  switch (self.bodyState()) {
    case BodyState::STAND:
      idle = self.Tired ? A::STAND_TIRED_HEADPAT_IDLE : self.GetAnimationFromMood(A::STAND_HEADPAT_HAPPY_LOOP);
      break;
    case BodyState::FLOOR_SIT: idle = self.GetAnimationFromMood(A::FLOOR_SIT_LOCOMOTION_HAPPY); break;
    case BodyState::SQUAT: idle = self.GetAnimationFromMood(A::SQUAT_HEADPAT_HAPPY_LOOP); break;
    // Other postures have no headpat loop, so the scream handling is skipped for them too.
    default: return;
  }
  if (headpatRoughness > 0.5f) {
    if (!self.IsSpeaking(int32_t(VoiceLine::SCREAMING))) {
      self.Speak(int32_t(VoiceLine::SCREAMING), true);
      DevTools::LogExtended(self.gameObject()->name() + " screams at the rough headpat", true);
    }
    // Rough handling forces the loop even over an animation that is not an idle, unlike the check
    // at the end of this method.
    if (self.currentAnim() != idle) {
      self.OverrideClearAnimationPriority(kPriorityNone);
      self.SetTargetAnimation(idle);
    }
  } else if (self.IsSpeaking(int32_t(VoiceLine::SCREAMING))) {
    self.StopSpeaking();
  }
  // Her mood or tiredness can change during the headpat, so an idle that no longer fits is swapped
  // for the right one. Start and reaction animations are not idles and play on.
  if (self.IsCurrentAnimationIdle() && self.currentAnim() != idle) {
    self.OverrideClearAnimationPriority(kPriorityNone);
    self.SetTargetAnimation(idle);
  }
}

void HeadpatBehavior::RespondToHeadpatForces() {
  const float dt = self.animationDelta();
  if (headpatBlend.value() <= 0 || dt == 0) return;
  // Both multipliers scale how fast their meter drains. Set to 0 by a stroke, they climb back to 1
  // in 1 s for the gentle meter and 0.75 s for roughness, so the drain sets in softly.
  headpatProperCooldownMult    = Clamp01(headpatProperCooldownMult + dt);
  headpatRoughnessCooldownMult = Clamp01(headpatRoughnessCooldownMult + 1.333f * dt);
  // The limits below are horizontal hand speeds divided by 20: above 1.8 m/s is rough, above 0.2
  // m/s is gentle, the rest is a resting hand. At full weight, 1 m/s gives 0.05 and counts as
  // gentle.
  const float m = headpatSourceForce.magnitude() / 20;
  if (m > 0.09f) {
    IncreaseHeadpatRough(m);
    DecreaseHeadpatProper();
  } else if (m > 0.01f) {
    IncreaseHeadpatProper();
  } else {
    DecreaseHeadpatProper();
    const double now = engine::Time::time();
    // She sulks over a resting hand only if the gentle meter was full at some point in this
    // headpat and both meters have drained, and at most once in 7 s.
    if (headpatProper == 0 && headpatRoughness == 0 && headpatProperTotal > 0 && now - lastHeadpatIdleSadTime > 7) {
      lastHeadpatIdleSadTime = now;
      if (self.happiness >= 0) {
        const HandState* right = self.rightHandState();
        const HandState* left  = self.leftHandState();
        // The animation is chosen for a hand whose holdType is NULL_, the right one first. With
        // neither, she just looks at the player's hand.
        if (right && right->holdType == HoldType::NULL_) self.SetTargetAnimation(A::STAND_HEADPAT_HAPPY_IDLE_SAD_RIGHT);
        else if (left && left->holdType == HoldType::NULL_) self.SetTargetAnimation(A::STAND_HEADPAT_HAPPY_IDLE_SAD_LEFT);
      }
      if (HandState* hand = headpatSourceHoldState.Get(); hand && hand->fingerAnimator())
        self.gaze.SetLookAtTarget(hand->fingerAnimator()->hand(), 1);
      self.view.SetViewAwarenessTimeout(1);
    }
  }
  // Runs after this step's increase and also clamps it. A rough stroke has just set the multiplier
  // to 0, so it loses nothing in its own step.
  headpatRoughness = Clamp01(headpatRoughness - dt * headpatRoughnessCooldownMult);
  if (engine::Animator* animator = self.animator()) {
    animator->SetFloat(Instance::headpatProperID, Tools::EaseInOutQuad(Clamp01(headpatProper)));
    // An ease-out curve, so light roughness already shows: 0.2 becomes 0.36 and 0.5 becomes 0.75.
    animator->SetFloat(Instance::headpatRoughnessID, 1 - (1 - headpatRoughness) * (1 - headpatRoughness));
  }
}

void HeadpatBehavior::IncreaseHeadpatRough(float m) {
  headpatRoughnessCooldownMult = 0;
  // Added once per physics step: at m = 0.1 it takes about six rough steps from zero to pass the
  // 0.5 at which she screams.
  headpatRoughness += m;
  // Skips the soft start of the drain: the gentle meter falls at its full rate at once, from 1 to
  // 0 in a quarter of a second.
  headpatProperCooldownMult = 1;
  // Only a running headpat can end as rough: the fade after any ending goes on with the last
  // force, and punishing her hand-lift again and again is not what the player did.
  if (IsHeadpatActive()) {
    headpatRoughnessTolerance -= self.animationDelta();
    if (headpatRoughnessTolerance < 0) EndHeadpatAsRough();
  }
  if (HandState* hand = headpatSourceHoldState.Get(); hand && hand->fingerAnimator())
    self.gaze.SetLookAtTarget(hand->fingerAnimator()->hand(), 1.2f);
}

void HeadpatBehavior::IncreaseHeadpatProper() {
  const float dt            = self.animationDelta();
  // Fills in about half a second of stroking. The cap of 1.1 leaves a small reserve, so a brief
  // pause does not drop it below 1 at once.
  headpatProper             = std::min(headpatProper + 2 * dt, 1.1f);
  headpatProperCooldownMult = 0;
  if (headpatProper < 1) return;
  // Only time with a full meter counts, so winning her over takes about 2.5 s of steady stroking
  // from the start.
  headpatProperTotal += dt;
  if (headpatProperTotal > 2) SucceedInProperHeadpat();
}

void HeadpatBehavior::DecreaseHeadpatProper() {
  headpatProper = std::max(headpatProper - 4 * self.animationDelta() * headpatProperCooldownMult, 0.0f);
}

// [SECTION] Outcomes and endings

void HeadpatBehavior::SucceedInProperHeadpat() {
  // When she is already happy the total is not reset and keeps growing; GetRegularHeadpatEndAnim
  // reads it to choose a satisfied ending.
  if (self.happiness >= 0) return;
  headpatProperTotal = 0;
  // Fetched before StopHeadpat, which clears the source hand.
  Player* player     = PlayerOf(headpatSourceHoldState.Get());
  if (refuseGoingHappy) {
    if (PauseMenu* menu = player ? player->pauseMenu() : nullptr)
      menu->DisplayHUDMessage("Keep trying. She will eventually give in and become happy", true, PauseMenu::HintType::HINT_NO_IMAGE,
                              PauseMenu::MenuTutorial::NONE);
    engine::Log("[Companion] " + self.gameObject()->name() + " refuses to be won over this time");
    // A refusal ends the headpat, while the success below leaves it running with the hand still on
    // her head.
    StopHeadpat(self.GetAnimationFromSet(Sets::HEADPAT_CANCEL_SUCCESS));
  } else {
    A success = self.GetAnimationFromSet(Sets::HEADPAT_SUCCESS);
    // Postures without a success animation get their usual idle.
    if (success == A::NONE) success = self.GetLastReturnableIdleAnimation();
    self.SetTargetAnimation(success);
    self.ShiftHappiness(4);
    ++properHeadpats;
    engine::Log("[Companion] " + self.gameObject()->name() + " gives in to the gentle headpat");
    if (player) player->CompleteAchievement(Player::ObjectiveType::MAKE_HAPPY_WITH_HEADPAT);
  }
  // Flipped on each completed attempt, so refusal and success take turns.
  refuseGoingHappy = !refuseGoingHappy;
}

void HeadpatBehavior::EndHeadpatAsRough() {
  Player* player    = PlayerOf(headpatSourceHoldState.Get());
  wantsMoreHeadpats = false;
  self.ShiftHappiness(-2);
  ++roughHeadpats;
  engine::Log("[Companion] " + self.gameObject()->name() + " brushes the rough hand away");
  StopHeadpat(self.GetAnimationFromSet(Sets::HEADPAT_BRUSH_AWAY));
  if (player) player->CompleteAchievement(Player::ObjectiveType::MAKE_ANGRY_WITH_HEADPAT);
}

// Starts the fade, asks for the ending animation and lets the hand go at once. NONE means her
// usual idle. Without a source hand it does nothing, so a second call during the fade does not
// restart the ending.
void HeadpatBehavior::StopHeadpat(Animation forceHeadpatEndAnim) {
  if (!headpatSourceHoldState.Get()) return;
  headpatBlend.StartBlend(0, 0.4f);
  self.OverrideClearAnimationPriority(kPriorityNone);
  const A end = forceHeadpatEndAnim != A::NONE ? forceHeadpatEndAnim : self.GetLastReturnableIdleAnimation();
  self.SetTargetAnimation(end);
  engine::Log("[Companion] " + self.gameObject()->name() + " headpat ends: " + std::string(engine::EnumName(end)));
  ReleaseSource();
}

// Undoes what InitializeHeadpat set up on both characters. The two references are cleared last,
// since the hand and the owner are needed to reset the idle and unhook the callback.
void HeadpatBehavior::ReleaseSource() {
  // Whatever her posture is now: a count kept for good would stop every later facing task.
  self.anchors.RemoveDisableFaceYaw(floorSitDisableYaw);
  if (auto* hand = dynamic_cast<PlayerHandState*>(headpatSourceHoldState.Get())) {
    if (Player::HandAnimationSystem* sys = hand->animSys()) {
      if (!hand->occupied()) sys->SetTargetAndIdleAnimation(Player::Animation::IDLE);
      else if (sys->idleAnimation == Player::Animation::HEADPAT || sys->idleAnimation == Player::Animation::HEADPAT_SCRUB)
        sys->idleAnimation = Player::Animation::IDLE;  // the held item's own animation plays on
    }
  }
  if (Character* owner = m_sourceOwner.Get()) owner->RemoveModifyAnimationCallback(this, &HeadpatBehavior::AnimateHeadpatSourceHand);
  self.RemoveModifyAnimationCallback(this, &HeadpatBehavior::AnimateReceiveHeadpat);
  m_sourceOwner          = nullptr;
  headpatSourceHoldState = nullptr;
}

// Not a plain getter: for a content companion each call flips wantsMoreHeadpats, so it should be
// called once per ending. One ending asks for more and the next does not.
A HeadpatBehavior::GetRegularHeadpatEndAnim() {
  const bool angry = self.happiness < 0;
  switch (self.bodyState()) {
    case BodyState::STAND: {
      if (angry) {
        // Three about equally likely outcomes: a roll of 0.5 gives 1.5, cut to 1, the interrupt. A
        // roll of exactly 1 would give 3 and falls to the last choice.
        const int r = int(engine::Random::value() * 3);
        return r == 0 ? A::STAND_ANGRY_IDLE1 : r == 1 ? A::STAND_HEADPAT_INTERRUPT : A::STAND_HEADPAT_ANGRY_END;
      }
      const bool was    = wantsMoreHeadpats;
      wantsMoreHeadpats = !was;
      if (!was) return A::STAND_HEADPAT_HAPPY_WANTED_MORE;
      return engine::Random::value() > 0.5f && headpatProperTotal > 2 ? A::STAND_HEADPAT_HAPPY_SATISFACTION : A::STAND_HAPPY_IDLE1;
    }
    case BodyState::FLOOR_SIT:
    case BodyState::SQUAT: {
      if (angry) return A::NONE;
      const bool was    = wantsMoreHeadpats;
      wantsMoreHeadpats = !was;
      // NONE makes StopHeadpat fall back to her usual idle.
      if (was) return A::NONE;
      return self.bodyState() == BodyState::FLOOR_SIT ? A::FLOOR_SIT_HEADPAT_HAPPY_WANTED_MORE : A::SQUAT_HEADPAT_HAPPY_WANTED_MORE;
    }
    default: return A::NONE;
  }
}

void HeadpatBehavior::PlayProperHeadpatSound() {
  // Speaks only within 0.4 s of a gentle stroke and at least 0.75 s after the last rough one or
  // the start. The exact test against 1 works because the multiplier is clamped there.
  if (headpatProperCooldownMult >= 0.4f || headpatRoughnessCooldownMult != 1) return;
  self.Speak(int32_t(VoiceLine::HEADPAT_HAPPY), false);
  DevTools::LogExtended(self.gameObject()->name() + " says HEADPAT_HAPPY", true);
}

void HeadpatBehavior::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  const auto looking = [](A a) { return a == A::STAND_HEADPAT_ANGRY_LOOP || a == A::STAND_HEADPAT_HAPPY_WANTED_MORE; };
  HandState* hand = headpatSourceHoldState.Get();
  if (looking(newAnim) && hand) {
    if (FingerAnimator* fingers = hand->fingerAnimator()) self.gaze.SetLookAtTarget(fingers->targetBone.Get(), 1);
    // Switching from one looking animation to the other comes through here while a hand is set, so
    // her attention is renewed and not cut off.
    self.view.SetViewAwarenessTimeout(2);
  } else if (looking(oldAnim)) {
    self.view.SetViewAwarenessTimeout(0);
  }
}

// [SECTION] The hand on her head and her bend toward it

void HeadpatBehavior::AnimateHeadpatSourceHand() {
  if (!SheIsAround()) {
    // Disabled or going mid-headpat: she cannot end it herself, so it ends here at once.
    headpatBlend.reset(0);
    ReleaseSource();
    return;
  }
  HandState* hand = headpatSourceHoldState.Get();
  if (!hand || self.animationDelta() == 0) return;
  FingerAnimator* fingers = hand->fingerAnimator();
  Transform*      t       = fingers ? fingers->targetBone.Get() : nullptr;
  Transform*      h       = fingers && fingers->hand() ? fingers->hand()->parent() : nullptr;
  Transform*      head    = self.head();
  engine::SphereCollider* sphere = HeadSphere(self);
  if (!t || !h || !head || !sphere) {
    StopHeadpat(GetRegularHeadpatEndAnim());
    return;
  }
  const float w = headpatBlend.value();
  const engine::Rigidbody* body = hand->selfItem() ? hand->selfItem()->rigidBody() : nullptr;
  const Vector3 v = body ? body->velocity() : Vector3::zero();
  // Vertical speed is left out, so pressing down or lifting does not count as stroking. The weight
  // keeps a quick approach from registering as rough at the start.
  headpatSourceForce = Vector3(v.x * w, 0, v.z * w);

  const Vector3 c = sphere->transform()->TransformPoint(sphere->center());
  // The head sphere's scaled radius plus 1 cm. With a radius of 0.1 and scale 1, the hand rests
  // 0.11 from the centre and the headpat ends beyond 0.195.
  const float   r = sphere->radius() * sphere->transform()->lossyScale().x + 0.01f;
  // Tested once the blend has finished, since the hand may still be on its way to her head before
  // that.
  if (Vector3::Distance(t->position(), c) > r + 0.085f && headpatBlend.finished()) {
    StopHeadpat(GetRegularHeadpatEndAnim());
    return;
  }
  Vector3 d = t->position() - c;
  d         = d.magnitude() <= 0.00001f ? Vector3::zero() : d.normalized();
  h->SetRotation(Quaternion::LerpUnclamped(h->rotation(), Quaternion::LookRotation(d, t->right()) * Quaternion::Euler(0, 8, -90), w));
  // The shift that brings the target bone onto the sphere's surface, applied to h. The positions
  // are read after the rotation above, as turning h can move t.
  const Vector3 p = h->position() + (c + d * r - t->position());
  // A hand that would end up below the head's origin has slid off the top, which ends the headpat
  // instead of gluing it to her face.
  if (head->InverseTransformPoint(p).y < 0 && headpatBlend.finished()) {
    StopHeadpat(GetRegularHeadpatEndAnim());
    return;
  }
  h->SetPosition(Vector3::Lerp(h->position(), p, w));
}

void HeadpatBehavior::AnimateReceiveHeadpat() {
  HandState* hand = headpatSourceHoldState.Get();
  FingerAnimator* fingers = hand ? hand->fingerAnimator() : nullptr;
  Transform* target = fingers ? fingers->targetBone.Get() : nullptr;
  Transform* spine3 = spineIK.p0.Get();
  Transform* neck   = spineIK.p1.Get();
  Transform* head   = self.head();
  if (!target || !spine3 || !neck || !head) return;
  const Vector3    p  = target->position();
  const float      w  = headpatBlend.value();
  const float      r  = headpatRoughness;
  // The animated pose is kept before Solve turns the bones, because the result is blended from it
  // and limited against it.
  const Quaternion q0 = spine3->rotation();
  const Quaternion q1 = neck->rotation();
  spineInfo.target = p;
  // The pole lies behind her neck, opposite to where her head faces.
  spineInfo.pole   = neck->position() - head->forward();
  const Vector3 l = head->InverseTransformPoint(p) * w;
  const bool    below = l.y < -1;
  // 200 degrees per unit, limited to 30, so the tilt is full at 0.15. Sideways the spine and neck
  // get opposite turns: an x of 0.05 gives the spine -10 and the neck +10 degrees.
  const float   pitch = std::clamp(l.z * 200, -30.0f, 30.0f);
  spineIK.offset0 = Quaternion::Euler(pitch + headpatSpine3EulerOffset.x, std::clamp(-l.x * 200, -30.0f, 30.0f) + headpatSpine3EulerOffset.y,
                                      headpatSpine3EulerOffset.z);
  spineIK.offset1 = Quaternion::Euler(pitch + headpatNeckEulerOffset.x, std::clamp(l.x * 200, -30.0f, 30.0f) + headpatNeckEulerOffset.y,
                                      headpatNeckEulerOffset.z);
  spineIK.Solve(spineInfo.target, spineInfo.pole);
  const Quaternion spineSolved = spine3->rotation();
  const Quaternion neckSolved  = neck->rotation();
  // Roughness makes her yield more: at full blend the neck follows the solved pose by 0.5 to 1,
  // the spine by 0.1 to 0.4.
  const float      neckWeight  = w * (0.5f * r + 0.5f);
  // Set from the lower bone up. These are world rotations, and turning the spine carries the neck
  // along, so the neck has to be set after it.
  spine3->SetRotation(AtMost(q0, Quaternion::LerpUnclamped(q0, spineSolved, w * (0.3f * r + 0.1f)), 30));
  neck->SetRotation(AtMost(q1, Quaternion::LerpUnclamped(q1, neckSolved, neckWeight), 45));
  // Read after the spine and neck are placed, as they move the head; the direction to the hand
  // must start from its new position.
  const Quaternion qh   = head->rotation();
  Vector3          toP  = p - head->position();
  toP                   = toP.magnitude() <= 0.00001f ? Vector3::zero() : toP.normalized();
  const Quaternion look = Quaternion::LookRotation(toP, spine3->right()) * Quaternion::Euler(0, 90, 90);
  head->SetRotation(AtMost(qh, Quaternion::LerpUnclamped(qh, look, neckWeight), 50));
  // Decided from the pose before the bend but acted on last, so the bend is complete for this
  // frame before the source is released.
  if (below) StopHeadpat(GetRegularHeadpatEndAnim());
}

}  // namespace quom
