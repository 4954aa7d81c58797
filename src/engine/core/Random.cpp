#include "engine/core/Random.h"

#include <cmath>
#include <random>

namespace engine {

namespace {
std::mt19937_64& Engine() {
  static std::mt19937_64 rng(5489u);
  return rng;
}
}  // namespace

void Random::InitState(uint64_t seed) { Engine().seed(seed); }

uint32_t Random::NextUInt() { return uint32_t(Engine()() >> 32); }

float Random::value() {
  // 24 bits over 2^24 - 1 steps so both 0 and 1 can come out.
  return float(NextUInt() >> 8) / float((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  return int(int64_t(min) + int64_t(Engine()() % span));
}

Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 p(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (p.sqrMagnitude() <= 1.f) return p;
  }
}

Vector3 Random::onUnitSphere() {
  for (;;) {
    Vector3 p = insideUnitSphere();
    if (p.sqrMagnitude() > 1e-6f) return p.normalized();
  }
}

Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 p(Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (p.sqrMagnitude() <= 1.f) return p;
  }
}

Quaternion Random::rotation() {
  // Uniform over rotations (Shoemake).
  float u1 = value(), u2 = value() * 2 * Mathf::PI, u3 = value() * 2 * Mathf::PI;
  float a = std::sqrt(1 - u1), b = std::sqrt(u1);
  return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3));
}

}  // namespace engine
