#pragma once
// Scalar helpers. Angles are in degrees unless a name says radians.

#include <cmath>
#include <initializer_list>
#include <limits>

namespace engine {

struct Mathf {
  static constexpr float PI               = 3.14159265358979323846f;
  static constexpr float Infinity         = std::numeric_limits<float>::infinity();
  static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
  static constexpr float Deg2Rad          = PI / 180.0f;
  static constexpr float Rad2Deg          = 180.0f / PI;
  static constexpr float Epsilon          = 1.401298e-45f;  // smallest positive denormal

  // [SECTION] Clamping and interpolation
  static constexpr float Clamp(float value, float min, float max) {
    return value < min ? min : (value > max ? max : value);
  }
  static constexpr int Clamp(int value, int min, int max) {
    return value < min ? min : (value > max ? max : value);
  }
  static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
  static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  static float LerpAngle(float a, float b, float t);  // the short way round
  // 0 when a == b (no range to place value in).
  static constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
  }
  // Lands exactly on target once within maxDelta; a negative maxDelta moves away.
  static float MoveTowards(float current, float target, float maxDelta);
  static float MoveTowardsAngle(float current, float target, float maxDelta);
  static float SmoothStep(float from, float to, float t);

  // Critically damped spring towards target. smoothTime is roughly the seconds to get there
  // (floored at 0.0001); velocity is state the caller keeps between calls; deltaTime <= 0 changes nothing.
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                          float deltaTime);
  // Same, stepping by the engine clock's deltaTime.
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime,
                          float maxSpeed = Infinity);
  static float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                               float deltaTime);
  static float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                               float maxSpeed = Infinity);

  // [SECTION] Angles and wrapping
  static float DeltaAngle(float current, float target);  // shortest difference, in (-180, 180]
  // t - floor(t / length) * length, kept inside [0, length]; 0 for length == 0.
  static float Repeat(float t, float length);
  static float PingPong(float t, float length);  // 0 -> length -> 0 ...

  // [SECTION] Comparison and basic functions
  static bool Approximately(float a, float b) {
    float tolerance = Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    return Abs(b - a) < tolerance;
  }
  static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }  // 1 for 0
  static constexpr float Abs(float f) { return f < 0.0f ? -f : f; }
  static constexpr int Abs(int v) { return v < 0 ? -v : v; }
  static constexpr float Min(float a, float b) { return a < b ? a : b; }
  static constexpr float Max(float a, float b) { return a > b ? a : b; }
  static constexpr int Min(int a, int b) { return a < b ? a : b; }
  static constexpr int Max(int a, int b) { return a > b ? a : b; }
  static float Min(std::initializer_list<float> values);  // 0 for an empty list
  static float Max(std::initializer_list<float> values);
  static int Min(std::initializer_list<int> values);
  static int Max(std::initializer_list<int> values);

  static float Pow(float f, float p) { return std::pow(f, p); }
  static float Sqrt(float f) { return std::sqrt(f); }
  static float Exp(float f) { return std::exp(f); }
  static float Log(float f) { return std::log(f); }
  static float Log(float f, float base) { return std::log(f) / std::log(base); }
  static float Log10(float f) { return std::log10(f); }
  static float Sin(float radians) { return std::sin(radians); }
  static float Cos(float radians) { return std::cos(radians); }
  static float Tan(float radians) { return std::tan(radians); }
  static float Asin(float f) { return std::asin(f); }
  static float Acos(float f) { return std::acos(f); }
  static float Atan(float f) { return std::atan(f); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }

  // [SECTION] Rounding. Halves go to even (current rounding mode, std::nearbyint).
  static float Floor(float f) { return std::floor(f); }
  static float Ceil(float f) { return std::ceil(f); }
  static float Round(float f) { return std::nearbyint(f); }
  // The Int forms saturate at the int range and read NaN as 0.
  static int FloorToInt(float f) { return ToIntSaturated(std::floor(f)); }
  static int CeilToInt(float f) { return ToIntSaturated(std::ceil(f)); }
  static int RoundToInt(float f) { return ToIntSaturated(std::nearbyint(f)); }

  // [SECTION] Powers of two. Non-positive input gives 0; results cap at 2^30.
  static int ClosestPowerOfTwo(int value);
  static constexpr bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
  static int NextPowerOfTwo(int value);  // smallest power of two >= value

  // [SECTION] Colour space (sRGB transfer curve)
  static float GammaToLinearSpace(float value);
  static float LinearToGammaSpace(float value);

  // An already-integral float to int, clamped to the int range.
  static int ToIntSaturated(float integral);
};

}  // namespace engine
