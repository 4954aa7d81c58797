/*
 * Checks the texture class on its own: pixel access in each format, bilinear reads, refused writes
 * and sizes, and the link between a texture's version and its GPU slot. Pixel writes change the
 * stored bytes but not the version; Apply moves the version on, and a difference from gpuVersion
 * is what marks a texture for upload. LogCapture objects collect the messages of refused calls so
 * that they can be counted. The release hook is shared by all textures, so the test that sets it
 * also clears it.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/image/Image.h"

using namespace engine;

namespace {

// One format with the bytes it must store and the colour it must give back. The two differ where a
// channel isn't stored: RGB24 reads alpha as 1, and Alpha8 reads its colour as white.
struct FormatCase {
  TextureFormat        format;
  std::vector<uint8_t> bytes;  // raw bytes written for (0.2, 0.4, 0.6, 0.8)
  Color                readBack;
};

// Each format's channel order and the bottom-row-first offset show in the raw bytes.
TEST(Texture2D, SetPixelAndGetPixelInEachUncompressedFormat) {
  const Color c(0.2f, 0.4f, 0.6f, 0.8f);  // 51, 102, 153, 204
  const FormatCase cases[] = {
      {TextureFormat::RGB24, {51, 102, 153}, Color(0.2f, 0.4f, 0.6f, 1.0f)},
      {TextureFormat::ARGB32, {204, 51, 102, 153}, c},
      {TextureFormat::RGBA32, {51, 102, 153, 204}, c},
      {TextureFormat::Alpha8, {204}, Color(1.0f, 1.0f, 1.0f, 0.8f)},
  };
  for (const FormatCase& fc : cases) {
    SCOPED_TRACE(TextureFormatName(fc.format));
    Texture2D t(3, 4, fc.format, false);
    // 3 x 4 = 12 texels with no padding at the row ends: RGB24 takes 36 bytes, in rows of 9.
    ASSERT_EQ(t.GetRawTextureData().size(), 12u * fc.bytes.size());
    t.SetPixel(1, 2, c);
    // Texel (1, 2) has two full rows of 3 below it, so its index is 7; in RGB24 its bytes start at
    // 21.
    const size_t at = (2 * 3 + 1) * fc.bytes.size();
    std::vector<uint8_t> written(t.GetRawTextureData().begin() + at, t.GetRawTextureData().begin() + at + fc.bytes.size());
    EXPECT_EQ(written, fc.bytes);
    EXPECT_TRUE(Approximately(t.GetPixel(1, 2), fc.readBack, 1e-6f));
    // Everything else stayed zero.
    size_t nonZero = 0;
    for (uint8_t b : t.GetRawTextureData()) nonZero += b != 0;
    // None of the expected bytes is zero, so equal counts mean that no byte outside the texel was
    // touched.
    EXPECT_EQ(nonZero, fc.bytes.size());
    // Out-of-range reads clamp to the edge; writes outside are refused.
    t.SetPixel(2, 3, Color::white());
    EXPECT_EQ(t.GetPixel(99, 99), t.GetPixel(2, 3));
    EXPECT_EQ(t.GetPixel(-5, 2), t.GetPixel(0, 2));
    LogCapture log;
    // x = 3 is the first column past the width, the smallest step outside.
    t.SetPixel(3, 0, Color::white());
    EXPECT_TRUE(log.Contains("outside"));
    // Pixels32 come out bottom row first.
    std::vector<Color32> all = t.GetPixels32();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[2 * 3 + 1], Color32(t.GetPixel(1, 2)));
  }
}

TEST(Texture2D, PixelWritesAreRefusedOnBlockFormatsAndWrongSizes) {
  Texture2D t(8, 8, TextureFormat::RGB24, false);
  t.SetPixel(0, 0, Color::red());
  t.Compress(false);
  ASSERT_EQ(t.format(), TextureFormat::DXT1);
  const std::vector<uint8_t> before = t.GetRawTextureData();
  LogCapture log;
  t.SetPixel(0, 0, Color::blue());
  // 64 colours are the right number for 8 x 8, so the block format is the only ground for refusal.
  t.SetPixels32(std::vector<Color32>(64));
  EXPECT_EQ(log.Count("DXT1"), 2u);
  EXPECT_EQ(t.GetRawTextureData(), before);

  Texture2D plain(2, 2, TextureFormat::RGBA32);
  log.Clear();
  // One colour short of the 4 texels. The 3 raw bytes below fall short too, as 2 x 2 RGBA32 needs
  // 16.
  plain.SetPixels32(std::vector<Color32>(3, Color32(9, 9, 9, 9)));
  uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(plain.LoadRawTextureData(three, sizeof three));
  EXPECT_EQ(log.lines().size(), 2u);
  // Still the default colour everywhere: neither refused call wrote the part it did have.
  EXPECT_EQ(plain.GetPixels32(), std::vector<Color32>(4));
}

TEST(Texture2D, BilinearBlendsTexelCentresAndHonoursWrapMode) {
  Texture2D t(2, 1, TextureFormat::RGBA32, false);
  t.SetPixel(0, 0, Color::black());
  t.SetPixel(1, 0, Color::white());
  // With two columns the texel centres lie at u = 0.25 and 0.75, where one texel counts alone; 0.5
  // is halfway between them and gives an even mix.
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(0.25f, 0.5f), Color::black()));
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(0.5f, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f)));
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(0.75f, 0.5f), Color::white()));
  // At the left edge, Repeat blends with the far column, Clamp does not.
  t.wrapMode = TextureWrapMode::Repeat;
  // u = 0 lies half a texel left of the first centre, so column 0 mixes evenly with column -1,
  // which Repeat wraps round to the white column 1. 3.25 keeps only its fraction, 0.25, the centre
  // of the black one.
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(0.0f, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f)));
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(3.25f, 0.5f), Color::black()));
  t.wrapMode = TextureWrapMode::Clamp;
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(0.0f, 0.5f), Color::black()));
  // Far beyond what an integer can hold, so the coordinate has to be limited before it becomes a
  // column index.
  EXPECT_TRUE(Approximately(t.GetPixelBilinear(1e30f, 0.5f), Color::white()));
}

TEST(Texture2D, VersionMovesOnApplyAndCopiesLeaveTheGpuSlotBehind) {
  // Static, so that the hook below can use it without a capture. It keeps its contents when the
  // test is repeated in one process, hence the clear().
  static std::vector<uint32_t> released;
  released.clear();
  Texture2D::releaseGpuHandle = [](uint32_t h) { released.push_back(h); };
  {
    Texture2D t(4, 4);
    const uint64_t v0 = t.version();
    EXPECT_GT(v0, 0u);  // a fresh texture differs from gpuVersion 0, so it gets uploaded
    t.SetPixel(0, 0, Color::red());
    EXPECT_EQ(t.version(), v0);
    t.Apply(false);
    EXPECT_GT(t.version(), v0);
    EXPECT_FALSE(t.mipmapsRequested());
    // Plays the part of a finished upload: a slot is held and its version matches the texture's.
    t.gpuHandle  = 7;
    t.gpuVersion = t.version();

    // The copy gets the pixels but no slot, and its versions differ so that it is uploaded on its
    // own. Sharing handle 7 would have it released twice.
    Texture2D copy(t);
    EXPECT_EQ(copy.gpuHandle, 0u);
    EXPECT_NE(copy.version(), copy.gpuVersion);
    EXPECT_EQ(copy.GetRawTextureData(), t.GetRawTextureData());

    // A move hands the slot over and leaves 0 behind, so a single owner remains and nothing is
    // released yet.
    Texture2D moved(std::move(t));
    EXPECT_EQ(moved.gpuHandle, 7u);
    EXPECT_EQ(t.gpuHandle, 0u);
    EXPECT_TRUE(released.empty());
  }
  // Three textures were destroyed at the end of the block, but only the one holding the slot
  // reported it.
  EXPECT_EQ(released, std::vector<uint32_t>{7});
  Texture2D::releaseGpuHandle = nullptr;
}

TEST(Texture2D, BadSizesAreRefused) {
  LogCapture log;
  // A refused size in the constructor falls back to 1 x 1 and keeps the requested format, hence
  // the 3 bytes.
  Texture2D t(0, 100000, TextureFormat::RGB24);
  EXPECT_EQ(t.width(), 1);
  EXPECT_EQ(t.height(), 1);
  EXPECT_EQ(t.GetRawTextureData().size(), 3u);
  EXPECT_FALSE(t.Reinitialize(-1, 4, TextureFormat::RGBA32, false));
  EXPECT_EQ(t.format(), TextureFormat::RGB24);
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(t.Reinitialize(5, 6, TextureFormat::DXT5, false));
  EXPECT_EQ(t.GetRawTextureData().size(), TextureDataSize(5, 6, TextureFormat::DXT5));
  // Sizes round up to whole 4 x 4 blocks: 5 x 6 needs 2 x 2 of them at 16 bytes each, 64 in all.
  EXPECT_EQ(t.GetRawTextureData().size(), 4u * 16u);
  log.Clear();
  // 2 x 2 texels of 3 bytes need exactly 12, so 11 is refused and the 5 x 6 texture stays in
  // place.
  EXPECT_FALSE(t.AdoptRawTextureData(2, 2, TextureFormat::RGB24, std::vector<uint8_t>(11)));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(t.width(), 5);
  EXPECT_TRUE(t.AdoptRawTextureData(2, 2, TextureFormat::RGB24, std::vector<uint8_t>(12, 7)));
  EXPECT_EQ(Color32(t.GetPixel(1, 1)), Color32(7, 7, 7, 255));
}

}  // namespace
