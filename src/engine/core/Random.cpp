/*
 * Holds two process-wide generators and turns their raw output into numbers, vectors and
 * rotations. InitState seeds both from one value, so a run repeats if its draws come in the same
 * order. The vector samplers redraw until a point fits, so the number of draws they take varies.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine {

namespace {
constexpr uint64_t kEffectsMix = 0x9E3779B97F4A7C15ull;
}

RandomStream& Random::Main() {
  static RandomStream stream(5489u);
  return stream;
}

RandomStream& Random::Effects() {
  static RandomStream stream(5489u ^ kEffectsMix);
  return stream;
}

void Random::InitState(uint64_t seed) {
  Main().Seed(seed);
  Effects().Seed(seed ^ kEffectsMix);
}

uint32_t RandomStream::NextUInt() { return uint32_t(m_rng() >> 32); }

float RandomStream::value() {
  // 24 bits over 2^24 - 1 steps so both 0 and 1 can come out.
  return float(NextUInt() >> 8) / float((1u << 24) - 1);
}

float RandomStream::Range(float min, float max) { return min + (max - min) * value(); }

int RandomStream::Range(int min, int max) {
  if (max <= min) return min;
  // Widened so that extreme bounds cannot overflow; Range(-2, 3) has span 5, remainders 0 to 4 and
  // results -2 to 2.
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  return int(int64_t(min) + int64_t(m_rng() % span));
}

Vector3 RandomStream::insideUnitSphere() {
  for (;;) {
    Vector3 p(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (p.sqrMagnitude() <= 1.f) return p;
  }
}

Vector3 RandomStream::onUnitSphere() {
  for (;;) {
    Vector3 p = insideUnitSphere();
    // Points too near the centre are redrawn, as they give no reliable direction.
    if (p.sqrMagnitude() > 1e-6f) return p.normalized();
  }
}

Vector2 RandomStream::insideUnitCircle() {
  for (;;) {
    Vector2 p(Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (p.sqrMagnitude() <= 1.f) return p;
  }
}

Quaternion RandomStream::rotation() {
  // Uniform over rotations (Shoemake).
  float u1 = value(), u2 = value() * 2 * Mathf::PI, u3 = value() * 2 * Mathf::PI;
  // The squares of a and b sum to 1, which gives the quaternion unit length.
  float a = std::sqrt(1 - u1), b = std::sqrt(u1);
  return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3));
}

}  // namespace engine
