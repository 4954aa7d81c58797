/*
 * Connects on-screen controls to events that other code can subscribe to. Awake publishes the
 * component as GameDirector::gameUI and binds its member functions to the buttons, triggers and
 * toggle; a press then runs a member function that invokes the matching event. Walking takes
 * another path: on Android, FixedUpdate copies the joystick's axes straight into the player. The
 * second component stores a press and feeds it to the event trigger on its own object on each
 * update until the release.
 */
#include "player/GameUI.h"

#include "core/director/GameDirector.h"
#include "player/Player.h"
#include "engine/app/Platform.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/input/widgets/Widgets.h"
#include "engine/ui/Controls.h"

namespace quom {

REGISTER_COMPONENT(GameUI);
REGISTER_COMPONENT(HandInteractButton);

void GameUI::Fields(engine::FieldVisitor& v) {
  v.Visit("joystick", joystick);
  v.Visit("speedUpOrReleaseTottle", speedUpOrReleaseTottle);
  v.Visit("m_overlay", m_overlay);
  v.Visit("m_waveButton", m_waveButton);
  v.Visit("m_followButton", m_followButton);
  v.Visit("m_crouchButton", m_crouchButton);
  v.Visit("m_pauseButton", m_pauseButton);
  v.Visit("m_extendLeftButton", m_extendLeftButton);
  v.Visit("m_extendRightButton", m_extendRightButton);
  v.Visit("m_leftInteract", m_leftInteract);
  v.Visit("m_rightInteract", m_rightInteract);
}

bool GameUI::onPhone() { return engine::AppPlatform::platform() == engine::RuntimePlatform::ANDROID; }

void GameUI::Awake() {
  GameDirector::gameUI = this;
  // References left unset in the scene are skipped, here and in the hold helper, so an overlay may
  // lack some of its controls.
  auto click = [this](const engine::Ref<engine::Button>& button, void (GameUI::*op)()) {
    if (engine::Button* b = button.Get()) b->onClick.Add(engine::CallbackKey::Member(this, op), [this, op] { (this->*op)(); });
  };
  click(m_waveButton, &GameUI::Wave);
  click(m_followButton, &GameUI::Follow);
  click(m_crouchButton, &GameUI::Crouch);
  click(m_pauseButton, &GameUI::TogglePause);
  click(m_extendLeftButton, &GameUI::ExtendLeft);
  click(m_extendRightButton, &GameUI::ExtendRight);
  auto hold = [this](const engine::Ref<engine::EventTrigger>& trigger, void (GameUI::*down)(), void (GameUI::*up)()) {
    engine::EventTrigger* t = trigger.Get();
    if (!t) return;
    t->pointerDown.Add(engine::CallbackKey::Member(this, down), [this, down](engine::PointerEventData&) { (this->*down)(); });
    t->pointerUp.Add(engine::CallbackKey::Member(this, up), [this, up](engine::PointerEventData&) { (this->*up)(); });
  };
  hold(m_leftInteract, &GameUI::LeftInteractPerformed, &GameUI::LeftInteractCancel);
  hold(m_rightInteract, &GameUI::RightInteractPerformed, &GameUI::RightInteractCancel);
  // The toggle's new value is dropped, because the event carries no argument; the state can be
  // read through speedUpOn.
  if (engine::Toggle* t = speedUpOrReleaseTottle.Get())
    t->onValueChanged.Add(engine::CallbackKey::Member(this, &GameUI::ToggleSpeedUpOrRelease),
                          [this](bool) { ToggleSpeedUpOrRelease(); });
  // Off the phone the overlay draws nothing.
  if (engine::GameObject* overlay = m_overlay.Get()) overlay->SetActive(onPhone());
}

void GameUI::OnDestroy() {
  // The check keeps a late destruction of an old overlay from clearing the pointer to a newer one
  // that has already registered.
  if (GameDirector::gameUI.Get() == this) GameDirector::gameUI = nullptr;
}

bool GameUI::speedUpOn() const {
  const engine::Toggle* t = speedUpOrReleaseTottle.Get();
  return t && t->isOn();
}

void GameUI::FixedUpdate() {
  Player* p = GameDirector::player.Get();
  // Off the phone the player's movement is left untouched, so this step does not overwrite what
  // other input wrote.
  if (!p || !onPhone()) return;
  const engine::OnScreenJoystick* j = joystick.Get();
  // On the phone a missing joystick writes a zero vector, so the player does not keep an earlier
  // movement.
  p->movement = j ? engine::Vector2(j->Horizontal(), j->Vertical()) : engine::Vector2();
}

// [SECTION] Held buttons

void HandInteractButton::Awake() { eventTrigger = gameObject()->GetComponent<engine::EventTrigger>(); }

void HandInteractButton::OnPointerDown(engine::PointerEventData& data) {
  // Nothing is forwarded yet; the repeats start with the next Update. The event data is copied
  // because the repeats need it after this call has returned.
  pointerDown          = true;
  pointerdownEventData = data;
}

void HandInteractButton::Update() {
  if (!pointerDown) return;
  // The stored data is sent again each time, so the trigger keeps receiving the original press
  // even if the finger has moved since.
  if (engine::EventTrigger* t = eventTrigger.Get()) t->OnPointerDown(pointerdownEventData);
}

void HandInteractButton::OnPointerUp(engine::PointerEventData& data) {
  // The flag is cleared before the release is forwarded, so no repeated press follows it.
  pointerDown = false;
  if (engine::EventTrigger* t = eventTrigger.Get()) t->OnPointerUp(data);
}

}  // namespace quom
