#pragma once
// Shared between the image .cpp files only.

#include "engine/render/image/Texture2D.h"

namespace engine::image_detail {

bool ValidSize(int width, int height);
// One texel of a DXT1/DXT5 raw buffer of the given width; only its block is decoded.
Color32 DecodeDXTTexel(const uint8_t* blocks, int width, int x, int y, TextureFormat format);

}  // namespace engine::image_detail
