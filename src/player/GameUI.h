#pragma once
// The touch overlay (one per scene, GameDirector::gameUI): a joystick for walking, buttons for
// wave, follow, crouch and pause, a present and an interact button per hand and a speed-up
// toggle. Each button raises an event with an input callback's signature (an empty context), so
// the player binds the same handlers as to its keyboard actions. The overlay exists everywhere;
// it is drawn, and its joystick walks, only on the phone.

#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/input/InputActions.h"
#include "engine/ui/EventSystem.h"

namespace engine {
class Button;
class EventTrigger;
class GameObject;
class OnScreenJoystick;
class Toggle;
}  // namespace engine

namespace quom {

class GameUI : public engine::Component {
public:
  using Event = engine::Callback<void(const engine::InputCallbackContext&)>;

  Event waveEvent, followEvent, crouchEvent, pauseEvent, extendLeftEvent, extendRightEvent;
  Event leftInteractPerformed, leftInteractCancel, rightInteractPerformed, rightInteractCancel;
  engine::OnGenericCallback speedUpOrReleaseEvent;

  // [Content]
  engine::Ref<engine::OnScreenJoystick> joystick;
  engine::Ref<engine::Toggle>           speedUpOrReleaseTottle;
  engine::Ref<engine::GameObject>       m_overlay;  // the drawn controls; hidden off the phone
  engine::Ref<engine::Button>           m_waveButton, m_followButton, m_crouchButton, m_pauseButton;
  engine::Ref<engine::Button>           m_extendLeftButton, m_extendRightButton;
  engine::Ref<engine::EventTrigger>     m_leftInteract, m_rightInteract;  // down: performed, up: cancel

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnDestroy() override;
  // Walking input: on the phone the joystick writes the player's walking vector every step.
  void FixedUpdate() override;

  // [Operations the controls are bound to]
  void Wave() { waveEvent.Invoke({}); }
  void Follow() { followEvent.Invoke({}); }
  void Crouch() { crouchEvent.Invoke({}); }
  void TogglePause() { pauseEvent.Invoke({}); }
  void ExtendLeft() { extendLeftEvent.Invoke({}); }
  void ExtendRight() { extendRightEvent.Invoke({}); }
  void LeftInteractPerformed() { leftInteractPerformed.Invoke({}); }
  void LeftInteractCancel() { leftInteractCancel.Invoke({}); }
  void RightInteractPerformed() { rightInteractPerformed.Invoke({}); }
  void RightInteractCancel() { rightInteractCancel.Invoke({}); }
  void ToggleSpeedUpOrRelease() { speedUpOrReleaseEvent.Invoke(); }
  bool speedUpOn() const;  // the toggle's state (off without one)

  static bool onPhone();  // the application runs on Android
};

// A button held on the overlay repeats its pointer-down every frame into the event trigger on
// the same object, so a held press keeps refreshing what it drives.
class HandInteractButton : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
public:
  bool                              pointerDown = false;
  engine::Ref<engine::EventTrigger> eventTrigger;
  engine::PointerEventData          pointerdownEventData;

  void Awake() override;
  void Update() override;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
};

}  // namespace quom
