// The two default movement controllers and the player operations they (and the horse's rider
// controllers) use: damped walking, mouse looking with a pitch limit, crouching, stick walking,
// snap turns and the tracked hands.
#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/InputController.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Compared with squared lengths, so it stands for a length of 1e-5, the same cut-off that
// NormalizedOrZero uses on a plain length.
constexpr float kZeroSqr = 1e-10f;
constexpr float kMaxPitch = 75;

// Without a director everything is allowed, so a player on its own can still walk, look and
// crouch.
GameDirector::ControlsAllowed Allowed() {
  const GameDirector* d = GameDirector::instance.Get();
  return d ? d->controlsAllowed() : GameDirector::ControlsAllowed::ALL;
}

const GameSettings* Settings() { return GameDirector::settings.Get(); }

// A vector too short to have a direction gives zero instead of a division by almost nothing, so
// callers can scale the result without checking it.
Vector3 NormalizedOrZero(const Vector3& v) { return v.magnitude() > 0.00001f ? v / v.magnitude() : Vector3::zero(); }

}  // namespace

// [SECTION] Keyboard

void KeyboardController::OnFixedUpdateControl(Player& p) {
  engine::Transform* head = p.head();
  if (!p.Has(head, "m_head")) return;
  const auto allowed = Allowed();
  if (allowed != GameDirector::ControlsAllowed::NONE && p.movement.sqrMagnitude() >= kZeroSqr) {
    const Vector3 d = head->TransformDirection(Vector3(p.movement.x, 0, p.movement.y));
    float speed = p.walkSpeed;
    // Fast walking needs a target height other than the floor height. A crouched player keeps
    // walkSpeed even with keyboardAlt held.
    if (p.keyboardTargetHeight != p.keyboardFloorHeight) speed *= p.keyboardAlt ? 3.0f : 1.0f;
    // The head's direction is flattened before it is normalised, so looking partly up or down does
    // not slow the walk. Only the direction of the input counts, not its length.
    const Vector3 f = NormalizedOrZero(Vector3(d.x, 0, d.z));
    p.moveVel.x += f.x * speed;
    // The push is added to the velocity left from the last step and damped by 0.85 below. A steady
    // push of s therefore settles at s * 0.85 / 0.15, about 5.7 times s.
    p.moveVel.z += f.z * speed;
  }
  // Yaw weakens as the view leaves the horizon: the factor is 1 when level and 0.5 straight up or
  // down. With forward y at 0.8 it is 0.6.
  const float k = 1 - 0.5f * std::fabs(head->forward().y);
  head->SetRotation(head->rotation() * Quaternion::Euler(p.mouseVelocitySum.x, p.mouseVelocitySum.y * k, 0));
  // The rest of the turn carries into later steps. New mouse input joins the sum only after this,
  // so an input of d degrees starts turning at the next step and adds up to d / (1 - 0.6) = 2.5 d,
  // before the yaw factor.
  p.mouseVelocitySum = p.mouseVelocitySum * 0.6f;
  p.moveVel          = p.moveVel * 0.85f;
  p.ApplyMoveVelocity();
  p.FixedUpdatePlayerCapsule(p.keyboardCurrentHeight);
  p.ApplyHeadTransformToArmature();
  // Only new look and crouch input stops here. The steps above still run, so leftover turning and
  // walking fade out instead of freezing.
  if (allowed == GameDirector::ControlsAllowed::ALL) {
    p.UpdateInputKeyboardRotateHead();
    p.UpdateInputKeyboardCrouching();
  }
}

void Player::ApplyMoveVelocity() {
  engine::Rigidbody* body = rigidBody();
  if (!Has(body, "m_rigidBody")) return;
  // The vertical speed is taken from the body each time, so falling continues and the damping of
  // moveVel never slows it.
  moveVel.y = body->velocity().y;
  body->SetVelocity(Vector3(moveVel.x, moveVel.y, moveVel.z));
}

// A pixel delta is a distance, not a speed: it is not scaled by how long its frame lasted. A
// step takes the pixels of the frames since the last step, each turning as much as in a frame
// of exactly one step, so the look numbers are those of the step formula at any frame rate.
Vector2 Player::LookDegrees(Vector2 pixels) const {
  const GameSettings* s = Settings();
  const float sensitivity = s ? s->mouseSensitivity() : 70;
  const float dt = engine::Time::fixedDeltaTime();
  // The axes swap: vertical pixels give the negated angle about x, horizontal ones the angle about
  // y. At sensitivity 70 and a step of 0.02 s, 10 pixels to the side give 10 * 70 * 0.02 * 0.01 =
  // 0.14 degrees.
  return Vector2(pixels.y * sensitivity * dt * -0.01f, pixels.x * sensitivity * dt * 0.01f);
}

Vector2 Player::CalculateMouseMovement() const { return LookDegrees(mousePixels); }

Vector2 Player::CalculateFrameMouseMovement() const { return LookDegrees(mouseVelocity); }

void Player::GatherMouseMotion() {
  const uint64_t frame = engine::Time::frameCount();
  // Several calls in one frame count its pixels once; otherwise the look would speed up with the
  // number of callers.
  if (frame == mouseGatheredFrame) return;
  mouseGatheredFrame = frame;
  mousePixels        = mousePixels + mouseVelocity;
}

void Player::UpdateInputKeyboardRotateHead() {
  engine::Transform* h = head();
  if (!Has(h, "m_head")) return;
  // This only stores the turn; the next OnFixedUpdateControl applies it to the head.
  mouseVelocitySum = mouseVelocitySum + CalculateMouseMovement() * enableMouseRotationMult;
  // Pitch and yaw applied together in the head's own frame build up roll. Rebuilding the rotation
  // from the forward vector and world up removes it.
  h->SetRotation(Quaternion::LookRotation(h->forward(), Vector3::up()));
  Vector3 flat = h->forward();
  flat.y = 0;
  if (flat.sqrMagnitude() < kZeroSqr) return;  // straight up or down: no horizon to measure from
  const Quaternion level = Quaternion::LookRotation(flat);
  const Quaternion q     = h->rotation();
  // Already within about 0.16 degrees of level, so there is no pitch to limit.
  if (std::fabs(Quaternion::Dot(level, q)) > 0.999999f) return;
  const float angle = Quaternion::Angle(level, q);
  // The level rotation has the same heading, so moving back toward it cuts pitch alone. At 80
  // degrees the fraction is 75 / 80 = 0.9375, which lands on 75.
  if (angle > kMaxPitch) h->SetRotation(Quaternion::Slerp(level, q, kMaxPitch / angle));
}

void Player::UpdateInputKeyboardCrouching() {
  // Each step closes a fixed share of the gap, 10 percent at a step of 0.02 s. The cap below
  // changes the current height but not the target, so the head rises again by itself once the cap
  // does.
  keyboardCurrentHeight += (keyboardTargetHeight - keyboardCurrentHeight) * engine::Time::fixedDeltaTime() * 5;
  keyboardCurrentHeight = std::min(keyboardCurrentHeight, keyboardMaxHeightOverride);
  if (engine::Transform* h = head()) h->SetLocalPosition(Vector3(0, keyboardCurrentHeight, 0));
}

void Player::FlipKeyboardHeight() {
  // The exact comparison holds because the target is assigned from the same field. Any other
  // target, even one between the two heights, goes to the floor first.
  keyboardTargetHeight = keyboardTargetHeight == keyboardFloorHeight ? keyboardStandingHeight : keyboardFloorHeight;
}

// [SECTION] VR

void VRController::OnEnter(Player& p) {
  if (engine::Transform* h = p.head()) h->SetLocalPositionAndRotation(Vector3::zero(), Quaternion::identity());
  p.InitVRTeleportVariables();
}

void VRController::OnFixedUpdateControl(Player& p) {
  if (Allowed() == GameDirector::ControlsAllowed::HAND_INPUT_ONLY) return;
  // Teleporting turns and fits the capsule as stick walking does; it walks by its own arc,
  // thrown once the hands have this step's tracked poses.
  const GameSettings* s = Settings();
  const bool teleport   = s && s->vrControls() == Player::VRControlType::TELEPORT;
  p.UpdateTrackpadBodyRotation();
  if (!teleport) p.UpdateVRTrackpadMovement();
  // The capsule follows the real height of the headset here, where the keyboard controller passes
  // its eased height.
  if (engine::Transform* h = p.head()) p.FixedUpdatePlayerCapsule(h->localPosition().y);
  p.ApplyVRHandsToAnimation();
  if (teleport) p.LateUpdateVRInputTeleportationMovement();
}

void Player::UpdateTrackpadBodyRotation() {
  const GameSettings* s = Settings();
  const bool useRight   = !s || s->trackpadMovementUseRight();
  // Turning belongs to the hand that does not walk: the left one when the right walks, which is
  // also the case without settings.
  PlayerHandState* turning = playerHandState(!useRight);
  if (!Has(turning, useRight ? "m_leftPlayerHandState" : "m_rightPlayerHandState")) return;
  const float x = turning->trackpadPos.x;
  if (!s || s->pressToTurn()) {
    // The press as a step sees it: one in a frame without a step turns at the next step.
    if (!turning->trackpadButtonState.isDownForStep()) {
      pressToTurnReset = true;
      return;
    }
    // A release arms the turn and the first step of a press uses it up, so holding the button
    // turns once.
    const bool armed = pressToTurnReset;
    pressToTurnReset = false;
    if (!armed) return;
  } else {
    // Without the press, the stick itself arms the turn: it must come back under 0.5 before
    // another push can turn.
    if (std::fabs(x) < 0.5f) {
      pressToTurnReset = true;
      return;
    }
    if (!pressToTurnReset) return;
    pressToTurnReset = false;
  }
  const float degrees = x > 0 ? 45.0f : -45.0f;
  const Vector3    pivot = floorPos();
  const Quaternion turn  = Quaternion::AngleAxis(degrees, Vector3::up());
  // The root swings around the floor point as well as rotating, so that point stays where it is
  // even when the root's origin lies away from it.
  const Vector3    pos   = pivot + turn * (transform()->position() - pivot);
  const Quaternion rot   = turn * transform()->rotation();
  MoveRoot(pos, rot);
}

void Player::UpdateVRTrackpadMovement() {
  const GameSettings* s = Settings();
  PlayerHandState* moving = playerHandState(!s || s->trackpadMovementUseRight());
  engine::Transform* h = head();
  if (!Has(moving, "the movement hand") || !Has(h, "m_head")) return;
  const Vector2 pad = moving->trackpadPos;
  const float dx = pad.x - lastTouchpadPos.x, dy = -pad.y - lastTouchpadPos.y;
  // The walking direction is renewed only when the thumb has moved about 0.14 from the last stored
  // spot. Turning the head with a still thumb therefore does not bend the path. The stored y is
  // negated, which is why dy negates pad.y too.
  if (dx * dx + dy * dy > 0.02f) {
    lastTouchpadPos   = Vector2(pad.x, -pad.y);
    lastTouchpadAccel = NormalizedOrZero(h->right() * pad.x + h->forward() * pad.y);
  }
  float scale = std::min(pad.magnitude(), 1.0f);
  // Squaring gives fine control near the centre: half tilt yields 0.25, or 0.7 with the pad
  // pressed.
  scale *= scale;
  if (moving->trackpadButtonState.isHeldDown()) scale *= 2.8f;
  moveVel = (moveVel + lastTouchpadAccel * (scale * walkSpeed)) * 0.85f;
  ApplyMoveVelocity();
}

void Player::SetFreezeVRHandTransforms(bool freeze) {
  // The poses are cached once, before the flag is set. From then on ApplyVRHandsToAnimation
  // replays them and ignores the controllers until the freeze ends.
  if (freeze)
    for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
      if (hand) hand->CacheRawAnimationTransform();
  disableVRTransforms = freeze;
}

void Player::ApplyVRHandsToAnimation() {
  PlayerHandState* hands[2] = {rightPlayerHandState(), leftPlayerHandState()};
  if (!Has(hands[0], "m_rightPlayerHandState") || !Has(hands[1], "m_leftPlayerHandState")) return;
  if (disableVRTransforms) {
    for (PlayerHandState* hand : hands) hand->ApplyCachedRawTransform();
    return;
  }
  for (PlayerHandState* hand : hands) hand->CacheRawAnimationTransform();
  engine::Transform* bones[2]   = {hands[0]->handBone(), hands[1]->handBone()};
  engine::Transform* tracked[2] = {hands[0]->absoluteHandTransform(), hands[1]->absoluteHandTransform()};
  for (int i = 0; i < 2; ++i)
    if (!bones[i] || !tracked[i]) return;
  const float blend = vrAnimatorBlend.value();
  if (blend > 0) {
    if (engine::Transform* rig = bones[0]->parent()) {
      const Vector3 centre = (tracked[0]->position() + tracked[1]->position()) * 0.5f;
      const Vector3 u      = NormalizedOrZero(tracked[0]->up() + tracked[1]->up());
      const Vector3 r      = NormalizedOrZero(tracked[0]->right());
      // The rig is rotated before it is placed, because the offset on the next line is turned by
      // the rig's new rotation.
      rig->SetRotation(Quaternion::LookRotation(u, r) * Quaternion::Euler(-90, 0, 0));
      rig->SetPosition(centre + rig->TransformDirection(vrAnimationPosOffset));
    }
    // Read only after the rig has moved between the tracked hands, since the blend below works on
    // world poses.
    Vector3 animPos[2];
    Quaternion animRot[2];
    for (int i = 0; i < 2; ++i) {
      animPos[i] = bones[i]->position();
      animRot[i] = bones[i]->rotation();
      bones[i]->SetPositionAndRotation(tracked[i]->position(), tracked[i]->rotation());
    }
    // The second blend hands control back to the controllers: with 1 and 0.25 the animation keeps
    // a weight of 0.75, and with 1 and 1 the hands follow tracking fully while the rig stays
    // aligned.
    const float w = blend * (1 - vrAnimatorBlendAllowHands.value());
    for (int i = 0; i < 2; ++i)
      bones[i]->SetPositionAndRotation(Vector3::LerpUnclamped(tracked[i]->position(), animPos[i], w),
                                       Quaternion::SlerpUnclamped(tracked[i]->rotation(), animRot[i], w));
    return;
  }
  for (int i = 0; i < 2; ++i) bones[i]->SetPositionAndRotation(tracked[i]->position(), tracked[i]->rotation());
}

}  // namespace quom
