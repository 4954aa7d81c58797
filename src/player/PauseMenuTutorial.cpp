// The guided tutorial: the book's tutorial button moves the player into the tutorial circle and
// walks through the basic controls phase by phase, each posting HUD hints that stay until the
// phase is done. Leaving the circle ends it at once; so does finishing it. Either way the player
// goes back to where it began.
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "player/standins/PolaroidFrame.h"

namespace quom {

namespace {

using engine::Vector3;
using MT = PauseMenu::MenuTutorial;
using HT = PauseMenu::HintType;

constexpr float kLeaveSqrDistance = 90;
constexpr float kVRCrouchSeconds  = 5;

// Without a player this is false, so the hints for the keyboard mode are chosen.
bool InVR() {
  const Player* p = GameDirector::player.Get();
  return p && p->controls() == Player::ControlType::VR;
}

// A spawned tutorial prop at the circle, unrotated.
engine::GameObject* SpawnAtCircle(const std::string& templateName, engine::GameObject* circle) {
  if (templateName.empty() || !circle) {
    engine::LogError("[TUTORIAL] ERROR no template for a tutorial prop");
    return nullptr;
  }
  const engine::Template tmpl = engine::Template::Load(templateName);
  engine::GameObject*    made =
      engine::Instantiate(tmpl, circle->transform()->position() + Vector3::up() * 0.1f, engine::Quaternion::identity());
  // A tutorial prop never outlives the tutorial, so a save made meanwhile leaves it out.
  if (made)
    for (Item* item : made->GetComponentsInChildren<Item>(true)) item->disablePersistance = true;
  return made;
}

// The player arrives standing: a walk under way would carry it on from the new place.
void SendPlayerTo(Player& p, const Vector3& position) {
  // The rotation is passed back as it is, so only the place changes. Both velocities have to be
  // cleared: ApplyMoveVelocity copies moveVel's horizontal part into the body, so a leftover
  // moveVel would set the body moving again after its own velocity was zeroed.
  p.MoveRoot(position, p.transform()->rotation());
  p.moveVel = Vector3::zero();
  if (engine::Rigidbody* body = p.rigidBody()) body->SetVelocity(Vector3::zero());
}

}  // namespace

// The order matters: remember the player's place, move it into the circle, reset the phase, then
// start the routine. A click during a run gets no further than StopUIInput.
void PauseMenu::clickStartTutorial() {
  if (GameDirector* d = GameDirector::instance.Get()) d->StopUIInput();
  if (TutorialRunning()) return;
  Player*       player   = GameDirector::player.Get();
  GameDirector* director = GameDirector::instance.Get();
  if (!player || !director || !tutorialCircle) {
    engine::LogError("[TUTORIAL] ERROR the tutorial needs a player, a director and its circle");
    return;
  }
  // Has to be read before the move, since ExitTutorial sends the player back to this point.
  lastPositionBeforeTutorial = player->transform()->position();
  SendPlayerTo(*player, tutorialCircle->transform()->position());
  // An earlier run leaves FINISHED_ALL here. ContinueTutorial counts on from the current value, so
  // each run has to start from NONE again.
  menuTutorialPhase = MenuTutorial::NONE;
  tutorialRoutine   = director->StartRoutine(Tutorial(engine::Ref<PauseMenu>(this)));
}

void PauseMenu::ContinueTutorial(MenuTutorial phase) {
  // Phases are taken strictly one at a time. With the phase at value 3, a call for value 4 is
  // accepted, while a repeated 3 or a jump to 5 is dropped without a log line.
  if (!TutorialRunning() || int32_t(phase) != int32_t(menuTutorialPhase) + 1) return;
  menuTutorialPhase = phase;
  engine::Log("Continued tutorial! Now at " + std::string(engine::EnumName(phase)));
}

// The distance counts height as well as the ground plane. An offset of (9, 0, 3) gives 81 + 9 =
// 90, which is not greater than the limit, so the run goes on; (9, 0, 4) gives 97 and ends it.
// Without a circle nothing is checked.
void PauseMenu::checkIfExitedTutorialCircle() {
  engine::GameObject* circle = tutorialCircle.Get();
  if (!circle) return;
  // The book is a child of the player's root, so it goes where the player goes.
  if ((transform()->position() - circle->transform()->position()).sqrMagnitude() > kLeaveSqrDistance) ExitTutorial();
}

void PauseMenu::ExitTutorial() {
  // Outside a run lastPositionBeforeTutorial is stale, and the player must not be sent there.
  if (!TutorialRunning()) return;
  engine::Log("[TUTORIAL] Exited");
  if (engine::GameObject* circle = tutorialCircle.Get()) circle->SetActive(false);
  menuTutorialPhase = MenuTutorial::FINISHED_ALL;
  // Safe from inside the routine itself: it ends at its next wait.
  tutorialRoutine.Stop();
  tutorialRoutine = {};
  if (PolaroidFrame* f = frame.Get()) engine::Destroy(f->gameObject());
  if (engine::GameObject* d = duck.Get()) engine::Destroy(d);
  frame = nullptr;
  duck  = nullptr;
  if (Player* p = GameDirector::player.Get()) SendPlayerTo(*p, lastPositionBeforeTutorial);
  if (GameDirector* d = GameDirector::instance.Get()) {
    d->SetMusic(d->GetDefaultMusic(), 3);
    d->SetUserIsExploring(false);
  }
}

void PauseMenu::PostTutorialHint(const std::string& message, HintType type, MenuTutorial waitForPhase) {
  DisplayHUDMessage(message, true, type, waitForPhase);
}

// Runs once per frame until done holds, the run ends or the menu is gone. Each pass asks done
// first, then the circle, then test, so a condition already met returns without waiting a frame,
// and a phase advanced by test is noticed on the next frame. It does not say why it returned, so
// callers check running() after it.
engine::Routine PauseMenu::WaitInTutorial(engine::Ref<PauseMenu> self, std::function<bool(PauseMenu&)> done,
                                          std::function<void(PauseMenu&)> test) {
  while (self && self->TutorialRunning() && !done(*self)) {
    self->checkIfExitedTutorialCircle();
    // The circle check may just have called ExitTutorial, which moves the player and sets
    // FINISHED_ALL; test must not run on that state.
    if (!self || !self->TutorialRunning()) co_return;
    if (test) test(*self);
    co_await engine::NextFrame();
  }
}

// Each step posts its hints, waits, and checks running() before it goes on, because the menu may
// be destroyed or the run ended during a wait. A step is over when its hints have been displayed,
// when a set time has passed, or when the phase has moved, either by a ContinueTutorial call from
// outside or by a test that polls the player.
engine::Routine PauseMenu::Tutorial(engine::Ref<PauseMenu> self) {
  auto running  = [&self] { return self && self->TutorialRunning(); };
  // The comparison is at-least, so a phase already passed counts as done too.
  auto phase    = [](MenuTutorial p) { return [p](PauseMenu& m) { return int32_t(m.menuTutorialPhase) >= int32_t(p); }; };
  auto messages = [](PauseMenu& m) { return m.finishedDisplayedHint(); };
  auto post     = [&self](const char* text, HintType type, MenuTutorial wait = MT::NONE) {
    if (self) self->PostTutorialHint(text, type, wait);
  };

  // 1. The circle, then a moment to look around.
  if (engine::GameObject* circle = self->tutorialCircle.Get()) circle->SetActive(true);
  co_await engine::Seconds(1.0);
  if (!running()) co_return;

  // 2-5. The menu.
  post("        欢迎来到教程        ", HT::HINT_NO_IMAGE);
  post("离开绿色的圆圈，退出教程", HT::HINT);
  co_await WaitInTutorial(self, messages);
  if (!running()) co_return;
  post(InVR() ? "点击菜单控制按钮" : "点击暂停打开暂停菜单", HT::HINT, MT::WAIT_TO_OPEN_PAUSE_MENU);
  // No test is passed here, so the step waits for a ContinueTutorial call from outside the
  // routine. The checklist, wave, call and present steps work the same way.
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_OPEN_PAUSE_MENU));
  if (!running()) co_return;
  post("当你准备好时，点击清单", HT::HINT, MT::WAIT_TO_ENTER_CHECKLIST);
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_ENTER_CHECKLIST));
  if (!running()) co_return;
  post("作为目标完成一下所有任务", HT::HINT_NO_IMAGE, MT::WAIT_TO_EXIT_CHECKLIST);
  post("当你准备继续时，退出所有菜单", HT::HINT, MT::WAIT_TO_EXIT_CHECKLIST);
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_EXIT_CHECKLIST));
  if (!running()) co_return;

  // 6. Walking.
  if (InVR()) {
    const GameSettings* s = GameDirector::settings.Get();
    if (s && s->vrControls() == Player::VRControlType::TELEPORT) {
      post("Press trackpad/thumbstick to teleport.", HT::HINT);
    } else {
      post("Use trackpad/thumbstick to walk around.", HT::HINT_NO_IMAGE);
      post("Press and hold to run faster.", HT::HINT);
    }
  } else {
    post("左下角摇杆移动四处走动，奔跑键奔跑", HT::HINT);
  }
  co_await WaitInTutorial(self, messages);
  if (!running()) co_return;

  // 7. Crouching; in VR sitting down needs no action, the step goes on after a while.
  if (InVR()) {
    post("If you sit down on the floor with the companion,", HT::HINT_NO_IMAGE);
    post("You can play hand games with her.", HT::HINT);
    // Captured by value below. A start at 12.0 ends the wait on the first frame whose time is 17.0
    // or later.
    const double start = engine::Time::time();
    co_await WaitInTutorial(self, [start](PauseMenu&) { return engine::Time::time() - start >= kVRCrouchSeconds; });
    if (!running()) co_return;
    // This branch has no test that calls ContinueTutorial, so the phase is set directly. Both
    // branches have to leave WAIT_CROUCH behind, or the later call for WAIT_TO_WAVE would not be
    // for the next value and would be dropped.
    self->menuTutorialPhase = MT::WAIT_CROUCH;
  } else {
    post("如果你和女孩坐在地上，", HT::HINT_NO_IMAGE, MT::WAIT_CROUCH);
    post("你可以和她玩手掌游戏", HT::HINT_NO_IMAGE, MT::WAIT_CROUCH);
    post("点击蹲下下蹲", HT::HINT, MT::WAIT_CROUCH);
    // The height is polled. With Player's defaults it is 1.4 standing and 0.5 on the floor, so the
    // step passes on the way down, once the height is under 1.
    co_await WaitInTutorial(self, phase(MT::WAIT_CROUCH), [](PauseMenu& m) {
      if (const Player* p = GameDirector::player.Get(); p && p->GetKeyboardCurrentHeight() < 1)
        m.ContinueTutorial(MT::WAIT_CROUCH);
    });
  }
  if (!running()) co_return;

  // 8-9. Waving.
  post("你可以用手势和女孩互动", HT::HINT_NO_IMAGE, MT::WAIT_TO_WAVE);
  if (InVR()) {
    post("Wave side to side with your hand", HT::HINT_NO_IMAGE, MT::WAIT_TO_WAVE);
    post("until you see the wave icon appear", HT::HINT, MT::WAIT_TO_WAVE);
  } else {
    post("点击挥手打招呼", HT::HINT, MT::WAIT_TO_WAVE);
  }
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_WAVE));
  if (!running()) co_return;
  post("很好！", HT::HINT);
  co_await WaitInTutorial(self, messages);
  if (!running()) co_return;

  // 10-11. Calling.
  post("现在示意一个人过来", HT::HINT_NO_IMAGE, MT::WAIT_TO_COME_HERE);
  post(InVR() ? "Swing your hand back and forth, palm facing you." : "点击跟随键", HT::HINT, MT::WAIT_TO_COME_HERE);
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_COME_HERE));
  if (!running()) co_return;
  post("好的！这将使你的女孩跟随你。", HT::HINT);
  co_await WaitInTutorial(self, messages);
  if (!running()) co_return;

  // 12. The duck.
  post("捡起中间的橡皮鸭", HT::HINT_NO_IMAGE, MT::WAIT_TO_START_PICKUP);
  // Kept for two uses: the test below compares the held item's object with it, and ExitTutorial
  // destroys it.
  self->duck = SpawnAtCircle(self->tutorialDuckTemplate, self->tutorialCircle.Get());
  if (InVR()) {
    post("Drop/Pickup :Grip Button (VIVE), Trigger (Oculus)", HT::HINT, MT::WAIT_TO_START_PICKUP);
  } else {
    post("点击左手使用左手，点击右手使用右手", HT::HINT_NO_IMAGE, MT::WAIT_TO_START_PICKUP);
    post("通过点击放手来释放手中的东西", HT::HINT, MT::WAIT_TO_START_PICKUP);
  }
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_START_PICKUP), [](PauseMenu& m) {
    const Player* p = GameDirector::player.Get();
    if (!p || !m.duck) return;
    Item* held = p->rightPlayerHandState() ? p->rightPlayerHandState()->heldItem.Get() : nullptr;
    if (!held && p->leftPlayerHandState()) held = p->leftPlayerHandState()->heldItem.Get();
    if (held && held->gameObject() == m.duck.Get()) m.ContinueTutorial(MT::WAIT_TO_START_PICKUP);
  });
  if (!running()) co_return;

  // 13-14. Presenting.
  post("现在把鸭子像祭品一样伸出来", HT::HINT_NO_IMAGE, MT::WAIT_TO_PRESENT);
  if (!InVR()) {
    post("通过打开放手开关按钮并点击对应的手掌来丢掉物品", HT::HINT_NO_IMAGE, MT::WAIT_TO_PRESENT);
    post("通过点击左手递交伸出左手，点击右手递交伸出右手", HT::HINT, MT::WAIT_TO_PRESENT);
  }
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_PRESENT));
  if (!running()) co_return;
  post("你可以像这样向女孩给或者要东西", HT::HINT);
  co_await WaitInTutorial(self, messages);
  if (!running()) co_return;

  // 15. The frame, with the other hand empty.
  if (engine::GameObject* made = SpawnAtCircle(self->tutorialFrameTemplate, self->tutorialCircle.Get())) {
    self->frame = made->GetComponent<PolaroidFrame>();
    if (!self->frame) engine::LogError("[TUTORIAL] ERROR the frame template has no PolaroidFrame");
  }
  post("拿起中间的宝丽来画框", HT::HINT_NO_IMAGE, MT::WAIT_TO_PICKUP_FRAME);
  post("然后放下剩下的东西", HT::HINT_NO_IMAGE, MT::WAIT_TO_PICKUP_FRAME);
  post(InVR() ? "Drop/Pickup :Grip Button (VIVE), Trigger (Oculus)" : "通过打开放下开关，来放下东西", HT::HINT,
       MT::WAIT_TO_PICKUP_FRAME);
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_PICKUP_FRAME), [](PauseMenu& m) {
    const Player* p = GameDirector::player.Get();
    if (!p || !m.frame || !p->rightPlayerHandState() || !p->leftPlayerHandState()) return;
    Item* r = p->rightPlayerHandState()->heldItem.Get();
    Item* l = p->leftPlayerHandState()->heldItem.Get();
    // Exactly one hand may be full, and it must hold the frame. Frame right and duck left is true
    // != true, so the step waits; frame left and nothing right is false != true, l is taken, and
    // it passes.
    if ((r != nullptr) != (l != nullptr) && (r ? r : l) == m.frame.Get()) m.ContinueTutorial(MT::WAIT_TO_PICKUP_FRAME);
  });
  if (!running()) co_return;

  // 16. Tearing.
  if (InVR()) {
    post("To Rip the frame, move both hands close together", HT::HINT_NO_IMAGE, MT::WAIT_TO_RIP_FRAME);
    post("then press both triggers and pull away", HT::HINT, MT::WAIT_TO_RIP_FRAME);
  } else {
    post("要撕下相框，用握着它的手按一下", HT::HINT_NO_IMAGE, MT::WAIT_TO_RIP_FRAME);
    post("然后用双手握住它", HT::HINT_NO_IMAGE, MT::WAIT_TO_RIP_FRAME);
    post("同时点击两个手", HT::HINT, MT::WAIT_TO_RIP_FRAME);
  }
  // Tearing is recognised by the frame's ref going empty. The pickup test above passes only with
  // the frame there, so an empty ref here means that it was destroyed since.
  co_await WaitInTutorial(self, phase(MT::WAIT_TO_RIP_FRAME), [](PauseMenu& m) {
    if (!m.frame) m.ContinueTutorial(MT::WAIT_TO_RIP_FRAME);
  });
  if (!running()) co_return;

  // 17. The end: back to where the player began, in the frame of the closing hints.
  post("开发中的游戏预计会有bug！", HT::HINT_NO_IMAGE);
  post("教程结束！", HT::HINT);
  post("现在你将被送回之前的位置。", HT::HINT_NO_IMAGE);
  self->ExitTutorial();
}

}  // namespace quom
