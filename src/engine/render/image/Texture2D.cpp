/*
 * Keeps a texture's pixels in CPU memory as one packed buffer, converts between its formats and
 * hands DXT work to the block codec. Sizes are checked before they are stored, and the buffer
 * length stays equal to TextureDataSize for the current size and format; the pixel readers and
 * writers index by that without further checks. Raw and per-pixel writes change bytes only, and
 * Apply then gives the texture a new version, while operations that replace the layout take one
 * themselves. The GPU handle has one owner: copies do not get it, moves transfer it.
 */
#include "engine/render/image/Texture2D.h"

#include "engine/core/Log.h"
#include "engine/render/image/Image.h"
#include "engine/render/image/ImagePrivate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace engine {

// [SECTION] Formats

const char* TextureFormatName(TextureFormat format) {
  switch (format) {
    case TextureFormat::RGB24: return "RGB24";
    case TextureFormat::ARGB32: return "ARGB32";
    case TextureFormat::RGBA32: return "RGBA32";
    case TextureFormat::Alpha8: return "Alpha8";
    case TextureFormat::DXT1: return "DXT1";
    case TextureFormat::DXT5: return "DXT5";
  }
  // Reached only for a value that is none of the formats above, so log messages still get a
  // string.
  return "?";
}

bool IsCompressedFormat(TextureFormat format) {
  return format == TextureFormat::DXT1 || format == TextureFormat::DXT5;
}

int BytesPerPixel(TextureFormat format) {
  switch (format) {
    case TextureFormat::RGB24: return 3;
    case TextureFormat::ARGB32:
    case TextureFormat::RGBA32: return 4;
    case TextureFormat::Alpha8: return 1;
    // Block formats have no whole size per pixel. Callers test IsCompressedFormat first, since a
    // step of 0 would keep a loop on the same byte.
    default: return 0;
  }
}

size_t TextureDataSize(int width, int height, TextureFormat format) {
  // Must come before the casts below, where a negative side would become an enormous size_t.
  if (width <= 0 || height <= 0) return 0;
  if (IsCompressedFormat(format)) {
    // Partial blocks count as whole ones: 5 x 3 needs 2 x 1 blocks, so 16 bytes in DXT1 and 32 in
    // DXT5. Each factor is widened before multiplying so the product is not computed in int.
    size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    return blocks * (format == TextureFormat::DXT1 ? 8 : 16);
  }
  return size_t(width) * size_t(height) * size_t(BytesPerPixel(format));
}

namespace image_detail {
// The DXT functions use this same test, so a size the texture accepted is not refused when it is
// compressed or decoded.
bool ValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxTextureSize && height <= kMaxTextureSize;
}
}  // namespace image_detail

namespace {

// One counter for every texture, so a version is never reused after a copy or a move.
std::atomic<uint64_t> g_nextVersion{1};

std::string Label(const Texture2D& t) { return t.name.empty() ? std::string("(unnamed)") : t.name; }

// Fills in channels the format lacks: RGB24 reads as opaque, Alpha8 as white. ARGB32 stores alpha
// first, so bytes 10, 20, 30, 40 become r 20, g 30, b 40, a 10.
Color32 ReadTexel(const uint8_t* p, TextureFormat format) {
  switch (format) {
    case TextureFormat::RGB24: return {p[0], p[1], p[2], 255};
    case TextureFormat::ARGB32: return {p[1], p[2], p[3], p[0]};
    case TextureFormat::RGBA32: return {p[0], p[1], p[2], p[3]};
    case TextureFormat::Alpha8: return {255, 255, 255, p[0]};
    default: return {};
  }
}

// The reverse of ReadTexel, except that channels the format lacks are dropped: alpha for RGB24,
// colour for Alpha8.
void WriteTexel(uint8_t* p, TextureFormat format, Color32 c) {
  switch (format) {
    case TextureFormat::RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
    case TextureFormat::ARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; break;
    case TextureFormat::RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
    case TextureFormat::Alpha8: p[0] = c.a; break;
    default: break;
  }
}

// Texel index along one axis for a sample position, by wrap mode.
int WrapIndex(int i, int n, TextureWrapMode mode) {
  // In C++ the remainder keeps the sign of i, hence the second step: for i = -1 and n = 4 it is
  // -1, then 3, the last texel.
  if (mode == TextureWrapMode::Repeat) return ((i % n) + n) % n;
  return std::clamp(i, 0, n - 1);
}

}  // namespace

// [SECTION] Life

void (*Texture2D::releaseGpuHandle)(uint32_t) = nullptr;

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : m_format(format), m_mipChain(mipChain), m_linear(linear) {
  if (!image_detail::ValidSize(width, height)) {
    LogError("Texture2D: size " + std::to_string(width) + " x " + std::to_string(height) +
             " is out of range; using 1 x 1");
    // A constructor cannot return failure, so a bad size still yields a usable texture with one
    // texel; GetPixel's clamping relies on both sides being at least 1.
    width = height = 1;
  }
  m_width  = width;
  m_height = height;
  m_data.assign(TextureDataSize(width, height, format), 0);
  Bump();
}

Texture2D::~Texture2D() { ReleaseGpu(); }

// The GPU handle is deliberately absent from this list: with two owners, both destructors would
// release it. The copy also takes its own version, as its pixels can now change separately.
Texture2D::Texture2D(const Texture2D& other)
    : filterMode(other.filterMode), wrapMode(other.wrapMode), name(other.name), m_width(other.m_width),
      m_height(other.m_height), m_format(other.m_format), m_mipChain(other.m_mipChain), m_linear(other.m_linear),
      m_updateMipmaps(other.m_updateMipmaps), m_data(other.m_data) {
  Bump();
}

Texture2D& Texture2D::operator=(const Texture2D& other) {
  if (this == &other) return *this;
  // The handle belongs to the pixels about to be replaced, and it is not taken from other.
  ReleaseGpu();
  filterMode      = other.filterMode;
  wrapMode        = other.wrapMode;
  name            = other.name;
  m_width         = other.m_width;
  m_height        = other.m_height;
  m_format        = other.m_format;
  m_mipChain      = other.m_mipChain;
  m_linear        = other.m_linear;
  m_updateMipmaps = other.m_updateMipmaps;
  m_data          = other.m_data;
  Bump();
  return *this;
}

// The GPU handle, its version and the pixel version travel together, so a GPU copy that matched
// the pixels still does. Zeroing the source's handle keeps its destructor from releasing what now
// belongs here.
Texture2D::Texture2D(Texture2D&& other) noexcept
    : filterMode(other.filterMode), wrapMode(other.wrapMode), name(std::move(other.name)),
      gpuHandle(std::exchange(other.gpuHandle, 0u)), gpuVersion(std::exchange(other.gpuVersion, 0u)),
      m_width(other.m_width), m_height(other.m_height), m_format(other.m_format), m_mipChain(other.m_mipChain),
      m_linear(other.m_linear), m_updateMipmaps(other.m_updateMipmaps), m_version(other.m_version),
      m_data(std::move(other.m_data)) {
  // Leave the source a valid 1 x 1 texture.
  other.m_width = other.m_height = 1;
  // The format is kept, so the buffer is sized for it: 3 bytes for RGB24, but a whole 8-byte block
  // for DXT1.
  other.m_data.assign(TextureDataSize(1, 1, other.m_format), 0);
  // The old version number went with the pixels, so the source needs another.
  other.Bump();
}

Texture2D& Texture2D::operator=(Texture2D&& other) noexcept {
  if (this == &other) return *this;
  // Has to run before gpuHandle is overwritten, or the old GPU copy could no longer be released.
  ReleaseGpu();
  filterMode      = other.filterMode;
  wrapMode        = other.wrapMode;
  name            = std::move(other.name);
  gpuHandle       = std::exchange(other.gpuHandle, 0u);
  gpuVersion      = std::exchange(other.gpuVersion, 0u);
  m_width         = other.m_width;
  m_height        = other.m_height;
  m_format        = other.m_format;
  m_mipChain      = other.m_mipChain;
  m_linear        = other.m_linear;
  m_updateMipmaps = other.m_updateMipmaps;
  m_version       = other.m_version;
  m_data          = std::move(other.m_data);
  other.m_width = other.m_height = 1;
  other.m_data.assign(TextureDataSize(1, 1, other.m_format), 0);
  other.Bump();
  return *this;
}

// Relaxed order is enough because only uniqueness matters; no other data is published through the
// counter. It starts at 1, so the 0 that ReleaseGpu writes to gpuVersion matches no issued
// version.
void Texture2D::Bump() { m_version = g_nextVersion.fetch_add(1, std::memory_order_relaxed); }

void Texture2D::ReleaseGpu() {
  // Handle 0 means there is no GPU copy. The hook is null until something installs it.
  if (gpuHandle != 0 && releaseGpuHandle) releaseGpuHandle(gpuHandle);
  gpuHandle  = 0;
  gpuVersion = 0;
}

int Texture2D::mipmapCount() const {
  if (!m_mipChain) return 1;
  int levels = 1;
  // Halves the longer side down to 1, rounding down: 8 x 2 goes 8, 4, 2, 1 for 4 levels, and a
  // side of 5 goes 5, 2, 1 for 3.
  for (int side = std::max(m_width, m_height); side > 1; side /= 2) ++levels;
  return levels;
}

// Uploads nothing itself; it records whether mipmaps are wanted and marks the pixels as changed.
void Texture2D::Apply(bool updateMipmaps) {
  m_updateMipmaps = updateMipmaps;
  Bump();
}

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  // Checked before any member changes, so a refused size leaves the texture as it was.
  if (!image_detail::ValidSize(width, height)) {
    LogError("Texture2D::Reinitialize(" + Label(*this) + "): size " + std::to_string(width) + " x " +
             std::to_string(height) + " is out of range");
    return false;
  }
  m_width    = width;
  m_height   = height;
  m_format   = format;
  m_mipChain = mipChain;
  // The old pixels are not rescaled or kept; the new buffer is all zero bytes. Filter, wrap and
  // colour-space settings stay.
  m_data.assign(TextureDataSize(width, height, format), 0);
  Bump();
  return true;
}

// [SECTION] Raw data and pixels

bool Texture2D::LoadRawTextureData(const uint8_t* data, size_t size) {
  const size_t expected = m_data.size();
  if (size != expected || (size > 0 && !data)) {
    LogError("Texture2D::LoadRawTextureData(" + Label(*this) + "): got " + std::to_string(size) +
             " bytes, a " + std::to_string(m_width) + " x " + std::to_string(m_height) + " " +
             TextureFormatName(m_format) + " texture needs " + std::to_string(expected));
    return false;
  }
  // Takes no new version, so several writes can be followed by a single Apply.
  std::memcpy(m_data.data(), data, size);
  return true;
}

bool Texture2D::AdoptRawTextureData(int width, int height, TextureFormat format, std::vector<uint8_t>&& data) {
  // Tested before the move, so on failure the caller's vector and this texture are both intact.
  if (!image_detail::ValidSize(width, height) || data.size() != TextureDataSize(width, height, format)) {
    LogError("Texture2D::AdoptRawTextureData(" + Label(*this) + "): " + std::to_string(data.size()) +
             " bytes do not make a " + std::to_string(width) + " x " + std::to_string(height) + " " +
             TextureFormatName(format) + " texture");
    return false;
  }
  m_width  = width;
  m_height = height;
  m_format = format;
  m_data   = std::move(data);
  Bump();
  return true;
}

Color Texture2D::GetPixel(int x, int y) const {
  // Reads outside the texture return the nearest edge texel, whereas SetPixel refuses such
  // positions.
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  // Decodes a whole 4 x 4 block for each texel; to read many, GetPixels32 decodes the image once.
  if (IsCompressedFormat(m_format)) return image_detail::DecodeDXTTexel(m_data.data(), m_width, x, y, m_format);
  return ReadTexel(m_data.data() + PixelOffset(x, y), m_format);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  // Converting a NaN or infinity to int below would be undefined behaviour.
  if (!std::isfinite(u)) u = 0.0f;
  if (!std::isfinite(v)) v = 0.0f;
  // Bring far-off coordinates near the texture before turning them into texel indices.
  if (wrapMode == TextureWrapMode::Repeat) {
    // Keeps the fractional part, also for negatives: 2.25 becomes 0.25 and -0.25 becomes 0.75.
    u -= std::floor(u);
    v -= std::floor(v);
  } else {
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
  }
  // Texel centres lie at half positions, hence the 0.5. With width 4, u = 0.5 gives 1.5, an even
  // mix of texels 1 and 2. u = 0 gives -0.5, so texels -1 and 0, which Repeat turns into 3 and 0
  // and clamping into 0 and 0.
  const float fx = u * float(m_width) - 0.5f;
  const float fy = v * float(m_height) - 0.5f;
  // floor rather than a plain cast, which would round -0.5 up to 0 and make the blend weight
  // negative.
  const float flx = std::floor(fx), fly = std::floor(fy);
  const float tx = fx - flx, ty = fy - fly;
  const int   x0 = int(flx), y0 = int(fly);
  const int   xa = WrapIndex(x0, m_width, wrapMode), xb = WrapIndex(x0 + 1, m_width, wrapMode);
  const int   ya = WrapIndex(y0, m_height, wrapMode), yb = WrapIndex(y0 + 1, m_height, wrapMode);
  const Color bottom = Color::LerpUnclamped(GetPixel(xa, ya), GetPixel(xb, ya), tx);
  const Color top    = Color::LerpUnclamped(GetPixel(xa, yb), GetPixel(xb, yb), tx);
  return Color::LerpUnclamped(bottom, top, ty);
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
  // A texel in a block format has no bytes of its own; changing one would mean encoding its block
  // again.
  if (IsCompressedFormat(m_format)) {
    LogError(std::string("Texture2D::SetPixel(") + Label(*this) + "): " + TextureFormatName(m_format) +
             " textures cannot be written per pixel");
    return;
  }
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
    LogError("Texture2D::SetPixel(" + Label(*this) + "): (" + std::to_string(x) + ", " + std::to_string(y) +
             ") is outside " + std::to_string(m_width) + " x " + std::to_string(m_height));
    return;
  }
  WriteTexel(m_data.data() + PixelOffset(x, y), m_format, Color32(c));
}

std::vector<Color32> Texture2D::GetPixels32() const {
  // Can come back empty if decoding fails, so callers that need the full count should check it.
  if (IsCompressedFormat(m_format)) return DecompressDXT(m_data.data(), m_data.size(), m_width, m_height, m_format);
  const size_t count = size_t(m_width) * size_t(m_height);
  const int    bpp   = BytesPerPixel(m_format);
  std::vector<Color32> out(count);
  const uint8_t* p = m_data.data();
  for (size_t i = 0; i < count; ++i, p += bpp) out[i] = ReadTexel(p, m_format);
  return out;
}

void Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
  const size_t count = size_t(m_width) * size_t(m_height);
  if (IsCompressedFormat(m_format) || pixels.size() != count) {
    LogError("Texture2D::SetPixels32(" + Label(*this) + "): " + std::to_string(pixels.size()) +
             " pixels for a " + std::to_string(m_width) + " x " + std::to_string(m_height) + " " +
             TextureFormatName(m_format) + " texture; ignored");
    return;
  }
  // RGBA32 has the same byte order as Color32, so the whole array is copied at once.
  if (m_format == TextureFormat::RGBA32) {
    static_assert(sizeof(Color32) == 4);
    std::memcpy(m_data.data(), pixels.data(), count * 4);
    return;
  }
  const int bpp = BytesPerPixel(m_format);
  uint8_t*  p   = m_data.data();
  for (size_t i = 0; i < count; ++i, p += bpp) WriteTexel(p, m_format, pixels[i]);
}

std::vector<Color> Texture2D::GetPixels() const {
  std::vector<Color32> pixels = GetPixels32();
  return std::vector<Color>(pixels.begin(), pixels.end());
}

void Texture2D::SetPixels(const std::vector<Color>& pixels) {
  std::vector<Color32> converted;
  converted.reserve(pixels.size());
  // Goes through 8-bit channels, so finer steps in the floats are lost. A wrong count is caught
  // and logged by SetPixels32.
  for (const Color& c : pixels) converted.emplace_back(c);
  SetPixels32(converted);
}

// [SECTION] Compression

void Texture2D::Compress(bool highQuality) {
  // Not an error: the texture is already in blocks, and encoding again would only lose more
  // quality.
  if (IsCompressedFormat(m_format)) return;
  if (m_format == TextureFormat::Alpha8) {
    LogError("Texture2D::Compress(" + Label(*this) + "): Alpha8 textures are not compressed");
    return;
  }
  // Decided by format, not by looking at the pixels, so a fully opaque RGBA32 image still becomes
  // DXT5. At 64 x 64 that takes 16384 bytes down to 4096, and RGB24 goes from 12288 to 2048 as
  // DXT1.
  const bool withAlpha = m_format != TextureFormat::RGB24;
  std::vector<Color32> pixels = GetPixels32();
  std::vector<uint8_t> blocks = withAlpha ? CompressDXT5(pixels.data(), m_width, m_height, highQuality)
                                          : CompressDXT1(pixels.data(), m_width, m_height, highQuality);
  if (blocks.empty()) return;  // already logged
  // Format and data must change together, since the buffer is read according to m_format.
  m_format = withAlpha ? TextureFormat::DXT5 : TextureFormat::DXT1;
  m_data   = std::move(blocks);
  Bump();
}

}  // namespace engine
