#pragma once
// The player's two hands and head. A hand turns the raw input of its side (VR controller,
// mouse button or touch button) into three button states, drives its own physical hand body
// toward the animated or tracked wrist and carries the VR calibration offset. The holding
// side (grabbing what is in reach, the nearby-item indicator, soap) builds on these hooks.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/items/HandState.h"
#include "core/items/HeadState.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"
#include "player/Player.h"

namespace engine {
class TrackedPoseDriver;
}  // namespace engine

namespace quom {

class InputActions_quom;

class PlayerHeadState : public HeadState {
public:
  // [Content] the driver that moves the head from the headset, on only in VR
  engine::Ref<engine::TrackedPoseDriver> m_behaviourPose;

  engine::TrackedPoseDriver* behaviourPose() const { return m_behaviourPose.Get(); }
  void Fields(engine::FieldVisitor& v) override;
};

class PlayerHandState : public HandState {
public:
#define QUOM_PLAYER_BUTTON_LIST(X) X(GRIP, 0) X(ACTION, 1) X(TRACKPAD_BUTTON, 2)
  ENGINE_ENUM_NESTED(PlayerButton, int32_t, QUOM_PLAYER_BUTTON_LIST)
#undef QUOM_PLAYER_BUTTON_LIST

  // [Content]
  engine::Ref<engine::TrackedPoseDriver> m_behaviourPose;          // the controller's pose follower
  engine::Ref<engine::Transform>         m_absoluteHandTransform;  // calibration, under the follower
  engine::Ref<engine::Transform>         m_directionPointer;       // the VR pointing ray

  // [Run time]
  HandState::ButtonState gripState, actionState, trackpadButtonState;
  engine::Vector2        trackpadPos;
  bool                   overrideAlt = false;
  engine::Vector3        rawAnimationLocalPos;
  engine::Quaternion     rawAnimationLocalRot = engine::Quaternion::identity();
  bool                   updateVisualTransform = false;
  bool                   quomControlsBinded    = false;
  std::optional<engine::Vector3> freezeKeyboardLocalPosition;  // head space
  engine::Quaternion             freezeKeyboardLocalRotation = engine::Quaternion::identity();

  engine::TrackedPoseDriver* behaviourPose() const { return m_behaviourPose.Get(); }
  engine::Transform*         absoluteHandTransform() const { return m_absoluteHandTransform.Get(); }
  engine::Transform*         directionPointer() const { return m_directionPointer.Get(); }
  Player::HandAnimationSystem* animSys() const { return m_animSys.get(); }
  Player*                    player() const;
  PlayerHandState*           otherPlayerHandState() const;
  // The state of a button by index; none outside the table.
  HandState::ButtonState*    buttonState(PlayerButton button);

  void Fields(engine::FieldVisitor& v) override;

  // Each time the player wakes: a fresh animation system on the hand's layer, the hand body's
  // limits, the pose follower under the player.
  void Initialize(const Player::AnimationInfos& animationInfos);
  // Once: this hand's actions and overlay buttons.
  void InitializeInputControls(InputActions_quom& quomControls);
  // The overlay's events of this side; once, when the overlay exists.
  void BindOverlayControls();
  // The calibration pose; mirrored for the other side than the values were taken on.
  void SetAbsoluteVROffsets(const engine::Vector3& position, const engine::Vector3& eulerDegrees, bool relativeToRight);
  // One keyboard or touch interact event onto grip and action.
  void UpdateKeyboardGripAndAction(bool keyboardMain, bool keyboardAlt);
  void OverrideKeyboardAltUntilGripUp() { overrideAlt = true; }

  // Physics step: pushes the hand body toward the wrist bone.
  void ApplyRigidBodyTransform();
  // Frame step: the wrist bone follows the hand body when it moved.
  void ApplyPhysicsTransform();
  void ForceApplyVisualTransform();
  void CacheRawAnimationTransform();
  void ApplyCachedRawTransform();

  // [Holder hooks]
  void OnPostPickupItem() override { HandState::OnPostPickupItem(); }
  void OnBeginRigidBodyGrab() override;
  void OnStopRigidBodyGrab() override;
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override;
  void OnPreApplyHoldingTransform(Item* targetItem) override;
  void OnPostApplyHoldingTransform(engine::Transform* grabTransform) override;

  // The parent of the finger animator's hand bone: the bone the tracked pose moves.
  engine::Transform* handBone() const;
  engine::Transform* wristBone() const;

private:
  std::unique_ptr<Player::HandAnimationSystem> m_animSys;
  bool m_overlayBound = false;
};

}  // namespace quom
