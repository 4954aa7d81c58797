/*
 * Checks PNG encoding, decoding and header reading against textures built here and against libpng
 * used directly. Pattern supplies textures with varied texels, ReferencePng makes files without
 * the engine's encoder, and WithHeaderSize turns a valid file into one that claims another size.
 * Files store the top row first while textures keep the bottom row first, so the row test checks
 * each direction against libpng instead of relying on a round trip, where two wrong flips would
 * cancel out. Refused input must leave the target texture as it was.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "engine/core/Log.h"
#include "engine/render/image/Image.h"

using namespace engine;

namespace {

// A picture whose every texel differs, with alpha from 0 to 255 so nothing is premultiplied away.
Texture2D Pattern(int w, int h, TextureFormat format) {
  Texture2D t(w, h, format, false);
  std::vector<Color32> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.emplace_back(uint8_t(x * 37 + y), uint8_t(y * 53 + 7), uint8_t(x * y + 101), uint8_t((x * 11 + y * 29) % 256));
  // SetPixels32 takes the bottom row first, so y = 0 in the loop above is the bottom of the
  // picture.
  t.SetPixels32(px);
  return t;
}

// Writes rows top first, as a PNG file stores them, through libpng itself.
std::vector<uint8_t> ReferencePng(int w, int h, const std::vector<uint8_t>& topFirstRgba) {
  // libpng's simplified API expects a zeroed struct with the version filled in before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width   = png_uint_32(w);
  image.height  = png_uint_32(h);
  image.format  = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // First pass: this macro writes no data and only stores the needed size. It takes the struct and
  // the variable by name, where the function below wants their addresses. The checks are EXPECT
  // because ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, topFirstRgba.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, topFirstRgba.data(), 0, nullptr));
  // The write call puts the number of bytes really used into size, so anything beyond it is cut
  // off.
  out.resize(size);
  return out;
}

TEST(Png, RoundTripIsExactAndKeepsTheAlphaChoice) {
  struct Case {
    TextureFormat source, decoded;
  };
  // ARGB32 comes back as RGBA32: a PNG records that there is alpha, but not the channel order the
  // texture had.
  const Case cases[] = {{TextureFormat::RGB24, TextureFormat::RGB24},
                        {TextureFormat::ARGB32, TextureFormat::RGBA32},
                        {TextureFormat::RGBA32, TextureFormat::RGBA32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TextureFormatName(c.source));
    Texture2D original = Pattern(13, 7, c.source);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePNG(original, png));
    ImageInfo info;
    ASSERT_TRUE(ReadPNGInfo(png.data(), png.size(), info));
    EXPECT_EQ(info.width, 13);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.hasAlpha, c.source != TextureFormat::RGB24);

    // Starts as a single RGB24 texel, so the 13 x 7 size and an RGBA32 format can only have come
    // from the file.
    Texture2D decoded(1, 1, TextureFormat::RGB24, true, true);
    decoded.name = "card";
    ASSERT_TRUE(DecodePNG(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.format(), c.decoded);
    EXPECT_EQ(decoded.width(), 13);
    EXPECT_EQ(decoded.height(), 7);
    EXPECT_TRUE(decoded.linear());  // settings of the target survive
    EXPECT_EQ(decoded.name, "card");
    // Compares colours, not raw bytes, so ARGB32 and RGBA32 can match. For RGB24 the source's own
    // pixels have already lost the pattern's alpha.
    EXPECT_EQ(decoded.GetPixels32(), original.GetPixels32());
  }
}

// The file's last row is the picture's bottom row, which is our row 0; and back again.
TEST(Png, RowsAreFlippedBetweenFileAndTexture) {
  // 2 x 3 file, top row first: red green / blue white / black gray (the bottom row).
  const std::vector<uint8_t> rows = {255, 0, 0, 255, 0, 255, 0, 255,     0, 0, 255, 255,
                                     255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 200};
  const std::vector<uint8_t> file = ReferencePng(2, 3, rows);
  Texture2D t(1, 1);
  ASSERT_TRUE(DecodePNG(file.data(), file.size(), t));
  EXPECT_EQ(Color32(t.GetPixel(0, 0)), Color32(0, 0, 0, 255));      // bottom-left
  EXPECT_EQ(Color32(t.GetPixel(1, 0)), Color32(128, 128, 128, 200));
  EXPECT_EQ(Color32(t.GetPixel(0, 2)), Color32(255, 0, 0, 255));    // top-left
  // Two RGBA texels of 4 bytes make 8 bytes, the whole of texture row 0. They must equal bytes 16
  // to 23 of the file's rows, its third and last row.
  const std::vector<uint8_t> raw(t.GetRawTextureData().begin(), t.GetRawTextureData().begin() + 8);
  EXPECT_EQ(raw, std::vector<uint8_t>(rows.begin() + 16, rows.end()));

  // Our encoder writes the top row (y = height - 1) first.
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePNG(t, png));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Has to stand between the two libpng calls: beginning the read fills in the file's own format,
  // and both PNG_IMAGE_SIZE and the finishing call go by the value set here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rows);
}

TEST(Png, BlockAndMaskFormatsEncodeThroughTheirDecodedPixels) {
  Texture2D mask(4, 4, TextureFormat::Alpha8, false);
  mask.SetPixel(1, 3, Color(0, 0, 0, 0.5f));
  Texture2D solid(8, 4, TextureFormat::RGB24, false);
  // The colour changes at x = 4, on the border between the two 4 x 4 blocks, so each block holds a
  // single colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) solid.SetPixel(x, y, x < 4 ? Color::red() : Color::blue());
  solid.Compress(false);
  for (Texture2D* t : {&mask, &solid}) {
    SCOPED_TRACE(TextureFormatName(t->format()));
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePNG(*t, png));
    Texture2D back(1, 1);
    ASSERT_TRUE(DecodePNG(png.data(), png.size(), back));
    // The expected pixels are read from the texture after compression, so any loss from packing
    // the blocks doesn't count against the PNG step.
    EXPECT_EQ(back.GetPixels32(), t->GetPixels32());
  }
}

// Sets the IHDR size of a valid PNG and fixes the chunk's CRC, so only the size is wrong.
std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  // PNG stores numbers with the highest byte first: 100000 is written as 00 01 86 A0.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  put(16, w);  // 8 signature + 4 length + 4 "IHDR"
  put(20, h);
  // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
  // offset 12, which puts the checksum itself at 12 + 17 = 29.
  put(29, uint32_t(crc32(crc32(0, nullptr, 0), png.data() + 12, 17)));
  return png;
}

TEST(Png, BadInputIsRefusedAndTheTextureKeepsItsPixels) {
  Texture2D source = Pattern(32, 32, TextureFormat::RGBA32);
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodePNG(source, good));

  // Each case has one cause for refusal and a piece of the message it must log. In the last one
  // the file is valid and its height of 32 is within 64; the width of 32 against 16 is enough to
  // refuse it.
  struct Case {
    const char*          what;
    std::vector<uint8_t> data;
    ImageLimits          limits;
    const char*          logged;
  };
  std::vector<uint8_t> garbage(200);
  // The first byte is 13, whereas a PNG starts with 137, so the signature already fails.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 97 + 13);
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), {}, "damaged"},
      {"garbage", garbage, {}, "not a readable PNG"},
      {"empty", {}, {}, "no data"},
      {"huge header", WithHeaderSize(good, 100000, 100000), {}, "100000 x 100000 is over the limit"},
      {"over caller limits", good, {16, 64}, "32 x 32 is over the limit 16 x 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Size, format and contents all differ from the 32 x 32 source, so even a partly applied
    // decode would show.
    Texture2D t = Pattern(3, 2, TextureFormat::RGB24);
    t.name = "target";
    const std::vector<uint8_t> before  = t.GetRawTextureData();
    const uint64_t             version = t.version();
    LogCapture log;
    EXPECT_FALSE(DecodePNG(c.data.data(), c.data.size(), t, c.limits));
    EXPECT_TRUE(log.Contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_TRUE(log.Contains("DecodePNG(target)"));
    EXPECT_EQ(t.width(), 3);
    EXPECT_EQ(t.format(), TextureFormat::RGB24);
    EXPECT_EQ(t.GetRawTextureData(), before);
    // An unchanged version matters as well: a raised one would announce new pixels where there are
    // none.
    EXPECT_EQ(t.version(), version);
  }

  // The header alone still reads, so callers can show the size they refused.
  const std::vector<uint8_t> huge = WithHeaderSize(good, 100000, 100000);
  ImageInfo info;
  ASSERT_TRUE(ReadPNGInfo(huge.data(), huge.size(), info));
  EXPECT_EQ(info.width, 100000);
  EXPECT_EQ(info.height, 100000);
  // Only the size fields were rewritten, so the alpha flag still comes from the RGBA32 source.
  EXPECT_TRUE(info.hasAlpha);
}

}  // namespace
