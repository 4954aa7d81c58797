// Control modes, the one-time input binding of the player and the inputs that start hand
// gestures or toggle the book.
#include <string>

#include "core/director/GameDirector.h"
#include "player/PauseMenu.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/xr/XR.h"
#include "player/GameUI.h"
#include "player/InputActions_quom.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "mobile/BrenkSdk.h"

namespace quom {

using Ctx = engine::InputCallbackContext;

// Stores the mode and runs the full reload even when the mode has not changed, so setting the same
// mode again re-applies everything that depends on it.
void Player::SetControls(ControlType newControls) {
  m_controls = newControls;
  ReloadCurrentControlType();
}

// Both device switches run on each reload, so the mode being left is turned off in the same pass
// that turns the new one on. They come before the director check, which means the devices still
// follow m_controls when no GameDirector exists. What comes after that check, the quality settings
// and the menus, is skipped in that case.
void Player::ReloadCurrentControlType() {
  engine::Log("[Controls] Reloaded " + std::string(engine::EnumName(m_controls)));
  SetEnableKeyboardControls(m_controls == ControlType::KEYBOARD);
  SetEnableVRControls(m_controls == ControlType::VR);
  SetInputController(nullptr);
  GameDirector* d = GameDirector::instance.Get();
  if (!d) return;
  d->ApplyAllQualitySettings();
  if (d->IsAnyUIMenuActive()) d->UpdateSourcePlayerUIControlType();
  // With the book open, it shows the new mode's controls page in front of the player.
  if (PauseMenu* book = m_pauseMenu.Get(); book && d->isUIMenuActive(book)) {
    book->clickControls();
    book->OrientPauseBookToPlayer();
  }
}

// The keyboard map can be switched only once BindAllControls has created the actions; before that,
// the rest of the method still applies. Crosshair, head height and field of view are set on
// enabling, while disabling leaves their values alone.
void Player::SetEnableKeyboardControls(bool enable) {
  if (m_quomControls && m_quomControls->usable()) {
    if (enable) m_quomControls->Keyboard().Enable();
    else m_quomControls->Keyboard().Disable();
  }
  if (enable) {
    SetCrosshair(true);
    // The head takes its height from keyboardCurrentHeight, since no headset pose drives it in
    // this mode.
    if (engine::Transform* h = head()) {
      h->SetLocalPosition(engine::Vector3(0, keyboardCurrentHeight, 0));
      if (engine::Camera* cam = h->GetComponent<engine::Camera>()) cam->m_fieldOfView = 65;
    }
  }
  if (engine::GameObject* detector = keyboardHelperItemDetector.Get()) detector->SetActive(enable);
}

// Switches the pose drivers of both hands and of the head together. With keyboard controls they
// have to be off, or a driver could overwrite the head position that SetEnableKeyboardControls has
// just set.
void Player::SetEnableVRControls(bool enable) {
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand)
      if (engine::TrackedPoseDriver* pose = hand->behaviourPose()) pose->SetEnabled(enable);
  if (PlayerHeadState* h = playerHeadState())
    if (engine::TrackedPoseDriver* pose = h->behaviourPose()) pose->SetEnabled(enable);
  // The simulated headset takes the keyboard and mouse only while the player is in VR.
  engine::XR::SetVRInputActive(enable);
}

namespace {
// Binds handler(player, context) to the action's performed (and canceled) callbacks. Each
// handler reads the player again: the wrapper may outlive a destroyed player by a frame.
template <class H>
void On(Player* player, engine::InputAction* action, H handler, bool withCancel) {
  // An action the map does not provide is passed over, so the callers bind without checking each
  // one.
  if (!action) return;
  const engine::Ref<Player> self(player);
  auto fn = [self, handler](const Ctx& c) {
    if (Player* p = self.Get()) handler(*p, c);
  };
  action->performed.Add(fn);
  if (withCancel) action->canceled.Add(fn);
}

// Passes the screen width of the moment, so a resized or rotated screen is taken into account at
// the next touch.
void TakeTouchDelta(Player& p, const engine::Vector2& v, float touchX) {
  p.OnTouchVelocity(v, touchX, engine::Graphics::screenWidth());
}
}  // namespace

// Decides whether a finger's movement turns the view. On a screen 1080 wide, a delta of (4, 0)
// from a touch at x 700 is taken, and the same delta at x 300 is ignored because it does not pass
// 540. A delta shorter than about 0.00001 is taken from either side, so a finger that stops or
// lifts can end the turning wherever it is.
void Player::OnTouchVelocity(const engine::Vector2& delta, float touchX, int screenWidth) {
  if (delta.sqrMagnitude() < 1e-10f || touchX > float(screenWidth / 2)) mouseVelocity = delta;
}

// Runs once: m_quomControls doubles as the bound flag, and a second run would register the
// handlers twice. The hands bind to the same action set and get it before the usable check, which
// they repeat for themselves.
void Player::BindAllControls() {
  if (m_quomControls) return;
  m_quomControls = std::make_unique<InputActions_quom>();
  InputActions_quom& q = *m_quomControls;
  q.Enable();
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->InitializeInputControls(q);
  if (!q.usable()) return;
  using V2 = engine::Vector2;
  auto kb = q.Keyboard();
  // The values also take the cancel (a zero): switching the map off mid-motion, as a switch to
  // VR does, would otherwise leave the player walking or turning with nothing held.
  On(this, kb.movement(), [](Player& p, const Ctx& c) { p.movement = c.ReadValue<V2>(); }, true);
  On(this, kb.keyboardAlt(), [](Player& p, const Ctx& c) { p.keyboardAlt = c.ReadValueAsButton(); }, true);
  On(this, kb.mouseVelocity(), [](Player& p, const Ctx& c) { p.mouseVelocity = c.ReadValue<V2>(); }, true);
  // Both fingers write the same mouseVelocity, but each is judged by its own position: the first
  // by mousePosition, the second by mousePosition2.
  On(this, kb.touchVelocity(), [](Player& p, const Ctx& c) { TakeTouchDelta(p, c.ReadValue<V2>(), p.mousePosition.x); }, true);
  On(this, kb.touchVelocity2(), [](Player& p, const Ctx& c) { TakeTouchDelta(p, c.ReadValue<V2>(), p.mousePosition2.x); }, true);
  // Shared by the mouse and the first finger, so mousePosition holds whichever of them reported
  // last. Cancels are not bound for positions, so the last known point stays after a release
  // instead of jumping to zero.
  auto position = [](Player& p, const Ctx& c) {
    const V2 v      = c.ReadValue<V2>();
    p.mousePosition = engine::Vector3(v.x, v.y, 0);
  };
  On(this, kb.mousePosition(), position, false);
  On(this, kb.touchPosition(), position, false);
  On(this, kb.touchPosition2(), [](Player& p, const Ctx& c) {
    const V2 v       = c.ReadValue<V2>();
    p.mousePosition2 = engine::Vector3(v.x, v.y, 0);
  }, false);
  On(this, kb.wave(), [](Player& p, const Ctx&) { p.OnInputWaveRightHand(); }, false);
  On(this, kb.follow(), [](Player& p, const Ctx&) { p.OnInputFollowRightHand(); }, false);
  On(this, kb.crouch(), [](Player& p, const Ctx&) { p.FlipKeyboardHeight(); }, false);
  On(this, kb.pauseButton(), [](Player& p, const Ctx&) { p.TogglePauseMenu(); }, false);
  // The pointer starts where the mouse already is; later moves arrive as they happen.
  if (engine::InputAction* mouse = kb.mousePosition()) {
    const V2 v    = mouse->ReadValue<V2>();
    mousePosition = engine::Vector3(v.x, v.y, 0);
  }
  BindOverlayControls();
}

// Connects the on-screen buttons to the same methods as the keys. The flag is set only after a
// GameUI has been found, so a call made too early changes nothing and a later one can still bind.
void Player::BindOverlayControls() {
  GameUI* ui = GameDirector::gameUI.Get();
  if (m_overlayBound || !ui) return;
  m_overlayBound = true;
  const engine::Ref<Player> self(this);
  // Turns a member function into an event callback that looks the player up again when it fires,
  // so an overlay that outlives the player calls nothing.
  auto call = [self](void (Player::*op)()) {
    return [self, op](const Ctx&) {
      if (Player* p = self.Get()) (p->*op)();
    };
  };
  ui->waveEvent.Add(call(&Player::OnInputWaveRightHand));
  ui->followEvent.Add(call(&Player::OnInputFollowRightHand));
  ui->crouchEvent.Add(call(&Player::FlipKeyboardHeight));
  ui->pauseEvent.Add(call(&Player::TogglePauseMenu));
  const engine::Ref<GameUI> overlay(ui);
  // This event carries no state of its own, so the callback asks the overlay whether speed-up is
  // on. The result goes into keyboardAlt, the value the keyboard's alternate key also writes, and
  // is false when the overlay is gone.
  ui->speedUpOrReleaseEvent.Add([self, overlay] {
    if (Player* p = self.Get()) p->keyboardAlt = overlay && overlay->speedUpOn();
  });
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->BindOverlayControls();
}

// Links each hand's grip edges to the finger pointer. No flag guards it as in BindOverlayControls,
// so call it once for a given pair of hands.
void Player::BindButtonStateCallbacks() {
  const engine::Ref<Player> self(this);
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()}) {
    if (!hand) continue;
    const engine::Ref<PlayerHandState> h(hand);
    auto edge = [self, h](void (ObjectFingerPointer::*op)(PlayerHandState*)) {
      return [self, h, op] {
        Player* p = self.Get();
        // The pointer is looked up at the moment of the press, so one that appears or is replaced
        // after binding is still found.
        ObjectFingerPointer* pointer = p ? p->objectFingerPointer() : nullptr;
        if (pointer && h) (pointer->*op)(h.Get());
      };
    };
    hand->gripState.onDown.Add(edge(&ObjectFingerPointer::PointDown));
    hand->gripState.onUp.Add(edge(&ObjectFingerPointer::PointUp));
  }
}

// The wave starts only from rest, so it does not cut off a gesture already running. Rest means the
// hand's current idleAnimation, which may be a pointing or holding pose and not just IDLE.
void Player::OnInputWaveRightHand() {
  PlayerHandState* hand = rightPlayerHandState();
  Player::HandAnimationSystem* sys = hand ? hand->animSys() : nullptr;
  if (sys && sys->currentAnim() == sys->idleAnimation) sys->SetTargetAnimation(Animation::GESTURE_WAVE);
}

void Player::OnInputFollowRightHand() {
  PlayerHandState* hand = rightPlayerHandState();
  Player::HandAnimationSystem* sys = hand ? hand->animSys() : nullptr;
  if (sys && sys->currentAnim() == sys->idleAnimation) sys->SetTargetAnimation(Animation::GESTURE_COME);
}

// Works as a toggle: a hand showing anything but its idle pose goes back to idle, and an idle hand
// starts the present gesture of its side. A press during a wave therefore ends the wave, and it
// takes a second press to present.
void Player::OnInputTogglePresentHand(PlayerHandState* hand) {
  Player::HandAnimationSystem* sys = hand ? hand->animSys() : nullptr;
  if (!sys) return;
  if (sys->currentAnim() != sys->idleAnimation) sys->SetTargetAnimation(sys->idleAnimation);
  else sys->SetTargetAnimation(hand->rightSide() ? Animation::GESTURE_PRESENT_RIGHT : Animation::GESTURE_PRESENT_LEFT);
}

// Closing returns early, so the video request is made on the way to opening and not when the book
// is put away.
void Player::TogglePauseMenu() {
  GameDirector* d = GameDirector::instance.Get();
  if (d && m_pauseMenu && d->isUIMenuActive(m_pauseMenu.Get())) {
    d->StopUIInput();
    return;
  }
  engine::LogDebug("<color=#00FFFFFF>AD FullVideoTime</color>");
  BrenkSdk::RequestFullVideo();  // never blocks nor cancels the opening
  OpenPauseMenu();
}

void Player::Start() {
  PreparePalms();  // the hands' colliders are in the simulation by now
  engine::Ref<Player> self(this);
  // The callback may fire after the player is gone, so it holds a reference that is checked
  // instead of a plain pointer.
  PlayerObjectives::ScheduleCommandLineObjective(*this, [self](ObjectiveType type) {
    if (Player* p = self.Get()) p->CompleteAchievement(type);
  });
}

void Player::OpenPauseMenu() {
  GameDirector* d = GameDirector::instance.Get();
  if (!Has(d, "director") || !Has(m_pauseMenu.Get(), "m_pauseMenu")) return;
  d->BeginUIInput(m_pauseMenu.Get(), this, true);
}

}  // namespace quom
