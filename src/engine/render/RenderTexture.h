#pragma once
// Off-screen render targets and pixel read-back.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Texture2D;
struct RenderTextureGpu;

class RenderTexture {
public:
  // depthBits 0, 16 or 24 (others are logged and read as 24). sRGB marks the colour as
  // sRGB-encoded rather than linear; the engine renders in gamma space, so both store the
  // shader's output bytes as they are.
  RenderTexture(int width, int height, int depthBits = 24, bool sRGB = false);
  ~RenderTexture();
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  std::string name;
  int  width() const { return m_width; }
  int  height() const { return m_height; }
  int  depth() const { return m_depth; }
  bool sRGB() const { return m_sRGB; }
  bool bilinear = true;  // sampling filter when read as a texture

  // Makes the GPU copy (also done on first use). False (logged) without a context.
  bool Create();
  void Release();  // drops the GPU copy; the next use makes a new one
  bool IsCreated() const;

  // Where ReadPixels reads and Graphics-level draws go; nullptr is the screen.
  static RenderTexture* active();
  static void           SetActive(RenderTexture* target);

  RenderTextureGpu* gpu() const { return m_gpu.get(); }  // renderer only

private:
  int                               m_width;
  int                               m_height;
  int                               m_depth;
  bool                              m_sRGB;
  std::unique_ptr<RenderTextureGpu> m_gpu;
};

struct PixelRect {
  int x = 0, y = 0;           // bottom-left corner, pixels
  int width = 0, height = 0;
};

// Copies a rectangle of the active render texture (the screen when none) into dest with its
// lower-left corner at (destX, destY), bottom row first; call dest.Apply() to use it on the GPU.
// dest may be RGB24, RGBA32, ARGB32 or Alpha8. False (logged) without a context, for a
// rectangle outside the source or dest, or a compressed dest; dest is then unchanged.
bool ReadPixels(Texture2D& dest, const PixelRect& source, int destX = 0, int destY = 0);

// Copies the colour of source into a GL texture another party made in this context (an XR
// runtime's swapchain image, width x height), scaled when the sizes differ; the bytes go as
// they are (no colour-space conversion). False without a context or for a texture that cannot
// be drawn into.
bool CopyToExternalTexture(RenderTexture& source, uint32_t glTexture, int width, int height);
// Fills the screen with source, cropping what overhangs its shape (an XR mirror). False
// without a context.
bool BlitToScreen(RenderTexture& source);

}  // namespace engine
