// PNG through libpng's simplified API: it reports errors through png_image::message instead of
// longjmp, which would skip our destructors. PNG rows run top first; a negative row stride lets
// libpng read and write our bottom-first buffers directly, without a flip pass.
#include "engine/core/Log.h"
#include "engine/render/image/Image.h"
#include "engine/render/image/ImagePrivate.h"

#include <png.h>

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

namespace {

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

std::string Label(const Texture2D& t) { return t.name.empty() ? std::string("(unnamed)") : t.name; }

// Starts a read and fills image with the header. Logs with caller on failure (image is freed).
bool BeginRead(const char* caller, const std::string& what, const uint8_t* data, size_t size, png_image& image) {
  // Zeroing clears libpng's internal pointer and the version must be set before any call, or
  // libpng rejects the struct.
  image         = png_image{};
  image.version = PNG_IMAGE_VERSION;
  if (!data || size == 0) {
    LogError(std::string(caller) + "(" + what + "): no data");
    return false;
  }
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    LogError(std::string(caller) + "(" + what + "): not a readable PNG (" + image.message + ")");
    png_image_free(&image);
    return false;
  }
  // From here libpng holds read state behind image, so the caller has to end with png_image_free
  // on each path.
  return true;
}

}  // namespace

// Applies no size limit, so a caller can learn the dimensions of an image that DecodePNG would
// refuse.
bool ReadPNGInfo(const uint8_t* data, size_t size, ImageInfo& outInfo) {
  png_image image;
  if (!BeginRead("ReadPNGInfo", "", data, size, image)) return false;
  // The header fields are unsigned 32-bit; the clamp keeps a huge value from turning negative as
  // an int.
  outInfo.width    = int(std::min<png_uint_32>(image.width, 0x7fffffff));
  outInfo.height   = int(std::min<png_uint_32>(image.height, 0x7fffffff));
  // libpng sets this flag for a transparency chunk as well as for a real alpha channel.
  outInfo.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png_image_free(&image);
  return true;
}

bool DecodePNG(const uint8_t* data, size_t size, Texture2D& outTexture, const ImageLimits& limits) {
  const std::string what = Label(outTexture);
  png_image image;
  if (!BeginRead("DecodePNG", what, data, size, image)) return false;

  // The caller's limits can lower kMaxTextureSize but not raise it.
  const int maxW = std::min(limits.maxWidth, kMaxTextureSize);
  const int maxH = std::min(limits.maxHeight, kMaxTextureSize);
  // The comparison is unsigned, so a negative limit is first raised to 0. Without that, -1 would
  // convert to a huge number and let every size through; as 0 it refuses them all.
  if (image.width < 1 || image.height < 1 || image.width > png_uint_32(std::max(maxW, 0)) ||
      image.height > png_uint_32(std::max(maxH, 0))) {
    LogError("DecodePNG(" + what + "): image " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " is over the limit " + Size(maxW, maxH));
    png_image_free(&image);
    return false;
  }

  const bool    alpha  = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Asks libpng to convert whatever the file holds (palette, grey, 16-bit) to 8-bit RGB or RGBA.
  // It has to be set before the stride and size macros below, which compute from it: 5 x 2 in RGB
  // gives a stride of 15 and 30 bytes, with no row padding, as TextureDataSize expects.
  image.format         = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int     width  = int(image.width);
  const int     height = int(image.height);
  const png_int_32 stride = png_int_32(PNG_IMAGE_ROW_STRIDE(image));
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // With a negative stride the pointer is still the start of the buffer; libpng itself begins at
  // the last row. No background colour is needed because alpha is never removed here.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), -stride, nullptr)) {
    LogError("DecodePNG(" + what + "): " + Size(width, height) + " image is damaged (" + image.message + ")");
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);

  // The first touch of outTexture, after everything that can fail in libpng. The buffer is moved
  // in, not copied.
  if (!outTexture.AdoptRawTextureData(width, height, alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24,
                                      std::move(pixels)))
    return false;
  outTexture.Apply(true);
  return true;
}

bool EncodePNG(const Texture2D& texture, std::vector<uint8_t>& outPng) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width   = png_uint_32(texture.width());
  image.height  = png_uint_32(texture.height());

  // Formats libpng reads as they are; the others go through Color32 first.
  std::vector<uint8_t> converted;
  const uint8_t*       source = texture.GetRawTextureData().data();
  const TextureFormat  format = texture.format();
  if (format == TextureFormat::RGB24) {
    image.format = PNG_FORMAT_RGB;
  } else if (format == TextureFormat::RGBA32) {
    image.format = PNG_FORMAT_RGBA;
  } else if (format == TextureFormat::ARGB32) {
    image.format = PNG_FORMAT_ARGB;
  } else {
    const bool withAlpha = format != TextureFormat::DXT1;
    image.format         = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<Color32> pixels = texture.GetPixels32();
    // GetPixels32 gives an empty vector when the blocks cannot be decoded; going on would have
    // libpng read past the end.
    if (pixels.size() != size_t(texture.width()) * size_t(texture.height())) {
      LogError("EncodePNG(" + Label(texture) + "): could not decode the " + TextureFormatName(format) + " data");
      return false;
    }
    const size_t channels = withAlpha ? 4 : 3;
    converted.resize(pixels.size() * channels);
    uint8_t* out = converted.data();
    for (const Color32& c : pixels) {
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
      if (withAlpha) *out++ = c.a;
    }
    // converted is declared outside this branch so that source stays valid until the write below.
    source = converted.data();
  }

  // One pass into a buffer that is big enough for any outcome, then trim it.
  const png_int_32 stride = png_int_32(PNG_IMAGE_ROW_STRIDE(image));
  // written goes in as the buffer's capacity and comes back as the real length of the PNG.
  std::vector<uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t     written = png.size();
  if (!png_image_write_to_memory(&image, png.data(), &written, 0, source, -stride, nullptr)) {
    LogError("EncodePNG(" + Label(texture) + "): " + image.message);
    png_image_free(&image);
    return false;
  }
  png.resize(written);
  // Swapped only after a successful write, which is what keeps outPng unchanged on failure.
  outPng.swap(png);
  return true;
}

}  // namespace engine
