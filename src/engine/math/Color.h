/*
 * Two colour values and the arithmetic on them. Color does the maths in float, while Color32 is
 * the compact form that converts to and from it implicitly. Going to bytes clamps and rounds, so
 * HDR range and precision are lost there, whereas the way back is a plain division by 255.
 * Interpolation comes in pairs: Lerp clamps t and hands over to LerpUnclamped.
 */
#pragma once
// Colours. Color is float RGBA (not clamped, so HDR values survive); Color32 is 8 bits per channel.

#include "engine/math/Mathf.h"
#include "engine/math/Vector.h"

#include <cstdint>

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  // A default Color is fully transparent, equal to clear(), while the constructor from three
  // floats gives alpha 1.
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color yellow() { return {1.0f, 0.92156863f, 0.015686275f, 1.0f}; }  // warm, not pure 1,1,0
  static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
  static constexpr Color grey() { return gray(); }
  static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

  // The index is not checked: anything but 0, 1 or 2 reaches alpha.
  constexpr float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  constexpr float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  constexpr Color& operator+=(const Color& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
  constexpr Color& operator-=(const Color& o) { r -= o.r; g -= o.g; b -= o.b; a -= o.a; return *this; }
  constexpr Color& operator*=(const Color& o) { r *= o.r; g *= o.g; b *= o.b; a *= o.a; return *this; }
  // Scalar and colour arithmetic includes alpha, so halving a colour to darken it also halves its
  // opacity.
  constexpr Color& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
  constexpr Color& operator/=(float s) { r /= s; g /= s; b /= s; a /= s; return *this; }
  friend constexpr Color operator+(Color x, const Color& y) { return x += y; }
  friend constexpr Color operator-(Color x, const Color& y) { return x -= y; }
  friend constexpr Color operator*(Color x, const Color& y) { return x *= y; }  // component-wise
  friend constexpr Color operator*(Color x, float s) { return x *= s; }
  friend constexpr Color operator*(float s, Color x) { return x *= s; }
  friend constexpr Color operator/(Color x, float s) { return x /= s; }
  // Exact comparison, so a colour holding a NaN differs even from itself; use Approximately for
  // computed values.
  friend constexpr bool operator==(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }

  explicit constexpr operator Vector4() const { return {r, g, b, a}; }
  explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}

  // A t outside 0..1 extrapolates and can push channels below 0 or above 1.
  static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) { return x + (y - x) * t; }
  static constexpr Color Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }

  // sRGB transfer on r, g, b; alpha is linear already.
  Color linear() const;  // treats this as sRGB-encoded
  Color gamma() const;   // treats this as linear
  // Weighted sum of the values as stored, with no transfer curve applied. The weights add up to 1,
  // so a grey keeps its value; (1, 0.5, 0) gives 0.299 + 0.2935 = 0.5925.
  constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  constexpr float maxColorComponent() const { return Mathf::Max(r, Mathf::Max(g, b)); }

  // h, s, v in 0..1 (h wraps); alpha is 1.
  static Color HSVToRGB(float h, float s, float v);
  // Ignores alpha, so a round trip through HSVToRGB loses it. outV is the largest channel and may
  // exceed 1 for HDR colours; outH stays below 1.
  static void RGBToHSV(const Color& c, float& outH, float& outS, float& outV);
};

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  // Each channel clamped to 0..1, then rounded to the nearest of 0..255.
  Color32(const Color& c);
  // A byte survives the trip to Color and back: 128 becomes about 0.502, which scales to 128 and
  // rounds to 128 again.
  constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  friend constexpr bool operator==(const Color32& x, const Color32& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }

  static Color32 Lerp(const Color32& x, const Color32& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }
  static Color32 LerpUnclamped(const Color32& x, const Color32& y, float t);
};

// eps is an absolute limit per channel and does not grow with the values. Near 1000 neighbouring
// floats are already about 6e-5 apart, so the default accepts only equal HDR channels there. A NaN
// channel gives false.
inline bool Approximately(const Color& x, const Color& y, float eps = 1e-5f) {
  return std::fabs(x.r - y.r) <= eps && std::fabs(x.g - y.g) <= eps && std::fabs(x.b - y.b) <= eps &&
         std::fabs(x.a - y.a) <= eps;
}

}  // namespace engine
