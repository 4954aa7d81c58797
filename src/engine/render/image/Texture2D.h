#pragma once
// CPU-side textures. The pixels live here; the renderer uploads them whenever version() moved on
// since its last upload, and keeps its GL name in the gpuHandle slot.
//
// Row order everywhere is bottom row first, so (0,0) is the bottom-left texel, as GL expects.

#include "engine/math/Color.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class TextureFormat { RGB24, ARGB32, RGBA32, Alpha8, DXT1, DXT5 };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

// Largest side we accept anywhere (constructor, Reinitialize, codecs).
inline constexpr int kMaxTextureSize = 16384;

const char* TextureFormatName(TextureFormat format);  // "RGB24", "ARGB32", ... for logs and file names
bool IsCompressedFormat(TextureFormat format);        // DXT1, DXT5
int BytesPerPixel(TextureFormat format);              // 0 for block formats
// Bytes of mip 0 for that size and format (DXT: 8 or 16 per 4x4 block, partial blocks count whole).
size_t TextureDataSize(int width, int height, TextureFormat format);

class Texture2D {
public:
  // A size outside 1..kMaxTextureSize is logged and the texture becomes 1 x 1. New pixels are zero.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true,
            bool linear = false);
  ~Texture2D();
  // A copy gets the pixels but not the GPU slot (the renderer uploads it afresh); a move takes the slot.
  Texture2D(const Texture2D& other);
  Texture2D& operator=(const Texture2D& other);
  Texture2D(Texture2D&& other) noexcept;
  Texture2D& operator=(Texture2D&& other) noexcept;

  int width() const { return m_width; }
  int height() const { return m_height; }
  TextureFormat format() const { return m_format; }
  bool mipChain() const { return m_mipChain; }
  bool linear() const { return m_linear; }  // false: sRGB colour space
  int mipmapCount() const;                  // 1 without a chain, else down to 1 x 1 (built on the GPU)

  FilterMode      filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode   = TextureWrapMode::Repeat;
  std::string     name;

  // Raw data of mip 0: rows bottom row first, tightly packed (RGB24 r,g,b; ARGB32 a,r,g,b;
  // RGBA32 r,g,b,a; Alpha8 1 byte; DXT 4x4 blocks, block rows bottom first and, inside a
  // block, texel rows bottom first).
  const std::vector<uint8_t>& GetRawTextureData() const { return m_data; }
  bool LoadRawTextureData(const uint8_t* data, size_t size);  // false (logged) when size does not match
  // Takes over a whole new mip 0 (same layout as above) without copying; keeps mipChain.
  // Bumps version(). False (logged), and nothing changes, when the size or byte count is wrong.
  bool AdoptRawTextureData(int width, int height, TextureFormat format, std::vector<uint8_t>&& data);

  // (0,0) is bottom-left; coordinates are clamped; DXT is decoded. RGB24 reads alpha 1;
  // Alpha8 reads white with the stored alpha.
  Color GetPixel(int x, int y) const;
  // u, v in 0..1 over the whole texture, texel centres at (i + 0.5) / size; honours wrapMode.
  Color GetPixelBilinear(float u, float v) const;
  void  SetPixel(int x, int y, const Color& c);  // not for DXT formats (logged); Alpha8 keeps c.a

  std::vector<Color32> GetPixels32() const;  // bottom row first, width * height entries
  void SetPixels32(const std::vector<Color32>& pixels);  // size must be width * height (logged otherwise)
  std::vector<Color> GetPixels() const;
  void SetPixels(const std::vector<Color>& pixels);

  // Marks the pixels as ready for upload. updateMipmaps asks the renderer to rebuild the chain.
  void Apply(bool updateMipmaps = true);
  bool mipmapsRequested() const { return m_updateMipmaps; }  // the last Apply's updateMipmaps

  // New size and format; pixels become zero. Bumps version(). False (logged) for a bad size.
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);
  // RGB24 -> DXT1, RGBA32/ARGB32 -> DXT5; bumps version(). Alpha8 is refused (logged);
  // DXT stays as it is. highQuality spends much longer searching for the block colours.
  void Compress(bool highQuality);

  uint64_t version() const { return m_version; }

  // GPU handle slot for the renderer (opaque to the image code).
  uint32_t gpuHandle  = 0;
  uint64_t gpuVersion = 0;
  // Set by the renderer: called with a non-zero gpuHandle when its texture dies or is overwritten.
  static void (*releaseGpuHandle)(uint32_t handle);

private:
  void Bump();
  void ReleaseGpu();
  size_t PixelOffset(int x, int y) const { return (size_t(y) * size_t(m_width) + size_t(x)) * BytesPerPixel(m_format); }

  int                  m_width    = 1;
  int                  m_height   = 1;
  TextureFormat        m_format   = TextureFormat::RGBA32;
  bool                 m_mipChain = true;
  bool                 m_linear   = false;
  bool                 m_updateMipmaps = true;
  uint64_t             m_version  = 0;
  std::vector<uint8_t> m_data;
};

}  // namespace engine
