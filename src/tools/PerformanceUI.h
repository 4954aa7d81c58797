#pragma once
// The frame-statistics overlay: F8 shows and hides it (keyboard and touch modes only). Twice a
// second of real time it shows the frame sampler's last second: frames, milliseconds a frame,
// memory in use and garbage collections, and a bar of how the sampled seconds spread over the
// six frame-rate categories.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Canvas;
class LayoutElement;
class Text;
}  // namespace engine

namespace quom {

class PerformanceUI : public engine::Component {
public:
  static constexpr double kRefreshSeconds = 0.5;

  // [Content]
  std::vector<engine::Ref<engine::LayoutElement>> rainbow;  // six segments, Unplayable to VeryGood
  engine::Ref<engine::Text> fps;  // frames in the last sampled second
  engine::Ref<engine::Text> ms;   // its average frame time
  engine::Ref<engine::Text> mb;   // memory in use, MiB
  engine::Ref<engine::Text> gc;   // garbage collections
  bool m_startVisible = false;    // the overlay is on when the scene starts

  // [Run time]
  engine::Ref<engine::Canvas> canvas;  // the overlay's own, on this object
  double updateTime = 0;              // real time (seconds since the app started) of the next refresh

  void Fields(engine::FieldVisitor& v) override;
  // Takes the canvas of its object.
  void Awake() override;
  void Start() override;
  // F8 switches it (not in VR); while on, it refreshes when updateTime has come.
  void Update() override;

  bool visible() const;
  void SetVisible(bool on);  // logs "[PerformanceUI] on" / "off"
  // Reads the sampler into the texts and the bar.
  void Refresh();

  // "0", "0.00" and "N0" (whole number with group separators, "1,234,567").
  static std::string FormatCount(int64_t n);
  static std::string FormatMilliseconds(float ms);
  static std::string FormatGrouped(int64_t n);

private:
  bool m_logNextRefresh = false;
};

}  // namespace quom
