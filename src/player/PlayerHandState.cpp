// The rig side of a player hand: initialisation, its input bindings and button states, the
// keyboard mapping, the calibration offset, the hand-body drive and the raw-pose cache.
#include "player/PlayerHandState.h"

#include <string>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "engine/xr/XR.h"
#include "player/GameUI.h"
#include "player/InputActions_quom.h"

namespace quom {

using Ctx = engine::InputCallbackContext;
using engine::Quaternion;
using engine::Vector3;

// The base class visits its fields first and this class adds its own, so a field left out here is
// not seen by the visitor.
void PlayerHeadState::Fields(engine::FieldVisitor& v) {
  HeadState::Fields(v);
  v.Visit("m_behaviourPose", m_behaviourPose);
}

void PlayerHandState::Fields(engine::FieldVisitor& v) {
  HandState::Fields(v);
  v.Visit("m_behaviourPose", m_behaviourPose);
  v.Visit("m_absoluteHandTransform", m_absoluteHandTransform);
  v.Visit("m_directionPointer", m_directionPointer);
  v.Visit("m_indicatorMR", m_indicatorMR);
  v.Visit("m_defaultPickupTexture", m_defaultPickupTexture);
}

// Null when the owner is missing or is not a Player, which is why the methods below check the
// result before using it.
Player* PlayerHandState::player() const { return dynamic_cast<Player*>(owner()); }

PlayerHandState* PlayerHandState::otherPlayerHandState() const {
  Player* p = player();
  return p ? p->playerHandState(!rightSide()) : nullptr;
}

// Returns the live state and not a copy, so a caller that consumes an edge does so for the hand
// itself. A value outside the three buttons gives null.
HandState::ButtonState* PlayerHandState::buttonState(PlayerButton button) {
  switch (button) {
    case PlayerButton::GRIP: return &gripState;
    case PlayerButton::ACTION: return &actionState;
    case PlayerButton::TRACKPAD_BUTTON: return &trackpadButtonState;
  }
  return nullptr;
}

engine::Transform* PlayerHandState::handBone() const {
  FingerAnimator* f = fingerAnimator();
  return f ? f->hand()->parent() : nullptr;
}

// Prefers the wrist set on the finger animator and otherwise falls back to the parent of the hand,
// the same bone handBone returns.
engine::Transform* PlayerHandState::wristBone() const {
  FingerAnimator* f = fingerAnimator();
  if (!f) return nullptr;
  return f->wrist ? f->wrist.Get() : f->hand()->parent();
}

// Prepares what the other methods rely on: the animation system, the finger animator behind the
// bone lookups, the fallback textures and the limits of the hand's body.
void PlayerHandState::Initialize(const Player::AnimationInfos& animationInfos) {
  m_animSys = std::make_unique<Player::HandAnimationSystem>(player(), rightSide() ? 0 : 1, &animationInfos);
  // The hands model is a template inside the arm rig: its finger animators are found by side.
  if (!m_fingerAnimator)
    if (Player* p = player())
      if (engine::Transform* rig = p->armature())
        if (engine::Transform* bone = rig->FindDeep(rightSide() ? "hand_r" : "hand_l"))
          m_fingerAnimator = bone->GetComponent<FingerAnimator>();
  // The picture is saved before the indicator is used, since later calls replace the texture on
  // the same material.
  if (engine::Renderer* r = indicatorMR()) defaultIndicatorTexture = r->material()->mainTexture();
  if (!m_defaultPickupTexture.empty() && !defaultPickupTexture)
    defaultPickupTexture = engine::Image::LoadSprite(m_defaultPickupTexture);
  if (Item* self = selfItem()) {
    if (engine::Rigidbody* body = self->rigidBody()) {
      // ApplyRigidBodyTransform turns the body with strong torques, and this limit caps the spin
      // they can build up. The very low depenetration speed makes an overlap resolve gently
      // instead of flinging the hand away.
      body->SetMaxAngularVelocity(64);
      body->SetMaxDepenetrationVelocity(0.001f);
    }
    // The hand is the player's own body part: whoever it touches or gestures at knows whose.
    if (Player* p = player(); p && self->m_owners.empty()) self->m_owners.emplace_back(p);
  }
  if (engine::TrackedPoseDriver* pose = behaviourPose())
    if (Player* p = player()) pose->transform()->SetParent(p->transform(), true);
}

// Binds the hand to the shared action set a single time. The flag is set before the usable check,
// so a hand that was given an unusable set does not bind on a later call.
void PlayerHandState::InitializeInputControls(InputActions_quom& q) {
  if (quomControlsBinded) return;
  quomControlsBinded = true;
  const bool right = rightSide();
  engine::LogDebug(std::string("initializing ") + (right ? "True" : "False"));
  if (!q.usable()) return;
  const engine::Ref<PlayerHandState> self(this);
  // Wraps a handler so that it finds the hand again when the input arrives and does nothing if the
  // hand is gone. Actions missing from a map are skipped.
  auto on = [&](engine::InputAction* action, auto handler, bool withCancel) {
    if (!action) return;
    auto fn = [self, handler](const Ctx& c) {
      if (PlayerHandState* h = self.Get()) handler(*h, c);
    };
    action->performed.Add(fn);
    if (withCancel) action->canceled.Add(fn);
  };
  // Takes the map as a generic argument so that one list of bindings serves both the right and the
  // left controller map.
  auto bindVR = [&](auto map) {
    on(map.Move(), [](PlayerHandState& h, const Ctx& c) { h.trackpadPos = c.ReadValue<engine::Vector2>(); }, true);
    on(map.Select(), [](PlayerHandState& h, const Ctx& c) { h.trackpadButtonState.UpdateState(c.ReadValueAsButton()); }, true);
    on(map.Interact(), [](PlayerHandState& h, const Ctx& c) { h.actionState.UpdateState(c.ReadValueAsButton()); }, true);
    // The grab input is analog and counts as pressed above half: 0.6 closes the grip, 0.5 does
    // not. The cancel is bound too, so that letting go reaches the state as a release.
    on(map.Grab(), [](PlayerHandState& h, const Ctx& c) { h.gripState.UpdateState(c.ReadValue<float>() > 0.5f); }, true);
    on(map.Pause(), [](PlayerHandState& h, const Ctx&) {
      if (Player* p = h.player()) p->TogglePauseMenu();
    }, false);
  };
  if (right) bindVR(q.VRRightHand());
  else bindVR(q.VRLeftHand());
  auto kb = q.Keyboard();
  on(right ? kb.extendRight() : kb.extendLeft(), [](PlayerHandState& h, const Ctx&) {
    if (Player* p = h.player()) p->OnInputTogglePresentHand(&h);
  }, false);
  engine::InputAction* interact = right ? kb.rightInteract() : kb.leftInteract();
  on(interact, [](PlayerHandState& h, const Ctx& c) {
    Player* p = h.player();
    // keyboardAlt is read at the moment of the key event, so pressing the alternate key later does
    // not change a grip already decided.
    h.UpdateKeyboardGripAndAction(c.ReadValueAsButton(), p && p->keyboardAlt);
  }, true);
  on(interact, [](PlayerHandState& h, const Ctx& c) { h.actionState.UpdateState(c.ReadValueAsButton()); }, true);
}

// Gives the on-screen buttons the same effects as the keys. As in the player's own overlay
// binding, the flag is set only once a GameUI is there, so an early call can be repeated.
void PlayerHandState::BindOverlayControls() {
  GameUI* ui = GameDirector::gameUI.Get();
  if (m_overlayBound || !ui) return;
  m_overlayBound = true;
  const engine::Ref<PlayerHandState> self(this);
  const bool right = rightSide();
  (right ? ui->extendRightEvent : ui->extendLeftEvent).Add([self](const Ctx&) {
    if (PlayerHandState* h = self.Get())
      if (Player* p = h->player()) p->OnInputTogglePresentHand(h);
  });
  // The overlay reports press and release as two separate events, so the button value is fixed
  // when the callback is made instead of being read from the context.
  auto key = [self](bool down) {
    return [self, down](const Ctx&) {
      if (PlayerHandState* h = self.Get()) {
        Player* p = h->player();
        h->UpdateKeyboardGripAndAction(down, p && p->keyboardAlt);
      }
    };
  };
  auto action = [self](bool down) {
    return [self, down](const Ctx&) {
      if (PlayerHandState* h = self.Get()) h->actionState.UpdateState(down);
    };
  };
  auto& performed = right ? ui->rightInteractPerformed : ui->leftInteractPerformed;
  auto& cancel    = right ? ui->rightInteractCancel : ui->leftInteractCancel;
  performed.Add(key(true));
  cancel.Add(key(false));
  performed.Add(action(true));
  cancel.Add(action(false));
}

// One set of offsets serves both hands. When the values were given for the other side, x changes
// sign and all three angles are negated: (0.02, 0, -0.05) with angles (10, 20, 30) becomes (-0.02,
// 0, -0.05) with (-10, -20, -30).
void PlayerHandState::SetAbsoluteVROffsets(const Vector3& position, const Vector3& eulerDegrees, bool relativeToRight) {
  Vector3 pos = position, euler = eulerDegrees;
  if (relativeToRight != rightSide()) {
    pos.x = -pos.x;
    euler = Vector3(-euler.x, -euler.y, -euler.z);
  }
  if (engine::Transform* t = absoluteHandTransform()) t->SetLocalPositionAndRotation(pos, Quaternion::Euler(euler));
}

// Splits one key into grip and action. A hand that is not holding an OBJECT uses it as grip. With
// an OBJECT held, the key alone is the action and the grip reads as up; together with the
// alternate key it is the grip again, which is how the item is let go.
void PlayerHandState::UpdateKeyboardGripAndAction(bool keyboardMain, bool keyboardAlt) {
  bool grip = keyboardMain, action = false;
  if (holdType == HoldType::OBJECT) {
    if (keyboardAlt || overrideAlt) {
      // overrideAlt makes the key act as grip without the alternate key, and it ends when the main
      // key is up. That last call still takes the grip path, so the grip gets its release.
      if (!keyboardMain) overrideAlt = false;
    } else {
      grip   = false;
      action = keyboardMain;
    }
  }
  gripState.UpdateState(grip);
  actionState.UpdateState(action);
}

// [SECTION] Hand body

void PlayerHandState::ApplyRigidBodyTransform() {
  // Drives the physical hand towards the animated wrist with velocity changes instead of placing
  // it there, so that contacts can hold it back.
  engine::Transform* wrist = wristBone();
  Item* self = selfItem();
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (!wrist || !body) return;
  // While an item is held, the pull is scaled by the blend progress; an empty hand is driven at
  // full strength.
  const float blend = heldItem ? blendProgress() : 1.0f;
  // A frozen pose is put back relative to the head before the distance is measured, so the body is
  // pulled to where the view has moved it and not to the animated pose.
  if (freezeKeyboardLocalPosition)
    if (Player* p = player())
      if (engine::Transform* head = p->head())
        wrist->SetPositionAndRotation(head->TransformPoint(*freezeKeyboardLocalPosition),
                                      head->rotation() * freezeKeyboardLocalRotation);
  const Vector3 d = wrist->position() - body->position();
  // The test is on the squared distance, so beyond about 0.87 units the body jumps straight to the
  // wrist. Closer in it is pushed: a gap of 0.02 at full blend adds a speed of 1.28.
  if (d.sqrMagnitude() > 0.75f) body->SetPosition(wrist->position());
  else body->AddForce(d * (64 * blend), engine::ForceMode::VelocityChange);
  const Quaternion q = wrist->rotation() * Quaternion::Inverse(body->rotation());
  // The vector part times w equals half the sine of the angle along the axis, so the push is 64
  // times that sine: at 30 degrees, 0.25 times 128 gives 32. Since q and its negative give the
  // same product, the sign of the quaternion does not matter.
  body->AddTorque(Vector3(q.x, q.y, q.z) * (q.w * 128 * blend), engine::ForceMode::VelocityChange);
  updateVisualTransform = true;
}

// Copies the body's pose back to the wrist, so the visible hand shows where physics let it go. The
// flag limits this to one copy for each drive, and without a new drive the animated pose is left
// alone.
void PlayerHandState::ApplyPhysicsTransform() {
  if (!updateVisualTransform) return;
  updateVisualTransform = false;
  engine::Transform* wrist = wristBone();
  Item* self = selfItem();
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (wrist && body) wrist->SetPositionAndRotation(body->position(), body->rotation());
}

// Raises the flag itself so that the copy happens now, without waiting for
// ApplyRigidBodyTransform.
void PlayerHandState::ForceApplyVisualTransform() {
  updateVisualTransform = true;
  ApplyPhysicsTransform();
}

// Keeps the bone's local pose so that ApplyCachedRawTransform can bring it back after something
// else has written to the bone. Call this one first, or the restore uses whatever the cache held
// before.
void PlayerHandState::CacheRawAnimationTransform() {
  if (engine::Transform* bone = handBone()) {
    rawAnimationLocalPos = bone->localPosition();
    rawAnimationLocalRot = bone->localRotation();
  }
}

void PlayerHandState::ApplyCachedRawTransform() {
  if (engine::Transform* bone = handBone()) bone->SetLocalPositionAndRotation(rawAnimationLocalPos, rawAnimationLocalRot);
}

// [SECTION] Holder hooks

void PlayerHandState::OnBeginRigidBodyGrab() {
  // Subscribes for the length of the grab; OnStopRigidBodyGrab removes the same handler, so the
  // two need to come in pairs.
  if (Player* p = player()) onItemChange.Add(p, &Player::OnPlayerPickupEnd);
  SetIndicatorVisible(false);
  // The solid palms leave the body-part layer while an item is held, so they do not push against
  // it.
  SetSolidPalmTouching(false);
}

void PlayerHandState::OnStopRigidBodyGrab() {
  SetSolidPalmTouching(true);
  if (Player* p = player()) onItemChange.Remove(p, &Player::OnPlayerPickupEnd);
  if (m_animSys) m_animSys->SetTargetAndIdleAnimation(Player::Animation::IDLE);
  // Forgetting the nearest item means the next grab without a palm hit has to wait for a new scan.
  m_nearestItem = nullptr;
  // Without this reset, ApplyRigidBodyTransform would go on pinning the empty hand to the view.
  freezeKeyboardLocalPosition.reset();
}

// Collects the kinematic bodies below the hand, inactive ones included, and leaves out the hand's
// own. Their offsets are taken from the pose at this moment and the list is rebuilt from scratch,
// so the call can be repeated.
void PlayerHandState::GatherPalms() {
  m_palms.clear();
  Item* self = selfItem();
  if (!self) return;
  engine::Transform* hand = self->transform();
  for (engine::Rigidbody* body : self->gameObject()->GetComponentsInChildren<engine::Rigidbody>(true)) {
    if (body->gameObject() == self->gameObject() || !body->isKinematic()) continue;
    const engine::Transform* t = body->transform();
    m_palms.push_back({body, hand->InverseTransformPoint(t->position()), Quaternion::Inverse(hand->rotation()) * t->rotation()});
  }
}

// Kinematic bodies do not follow forces, so the palms are moved to their stored offsets from the
// hand's body. MovePosition and MoveRotation let the simulation see the motion, where setting the
// transform would be a jump.
void PlayerHandState::MovePalmsWithHand() {
  Item* self = selfItem();
  engine::Rigidbody* hand = self ? self->rigidBody() : nullptr;
  if (!hand) return;
  for (const Palm& palm : m_palms)
    if (engine::Rigidbody* body = palm.body.Get()) {
      body->MovePosition(hand->position() + hand->rotation() * palm.localPosition);
      body->MoveRotation(hand->rotation() * palm.localRotation);
    }
}

void PlayerHandState::SetSolidPalmTouching(bool touching) {
  for (const Palm& palm : m_palms)
    if (engine::Rigidbody* body = palm.body.Get())
      body->gameObject()->SetLayer(touching ? Instance::bodyPartItemsLayer : Instance::noneLayer);
}

// Lists just the solid colliders that sit directly on the palm objects; triggers and colliders on
// their children are left out.
std::vector<engine::Collider*> PlayerHandState::palmColliders() const {
  std::vector<engine::Collider*> out;
  for (const Palm& palm : m_palms)
    if (engine::Rigidbody* body = palm.body.Get())
      for (engine::Collider* c : body->gameObject()->GetComponents<engine::Collider>())
        if (!c->isTrigger()) out.push_back(c);
  return out;
}

// Gives the target bone's pose in the wrist's space. Without a wrist or target bone the result is
// zero and identity, so the outputs are set in each case.
void PlayerHandState::GetRigidBodyBlendConnectedAnchor(Vector3& targetLocalPos, Quaternion& targetLocalRot) {
  engine::Transform* wrist = wristBone();
  FingerAnimator* f = fingerAnimator();
  engine::Transform* target = f ? f->targetBone.Get() : nullptr;
  if (!wrist || !target) {
    targetLocalPos = Vector3::zero();
    targetLocalRot = Quaternion::identity();
    return;
  }
  // The offset is lengthened by the factor while the rotation is not: a target 0.08 from the wrist
  // yields an anchor at 0.11.
  targetLocalPos = wrist->InverseTransformPoint(target->position()) * 1.375f;
  targetLocalRot = Quaternion::Inverse(wrist->rotation()) * target->rotation();
}

void PlayerHandState::OnPreApplyHoldingTransform(Item* targetItem) {
  Player::Animation hold = targetItem ? targetItem->GetPreferredPlayerHeldAnimation(this) : Player::Animation::GENERIC;
  Player* p = player();
  // Settings naming a pose without a row (NONE, UNUSED) would leave the hand in its last pose.
  if (!p || !p->animationInfos().contains(hold)) hold = Player::Animation::GENERIC;
  if (m_animSys && p) {
    // The pose is applied at once, not blended, because the grab needs the fingers in their final
    // place. Making it the idle animation as well keeps the hand in it until OnStopRigidBodyGrab
    // returns to IDLE.
    m_animSys->SetAnimationImmediate(p->GetAnimator(), m_animSys->GetLayer(), hold);
    m_animSys->SetTargetAndIdleAnimation(hold);
  }
  if (p)
    for (PlayerHandState* hand : {p->rightPlayerHandState(), p->leftPlayerHandState()})
      if (hand) hand->ForceApplyVisualTransform();
}

void PlayerHandState::OnPostApplyHoldingTransform(engine::Transform* grabTransform) {
  HandState::OnPostApplyHoldingTransform(grabTransform);
  ForceApplyVisualTransform();
  Player* p = player();
  engine::Transform* wrist = wristBone();
  engine::Transform* head = p ? p->head() : nullptr;
  // Freezing is for keyboard play. In VR the hand has to keep following its tracked pose.
  if (!p || !wrist || !head || p->controls() != Player::ControlType::KEYBOARD) return;
  Item* held = heldItem.Get();
  // Items that use the pickup animation keep an animated wrist, so they are not frozen; an item
  // without settings is.
  if (held && held->settings() && held->settings()->usePickupAnimation) return;
  // Stored in the head's space so that the hand moves with the view. With an unrotated head at (0,
  // 1.6, 0) and the wrist at (0.2, 1.3, 0.5), the offset is (0.2, -0.3, 0.5); when the head moves
  // to z 1, the wrist is placed at (0.2, 1.3, 1.5).
  freezeKeyboardLocalPosition = head->InverseTransformPoint(wrist->position());
  freezeKeyboardLocalRotation = Quaternion::Inverse(head->rotation()) * wrist->rotation();
}

}  // namespace quom
