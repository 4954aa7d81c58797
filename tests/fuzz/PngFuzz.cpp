// PNG textures.
#include "FuzzSupport.h"
#include "engine/render/image/Image.h"
#include "engine/render/image/Texture2D.h"

QUOM_FUZZ_TARGET(png) {
  quom::fuzz::Setup();
  engine::ImageInfo info;
  (void)engine::ReadPNGInfo(data, size, info);
  engine::Texture2D texture(1, 1);
  engine::ImageLimits limits;
  limits.maxWidth = limits.maxHeight = 1024;  // bigger sizes are refused the same way, only slower
  (void)engine::DecodePNG(data, size, texture, limits);
  return 0;
}
