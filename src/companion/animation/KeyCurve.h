#pragma once
// A value over a position: keys (position, value) sorted by position, read with linear
// interpolation between neighbours and clamped to the first and last value outside them.
// Content writes the keys as [[position, value], ...]; an empty list is "no curve".

#include <vector>

#include "engine/core/Fields.h"
#include "engine/math/Math.h"

namespace quom {

struct KeyCurve {
  std::vector<engine::Vector2> keys;  // x: position, y: value

  bool  empty() const { return keys.empty(); }
  float Evaluate(float position) const;

  void Fields(engine::FieldVisitor& v) { v.Visit("keys", keys); }
};

}  // namespace quom
