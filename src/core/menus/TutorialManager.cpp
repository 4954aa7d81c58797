/*
 * Runs the one hint bubble through coroutines. DisplayHint checks the text against those already
 * played, sets the panel's scale and starts a message routine, with an exit routine beside it when
 * the caller gives one; DisplayObjectHint goes through a prepared hint's trigger instead. The
 * message routine pops the bubble in, waits for the player's gaze, counts the reading time and
 * calls StopHint, which puts the fade routine in its place. Message and fade share one handle, so
 * a new hint cancels either.
 */
#include "core/menus/TutorialManager.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/menus/HintCollisionTrigger.h"
#include "core/items/Item.h"
#include "core/foundations/Tools.h"
#include "player/Player.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Utf8.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"

namespace quom {

using engine::Ref;
using engine::Vector3;

REGISTER_COMPONENT(TutorialManager);

// [SECTION] Set-up

void TutorialManager::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("canvas", canvas);
  v.Visit("messageText", messageText);
  v.Visit("messageFrameImage", messageFrameImage);
  v.Visit("messageImage", messageImage);
  v.Visit("hintSound", m_hintSound);
  v.Visit("objectHintsContainer", objectHintsContainer);
  v.Visit("globalHintScale", globalHintScale);
}

void TutorialManager::OnAwake() {
  main = this;
  if (!m_hintSound.empty() && !hintSound) hintSound = engine::AudioClip::Load(m_hintSound);
}

// A newer instance may already have taken main, so only an own entry is cleared. The routines may
// run on the director instead of this object, hence the explicit stops.
void TutorialManager::OnEngineDetach() {
  if (main == this) main = nullptr;
  activeMessageRoutine.Stop();
  activeExitRoutine.Stop();
}

engine::Component* TutorialManager::Host() {
  if (GameDirector* d = GameDirector::instance.Get()) return d;
  return this;
}

size_t TutorialManager::Utf16Length(std::string_view utf8) {
  size_t units = 0;
  // Code points above 0xFFFF take a surrogate pair in UTF-16: two letters and one emoji from that
  // range give 1 + 1 + 2 = 4.
  for (uint32_t cp : engine::DecodeUtf8(utf8)) units += cp > 0xFFFF ? 2 : 1;
  return units;
}

bool TutorialManager::WasPlayed(std::string_view text) const {
  return std::find(hintsPlayed.begin(), hintsPlayed.end(), text) != hintsPlayed.end();
}

// [SECTION] Requests

namespace {
// An exit routine runs out of its function's captured data. The routine owns a copy of the
// function, so a later hint may replace the active one from inside the running routine.
engine::Routine RunExitFunction(std::shared_ptr<const TutorialManager::ExitRoutineFunction> function, Ref<Item> source) {
  co_await (*function)(source);
}
}  // namespace

void TutorialManager::DisplayHint(engine::Transform* parent, const Vector3& localPos, const std::string& text,
                                  std::shared_ptr<engine::Texture2D> sprite, float scale, Item* source,
                                  ExitRoutineFunction exitFunction) {
  // The text itself is the key, so the same words from another source are refused too, and a
  // refused call leaves the showing hint alone.
  if (WasPlayed(text)) return;
  hintsPlayed.push_back(text);
  // Must come before the message routine, which takes the panel's current scale as the size to
  // settle at; it also undoes the swelling of an interrupted pop-in.
  if (engine::Transform* panel = canvas.Get()) panel->SetLocalScale(Vector3::one() * (globalHintScale * scale));
  // A showing hint is replaced without a fade.
  activeMessageRoutine.Stop();
  activeMessageRoutine = Host()->StartRoutine(MessageRoutine(this, parent, localPos, text, std::move(sprite)));
  activeExitRoutine.Stop();
  activeExitRoutine  = {};
  activeExitFunction = std::move(exitFunction);
  if (activeExitFunction) {
    activeExitRoutine = Host()->StartRoutine(
        RunExitFunction(std::make_shared<const ExitRoutineFunction>(activeExitFunction), Ref<Item>(source)));
  }
}

void TutorialManager::DisplayObjectHint(Item* source, std::string_view objName, ExitRoutineFunction exitFunction) {
  if (!engine::IsAlive(source)) return;
  if (Character* owner = source->mainOwner()) {
    // Only what the player holds; a companion's things are hers to use.
    if (owner->characterType() != Character::Type::PLAYER) return;
  } else {
    Player* player = GameDirector::player.Get();
    if (!player) return;
    // Compared as squares, so 4 means 2 m: an offset of (1, 1, 1) gives 3 and passes, (2, 1, 0)
    // gives 5 and is refused.
    if ((source->transform()->position() - player->CalculateFloorPosition()).sqrMagnitude() > kObjectHintRangeSq)
      return;
  }
  engine::Transform* container = objectHintsContainer.Get();
  engine::Transform* hintObject = container ? container->Find(objName) : nullptr;
  if (!hintObject) return;
  if (HintCollisionTrigger* trigger = hintObject->gameObject()->GetComponent<HintCollisionTrigger>())
    trigger->ActivateHint(source->transform(), source, std::move(exitFunction));
}

void TutorialManager::StopHint() {
  activeMessageRoutine.Stop();
  activeMessageRoutine = {};
  activeExitRoutine.Stop();
  activeExitRoutine    = {};
  // Stored in the message handle, so IsShowing stays true during the fade and a new DisplayHint
  // can cut it off.
  activeMessageRoutine = Host()->StartRoutine(FadeRoutine(this));
}

// [SECTION] The bubble

void TutorialManager::PositionBubble(engine::Transform* anchor, const Vector3& localPos, bool first) {
  engine::Transform* panel = canvas.Get();
  if (!panel || !engine::IsAlive(anchor)) return;
  const Vector3 p = anchor->position();
  Vector3 target = p + Vector3(0, localPos.y, 0);
  Player* player = GameDirector::player.Get();
  engine::Transform* head = player ? player->head() : nullptr;
  if (head && player->controls() != Player::ControlType::VR) {
    // The sign of the bearing picks the side: localPos.x = 0.3 moves the bubble 0.3 against the
    // head's right at zero or more, and 0.3 along it below zero. In VR, or without a head, only
    // localPos.y counts.
    const float side = Tools::Bearing(head, p) >= 0 ? 1.0f : -1.0f;
    target = target + head->forward() * localPos.z - head->right() * (localPos.x * side);
  }
  if (first || !messageContainerAverage) {
    messageContainerAverage = target;
  } else {
    const Vector3 current = *messageContainerAverage;
    // Covers a share of the remaining gap each frame: at 0.02 s a frame that is 0.02 * 8 = 16
    // percent.
    messageContainerAverage = current + (target - current) * (engine::Time::deltaTime() * kFollowRate);
  }
  panel->SetPosition(*messageContainerAverage);
}

void TutorialManager::FaceCamera() {
  engine::Camera* cam = engine::Camera::main();
  engine::Image* frame = messageFrameImage.Get();
  if (!cam || !frame) return;
  const Vector3 away = frame->transform()->position() - cam->transform()->position();
  if (away.sqrMagnitude() < 1e-8f) return;
  frame->transform()->SetRotation(engine::Quaternion::LookRotation(away, Vector3::up()));
}

void TutorialManager::SetAlpha(float alpha) {
  if (engine::Image* frame = messageFrameImage.Get()) frame->SetColor(engine::Color(1, 1, 1, alpha));
  if (engine::Text* text = messageText.Get()) text->SetColor(engine::Color(0, 0, 0, alpha));
}

// The routine outlives the call that started it, so it holds copies and Refs. After each wait the
// manager is looked up again, since it may have been destroyed meanwhile and the old pointer would
// dangle.
engine::Routine TutorialManager::MessageRoutine(Ref<TutorialManager> self, Ref<engine::Transform> anchor,
                                                Vector3 localPos, std::string message,
                                                std::shared_ptr<engine::Texture2D> sprite) {
  TutorialManager* m = self.Get();
  if (!m) co_return;
  engine::Log("[Hint] " + message);
  // Forgets the previous hint's place, so this bubble starts at its own anchor and does not glide
  // over.
  m->messageContainerAverage.reset();
  engine::Transform* panel = m->canvas.Get();
  if (panel) panel->gameObject()->SetActive(true);
  if (GameDirector* d = GameDirector::instance.Get()) d->PlayGlobalSound(m->hintSound);
  if (engine::Text* text = m->messageText.Get()) {
    text->SetText(message);
    text->SetLayoutDirty();
  }
  if (engine::Image* picture = m->messageImage.Get()) {
    if (engine::Transform* holder = picture->transform()->parent()) holder->gameObject()->SetActive(sprite != nullptr);
    if (sprite) picture->SetSprite(sprite);
  }
  const Vector3 targetScale = panel ? panel->localScale() : Vector3::one();
  float t     = 0;
  bool  first = true;

  // Pop-in: swells to twice its size halfway and settles while it fades in.
  while (t < kPopInTime) {
    t += engine::Time::deltaTime();
    const float p = std::min(t / kPopInTime, 1.0f);
    m->PositionBubble(anchor.Get(), localPos, first);
    first = false;
    // At p = 0.25 the factor is 1 + (1 - 0.5) = 1.5, at 0.5 it is 2, and at 1 it is back to 1.
    if (engine::Transform* pn = m->canvas.Get())
      pn->SetLocalScale(targetScale * (1 + (1 - std::fabs(0.5f - p) * 2)));
    m->SetAlpha(p);
    m->FaceCamera();
    co_await engine::NextFrame();
    if (!(m = self.Get())) co_return;
  }
  if (engine::Transform* pn = m->canvas.Get()) pn->SetLocalScale(targetScale);

  // Attention: the reading time starts once the player faces the bubble.
  while (true) {
    m->PositionBubble(anchor.Get(), localPos, first);
    first = false;
    engine::Camera*    cam = engine::Camera::main();
    engine::Transform* pn  = m->canvas.Get();
    // A missing camera or panel ends the wait, since there is nothing left to test the gaze
    // against. t stands still in this loop, so looking away costs no reading time.
    if (!cam || !pn || std::fabs(Tools::Bearing(cam->transform(), pn->position())) < kLookAngle) break;
    co_await engine::NextFrame();
    if (!(m = self.Get())) co_return;
  }

  // t goes on from the pop-in: 50 units give 4.5 + 50 * 0.14 = 11.5 s, of which about 0.4 s are
  // already used.
  const float reading = ReadingTime(message);
  while (t < reading) {
    t += engine::Time::deltaTime();
    m->PositionBubble(anchor.Get(), localPos, false);
    m->FaceCamera();
    co_await engine::NextFrame();
    if (!(m = self.Get())) co_return;
  }
  m->StopHint();  // stops this routine; nothing may follow
}

engine::Routine TutorialManager::FadeRoutine(Ref<TutorialManager> self) {
  co_await engine::Seconds(kFadeWait);
  for (float t = 0; t < kFadeTime; t += engine::Time::deltaTime()) {
    TutorialManager* m = self.Get();
    if (!m) co_return;
    // The factor 2 is 1 / kFadeTime and has to change with it: at t = 0.25 alpha is 0.5. The loop
    // ends before an exact zero, which the SetAlpha after it supplies.
    m->SetAlpha(1 - 2 * t);
    co_await engine::NextFrame();
  }
  TutorialManager* m = self.Get();
  if (!m) co_return;
  m->SetAlpha(0);
  if (engine::Transform* panel = m->canvas.Get()) panel->gameObject()->SetActive(false);
  m->activeMessageRoutine = {};
}

}  // namespace quom
