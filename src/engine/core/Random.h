#pragma once
// Seedable random numbers: the process-wide stream her choices draw from, and a second one for
// effects (particles, spills, splashes, clip picks), so content that emits more of them never
// shifts what she chooses.

#include <cstdint>
#include <random>

#include "engine/math/Math.h"

namespace engine {

class RandomStream {
public:
  explicit RandomStream(uint64_t seed = 5489u) : m_rng(seed) {}

  void       Seed(uint64_t seed) { m_rng.seed(seed); }
  float      value();                         // [0, 1], both ends included
  float      Range(float min, float max);     // [min, max]
  int        Range(int min, int max);         // [min, max), min when max <= min
  Vector3    insideUnitSphere();
  Vector3    onUnitSphere();
  Vector2    insideUnitCircle();
  Quaternion rotation();
  uint32_t   NextUInt();

private:
  std::mt19937_64 m_rng;
};

class Random {
public:
  // Seeds both streams (the effects one from a mix of the seed).
  static void     InitState(uint64_t seed);
  static float    value() { return Main().value(); }
  static float    Range(float min, float max) { return Main().Range(min, max); }
  static int      Range(int min, int max) { return Main().Range(min, max); }
  static Vector3  insideUnitSphere() { return Main().insideUnitSphere(); }
  static Vector3  onUnitSphere() { return Main().onUnitSphere(); }
  static Vector2  insideUnitCircle() { return Main().insideUnitCircle(); }
  static Quaternion rotation() { return Main().rotation(); }
  static uint32_t NextUInt() { return Main().NextUInt(); }

  static RandomStream& Effects();

private:
  static RandomStream& Main();
};

}  // namespace engine
