#pragma once
// Images: CPU textures, PNG encode/decode and DXT block compression.

#include "engine/render/image/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct ImageInfo {
  int  width    = 0;
  int  height   = 0;
  bool hasAlpha = false;  // an alpha channel or a transparency chunk
};

// Sizes a decoder accepts; checked from the header, before any pixel memory is taken.
struct ImageLimits {
  int maxWidth  = 8192;  // texels
  int maxHeight = 8192;  // texels
};

// Reads only the PNG header. False (logged) for data that is not a PNG.
bool ReadPNGInfo(const uint8_t* data, size_t size, ImageInfo& outInfo);
// Decodes into RGBA32 (RGB24 when the image has no alpha), bottom row first, keeping the texture's
// name, mip and colour-space settings, then applies it. Refuses before decoding when over the limits.
// On any failure logs and leaves outTexture as it was.
bool DecodePNG(const uint8_t* data, size_t size, Texture2D& outTexture, const ImageLimits& limits = {});
// Any format (DXT decoded first). RGB24 and DXT1 write RGB, the rest RGBA; Alpha8 as white with alpha.
// On failure logs and leaves outPng as it was.
bool EncodePNG(const Texture2D& texture, std::vector<uint8_t>& outPng);

// Pixels bottom row first, width * height of them. The blocks come out in the raw DXT order of
// Texture2D. DXT1 is always opaque (alpha is ignored). Empty (logged) for a bad size.
std::vector<uint8_t> CompressDXT1(const Color32* pixels, int width, int height, bool highQuality = false);
std::vector<uint8_t> CompressDXT5(const Color32* pixels, int width, int height, bool highQuality = false);
// format is DXT1 or DXT5 and size must be TextureDataSize(width, height, format); empty (logged) otherwise.
std::vector<Color32> DecompressDXT(const uint8_t* blocks, size_t size, int width, int height, TextureFormat format);

}  // namespace engine
