/*
 * Conversions that need real arithmetic: sRGB to linear and back, HSV to RGB and back, and float
 * channels to bytes. The transfer curves come from Mathf, and both ways of making a Color32 here
 * end in ToByte, so clamping and rounding are decided in one place.
 */
#include "engine/math/Color.h"

#include <cmath>

namespace engine {

namespace {

uint8_t ToByte(float unit) {
  if (!(unit > 0.0f)) return 0;  // also NaN
  if (unit >= 1.0f) return 255;
  return static_cast<uint8_t>(unit * 255.0f + 0.5f);
}

}  // namespace

Color Color::linear() const {
  return {Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a};
}

Color Color::gamma() const {
  return {Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a};
}

Color Color::HSVToRGB(float h, float s, float v) {
  s = Mathf::Clamp01(s);
  if (s == 0.0f) return {v, v, v, 1.0f};
  float sector = Mathf::Repeat(h, 1.0f) * 6.0f;  // 0..6
  // Repeat may round a tiny negative hue up to exactly 1, giving sector 6; the clamp keeps it in
  // sector 5 with f = 1, which is red again. Hue 0.5 at s = v = 1 gives sector 3, f = 0, p = 0, q
  // = 1: cyan.
  int i = Mathf::Clamp(static_cast<int>(std::floor(sector)), 0, 5);
  float f = sector - float(i);
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * f);
  float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: return {v, t, p, 1.0f};
    case 1: return {q, v, p, 1.0f};
    case 2: return {p, v, t, 1.0f};
    case 3: return {p, q, v, 1.0f};
    case 4: return {t, p, v, 1.0f};
    default: return {v, p, q, 1.0f};
  }
}

void Color::RGBToHSV(const Color& c, float& outH, float& outS, float& outV) {
  float maxC = Mathf::Max(c.r, Mathf::Max(c.g, c.b));
  float minC = Mathf::Min(c.r, Mathf::Min(c.g, c.b));
  float delta = maxC - minC;
  outV = maxC;
  if (delta <= 0.0f || maxC <= 0.0f) {  // grey: hue and saturation are 0
    outH = 0.0f;
    outS = 0.0f;
    return;
  }
  outS = delta / maxC;
  float h;
  if (c.r == maxC) {
    h = (c.g - c.b) / delta;  // between yellow and magenta
  } else if (c.g == maxC) {
    h = 2.0f + (c.b - c.r) / delta;
  } else {
    h = 4.0f + (c.r - c.g) / delta;
  }
  // Hues between magenta and red come out negative and wrap: (1, 0, 0.5) gives h = -0.5, so -0.083
  // becomes 0.917.
  outH = Mathf::Repeat(h / 6.0f, 1.0f);
  if (outH >= 1.0f) outH = 0.0f;
}

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32 Color32::LerpUnclamped(const Color32& x, const Color32& y, float t) {
  // Bytes are widened to float first, so a falling channel gives a negative difference, and an
  // overshooting t saturates in ToByte.
  auto lerp = [t](uint8_t from, uint8_t to) {
    return ToByte((float(from) + (float(to) - float(from)) * t) / 255.0f);
  };
  return {lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b), lerp(x.a, y.a)};
}

}  // namespace engine
