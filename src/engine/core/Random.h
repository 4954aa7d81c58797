#pragma once
// Seedable process-wide random numbers.

#include <cstdint>

#include "engine/math/Math.h"

namespace engine {

class Random {
public:
  static void     InitState(uint64_t seed);
  static float    value();                         // [0, 1], both ends included
  static float    Range(float min, float max);     // [min, max]
  static int      Range(int min, int max);         // [min, max), min when max <= min
  static Vector3  insideUnitSphere();
  static Vector3  onUnitSphere();
  static Vector2  insideUnitCircle();
  static Quaternion rotation();
  static uint32_t NextUInt();
};

}  // namespace engine
