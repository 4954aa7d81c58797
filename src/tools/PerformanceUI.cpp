/*
 * Polls F8 and a real-time deadline each frame and copies the sampler's figures into four texts
 * and a row of bar segments. The canvas's enabled flag is the one record of whether the overlay is
 * on: Start sets it, SetVisible flips it, and Update stops early while it is off. A pending flag
 * raised by either makes the next Refresh log the shown figures once.
 */
#include "tools/PerformanceUI.h"

#include <charconv>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Performance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "player/Player.h"

namespace quom {

void PerformanceUI::Fields(engine::FieldVisitor& v) {
  v.Visit("rainbow", rainbow);
  v.Visit("fps", fps);
  v.Visit("ms", ms);
  v.Visit("mb", mb);
  v.Visit("gc", gc);
  v.Visit("m_startVisible", m_startVisible);
}

void PerformanceUI::Awake() {
  canvas = GetComponent<engine::Canvas>();
  if (!canvas) engine::LogError("[PerformanceUI] " + gameObject()->name() + " has no canvas: the overlay cannot show");
  // A wrong count is only logged; Refresh stops at the shorter of the list and the category count.
  if (rainbow.size() != size_t(Performance::kCategoryCount))
    engine::LogError("[PerformanceUI] " + std::to_string(rainbow.size()) + " bar segments, not " +
                     std::to_string(Performance::kCategoryCount));
}

void PerformanceUI::Start() {
  if (engine::Canvas* c = canvas.Get()) c->SetEnabled(m_startVisible);
  m_logNextRefresh = m_startVisible;
}

bool PerformanceUI::visible() const {
  const engine::Canvas* c = canvas.Get();
  return c && c->enabled();
}

void PerformanceUI::SetVisible(bool on) {
  engine::Canvas* c = canvas.Get();
  // With no canvas or no change nothing is logged, so each log line marks a real switch.
  if (!c || c->enabled() == on) return;
  c->SetEnabled(on);
  engine::Log(on ? "[PerformanceUI] on" : "[PerformanceUI] off");
  m_logNextRefresh = on;
}

void PerformanceUI::Update() {
  const Player* player = GameDirector::player.Get();
  const bool vr = player && player->controls() == Player::ControlType::VR;
  // VR blocks only the key: an overlay that started visible keeps refreshing there. With no player
  // the key works.
  if (engine::Input::GetKeyDown(engine::KeyCode::F8) && !vr) SetVisible(!visible());
  if (!visible()) return;
  const double now = Performance::Now();
  if (now < updateTime) return;
  // Counted from now, not from the old deadline, so a long stall gives one refresh and not a
  // burst.
  updateTime = now + kRefreshSeconds;
  Refresh();
}

void PerformanceUI::Refresh() {
  const int32_t frames = Performance::FrameCountLastSecond;
  if (engine::Text* t = fps.Get()) {
    // 29 frames show red, 30 to 49 yellow, 50 and up white.
    t->SetColor(frames < 30 ? engine::Color::red() : frames < 50 ? engine::Color::yellow() : engine::Color::white());
    t->SetText(FormatCount(frames));
  }
  if (engine::Text* t = ms.Get()) t->SetText(FormatMilliseconds(Performance::AvgFrameTimeLastSecond()));
  if (engine::Text* t = mb.Get()) t->SetText(FormatGrouped(Performance::MemoryUsage));
  if (engine::Text* t = gc.Get()) t->SetText(FormatGrouped(Performance::GarbageCollections));
  for (size_t i = 0; i < rainbow.size() && i < size_t(Performance::kCategoryCount); ++i)
    if (engine::LayoutElement* segment = rainbow[i].Get()) segment->SetFlexibleWidth(Performance::GetFrameFraction(int(i)) * 1000);
  if (!m_logNextRefresh) return;
  m_logNextRefresh = false;
  auto shown = [](const engine::Ref<engine::Text>& t) { return t ? t->text() : std::string("-"); };
  engine::Log("[PerformanceUI] fps " + shown(fps) + ", ms " + shown(ms) + ", mb " + shown(mb) + ", gc " + shown(gc));
}

std::string PerformanceUI::FormatCount(int64_t n) { return std::to_string(n); }

std::string PerformanceUI::FormatMilliseconds(float value) {
  char buf[64];
  // Ignores the locale, so the separator is a point: 16.667 gives "16.67". The largest float has
  // 39 digits before the point, which fits the buffer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

std::string PerformanceUI::FormatGrouped(int64_t n) {
  const bool negative = n < 0;
  // Negating as unsigned keeps the lowest int64_t defined, where a signed negation would overflow.
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: "1234567" gets one at i = 1
    // (six left) and i = 4 (three left). The i > 0 test keeps "123" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

REGISTER_COMPONENT(PerformanceUI);

}  // namespace quom
