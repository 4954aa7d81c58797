// DXT1/DXT5 through libsquish. Our pixel arrays are bottom row first and are handed to the
// library as they are, so its first block row is our bottom one and, inside a block, its first
// texel row is the block's bottom row. That is the order GL reads compressed data in, so the
// renderer uploads the blocks unchanged.
#include "engine/core/Log.h"
#include "engine/render/image/Image.h"
#include "engine/render/image/ImagePrivate.h"

#include <squish.h>

#include <string>

namespace engine {

namespace {

static_assert(sizeof(Color32) == 4, "libsquish reads Color32 arrays as packed r,g,b,a bytes");

int SquishFlags(TextureFormat format, bool highQuality) {
  int flags = format == TextureFormat::DXT1 ? squish::kDxt1 : squish::kDxt5;
  // Cluster fit is the normal quality; the iterative one tries harder for a few percent less error.
  flags |= highQuality ? squish::kColourIterativeClusterFit : squish::kColourClusterFit;
  return flags;
}

std::vector<uint8_t> CompressBlocks(const char* caller, const Color32* pixels, int width, int height,
                                    TextureFormat format, bool highQuality) {
  if (!pixels || !image_detail::ValidSize(width, height)) {
    LogError(std::string(caller) + ": bad image " + std::to_string(width) + " x " + std::to_string(height));
    return {};
  }
  std::vector<uint8_t> blocks(TextureDataSize(width, height, format));
  const auto* rgba = reinterpret_cast<const squish::u8*>(pixels);
  if (format == TextureFormat::DXT1) {
    // DXT1 here is the opaque kind: a texel with alpha under one half would otherwise turn
    // its block into the three-colour punch-through mode.
    std::vector<Color32> opaque(pixels, pixels + size_t(width) * size_t(height));
    for (Color32& c : opaque) c.a = 255;
    squish::CompressImage(reinterpret_cast<const squish::u8*>(opaque.data()), width, height, blocks.data(),
                          SquishFlags(format, highQuality));
  } else {
    squish::CompressImage(rgba, width, height, blocks.data(), SquishFlags(format, highQuality));
  }
  return blocks;
}

}  // namespace

std::vector<uint8_t> CompressDXT1(const Color32* pixels, int width, int height, bool highQuality) {
  return CompressBlocks("CompressDXT1", pixels, width, height, TextureFormat::DXT1, highQuality);
}

std::vector<uint8_t> CompressDXT5(const Color32* pixels, int width, int height, bool highQuality) {
  return CompressBlocks("CompressDXT5", pixels, width, height, TextureFormat::DXT5, highQuality);
}

std::vector<Color32> DecompressDXT(const uint8_t* blocks, size_t size, int width, int height, TextureFormat format) {
  if (!IsCompressedFormat(format)) {
    LogError(std::string("DecompressDXT: ") + TextureFormatName(format) + " is not a block format");
    return {};
  }
  if (!blocks || !image_detail::ValidSize(width, height) || size != TextureDataSize(width, height, format)) {
    LogError("DecompressDXT: " + std::to_string(size) + " bytes do not make a " + std::to_string(width) + " x " +
             std::to_string(height) + " " + TextureFormatName(format) + " image");
    return {};
  }
  std::vector<Color32> pixels(size_t(width) * size_t(height));
  squish::DecompressImage(reinterpret_cast<squish::u8*>(pixels.data()), width, height, blocks,
                          SquishFlags(format, false));
  return pixels;
}

namespace image_detail {

Color32 DecodeDXTTexel(const uint8_t* blocks, int width, int x, int y, TextureFormat format) {
  const size_t blockBytes   = format == TextureFormat::DXT1 ? 8 : 16;
  const size_t blocksPerRow = size_t((width + 3) / 4);
  const uint8_t* block      = blocks + (size_t(y / 4) * blocksPerRow + size_t(x / 4)) * blockBytes;
  Color32 texels[16];
  squish::Decompress(reinterpret_cast<squish::u8*>(texels), block, SquishFlags(format, false));
  return texels[(y % 4) * 4 + (x % 4)];
}

}  // namespace image_detail

}  // namespace engine
