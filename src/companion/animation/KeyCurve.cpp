/*
 * Reads a piecewise linear curve: an inner position is interpolated on the first segment that
 * reaches it.
 */
#include "companion/animation/KeyCurve.h"

namespace quom {

float KeyCurve::Evaluate(float position) const {
  if (keys.empty()) return 0;
  if (!(position > keys.front().x)) return keys.front().y;  // NaN reads the first key too
  if (position >= keys.back().x) return keys.back().y;
  for (size_t i = 1; i < keys.size(); ++i) {
    const engine::Vector2& a = keys[i - 1];
    const engine::Vector2& b = keys[i];
    if (position > b.x) continue;
    const float span = b.x - a.x;
    // Keys (0, 10) and (4, 30) read at 1 give 15.
    return span > 0 ? a.y + (b.y - a.y) * ((position - a.x) / span) : b.y;
  }
  return keys.back().y;
}

}  // namespace quom
