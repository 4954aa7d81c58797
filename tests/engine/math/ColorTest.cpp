/*
 * Checks colour conversions against values worked out by hand: RGB to HSV and back, float to byte
 * colours, and linear to gamma. Hue, saturation and value all run from 0 to 1, with hue as a
 * fraction of a full turn. Float results are compared within a tolerance, byte colours exactly.
 */
#include "engine/math/Color.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Color, HsvRoundTrip) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  // For (0.8, 0.5, 0.2), v is the largest channel, 0.8; s is (0.8 - 0.2) / 0.8 = 0.75; h is (0.5 -
  // 0.2) / 0.6 / 6 = 1/12. Greys have no hue and report 0.
  const Case cases[] = {
      {Color::red(), 0, 1, 1},       {Color::green(), 1.0f / 3, 1, 1}, {Color::blue(), 2.0f / 3, 1, 1},
      {Color::magenta(), 5.0f / 6, 1, 1}, {{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f}, {Color::gray(), 0, 0, 0.5f},
      {Color::black(), 0, 0, 0},
      // One per hue sector, with all three channels different.
      {{0.8f, 0.5f, 0.2f}, 1.0f / 12, 0.75f, 0.8f}, {{0.5f, 0.8f, 0.2f}, 3.0f / 12, 0.75f, 0.8f},
      {{0.2f, 0.8f, 0.5f}, 5.0f / 12, 0.75f, 0.8f}, {{0.2f, 0.5f, 0.8f}, 7.0f / 12, 0.75f, 0.8f},
      {{0.5f, 0.2f, 0.8f}, 9.0f / 12, 0.75f, 0.8f}, {{0.8f, 0.2f, 0.5f}, 11.0f / 12, 0.75f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rgb));
    float h, s, v;
    Color::RGBToHSV(c.rgb, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-5f);
    EXPECT_NEAR(s, c.s, 1e-5f);
    EXPECT_NEAR(v, c.v, 1e-5f);
    // Starts from the expected values, not the computed ones, so an error in one direction cannot
    // hide one in the other.
    EXPECT_TRUE(Near(Color::HSVToRGB(c.h, c.s, c.v), Color(c.rgb.r, c.rgb.g, c.rgb.b, 1), 1e-5f));
  }
  EXPECT_TRUE(Near(Color::HSVToRGB(1.0f, 1, 1), Color::red()));  // hue wraps
}

TEST(Color, Color32RoundsAndClamps) {
  // Channels are clamped, then rounded: 0.5 * 255 = 127.5 gives 128 and 0.998 * 255 = 254.49 gives
  // 254.
  Color32 c = Color(1.5f, -0.2f, 0.5f, 0.998f);
  EXPECT_EQ(c, Color32(255, 0, 128, 254));
  Color back = Color32(51, 102, 153, 255);
  EXPECT_TRUE(Near(back, Color(0.2f, 0.4f, 0.6f, 1.0f)));
  for (int i = 0; i < 256; ++i) {  // byte -> float -> byte is lossless
    Color32 b(uint8_t(i), 0, 0, 0);
    EXPECT_EQ(Color32(Color(b)).r, i);
  }
  EXPECT_EQ(Color32::Lerp(Color32(0, 0, 0, 0), Color32(255, 100, 10, 255), 0.5f), Color32(128, 50, 5, 128));
}

TEST(Color, LinearGammaAndArithmetic) {
  Color c{0.5f, 0.2f, 1.0f, 0.5f};
  Color lin = c.linear();
  EXPECT_NEAR(lin.r, 0.2140411f, 1e-6f);
  EXPECT_EQ(lin.a, 0.5f);  // alpha is not a colour channel
  EXPECT_TRUE(Near(lin.gamma(), c, 1e-5f));
  EXPECT_TRUE(Near(Color::Lerp(Color::black(), Color::white(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1)));
  EXPECT_TRUE(Near(Color::red() * Color(0.5f, 1, 1, 0.5f), Color(0.5f, 0, 0, 0.5f)));
  EXPECT_NEAR(Color::white().grayscale(), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace engine
