#pragma once
// The player's two hands and head. A hand turns the raw input of its side (VR controller,
// mouse button or touch button) into three button states, drives its own physical hand body
// toward the animated or tracked wrist and carries the VR calibration offset. The holding
// side (grabbing what is in reach, the nearby-item indicator, soap) builds on these hooks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/items/HandState.h"
#include "core/items/HeadState.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"
#include "player/Player.h"

namespace engine {
class Collider;
class Renderer;
class Texture2D;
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

  // An item near this hand; bit n of the mask: the player's trigger of type n contains it.
  struct HoverItem {
    engine::Ref<Item> item;
    int32_t           characterTriggerMask = 0;
  };
  static constexpr float kNearbyScanInterval = 0.1f;

  // [Content]
  engine::Ref<engine::TrackedPoseDriver> m_behaviourPose;          // the controller's pose follower
  engine::Ref<engine::Transform>         m_absoluteHandTransform;  // calibration, under the follower
  engine::Ref<engine::Transform>         m_directionPointer;       // the VR pointing ray
  engine::Ref<engine::Renderer>          m_indicatorMR;            // the nearest-item marker
  std::string                            m_defaultPickupTexture;   // PNG for items without their own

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
  std::shared_ptr<engine::Texture2D> defaultPickupTexture, defaultIndicatorTexture;
  std::vector<HoverItem>         hoverItems;  // insertion order
  float                          nearbyItemTimer = 0;
  engine::RoutineHandle          generateBubblesRoutine;
  engine::Ref<engine::GameObject> bubbles;

  engine::TrackedPoseDriver* behaviourPose() const { return m_behaviourPose.Get(); }
  engine::Transform*         absoluteHandTransform() const { return m_absoluteHandTransform.Get(); }
  engine::Transform*         directionPointer() const { return m_directionPointer.Get(); }
  engine::Renderer*          indicatorMR() const { return m_indicatorMR.Get(); }
  Item*                      nearestItem() const { return m_nearestItem.Get(); }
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

  // [Holding] (PlayerHandHolding.cpp)
  void AddToNearestItems(Item* item, int32_t sourceCharacterTriggerType);
  void RemoveFromNearestItems(Item* item, int32_t sourceCharacterTriggerType);
  void FixedUpdateNearestItemIndicatorTimer();
  void UpdateNearestItemIndicator();
  void SetIndicatorPickupTexture(std::shared_ptr<engine::Texture2D> texture);
  void SetIndicatorVisible(bool visible);
  // The nearest item's winner among the live candidates (later entries win ties).
  Item* FindNearestCandidate();
  bool AttemptGrabNearby();
  engine::Collider* CalculateNearbyGrabCollider(const engine::Vector3& direction, float length, engine::Vector3& position,
                                                engine::Vector3& normal);
  // Soap: bubbles grow on the hand for 2 s, then the hand is soapy until cleaned in water.
  void GenerateBubbles(const engine::Template& bubbleTemplate, bool flipBubbleScaleX);
  void CleanHand();
  // The finger animator's hand bone (none without one).
  engine::Transform* fingerHandBone() const;

  // [Holder hooks]
  void OnPostPickupItem() override { HandState::OnPostPickupItem(); }
  void OnBeginRigidBodyGrab() override;
  void OnStopRigidBodyGrab() override;
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override;
  void OnPreApplyHoldingTransform(Item* targetItem) override;
  void OnPostApplyHoldingTransform(engine::Transform* grabTransform) override;

  // The palm's solid colliders ride on kinematic bodies of their own, children of the hand
  // item, so the hand body moves as it would without them; each physics step they take the
  // hand body's pose. They meet the world only while the hand is empty (a poke is such a
  // meeting): a holding hand leaves contacts to what it holds, its palms on the none layer.
  void GatherPalms();  // once the hand's objects are in the simulation
  void MovePalmsWithHand();
  void SetSolidPalmTouching(bool touching);
  std::vector<engine::Collider*> palmColliders() const;

  // The parent of the finger animator's hand bone: the bone the tracked pose moves.
  engine::Transform* handBone() const;
  engine::Transform* wristBone() const;

private:
  struct Palm {
    engine::Ref<engine::Rigidbody> body;
    engine::Vector3                localPosition;  // in the hand item's frame
    engine::Quaternion             localRotation;
  };
  std::vector<Palm> m_palms;

  static engine::Routine GrowBubbles(engine::Ref<PlayerHandState> self, std::shared_ptr<engine::Material> material);
  std::unique_ptr<Player::HandAnimationSystem> m_animSys;
  engine::Ref<Item> m_nearestItem;
  bool m_overlayBound = false;
};

}  // namespace quom
