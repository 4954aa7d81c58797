/*
 * Converts between screen pixels and density-independent pixels through one shared density factor,
 * with a single helper that rounds and clamps to the int range.
 */
#include "mobile/UIUtils.h"

#include <cmath>
#include <limits>

#include "engine/render/Graphics.h"

namespace quom {

namespace {
int RoundToEven(double v) {
  // NaN and infinities give 0. Finite values are clamped before the cast, because converting an
  // out-of-range double to int is undefined.
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(v);
}
}  // namespace

float UIUtils::density() {
  const float dpi = engine::Graphics::screenDpi();
  return (dpi > 0 ? dpi : 160.0f) / 160.0f;
}

int UIUtils::px2dp(float px) { return RoundToEven(double(px) / double(density())); }
int UIUtils::dp2px(float dp) { return RoundToEven(double(dp) * double(density())); }

}  // namespace quom
