/*
 * Scalar maths behind the engine's easing, angle wrapping, integer powers of two and colour
 * curves. The angle functions reduce a difference to the short way round with Repeat, then reuse
 * the plain versions or their formula, so their results may lie outside 0..360. Nothing is stored
 * here: a damped motion lives in the caller's velocity, and the overloads without deltaTime read
 * it from Time.
 */
#include "engine/math/Mathf.h"

#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

float Mathf::LerpAngle(float a, float b, float t) {
  // From 350 to 10, Repeat(-340, 360) is 20, so t = 1 ends at 370 rather than 10.
  float delta = Repeat(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * Clamp01(t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
  if (Abs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
  float delta = DeltaAngle(current, target);
  // Strictly inside the step the caller gets target itself. Otherwise the move aims at current +
  // delta, which keeps to the short way: 350 towards 10 by 5 gives 355.
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

float Mathf::SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // 3t^2 - 2t^3 has zero slope at both ends; t = 0.25 becomes 0.15625.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Cheap fit of exp(-x), good for the x a frame produces.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

  float originalTarget = target;
  // Limits speed by shortening the distance the spring sees; an infinite maxSpeed leaves it whole.
  float maxChange = maxSpeed * smoothTime;
  float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;

  // From 0 to 10 at rest, with smoothTime 1 and deltaTime 0.1: omega = 2, decay is about 0.819,
  // change = -10 and temp = -2. Velocity becomes about 3.28 and output 10 - 12 * 0.819, about
  // 0.17. temp must be taken before velocity is overwritten.
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;

  // The spring may step past the target within one frame; stop on it instead.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = 0.0f;
  }
  return output;
}

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed) {
  return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, Time::deltaTime());
}

float Mathf::SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                             float deltaTime) {
  target = current + DeltaAngle(current, target);
  return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

float Mathf::SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed) {
  return SmoothDampAngle(current, target, velocity, smoothTime, maxSpeed, Time::deltaTime());
}

float Mathf::DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float Mathf::Repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // Repeat(-30, 360) is -30 + 360 = 330. Rounding can make a tiny negative t return length itself,
  // so callers must allow for the upper end. A negative length gives the range length..0.
  return Clamp(t - std::floor(t / length) * length, Min(0.0f, length), Max(0.0f, length));
}

float Mathf::PingPong(float t, float length) {
  // With length 3, t = 4 is one past the turn and gives 3 - 1 = 2.
  t = Repeat(t, length * 2.0f);
  return length - Abs(t - length);
}

float Mathf::Min(std::initializer_list<float> values) {
  // std::min needs at least one value.
  return values.size() == 0 ? 0.0f : std::min(values);
}
float Mathf::Max(std::initializer_list<float> values) {
  return values.size() == 0 ? 0.0f : std::max(values);
}
int Mathf::Min(std::initializer_list<int> values) { return values.size() == 0 ? 0 : std::min(values); }
int Mathf::Max(std::initializer_list<int> values) { return values.size() == 0 ? 0 : std::max(values); }

int Mathf::ToIntSaturated(float integral) {
  if (std::isnan(integral)) return 0;
  // 2^31 is exact in float; anything at or past it would overflow the cast.
  if (integral >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (integral <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(integral);
}

int Mathf::NextPowerOfTwo(int value) {
  if (value <= 0) return 0;
  // Without this cap the loop would shift p past the int range.
  if (value > (1 << 30)) return 1 << 30;
  int p = 1;
  while (p < value) p <<= 1;
  return p;
}

int Mathf::ClosestPowerOfTwo(int value) {
  if (value <= 0) return 0;
  int next = NextPowerOfTwo(value);
  // Past 2^30 next is the cap and lies below value, so the distances further down would make no
  // sense. For 6 the candidates 4 and 8 tie and give 8.
  if (next == value || value >= (1 << 30)) return next;
  int prev = next >> 1;
  return (next - value) <= (value - prev) ? next : prev;  // ties round up
}

float Mathf::GammaToLinearSpace(float value) {
  // The straight part also takes negative values, which pow could not raise to 2.4.
  if (value <= 0.04045f) return value / 12.92f;
  return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float Mathf::LinearToGammaSpace(float value) {
  if (value <= 0.0031308f) return value * 12.92f;
  return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

}  // namespace engine
