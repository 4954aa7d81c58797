// Bodies of the player stand-in's menu-facing operations and its keyboard and mouse driver.
#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/standins/Player.h"
#include "core/standins/PlayerStandInControls.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(PlayerStandInControls);

// [SECTION] Player

void Player::SetControls(ControlType controls) {
  m_controls = controls;
  engine::Log(std::string("[Controls] Reloaded ") + std::string(engine::EnumName(controls)));
  GameDirector* d = GameDirector::instance.Get();
  if (d && d->IsAnyUIMenuActive()) d->UpdateSourcePlayerUIControlType();
  // With the book open, it shows the new mode's controls page in front of the player.
  if (PauseMenu* book = m_pauseMenu.Get(); d && book && d->isUIMenuActive(book)) {
    book->clickControls();
    book->OrientPauseBookToPlayer();
  }
}

void Player::SetCrosshair(bool enabled) {
  if (enabled && m_controls == ControlType::VR) return;
  crosshairShown = enabled;
  if (engine::GameObject* c = m_crosshair.Get()) c->SetActive(enabled);
}

void Player::SetShowModel(bool show) {
  modelShown = show;
  if (engine::GameObject* m = m_model.Get()) m->SetActive(show);
}

void Player::Start() {
  engine::Ref<Player> self(this);
  PlayerObjectives::ScheduleCommandLineObjective(*this, [self](ObjectiveType type) {
    if (Player* p = self.Get()) p->CompleteAchievement(type);
  });
}

void Player::OpenPauseMenu() {
  GameDirector* d = GameDirector::instance.Get();
  if (!d || !m_pauseMenu) {
    engine::LogError("[Player] ERROR cannot open the pause menu: no director or no book");
    return;
  }
  d->BeginUIInput(m_pauseMenu.Get(), this, true);
}

void Player::TogglePauseMenu() {
  GameDirector* d = GameDirector::instance.Get();
  if (d && m_pauseMenu && d->isUIMenuActive(m_pauseMenu.Get())) d->StopUIInput();
  else OpenPauseMenu();
}

engine::Transform* Player::HandPointer(bool right) const {
  if (HandState* hand = right ? Character::rightHandState() : Character::leftHandState())
    if (Item* self = hand->selfItem())
      if (engine::Rigidbody* body = self->rigidBody()) return body->transform();
  return right ? m_rightHandPointer.Get() : m_leftHandPointer.Get();
}

// [SECTION] Keyboard and mouse

void PlayerStandInControls::Fields(engine::FieldVisitor& v) {
  v.Visit("m_player", m_player);
  v.Visit("m_walkSpeed", m_walkSpeed);
  v.Visit("m_turnSpeed", m_turnSpeed);
}

void PlayerStandInControls::Update() {
  using engine::Input;
  using engine::KeyCode;
  if (Input::GetKeyDown(KeyCode::ESCAPE))
    if (Player* p = m_player.Get()) p->TogglePauseMenu();
  if (Input::GetKeyDown(KeyCode::V))
    if (Player* p = m_player.Get())
      p->SetControls(p->controls() == Player::ControlType::VR ? Player::ControlType::KEYBOARD : Player::ControlType::VR);
  auto axis = [](KeyCode plus, KeyCode minus) { return float(Input::GetKey(plus)) - float(Input::GetKey(minus)); };
  const engine::Vector2 walk(axis(KeyCode::D, KeyCode::A), axis(KeyCode::W, KeyCode::S));
  const engine::Vector2 turn(axis(KeyCode::RIGHT_ARROW, KeyCode::LEFT_ARROW), axis(KeyCode::DOWN_ARROW, KeyCode::UP_ARROW));
  Drive(Input::mousePosition(), Input::GetMouseButton(0), Input::GetMouseButton(1), walk, turn,
        engine::Time::deltaTime());
}

void PlayerStandInControls::Drive(const engine::Vector2& mouse, bool leftButton, bool rightButton,
                                  const engine::Vector2& walk, const engine::Vector2& turn, float dt) {
  Player* p = m_player.Get();
  if (!p) return;
  p->mousePosition = engine::Vector3(mouse.x, mouse.y, 0);
  // The left mouse button is the left hand's grip (it clicks menus), the right one the right hand's.
  p->leftHandState().gripState.UpdateState(leftButton);
  p->rightHandState().gripState.UpdateState(rightButton);

  engine::Transform* body = p->transform();
  engine::Transform* head = p->head();
  const bool headApart    = head && !head->IsChildOf(body);
  if (headApart && m_hasLastBodyPosition && body->position() != m_lastBodyPosition)
    head->SetPosition(head->position() + (body->position() - m_lastBodyPosition));
  const GameDirector* d = GameDirector::instance.Get();
  // Walking is always allowed, so a player can step out of a menu's volume; looking around
  // only while the player has all controls (a menu moves the head itself).
  const bool looking = !d || d->controlsAllowed() == GameDirector::ControlsAllowed::ALL;
  if (looking && (turn.x != 0 || turn.y != 0)) {
    const float yaw = turn.x * m_turnSpeed * dt;
    body->SetRotation(engine::Quaternion::Euler(0, yaw, 0) * body->rotation());
    if (head && head != body) {
      engine::Vector3 e = head->eulerAngles();
      float pitch = e.x > 180 ? e.x - 360 : e.x;
      pitch = engine::Mathf::Clamp(pitch + turn.y * m_turnSpeed * dt, -80.0f, 80.0f);
      head->SetPosition(body->position() + engine::Quaternion::Euler(0, yaw, 0) * (head->position() - body->position()));
      head->SetRotation(engine::Quaternion::Euler(pitch, e.y + yaw, 0));
    }
  }
  m_hasLastBodyPosition = true;
  m_lastBodyPosition    = body->position();
  if (walk.x == 0 && walk.y == 0) return;
  engine::Vector3 flatForward = head ? head->forward() : body->forward();
  flatForward.y = 0;
  flatForward   = flatForward.sqrMagnitude() > 1e-6f ? flatForward.normalized() : engine::Vector3::forward();
  const engine::Vector3 flatRight = engine::Quaternion::Euler(0, 90, 0) * flatForward;
  const engine::Vector3 delta     = (flatForward * walk.y + flatRight * walk.x) * (m_walkSpeed * dt);
  if (engine::Rigidbody* rb = p->GetComponent<engine::Rigidbody>()) rb->SetPosition(rb->position() + delta);
  else body->SetPosition(body->position() + delta);
  // The head is a separate object (the main camera): it walks along.
  if (headApart) head->SetPosition(head->position() + delta);
  m_lastBodyPosition = body->position();
}

}  // namespace quom
