#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/render/image/Image.h"

using namespace engine;

namespace {

// Smooth ramps, the kind of content block compression keeps close: the colour moves along one
// line in RGB space, so each block's colours fit its two end points; alpha moves on its own.
std::vector<Color32> Ramps(int w, int h) {
  std::vector<Color32> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int t = (x + y) * 4;  // 0..248 for the sizes below
      px.emplace_back(uint8_t(t), uint8_t(64 + t / 2), uint8_t(255 - t), uint8_t(x * 5 + y * 3));
    }
  return px;
}

int MaxError(const std::vector<Color32>& a, const std::vector<Color32>& b, bool withAlpha) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    worst = std::max({worst, std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
    if (withAlpha) worst = std::max(worst, std::abs(a[i].a - b[i].a));
  }
  return worst;
}

TEST(Dxt, CompressThenDecompressStaysCloseIncludingPartialBlocks) {
  struct Case {
    TextureFormat source, compressed;
    int           w, h;
    size_t        bytes;
  };
  const Case cases[] = {
      {TextureFormat::RGB24, TextureFormat::DXT1, 32, 32, 64 * 8},
      {TextureFormat::RGBA32, TextureFormat::DXT5, 32, 32, 64 * 16},
      {TextureFormat::ARGB32, TextureFormat::DXT5, 13, 7, 4 * 2 * 16},
      {TextureFormat::RGB24, TextureFormat::DXT1, 13, 7, 4 * 2 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TextureFormatName(c.source)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const bool alpha = c.compressed == TextureFormat::DXT5;
    Texture2D  t(c.w, c.h, c.source, false);
    t.SetPixels32(Ramps(c.w, c.h));
    const std::vector<Color32> original = t.GetPixels32();  // RGB24 already dropped alpha
    for (bool high : {false, true}) {
      Texture2D packed = t;
      packed.Compress(high);
      ASSERT_EQ(packed.format(), c.compressed);
      ASSERT_EQ(packed.GetRawTextureData().size(), c.bytes);
      const std::vector<Color32> decoded = packed.GetPixels32();
      ASSERT_EQ(decoded.size(), original.size());
      EXPECT_LE(MaxError(original, decoded, alpha), 10);
      if (!alpha) {
        EXPECT_EQ(decoded[5].a, 255);
      }
      // Per-texel reads decode the same block the whole-image decode did.
      EXPECT_EQ(Color32(packed.GetPixel(c.w - 1, c.h - 1)), decoded.back());
      EXPECT_EQ(Color32(packed.GetPixel(5, 3)), decoded[size_t(3 * c.w + 5)]);
    }
    // The free functions make the same blocks as Compress.
    const std::vector<uint8_t> blocks =
        alpha ? CompressDXT5(original.data(), c.w, c.h) : CompressDXT1(original.data(), c.w, c.h);
    Texture2D packed = t;
    packed.Compress(false);
    EXPECT_EQ(blocks, packed.GetRawTextureData());
    EXPECT_EQ(DecompressDXT(blocks.data(), blocks.size(), c.w, c.h, c.compressed), packed.GetPixels32());
  }
}

// Block rows run bottom first and so do texel rows inside a block: the order GL reads them in.
TEST(Dxt, BlocksAreLaidOutBottomFirst) {
  Texture2D t(4, 8, TextureFormat::RGB24, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) t.SetPixel(x, y, y == 0 ? Color::red() : (y < 4 ? Color::blue() : Color::green()));
  t.Compress(false);
  const std::vector<uint8_t>& raw = t.GetRawTextureData();
  ASSERT_EQ(raw.size(), 16u);
  // First block holds rows 0-3: two colours, and its first index byte (texel row 0) differs from the rest.
  EXPECT_NE(raw[4], raw[5]);
  EXPECT_EQ(raw[5], raw[6]);
  EXPECT_EQ(raw[6], raw[7]);
  // Pure colours survive 5:6:5 exactly.
  EXPECT_EQ(Color32(t.GetPixel(2, 0)), Color32(255, 0, 0, 255));
  EXPECT_EQ(Color32(t.GetPixel(2, 1)), Color32(0, 0, 255, 255));
  EXPECT_EQ(Color32(t.GetPixel(2, 7)), Color32(0, 255, 0, 255));
  // Raw blocks pass through another texture unchanged.
  Texture2D copy(4, 8, TextureFormat::DXT1, false);
  ASSERT_TRUE(copy.LoadRawTextureData(raw.data(), raw.size()));
  EXPECT_EQ(copy.GetPixels32(), t.GetPixels32());
}

TEST(Dxt, BadArgumentsAreLoggedAndGiveNothing) {
  LogCapture log;
  std::vector<Color32> px(16);
  EXPECT_TRUE(CompressDXT1(nullptr, 4, 4).empty());
  EXPECT_TRUE(CompressDXT5(px.data(), 0, 4).empty());
  std::vector<uint8_t> blocks(8);
  EXPECT_TRUE(DecompressDXT(blocks.data(), blocks.size(), 4, 4, TextureFormat::DXT5).empty());
  EXPECT_TRUE(DecompressDXT(blocks.data(), blocks.size(), 4, 4, TextureFormat::RGBA32).empty());
  EXPECT_EQ(log.lines().size(), 4u);
  Texture2D mask(4, 4, TextureFormat::Alpha8);
  mask.Compress(false);
  EXPECT_EQ(mask.format(), TextureFormat::Alpha8);
  EXPECT_TRUE(log.Contains("Alpha8"));
}

}  // namespace
