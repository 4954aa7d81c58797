// Bodies of the player stand-in's menu-facing operations and its input-action driver.
#include <utility>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/standins/Player.h"
#include "core/standins/PlayerStandInControls.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/xr/XR.h"
#include "player/GameUI.h"

namespace quom {

REGISTER_COMPONENT(PlayerStandInControls);

// [SECTION] Player

void Player::SetControls(ControlType controls) {
  // Stored first, so the mode holds even before the input wrapper exists; BindAllControls calls
  // this again at its end to apply it to the new wrapper.
  m_controls = controls;
  engine::Log(std::string("[Controls] Reloaded ") + std::string(engine::EnumName(controls)));
  SetEnableKeyboardControls(controls == ControlType::KEYBOARD);
  SetEnableVRControls(controls == ControlType::VR);
  GameDirector* d = GameDirector::instance.Get();
  if (d && d->IsAnyUIMenuActive()) d->UpdateSourcePlayerUIControlType();
  // With the book open, it shows the new mode's controls page in front of the player.
  if (PauseMenu* book = m_pauseMenu.Get(); d && book && d->isUIMenuActive(book)) {
    book->clickControls();
    book->OrientPauseBookToPlayer();
  }
}

void Player::Start() {
  // The scheduled callback may run after the player is gone, so it holds a reference it checks
  // instead of a bare this.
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
  // Only the player's own book counts as open here. While another menu is active, the pause action
  // still goes to OpenPauseMenu.
  if (d && m_pauseMenu && d->isUIMenuActive(m_pauseMenu.Get())) d->StopUIInput();
  else OpenPauseMenu();
}

void Player::SetEnableKeyboardControls(bool enable) {
  // Nothing to switch before BindAllControls has made the wrapper.
  if (!quomControls) return;
  if (enable) quomControls->Keyboard().Enable();
  else quomControls->Keyboard().Disable();
}

void Player::SetEnableVRControls(bool enable) {
  for (const auto& pose : {m_rightHandPose, m_leftHandPose})
    if (engine::TrackedPoseDriver* d = pose.Get()) d->SetEnabled(enable);
  // The simulated headset takes the keyboard and mouse only while the player is in VR.
  engine::XR::SetVRInputActive(enable);
}

namespace {
void LogStandInOnly(const char* what) {
  engine::Log(std::string("[Player stand-in] ") + what + ": no gesture or crouch until the player lands");
}

// Entries may be null; the caller skips those before subscribing.
std::vector<std::pair<engine::InputAction*, const char*>> StandInOnlyInputs(InputActions_quom& q) {
  auto kb = q.Keyboard();
  return {{kb.wave(), "wave"},          {kb.follow(), "follow"},
          {kb.crouch(), "crouch"},
          {kb.extendLeft(), "present left"}, {kb.extendRight(), "present right"}};
}
}  // namespace

// Subscribes every handler first and applies the control type last, since SetControls can switch
// the keyboard map only once the wrapper exists. Later mode changes toggle that map alone; the VR
// hand actions stay as Enable left them. The early return keeps a second call from subscribing
// each handler twice.
void Player::BindAllControls() {
  if (quomControls) return;
  quomControls = std::make_unique<InputActions_quom>();
  quomControls->Enable();
  using Ctx = engine::InputCallbackContext;
  const engine::Ref<Player> self(this);
  // Each handler reads the player again: the wrapper may outlive a destroyed player by a frame.
  auto on = [&](engine::InputAction* action, auto handler, bool withCancel) {
    if (!action) return;
    auto fn = [self, handler](const Ctx& c) {
      if (Player* p = self.Get()) handler(*p, c);
    };
    action->performed.Add(fn);
    // The same handler runs on release, which is how a held button or stick gets its new reading.
    // Without withCancel the field keeps its value until the action next performs.
    if (withCancel) action->canceled.Add(fn);
  };
  InputActions_quom& q = *quomControls;
  auto kb = q.Keyboard();
  on(kb.movement(), [](Player& p, const Ctx& c) { p.movement = c.ReadValue<engine::Vector2>(); }, false);
  on(kb.keyboardAlt(), [](Player& p, const Ctx& c) { p.keyboardAlt = c.ReadValueAsButton(); }, true);
  on(kb.mouseVelocity(), [](Player& p, const Ctx& c) { p.mouseVelocity = c.ReadValue<engine::Vector2>(); }, false);
  // Mouse and touch share this handler and so write the same pointer; whichever moved last wins.
  auto position = [](Player& p, const Ctx& c) {
    const engine::Vector2 v = c.ReadValue<engine::Vector2>();
    p.mousePosition = engine::Vector3(v.x, v.y, 0);
  };
  // Gestures and crouching come with the player's own code: the stand-in only says that the
  // input arrived. The pause buttons open and close the book.
  for (auto [action, what] : StandInOnlyInputs(q)) {
    if (!action) continue;
    // Captures only the text, so unlike the handlers above it needs no check that the player still
    // exists.
    action->performed.Add([what = what](const Ctx&) { LogStandInOnly(what); });
  }
  auto pause = [](Player& p, const Ctx&) { p.TogglePauseMenu(); };
  on(kb.pauseButton(), pause, false);
  on(q.VRRightHand().Pause(), pause, false);
  on(q.VRLeftHand().Pause(), pause, false);
  on(kb.mousePosition(), position, false);
  on(kb.touchPosition(), position, false);
  // The pointer starts where the mouse already is; later moves arrive as they happen.
  if (engine::InputAction* mouse = kb.mousePosition()) {
    const engine::Vector2 v = mouse->ReadValue<engine::Vector2>();
    mousePosition           = engine::Vector3(v.x, v.y, 0);
  }
  // An empty hand: grip and action follow the interact button (the left one clicks menus).
  on(kb.leftInteract(), [](Player& p, const Ctx& c) {
    p.leftHandState().gripState.UpdateState(c.ReadValueAsButton());
    p.leftHandState().actionState.UpdateState(c.ReadValueAsButton());
  }, true);
  on(kb.rightInteract(), [](Player& p, const Ctx& c) {
    p.rightHandState().gripState.UpdateState(c.ReadValueAsButton());
    p.rightHandState().actionState.UpdateState(c.ReadValueAsButton());
  }, true);
  auto right = q.VRRightHand();
  auto left  = q.VRLeftHand();
  // In VR, grip and action are separate inputs, so each handler updates only its own button state.
  on(right.Interact(), [](Player& p, const Ctx& c) { p.rightHandState().actionState.UpdateState(c.ReadValueAsButton()); }, true);
  on(left.Interact(), [](Player& p, const Ctx& c) { p.leftHandState().actionState.UpdateState(c.ReadValueAsButton()); }, true);
  // Grab is an analog value turned into a button: 0.6 counts as held, exactly 0.5 as released.
  on(right.Grab(), [](Player& p, const Ctx& c) { p.rightHandState().gripState.UpdateState(c.ReadValue<float>() > 0.5f); }, true);
  on(left.Grab(), [](Player& p, const Ctx& c) { p.leftHandState().gripState.UpdateState(c.ReadValue<float>() > 0.5f); }, true);
  on(right.Move(), [](Player& p, const Ctx& c) { p.rightTrackpad = c.ReadValue<engine::Vector2>(); }, true);
  on(left.Move(), [](Player& p, const Ctx& c) { p.leftTrackpad = c.ReadValue<engine::Vector2>(); }, true);
  engine::Log("[Player stand-in] controls bound to the input actions");
  SetControls(m_controls);
}

void Player::SetCrosshair(bool enabled) {
  // Returns before crosshairShown changes, so the flag keeps matching what was last applied to the
  // object.
  if (enabled && m_controls == ControlType::VR) return;
  crosshairShown = enabled;
  if (engine::GameObject* c = m_crosshair.Get()) c->SetActive(enabled);
}

void Player::SetShowModel(bool show) {
  modelShown = show;
  if (engine::GameObject* m = m_model.Get()) m->SetActive(show);
}

engine::Transform* Player::HandPointer(bool right) const {
  // The Character:: prefix is needed because Player declares functions of the same names that
  // return its PlayerHandState instead. If the hand, its item or the item's body is absent, the
  // content pointer below is used.
  if (HandState* hand = right ? Character::rightHandState() : Character::leftHandState())
    if (Item* self = hand->selfItem())
      if (engine::Rigidbody* body = self->rigidBody()) return body->transform();
  return right ? m_rightHandPointer.Get() : m_leftHandPointer.Get();
}

void Player::BindOverlayControls() {
  if (overlayBound) return;
  GameUI* ui = GameDirector::gameUI.Get();
  if (!ui) return;
  // Set only once the overlay is found, so a call made too early leaves the binding open for a
  // later one.
  overlayBound = true;
  using Ctx = engine::InputCallbackContext;
  const engine::Ref<Player> self(this);
  // Builds one handler per hand and direction: grip(false, true) presses the left hand's grip and
  // action together, grip(false, false) releases them.
  auto grip = [self](bool right, bool down) {
    return [self, right, down](const Ctx&) {
      if (Player* p = self.Get()) {
        p->handState(right).gripState.UpdateState(down);
        p->handState(right).actionState.UpdateState(down);
      }
    };
  };
  ui->leftInteractPerformed.Add(grip(false, true));
  ui->leftInteractCancel.Add(grip(false, false));
  ui->rightInteractPerformed.Add(grip(true, true));
  ui->rightInteractCancel.Add(grip(true, false));
  const engine::Ref<GameUI> overlay(ui);
  // This event carries no context, so the handler asks the overlay for its current state; an
  // overlay that is gone reads as off.
  ui->speedUpOrReleaseEvent.Add([self, overlay] {
    if (Player* p = self.Get()) p->keyboardAlt = overlay && overlay->speedUpOn();
  });
  ui->pauseEvent.Add([self](const Ctx&) {
    if (Player* p = self.Get()) p->TogglePauseMenu();
  });
  for (auto [event, what] : {std::pair{&ui->waveEvent, "wave"}, std::pair{&ui->followEvent, "follow"},
                             std::pair{&ui->crouchEvent, "crouch"},
                             std::pair{&ui->extendLeftEvent, "present left"},
                             std::pair{&ui->extendRightEvent, "present right"}})
    event->Add([what = what](const Ctx&) { LogStandInOnly(what); });
}

// [SECTION] Keyboard and mouse

void PlayerStandInControls::Fields(engine::FieldVisitor& v) {
  v.Visit("m_player", m_player);
  v.Visit("m_walkSpeed", m_walkSpeed);
  v.Visit("m_turnSpeed", m_turnSpeed);
}

void PlayerStandInControls::Awake() {
  if (Player* p = m_player.Get()) p->BindAllControls();
}

void PlayerStandInControls::Start() {
  if (Player* p = m_player.Get()) p->BindOverlayControls();
}

void PlayerStandInControls::Update() {
  using engine::Input;
  using engine::KeyCode;
  Player* p = m_player.Get();
  if (!p) return;
  // The stand-in's own developer keys: V switches the control type, the arrows look around.
  if (Input::GetKeyDown(KeyCode::V))
    p->SetControls(p->controls() == Player::ControlType::VR ? Player::ControlType::KEYBOARD : Player::ControlType::VR);
  const bool vr = p->controls() == Player::ControlType::VR;
  // Gives 1, 0 or -1; holding both keys cancels out.
  auto axis = [](KeyCode plus, KeyCode minus) { return float(Input::GetKey(plus)) - float(Input::GetKey(minus)); };
  engine::Vector2 turn(axis(KeyCode::RIGHT_ARROW, KeyCode::LEFT_ARROW), axis(KeyCode::DOWN_ARROW, KeyCode::UP_ARROW));
  // VR takes only yaw from the stick, so the pitch part of the turn stays zero.
  if (vr) turn = engine::Vector2(p->rightTrackpad.x, 0);
  const engine::Vector2 walk = vr ? p->leftTrackpad : p->movement;
  DriveBody(walk, turn, engine::Time::deltaTime());
}

// The order matters: first the head catches up with any outside move of the body, then both turn,
// then both walk in the direction the head now faces. The body's position is recorded after the
// turn and again after the walk, so the next call can tell an outside move from its own.
void PlayerStandInControls::DriveBody(const engine::Vector2& walk, const engine::Vector2& turn, float dt) {
  Player* p = m_player.Get();
  if (!p) return;
  engine::Transform* body = p->transform();
  engine::Transform* head = p->head();
  const bool headApart    = head && !head->IsChildOf(body);
  // If the body was left at x 2 and is now at x 5, the head moves by 3 as well. The flag skips the
  // first frame, when there is no earlier position to compare with. A head parented to the body
  // follows by itself.
  if (headApart && m_hasLastBodyPosition && body->position() != m_lastBodyPosition)
    head->SetPosition(head->position() + (body->position() - m_lastBodyPosition));
  const GameDirector* d = GameDirector::instance.Get();
  // Walking is always allowed, so a player can step out of a menu's volume; looking around
  // only while the player has all controls (a menu moves the head itself).
  const bool looking = !d || d->controlsAllowed() == GameDirector::ControlsAllowed::ALL;
  if (looking && (turn.x != 0 || turn.y != 0)) {
    // A full turn input at 90 degrees per second over 0.02 s gives 1.8 degrees.
    const float yaw = turn.x * m_turnSpeed * dt;
    // Multiplying from the left turns about the world's up axis, even if the body is tilted.
    body->SetRotation(engine::Quaternion::Euler(0, yaw, 0) * body->rotation());
    if (head && head != body) {
      engine::Vector3 e = head->eulerAngles();
      // Brings the angle into -180..180 before clamping: 350 becomes -10. Left at 350 it would
      // clamp to 80 and throw the view to the opposite limit.
      float pitch = e.x > 180 ? e.x - 360 : e.x;
      pitch = engine::Mathf::Clamp(pitch + turn.y * m_turnSpeed * dt, -80.0f, 80.0f);
      // A separate head also swings around the body by the same yaw, which keeps its offset
      // relative to the body's facing.
      head->SetPosition(body->position() + engine::Quaternion::Euler(0, yaw, 0) * (head->position() - body->position()));
      head->SetRotation(engine::Quaternion::Euler(pitch, e.y + yaw, 0));
    }
  }
  m_hasLastBodyPosition = true;
  // Recorded before the return below, so standing still also updates it; otherwise the same
  // outside move would be added to the head again every frame.
  m_lastBodyPosition    = body->position();
  if (walk.x == 0 && walk.y == 0) return;
  engine::Vector3 flatForward = head ? head->forward() : body->forward();
  flatForward.y = 0;
  // Looking straight up or down leaves almost no horizontal direction to normalize, so walking
  // falls back to the world's forward.
  flatForward   = flatForward.sqrMagnitude() > 1e-6f ? flatForward.normalized() : engine::Vector3::forward();
  const engine::Vector3 flatRight = engine::Quaternion::Euler(0, 90, 0) * flatForward;
  // Distance scales with the length of walk: a length of 1 at 1.5 m/s over 0.02 s moves 0.03 m.
  const engine::Vector3 delta     = (flatForward * walk.y + flatRight * walk.x) * (m_walkSpeed * dt);
  if (engine::Rigidbody* rb = p->GetComponent<engine::Rigidbody>()) rb->SetPosition(rb->position() + delta);
  else body->SetPosition(body->position() + delta);
  // The head is a separate object (the main camera): it walks along.
  if (headApart) head->SetPosition(head->position() + delta);
  // Takes in this step, so the next call does not mistake it for an outside move and shift the
  // head twice.
  m_lastBodyPosition = body->position();
}

}  // namespace quom
