// The HUD message stack: each message is a panel that slides in under the ones still staying,
// stays for a time that grows with its length (or until the tutorial reaches a phase) and fades.
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "core/menus/TutorialManager.h"
#include "player/Player.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "player/PauseMenu.h"

namespace quom {

namespace {
// The slide-in's length. The slide loop divides by it to get progress from 0 to 1, so it must stay
// above zero.
constexpr float kSlideIn = 0.4f;  // seconds
// Tied to the factor 2 in the fade loop: opacity 1 - 2 * timer reaches 0 at exactly 0.5 s, so
// changing one needs the other changed.
constexpr float kFade    = 0.5f;

template <class T>
T* ChildComponent(engine::Transform* parent, int index) {
  engine::Transform* child = parent ? parent->GetChild(index) : nullptr;
  return child ? child->gameObject()->GetComponent<T>() : nullptr;
}
}  // namespace

// Logs the text first, so it reaches the log even when no panel can be shown. The director runs
// the routine, and each call starts its own, so several messages can be up at once.
void PauseMenu::DisplayHUDMessage(const std::string& message, bool playsound, HintType hintType,
                                  MenuTutorial waitForPhase) {
  engine::Log("[HUD] " + message);
  GameDirector* d = GameDirector::instance.Get();
  if (!d) {
    engine::LogError("[HUD] ERROR no director to show the message");
    return;
  }
  d->StartRoutine(HUDMessage(engine::Ref<PauseMenu>(this), message, playsound, hintType, waitForPhase));
}

// Takes the message by value because the coroutine outlives the caller's string. The menu and the
// panel may both go away during a wait, so after each wait in the slide and stay loops both are
// looked up again before use.
engine::Routine PauseMenu::HUDMessage(engine::Ref<PauseMenu> self, std::string message, bool playsound,
                                      HintType hintType, MenuTutorial waitForPhase) {
  PauseMenu* m = self.Get();
  if (!m) co_return;
  m->m_finishedDisplayHint = false;
  engine::GameObject* canvas = m->HUD_canvas.Get();
  engine::GameObject* tmpl   = m->achievementTemplate.Get();
  if (!canvas || !tmpl) {
    engine::LogError("[HUD] ERROR no HUD canvas or panel template for: " + message);
    m->m_finishedDisplayHint = true;
    co_return;
  }
  engine::GameObject* made = engine::Instantiate(tmpl, canvas->transform());
  if (!made) co_return;
  engine::Ref<engine::GameObject> panel(made);
  made->transform()->SetLocalRotation(engine::Quaternion::identity());
  PlaceLocal(made->transform(), engine::Vector3::zero());
  made->SetActive(true);
  // The slot is the number of panels still staying, taken before this one is counted: the first
  // goes to y = 360, a third on top of two others to 360 - 80 = 280.
  const int32_t         slot   = m->achievementPanelsActive;
  const engine::Vector3 target(0, 360.0f - 40.0f * float(slot), 0);
  ++m->achievementPanelsActive;
  if (playsound) {
    // HINT_NO_IMAGE matches neither test and is silent even with playsound set.
    if (hintType == HintType::ACHIEVEMENT) m->PlaySound(m->achievementSound);
    else if (hintType == HintType::HINT) m->PlaySound(m->menuSound);
  }

  // The cast turns a negative value into a huge one, so a single comparison catches both ends;
  // anything outside the three types uses the pictures of type 0.
  const size_t                type  = size_t(hintType) < size_t(kHintTypes) ? size_t(hintType) : 0;
  engine::Ref<engine::Image>  frame = made->GetComponent<engine::Image>();
  engine::Ref<engine::Text>   text  = ChildComponent<engine::Text>(made->transform(), 0);
  engine::Ref<engine::Image>  icon  = ChildComponent<engine::Image>(made->transform(), 1);
  if (frame) frame->SetSprite(m->hintTypeFrames[type]);
  if (text) text->SetText(message);
  if (icon) icon->SetSprite(m->hintTypeImages[type]);
  auto setOpacity = [&](float a) {
    if (frame) frame->SetColor(engine::Color(1, 1, 1, a));
    if (icon) icon->SetColor(engine::Color(1, 1, 1, a));
    if (text) text->SetColor(engine::Color(0, 0, 0, a));
  };
  float timer = 0;

  // Slide in; the first frame runs inside DisplayHUDMessage.
  do {
    timer += engine::Time::deltaTime();
    const float t = std::min(timer / kSlideIn, 1.0f);
    PlaceLocal(made->transform(), target * Tools::EaseOutQuad(t));
    // A triangle that is 0 at both ends and 1 in the middle: t = 0.25 gives a scale of 1.5, t =
    // 0.5 gives 2, t = 1 gives 1. As t is clamped, the last pass leaves the panel at normal size,
    // fully opaque and on its target.
    const float grow = engine::Mathf::Clamp01(1 - 2 * std::fabs(0.5f - t));
    made->transform()->SetLocalScale(engine::Vector3::one() * (1 + grow));
    setOpacity(t);
    m->EnsureVisibleHUD();
    co_await engine::NextFrame();
    m = self.Get();
    if (!m || !panel) co_return;
  } while (timer < kSlideIn);

  // Stay.
  if (waitForPhase != MenuTutorial::NONE) {
    // Phases compare by number, so a tutorial that has already moved past the awaited phase ends
    // the stay as well.
    while (int32_t(m->menuTutorialPhase) < int32_t(waitForPhase)) {
      m->EnsureVisibleHUD();
      co_await engine::NextFrame();
      m = self.Get();
      if (!m || !panel) co_return;
    }
  } else {
    // The timer is not reset after the slide, so this is the time since the panel appeared: 50
    // UTF-16 units give 2 + 3 = 5 s, slide included.
    const float stay = 2.0f + 0.06f * float(TutorialManager::Utf16Length(message));
    while (timer < stay) {
      timer += engine::Time::deltaTime();
      m->EnsureVisibleHUD();
      co_await engine::NextFrame();
      m = self.Get();
      if (!m || !panel) co_return;
    }
  }
  // The slot is given back before the fade, so a new message can take the place while this panel
  // is still disappearing.
  --m->achievementPanelsActive;
  m->m_finishedDisplayHint = true;
  timer = 0;

  // Fade.
  while (true) {
    timer += engine::Time::deltaTime();
    setOpacity(1 - 2 * timer);
    co_await engine::NextFrame();
    // Only the panel matters from here on. The fade finishes even if the menu is gone, since
    // setOpacity uses nothing but the coroutine's own references.
    if (!panel) co_return;
    if (timer >= kFade) break;
  }
  engine::Destroy(panel.Get());
}

void PauseMenu::OrientHUDToPlayer() {
  engine::GameObject* canvas = HUD_canvas.Get();
  Player*             p      = GameDirector::player.Get();
  engine::Camera*     cam    = engine::Camera::main();
  if (!canvas || !p || !cam) return;
  engine::Transform* t  = canvas->transform();
  engine::Transform* ct = cam->transform();
  if (p->controls() == Player::ControlType::VR) {
    engine::Transform* head = p->head() ? p->head() : ct;
    engine::Vector3 dir = ct->forward();
    // Flattens the view direction so the canvas stands upright. The tiny height keeps the vector
    // from being zero when the user looks straight up or down.
    dir.y = 0.001f;
    dir   = dir.normalized();
    t->SetLocalScale(engine::Vector3::one() * 0.002f);
    t->SetPosition(head->position() + dir * 1.5f - engine::Vector3::up() * 0.5f);
    t->SetRotation(engine::Quaternion::LookRotation(dir, engine::Vector3::up()));
  } else {
    t->SetLocalScale(engine::Vector3::one() * 0.001f);
    t->SetPosition(ct->position() + ct->forward() * 0.8f);
    // Takes the camera's up as well, so outside VR the canvas follows pitch and roll and stays
    // fixed on the screen.
    t->SetRotation(engine::Quaternion::LookRotation(ct->forward(), ct->up()));
  }
}

void PauseMenu::EnsureVisibleHUD() {
  Player* p = GameDirector::player.Get();
  if (!p) return;
  if (p->controls() != Player::ControlType::VR) {
    OrientHUDToPlayer();
    return;
  }
  engine::GameObject* canvas = HUD_canvas.Get();
  engine::Transform*  head   = p->head();
  if (!canvas || !head) return;
  const engine::Vector3 c = canvas->transform()->position();
  // In VR the canvas stays put until it is over about 2.45 units away (the square root of 6) or
  // more than 40 off the head's bearing. A fresh placement is 1.5 ahead and 0.5 down, about 2.5
  // squared, so distance does not trigger another move at once.
  if ((c - head->position()).sqrMagnitude() > 6 || std::fabs(Tools::Bearing(head, c)) > 40) OrientHUDToPlayer();
}

}  // namespace quom
