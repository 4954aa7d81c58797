#pragma once
// The user's avatar: a character with a first-person rig of two animated hands and a head. It
// owns the input actions, the active movement controller and the hands' animation table, and
// ties them together in the three steps the director runs for every character.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundations/AnimationEvent.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "core/standins/RealtimeReflectionController.h"
#include "player/InputActions_quom.h"
#include "player/InputController.h"
#include "player/Objectives.h"
#include "player/PauseMenu.h"

namespace engine {
class Animator;
class AudioClip;
class AudioListener;
class AudioLowPassFilter;
class AudioSource;
class BoxCollider;
class CapsuleCollider;
class Collider;
class SphereCollider;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class Rigidbody;
class SkinnedMeshRenderer;
class Texture2D;
class Transform;
}  // namespace engine

namespace quom {

class InputActions_quom;
class ObjectFingerPointer;
class PauseMenu;
class PlayerHandState;
class PlayerHeadState;
class RealtimeReflectionController;

class Player : public Character {
public:
#define QUOM_PLAYER_ANIMATION_LIST(X)                                                              \
  X(NONE, 0) X(IDLE, 1) X(GESTURE_COME, 2) X(GESTURE_WAVE, 3) X(GESTURE_PRESENT_RIGHT, 4) X(CAMERA, 5) \
  X(POLAROID, 6) X(POLAROID_RIP_IN_RIGHT, 7) X(POLAROID_RIP_IN_LEFT, 8) X(POLAROID_RIP, 9) X(POKE, 10) \
  X(HEADPAT, 11) X(HEADPAT_SCRUB, 12) X(VALVE, 13) X(VALVE_REPOSITION, 14) X(POINT, 15)             \
  X(DOORKNOB, 16) X(DOORKNOB_2_IDLE, 17) X(SOAP_GENERATE_BUBBLES_RIGHT, 18)                          \
  X(SOAP_GENERATE_BUBBLES_LEFT, 19) X(VR_SOAP_GENERATE_BUBBLES, 20) X(LANTERN, 21) X(WALL_CANDLE, 22) \
  X(UNUSED, 23) X(BAG_PLACE_INSIDE_RIGHT, 24) X(BAG_PLACE_INSIDE_LEFT, 25) X(BAG_TAKE_OUT_RIGHT, 26)  \
  X(BAG_TAKE_OUT_LEFT, 27) X(CHICKEN, 28) X(MORTAR, 29) X(BAG, 30) X(MORTAR_AND_PESTLE_IN_RIGHT, 31)  \
  X(MORTAR_AND_PESTLE_IN_LEFT, 32) X(MORTAR_AND_PESTLE_GRIND_RIGHT_LOOP, 33)                         \
  X(MORTAR_AND_PESTLE_GRIND_LEFT_LOOP, 34) X(MORTAR_EMPTY_CONTENTS, 35) X(EGG_CRACK, 36)             \
  X(MIXING_BOWL, 37) X(JAR, 38) X(POT, 39) X(MIXING_SPOON, 40) X(MIXING_BOWL_AND_SPOON_IN_RIGHT, 41)  \
  X(MIXING_BOWL_AND_SPOON_IN_LEFT, 42) X(MIXING_BOWL_AND_SPOON_RIGHT_LOOP, 43)                       \
  X(MIXING_BOWL_AND_SPOON_LEFT_LOOP, 44) X(JAR_EMPTY_CONTENTS, 45) X(MIXING_BOWL_EMPTY_CONTENTS, 46)  \
  X(KNIFE, 47) X(MIXING_SPOON_SCOOP, 48) X(GESTURE_PRESENT_LEFT, 49)                                 \
  X(MORTAR_EMPTY_INTO_MIXING_BOWL_RIGHT, 50) X(MORTAR_EMPTY_INTO_MIXING_BOWL_LEFT, 51) X(POKER_CARD, 52) \
  X(ADD_CARD_TO_RIGHT, 53) X(ADD_CARD_TO_LEFT, 54) X(SELECT_CARD_RIGHT, 55) X(SELECT_CARD_LEFT, 56)   \
  X(CARD_SPRING_FLOURISH_RIGHT, 57) X(CARD_SPRING_FLOURISH_LEFT, 58) X(PESTLE, 59) X(PASTRY, 60)      \
  X(PEACH, 61) X(STRAWBERRY, 62) X(CAMERA_VR_ONLY, 63) X(CANTALOUPE, 64) X(CATTAIL, 65) X(EGG, 66)    \
  X(HAIR, 67) X(CONTAINER_LID, 68) X(REINS, 69) X(SOAP, 70) X(TOWEL, 71) X(WHEAT_SPIKE, 72) X(HAND, 73) \
  X(HAND_ALT, 74) X(GENERIC, 75) X(FIREWORK, 76) X(RUBBER_DUCKY, 77)
  ENGINE_ENUM_NESTED(Animation, int32_t, QUOM_PLAYER_ANIMATION_LIST)
#undef QUOM_PLAYER_ANIMATION_LIST
#define QUOM_PLAYER_PRIORITY_LIST(X) X(LOW, 0) X(MED, 1) X(HIGH, 2)
  ENGINE_ENUM_NESTED(Priority, int32_t, QUOM_PLAYER_PRIORITY_LIST)
#undef QUOM_PLAYER_PRIORITY_LIST
#define QUOM_PLAYER_EVENT_LIST(X)                                                                  \
  X(OPEN_BAG, 0) X(STORE_ITEM_IN_BAG, 1) X(TAKE_OUT_OF_BAG, 2) X(FIRE_GESTURE, 3)                  \
  X(ADD_CARD_TO_RIGHT_HAND, 4) X(ADD_CARD_TO_LEFT_HAND, 5)
  ENGINE_ENUM_NESTED(AnimationEventName, int32_t, QUOM_PLAYER_EVENT_LIST)
#undef QUOM_PLAYER_EVENT_LIST
#define QUOM_CONTROL_TYPE_LIST(X) X(KEYBOARD, 0) X(VR, 1)
  ENGINE_ENUM_NESTED(ControlType, int32_t, QUOM_CONTROL_TYPE_LIST)
#undef QUOM_CONTROL_TYPE_LIST
#define QUOM_VR_CONTROL_TYPE_LIST(X) X(TRACKPAD, 0) X(TELEPORT, 1)
  ENGINE_ENUM_NESTED(VRControlType, int32_t, QUOM_VR_CONTROL_TYPE_LIST)
#undef QUOM_VR_CONTROL_TYPE_LIST

  using AnimEvent  = AnimationEvent<std::vector<float>>;
  using AnimEvents = std::vector<AnimEvent>;

  // One row of the hand-animation table, shared by both hands.
  struct PlayerAnimationInfo {
    int32_t    id             = 0;     // the animator's hash of the state name
    float      transitionTime = 0.1f;  // seconds of the cross-fade into this row
    Priority   priority       = Priority::LOW;
    Animation  nextAnim       = Animation::IDLE;  // after one pass; the row itself loops
    float      minWait        = 1;  // normalized time a pending request waits for
    AnimEvents animationEvents;
  };
  using AnimationInfos = std::map<Animation, PlayerAnimationInfo>;

  // The state machine of one hand on its own animator layer (0 right, 1 left).
  class HandAnimationSystem {
  public:
    HandAnimationSystem(Player* player, int32_t layer, const AnimationInfos* animationInfos)
        : player(player), layer(layer), animationInfos(animationInfos) {}

    Player*               player = nullptr;
    Animation             targetAnim            = Animation::IDLE;  // NONE: nothing pending
    Animation             idleAnimation         = Animation::IDLE;  // what IDLE stands for
    Animation             idleOverrideAnimation = Animation::NONE;  // stands for IDLE when set
    int32_t               layer                 = 0;
    Priority              currAnimPriority      = Priority::LOW;
    const AnimationInfos* animationInfos        = nullptr;

    Animation currentAnim() const { return m_currentAnim; }
    Animation lastAnim() const { return m_lastAnim; }
    int32_t   GetLayer() const { return layer; }

    void SetTargetAnimation(Animation anim);
    void SetTargetAndIdleAnimation(Animation anim);
    void SetTargetAndIdleOverrideAnimation(Animation anim);
    void SetAnimationImmediate(engine::Animator* animator, int32_t layer, Animation anim);
    void InitializeNewAnimation(Animation anim);
    void CrossFadeAnimation(engine::Animator* animator, Animation anim);
    void FixedUpdateAnimationSystem(AnimEvent::Context& context, engine::Animator* animator);
    void FixedUpdateAnimationEvents(AnimEvent::Context& context, engine::Animator* animator);

    // The row of anim; none (logged) for NONE, UNUSED and values outside the table.
    const PlayerAnimationInfo* Row(Animation anim) const;

  private:
    Animation m_currentAnim = Animation::IDLE;
    Animation m_lastAnim    = Animation::IDLE;
  };

  using OnAnimationChangeListener = engine::Callback<void(bool, Animation, Animation)>;
  using ObjectiveType = PlayerObjectives::ObjectiveType;
  static constexpr int kTeleportMaxQuads = 20;
  static constexpr int kTeleportVertices = 2 * kTeleportMaxQuads + 2;

  // [Content]
  ControlType                                m_controls = ControlType::KEYBOARD;  // the start mode
  float                                      walkSpeed  = 0.2f;
  engine::Ref<engine::CapsuleCollider>       m_characterCC;
  engine::Ref<engine::Rigidbody>             m_rigidBody;
  engine::Ref<engine::Transform>             m_armature;
  engine::Ref<engine::Animator>              animator;
  engine::Ref<engine::GameObject>            handsSMR;  // the visible hands model
  engine::Ref<engine::Rigidbody>             headRigidBody;
  engine::Ref<engine::GameObject>            keyboardHelperItemDetector;
  engine::Ref<RealtimeReflectionController> m_realtimeReflectionController;
  engine::Ref<PlayerHeadState>               m_playerHeadState;
  engine::Ref<PlayerHandState>               m_rightPlayerHandState;
  engine::Ref<PlayerHandState>               m_leftPlayerHandState;
  engine::Ref<PauseMenu>                     m_pauseMenu;
  engine::Ref<ObjectFingerPointer>           m_objectFingerPointer;
  engine::Ref<engine::AudioLowPassFilter>    lowPassFilter;     // on the head's listener
  engine::Ref<engine::AudioSource>           headSoundSource;
  std::string                                m_underwaterSoundLoop;
  engine::Ref<engine::GameObject>            crosshair;
  // Where a root that fell out of the world is put back; each world needs its own safe point.
  engine::Vector3 fallbackPosition = engine::Vector3(158, 102.7f, 56);
  // The teleport target marker (its face along its local z) and the arc ribbon, a child of
  // the root at its origin with its own mesh; the arc's pictures are content paths.
  engine::Ref<engine::GameObject>            teleportRing;
  engine::Ref<engine::MeshFilter>            teleportMF;
  engine::Ref<engine::MeshRenderer>          teleportMR;
  std::string                                validTeleportTex, invalidTeleportTex;
  // Saved: the right hand's VR calibration.
  engine::Vector3 m_absoluteVRPositionOffset;
  engine::Vector3 m_absoluteVRRotationEulerOffset;

  // [Run time]
  OnAnimationChangeListener OnAnimationChange;
  Tools::EaseBlend          vrAnimatorBlend;
  engine::Vector3           vrAnimationPosOffset;
  Tools::EaseBlend          vrAnimatorBlendAllowHands;
  // One per hand (by layer): a hand's change of animation must not let the other's events fire again.
  std::unique_ptr<AnimEvent::Context> animationEventContexts[2];
  engine::Vector3  moveVel;
  engine::Vector2  movement;
  engine::Vector2  mouseVelocity;     // the look input's pixel motion in the current frame
  engine::Vector2  mouseVelocitySum;  // x pitch, y yaw, degrees
  // Pixel motion of the frames since the last physics step: each frame's motion once, however
  // many steps its frame has (none or several), so a motion turns alike at any frame rate.
  engine::Vector2  mousePixels;
  uint64_t         mouseGatheredFrame = ~uint64_t(0);
  engine::Vector3  mousePosition, mousePosition2;
  bool             keyboardAlt      = false;
  bool             grabbingEnabled  = true;
  bool             initialized      = false;
  float            keyboardCurrentHeight = 1.4f, keyboardTargetHeight = 1.4f, keyboardStandingHeight = 1.4f;
  float            keyboardFloorHeight       = 0.5f;
  float            keyboardMaxHeightOverride = 1.4f;
  float            enableMouseRotationMult   = 1;
  PlayerObjectives m_objectives;  // this run's done flags, all open at creation
  bool             pressToTurnReset = true;
  engine::Vector3  lastTouchpadAccel;
  engine::Vector2  lastTouchpadPos;
  bool             disableVRTransforms = false;
  std::vector<engine::Ref<engine::BoxCollider>> waterBoxColliders;  // the head is in these, entry order
  engine::RoutineHandle waterBoxRoutine;
  engine::RoutineHandle halfCrouchRoutine;
  std::shared_ptr<engine::AudioClip> underwaterSoundLoop;
  std::shared_ptr<engine::Material>  teleportMat;
  std::shared_ptr<engine::Texture2D> validTeleportTexture, invalidTeleportTexture;
  std::shared_ptr<engine::Mesh>      teleportMesh;
  std::vector<engine::Vector3>       teleportVertices = std::vector<engine::Vector3>(kTeleportVertices);
  std::vector<engine::Vector2>       teleportUV       = std::vector<engine::Vector2>(kTeleportVertices);
  std::vector<int>                   teleportIndices;
  engine::RaycastHit                 teleportTest;
  float                              teleportTestSide = 0;  // 0 while not sampling, else +1 right, -1 left
  engine::RoutineHandle              blackFadeRoutine;
  bool                               teleportLocationValid = false;
  bool             crosshairShown = true;  // what SetCrosshair last asked for
  bool             modelShown     = true;

  ~Player() override;

  // [Accessors]
  const AnimationInfos& animationInfos() const { return m_animationInfos; }
  ControlType           controls() const { return m_controls; }
  InputController*      controller() const { return m_controller.get(); }
  InputActions_quom*    quomControls() const { return m_quomControls.get(); }
  engine::Animator*     GetAnimator() const { return animator.Get(); }
  PlayerHeadState*      playerHeadState() const { return m_playerHeadState.Get(); }
  PlayerHandState*      rightPlayerHandState() const { return m_rightPlayerHandState.Get(); }
  PlayerHandState*      leftPlayerHandState() const { return m_leftPlayerHandState.Get(); }
  PlayerHandState*      playerHandState(bool right) const { return right ? rightPlayerHandState() : leftPlayerHandState(); }
  PauseMenu*            pauseMenu() const { return m_pauseMenu.Get(); }
  ObjectFingerPointer*  objectFingerPointer() const { return m_objectFingerPointer.Get(); }
  engine::CapsuleCollider* characterCC() const { return m_characterCC.Get(); }
  engine::Rigidbody*    rigidBody() const { return m_rigidBody.Get(); }
  engine::Transform*    armature() const { return m_armature.Get(); }
  RealtimeReflectionController* realtimeReflectionController() const { return m_realtimeReflectionController.Get(); }
  const engine::Vector3& absoluteVRPositionOffset() const { return m_absoluteVRPositionOffset; }
  const engine::Vector3& absoluteVRRotationEulerOffset() const { return m_absoluteVRRotationEulerOffset; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;
  void Save(GameDirector::QuomFile& file) override;

  // [Character operations]
  engine::Vector3 CalculateFloorPosition() override;
  bool IsSittingOnFloor() override;
  void OnCharacterAwake() override;
  void OnCharacterFixedUpdate() override;
  void OnCharacterUpdate() override;
  void OnCharacterLateUpdatePostIK() override;

  // [Rig]
  void SetInputController(std::unique_ptr<InputController> newController);
  void PreparePalms();
  void SetShowModel(bool show);
  // Off hides the crosshair; on shows it, except in VR where it keeps its visibility.
  void SetCrosshair(bool enabled);
  PlayerHandState* GetHandStateFromSelfItem(const Item* item) const;
  void FixedUpdatePlayerCapsule(float headHeight);
  void ApplyHeadTransformToArmature();
  // The transform a VR laser starts from: the hand's pointer, else its own body; none without.
  engine::Transform* HandPointer(bool right) const;

  // [Hand animation]
  void InitAnimations();
  void AddOnAnimationChangeListener(const engine::CallbackKey& key, OnAnimationChangeListener::Fn fn);
  void RemoveOnAnimationChangeListener(const engine::CallbackKey& key);
  AnimEvent::Context* HandEventContext(const HandAnimationSystem& sys) const;  // that hand's events
  void FixedUpdateKeyboardHandAnimationEvents();
  void FixedUpdateHandAnimationSystems();
  void UpdateVRAnimationSystems();
  bool AttemptBeginVRAnimatorBlend(Animation newAnim, const engine::Vector3& positionOffset);
  void EndVRAnimatorBlend();
  void AllowVRAnimatorBlendHandPositions();
  void OnPlayerPickupEnd(OccupyState* source, Item* oldItem, Item* newItem);
  void HandleAnimationEvent(const AnimEvent& event);
  void AnimEventOpenBag(bool inRightHand);
  void AnimEventPlaceBagInsideItem(bool intoRightBag);
  void AnimEventTakeItemOutofBag(bool fromRightBag);
  void OnGlobalAnimationChange(bool rightHand, Animation oldAnim, Animation newAnim);
  // A gesture of a hand animation: to the pointer's gesture hand of that side (logged without
  // a pointer). onFireGesture, when set, hears each one first.
  void FireAnimationGesture(int32_t gesture, bool rightHand);
  std::function<void(int32_t gesture, bool rightHand)> onFireGesture;

  // [Holding] (PlayerHandHolding.cpp)
  void LateUpdatePostIKItemInteraction(PlayerHandState* hand);
  void DisableGrabbing();
  void EnableGrabbing() { grabbingEnabled = true; }
  void HideNearbyHandIndicators();

  // [Regions, water, pokes and headpats] (PlayerRegions.cpp)
  void OnCharacterCollisionEnter(CharacterCollisionCallback* callback, const engine::Collision& collision) override;
  void OnCharacterTriggerEnter(CharacterTriggerCallback* callback, engine::Collider* collider) override;
  void OnCharacterTriggerStay(CharacterTriggerCallback* callback, engine::Collider* collider) override;
  void OnCharacterTriggerExit(CharacterTriggerCallback* callback, engine::Collider* collider) override;
  // An item entering or leaving a trigger: the view reports to both hands (hair to neither),
  // a palm to its own hand.
  void ReportNearbyItem(CharacterTriggerCallback::Type part, Item* item, bool entered);
  void AttemptPoke(Character* owner, engine::Collider* collider, PlayerHandState* handState);
  void OnEnterWaterRegion(CharacterTriggerCallback* callback, engine::Collider* collider);
  void CheckRootEnterRegion(engine::Collider* collider);
  void CheckExitRegion(engine::Collider* collider);
  void AddWaterBoxCollider(engine::BoxCollider* box);
  void RemoveWaterBoxCollider(engine::BoxCollider* box);
  void SetEnableUnderwaterEffects(bool enable);
  void BeginKeyboardHalfCrouch(engine::SphereCollider* sphere);
  void StopKeyboardHalfCrouch();
  bool AttemptApplyHeadpatAsSource(PlayerHandState* handState);
  // One pass of each routine (they run one after every physics step).
  void UpdateUnderwater();
  void UpdateHalfCrouch(const engine::SphereCollider& sphere);

  // [Pointing and gestures]
  void LateUpdatePostIKGestures();
  void CheckForGestures(PlayerHandState* hand, int gestureHandIndex);

  // [Movement]
  // The look increment in degrees of the pixels gathered for this step: each pixel turns as
  // much as a pixel of motion in a frame of one step (x pitch, y yaw).
  engine::Vector2 CalculateMouseMovement() const;
  // The same increment for this frame's pixels alone (mouseVelocity): what a frame hook that
  // turns something by the mouse takes, since the frame's steps have used mousePixels up.
  engine::Vector2 CalculateFrameMouseMovement() const;
  // Adds this frame's look motion to mousePixels, once per frame (each step and frame ask).
  void GatherMouseMotion();
  void UpdateInputKeyboardRotateHead();
  void UpdateInputKeyboardCrouching();
  void UpdateTrackpadBodyRotation();
  void UpdateVRTrackpadMovement();
  void ApplyVRHandsToAnimation();
  void FlipKeyboardHeight();
  float GetKeyboardCurrentHeight() const { return keyboardCurrentHeight; }
  void SetKeyboardMouseRotationMult(float mult) { enableMouseRotationMult = mult; }
  void SetFreezeVRHandTransforms(bool freeze);
  // The body's horizontal velocity becomes moveVel's, its vertical one is kept (and copied).
  void ApplyMoveVelocity();
  // Moves the root, through its body when it has one.
  void MoveRoot(const engine::Vector3& position, const engine::Quaternion& rotation);

  // [Teleport] (PlayerTeleport.cpp) each VR physics step; only with the teleport setting.
  void InitVRTeleportVariables();
  void LateUpdateVRInputTeleportationMovement();
  void BeginVRTeleportationSampling(bool rightHand);
  void SampleVRTeleportationLocation();
  void TeleportToLastTestedPosition();
  static engine::Routine FadeVRTeleport(engine::Ref<Player> self);

  // [Control modes]
  void SetControls(ControlType newControls);
  void ReloadCurrentControlType();
  void SetEnableKeyboardControls(bool enable);
  void SetEnableVRControls(bool enable);
  void BindAllControls();
  void BindButtonStateCallbacks();
  // The touch overlay's events; bound once, when the overlay exists (it may wake after us).
  void BindOverlayControls();
  // A touch delta turns the view only on the right half of the screen, which the joystick
  // leaves free; the final zero delta of any touch always stops the turning.
  void OnTouchVelocity(const engine::Vector2& delta, float touchX, int screenWidth);
  void OnInputWaveRightHand();
  void OnInputFollowRightHand();
  void OnInputTogglePresentHand(PlayerHandState* handState);
  void TogglePauseMenu();
  void OpenPauseMenu();

  // [Objectives]
  std::string GetAchievementDescription(ObjectiveType type) const { return PlayerObjectives::GetAchievementDescription(type); }
  bool IsAchievementComplete(ObjectiveType type) const { return m_objectives.IsAchievementComplete(type); }
  void CompleteAchievement(ObjectiveType objective) { m_objectives.CompleteAchievement(objective, pauseMenu()); }
  // Schedules the command line's objective (once: Start runs once, unlike the set-up).
  void Start() override;

  // Logs once per field that a step needs a scene reference the player lacks; false then.
  bool Has(const void* ref, const char* field) const;

protected:
  void OnEngineDetach() override;

private:
  static engine::Routine UnderwaterCheck(engine::Ref<Player> self);
  static engine::Routine PersistHalfCrouch(engine::Ref<Player> self, engine::Ref<engine::SphereCollider> sphere);
  engine::Vector2 LookDegrees(engine::Vector2 pixels) const;  // x pitch, y yaw
  AnimationInfos                     m_animationInfos;
  std::unique_ptr<InputController>   m_controller;
  std::unique_ptr<InputActions_quom> m_quomControls;
  bool                               m_overlayBound = false;
  mutable std::vector<std::string>   m_missingLogged;
};

}  // namespace quom
