#pragma once
// Fonts: FreeType faces rasterised once per glyph into a glyph atlas (an RGBA32 texture of
// white texels whose alpha is the coverage), and the text layout that places glyph quads.
//
// The default font comes from the UI settings (content/settings/ui.json, "m_fontPath"; a
// path relative to the content folder or absolute). A missing or unreadable font is logged
// once; texts then lay out nothing and draw empty.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Enum.h"
#include "engine/core/Utf8.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Texture2D;


struct UISettings {
  std::string m_fontPath      = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  int32_t     m_fontPixelSize = 48;    // raster size of atlas glyphs, 8..256
  int32_t     m_atlasSize     = 1024;  // starting atlas side, 64..4096; it grows when full

  // From content/settings/ui.json when it exists (logged when it is malformed), else defaults.
  static const UISettings& Get();
  static void              Set(const UISettings& settings);  // tests; resets the default font
  static void              Reload();  // reads the file again (the content folder moved); resets the default font
};

struct GlyphInfo {
  int   x = 0, y = 0;            // atlas texel of the bitmap's bottom-left corner
  int   width = 0, height = 0;   // bitmap texels (0 for a space)
  int   bearingX = 0;            // pen to the bitmap's left edge, raster pixels
  int   bearingY = 0;            // baseline to the bitmap's top edge, raster pixels
  float advance = 0;             // raster pixels
};

class Font {
public:
  // The settings' font, made once (again after UISettings::Set).
  static std::shared_ptr<Font> Default();
  // A face from a font file at a raster size; an invalid Font (logged) when it cannot be read.
  static std::shared_ptr<Font> Load(const std::string& path, int pixelSize, int atlasSize = 1024);

  ~Font();
  Font(const Font&)            = delete;
  Font& operator=(const Font&) = delete;

  bool               valid() const { return m_face != nullptr; }
  const std::string& path() const { return m_path; }
  int                pixelSize() const { return m_pixelSize; }
  // Raster-size metrics in pixels: ascender above the baseline, descender below (negative).
  float ascender() const { return m_ascender; }
  float descender() const { return m_descender; }
  float lineHeight() const { return m_lineHeight; }

  // The glyph, rasterised into the atlas on first use; nullptr when the font lacks it.
  const GlyphInfo* GetGlyph(uint32_t codepoint);
  // Rasterises every glyph of the text; false when one is missing from the face.
  bool RequestCharacters(std::string_view utf8);

  // The atlas with any new glyphs applied (version bumped when it changed).
  const std::shared_ptr<Texture2D>& atlas();
  int atlasWidth() const { return m_atlasW; }
  int atlasHeight() const { return m_atlasH; }
  // Atlas uv rectangle of a glyph, and of the opaque white block untextured graphics sample.
  Rect GlyphUV(const GlyphInfo& glyph) const;
  Vector2 WhiteUV() const;
  // Coverage (0..255) of an atlas texel; for tests and tools.
  uint8_t CoverageAt(int x, int y) const;

private:
  Font() = default;
  bool Pack(int w, int h, int& outX, int& outY);
  bool Grow();

  struct Face;
  std::string                             m_path;
  int                                     m_pixelSize = 48;
  Face*                                   m_face = nullptr;
  float                                   m_ascender = 0, m_descender = 0, m_lineHeight = 0;
  std::unordered_map<uint32_t, GlyphInfo> m_glyphs;
  std::unordered_map<uint32_t, bool>      m_missing;
  std::vector<uint8_t>                    m_pixels;  // RGBA32, bottom row first
  int                                     m_atlasW = 0, m_atlasH = 0;
  int                                     m_shelfX = 0, m_shelfY = 0, m_shelfH = 0;
  bool                                    m_dirty = true;
  bool                                    m_fullLogged = false;
  std::shared_ptr<Texture2D>              m_atlas;
};

#define ENGINE_TEXT_ANCHOR_LIST(X)                                                                   \
  X(UPPER_LEFT, 0) X(UPPER_CENTER, 1) X(UPPER_RIGHT, 2) X(MIDDLE_LEFT, 3) X(MIDDLE_CENTER, 4)       \
  X(MIDDLE_RIGHT, 5) X(LOWER_LEFT, 6) X(LOWER_CENTER, 7) X(LOWER_RIGHT, 8)
ENGINE_ENUM(TextAnchor, int32_t, ENGINE_TEXT_ANCHOR_LIST)

struct TextLayoutSettings {
  float      fontSize    = 14;  // canvas units per em line
  TextAnchor alignment   = TextAnchor::UPPER_LEFT;
  float      lineSpacing = 1;   // times the font's line height
  bool       wrap        = true;   // break lines at the rect's width
  bool       truncate    = false;  // drop lines that fall below the rect
  bool operator==(const TextLayoutSettings&) const = default;
};

struct LaidGlyph {
  uint32_t codepoint = 0;
  uint32_t index     = 0;  // of the code point in the laid-out text
  Rect     quad;  // in the rect's space
  Rect     uv;
  int      line = 0;
};

struct TextLayout {
  std::vector<LaidGlyph> glyphs;
  float width  = 0;  // widest line
  float height = 0;  // lines times line height
  int   lines  = 0;
};

// Places the text's glyphs in rect. An invalid font gives an empty layout.
TextLayout LayoutText(Font& font, std::string_view utf8, const Rect& rect, const TextLayoutSettings& settings);
// The same for code points, each at its own size (canvas units, one per code point) when sizes
// is given; settings.fontSize is then only a switch (0 lays out nothing).
TextLayout LayoutText(Font& font, const std::vector<uint32_t>& codepoints, const float* sizes, const Rect& rect,
                      const TextLayoutSettings& settings);

}  // namespace engine
