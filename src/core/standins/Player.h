#pragma once
// Stand-in for the player avatar until its own code lands: a registered character with the
// two hands and the reflection refresher the core reaches, the control type, the pointer
// position, crosshair and model switches and the hand animation requests the menus use.
// PlayerStandInControls (beside this file) drives it from the game's input actions
// (InputActions_quom) and the touch overlay. The objectives are the real ones
// (player/Objectives.h): the stand-in only forwards to them.

#include <cstdint>
#include <memory>

#include "core/items/Character.h"
#include "core/items/HandState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "core/standins/RealtimeReflectionController.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"
#include "engine/xr/XR.h"
#include "player/InputActions_quom.h"
#include "player/Objectives.h"
#include "player/PauseMenu.h"

namespace quom {

// A player hand as the settings' VR preset and the menus see it.
class PlayerHandState {
public:
  // Indices of the hand's button states.
#define QUOM_PLAYER_BUTTON_LIST(X) X(GRIP, 0) X(ACTION, 1) X(TRACKPAD_BUTTON, 2)
  ENGINE_ENUM_NESTED(PlayerButton, int32_t, QUOM_PLAYER_BUTTON_LIST)
#undef QUOM_PLAYER_BUTTON_LIST

  HandState::ButtonState gripState;
  HandState::ButtonState actionState;
  HandState::ButtonState trackpadButtonState;

  // The state of a button by index; none outside the table.
  HandState::ButtonState* buttonState(PlayerButton button) {
    switch (button) {
      case PlayerButton::GRIP: return &gripState;
      case PlayerButton::ACTION: return &actionState;
      case PlayerButton::TRACKPAD_BUTTON: return &trackpadButtonState;
    }
    return nullptr;
  }

  void SetAbsoluteVROffsets(const engine::Vector3& position, const engine::Vector3& eulerDegrees, bool save) {
    absoluteVRPositionOffset      = position;
    absoluteVRRotationEulerOffset = eulerDegrees;
    saved                         = save;
    ++calls;
  }
  engine::Vector3 absoluteVRPositionOffset;
  engine::Vector3 absoluteVRRotationEulerOffset;
  bool            saved = false;
  int             calls = 0;
};

class Player : public Character {
public:
#define QUOM_PLAYER_ANIMATION_LIST(X) X(NONE, 0) X(IDLE, 1)
  ENGINE_ENUM_NESTED(Animation, int32_t, QUOM_PLAYER_ANIMATION_LIST)
#undef QUOM_PLAYER_ANIMATION_LIST
#define QUOM_VR_CONTROL_TYPE_LIST(X) X(TRACKPAD, 0) X(TELEPORT, 1)
  ENGINE_ENUM_NESTED(VRControlType, int32_t, QUOM_VR_CONTROL_TYPE_LIST)
#undef QUOM_VR_CONTROL_TYPE_LIST

#define QUOM_CONTROL_TYPE_LIST(X) X(KEYBOARD, 0) X(VR, 1)
  ENGINE_ENUM_NESTED(ControlType, int32_t, QUOM_CONTROL_TYPE_LIST)
#undef QUOM_CONTROL_TYPE_LIST

  using ObjectiveType = PlayerObjectives::ObjectiveType;

  // A hand's animation requests, as far as the menus make them.
  class HandAnimationSystem {
  public:
    Animation idleOverrideAnimation = Animation::NONE;
    Animation targetAnimation       = Animation::NONE;
    int       overrideRequests      = 0;
    void SetTargetAndIdleOverrideAnimation(Animation anim) {
      idleOverrideAnimation = anim;
      targetAnimation       = Animation::IDLE;
      ++overrideRequests;
    }
  };

  // [Content]
  engine::Ref<RealtimeReflectionController> m_reflectionController;
  ControlType                     m_controls = ControlType::KEYBOARD;  // the start mode
  engine::Ref<PauseMenu>          m_pauseMenu;
  engine::Ref<engine::GameObject> m_crosshair;  // optional; shown while the crosshair is on
  engine::Ref<engine::GameObject> m_model;      // optional; the hands model
  // Where the hand controllers point from until the hands land (their up axis is the laser).
  engine::Ref<engine::Transform>  m_rightHandPointer;
  engine::Ref<engine::Transform>  m_leftHandPointer;
  // The tracked-pose drivers of the hand controllers, on only in VR (optional).
  engine::Ref<engine::TrackedPoseDriver> m_rightHandPose;
  engine::Ref<engine::TrackedPoseDriver> m_leftHandPose;

  // [Run time]
  engine::Vector3     mousePosition;  // screen pixels from the bottom-left, z 0
  engine::Vector2     movement;       // walking vector, x right, y forward, -1..1
  bool                keyboardAlt = false;
  engine::Vector2     mouseVelocity;  // pixels this frame
  engine::Vector2     rightTrackpad, leftTrackpad;  // VR sticks
  std::unique_ptr<InputActions_quom> quomControls;  // made once, by BindAllControls
  bool                overlayBound = false;
  bool                crosshairShown = true;
  bool                modelShown     = true;
  HandAnimationSystem rightHandAnimationSystem;
  HandAnimationSystem leftHandAnimationSystem;
  PlayerObjectives    m_objectives;  // this run's done flags, all open at creation

  engine::Ref<RealtimeReflectionController> reflectionController() const { return m_reflectionController; }
  PlayerHandState& rightHandState() { return m_rightHand; }
  PlayerHandState& leftHandState() { return m_leftHand; }
  PlayerHandState& handState(bool right) { return right ? m_rightHand : m_leftHand; }
  PauseMenu* pauseMenu() const { return m_pauseMenu.Get(); }

  ControlType controls() const { return m_controls; }
  void SetControls(ControlType controls);
  // Off hides the crosshair; on shows it, except in VR where it keeps its visibility.
  void SetCrosshair(bool enabled);
  void SetShowModel(bool show);
  // Opens the book through the director's menu input.
  void OpenPauseMenu();
  // The pause action: opens the book, or closes it while it is the active menu.
  void TogglePauseMenu();

  // [Objectives]
  std::string GetAchievementDescription(ObjectiveType type) const { return PlayerObjectives::GetAchievementDescription(type); }
  bool IsAchievementComplete(ObjectiveType type) const { return m_objectives.IsAchievementComplete(type); }
  void CompleteAchievement(ObjectiveType objective) { m_objectives.CompleteAchievement(objective, pauseMenu()); }
  // The transform a VR laser starts from: the hand holder's own body when the hands exist,
  // else the content pointer; none when neither is there.
  engine::Transform* HandPointer(bool right) const;

  void Fields(engine::FieldVisitor& v) override {
    Character::Fields(v);
    v.Visit("m_reflectionController", m_reflectionController);
    v.Visit("m_controls", m_controls);
    v.Visit("m_pauseMenu", m_pauseMenu);
    v.Visit("m_crosshair", m_crosshair);
    v.Visit("m_model", m_model);
    v.Visit("m_rightHandPointer", m_rightHandPointer);
    v.Visit("m_leftHandPointer", m_leftHandPointer);
    v.Visit("m_rightHandPose", m_rightHandPose);
    v.Visit("m_leftHandPose", m_leftHandPose);
  }

  // Makes the wrapper, enables it and subscribes the stand-in's handlers; once.
  void BindAllControls();
  // Subscribes the stand-in's handlers to the touch overlay's events; once, when it exists.
  void BindOverlayControls();
  void SetEnableKeyboardControls(bool enable);
  void SetEnableVRControls(bool enable);

  engine::Vector3 CalculateFloorPosition() override;
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override {}
  // Schedules the command line's objective (once: Start runs once, unlike the set-up).
  void Start() override;
  void OnCharacterFixedUpdate() override {}
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}

private:
  PlayerHandState m_rightHand;
  PlayerHandState m_leftHand;
};

}  // namespace quom
