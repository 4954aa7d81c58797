/*
 * Turns code points into glyph bitmaps in one shared atlas and places them as quads for UI text.
 * Settings choose the default font; a loaded font rasterises a glyph when it is first asked for,
 * packs it into a CPU pixel buffer and marks that buffer dirty, and the texture is refreshed when
 * the atlas is next requested. Layout measures the text first, which also rasterises its glyphs,
 * and then places it. Atlas growth changes the height that UVs are divided by, so UVs must be
 * taken after the glyphs they are used with have been requested.
 */
#include "engine/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/image/Texture2D.h"

// [SECTION] Index
//  - Settings
//  - FreeType faces and the glyph atlas
//  - Text layout

namespace engine {

// [SECTION] Settings

namespace {
// One instance serves the whole process. The default font is cached beside the settings it was
// built from, so replacing the settings must also drop the font.
struct SettingsState {
  bool                  loaded = false;
  UISettings            settings;
  std::shared_ptr<Font> defaultFont;
};
SettingsState& State() {
  static SettingsState s;
  return s;
}

// Overwrites only the fields that are present, of the right type and in range. Everything else
// keeps the value the caller passed in, so one bad key does not discard the others.
void ReadSettings(UISettings& out) {
  std::string path = Content::Path("settings/ui.json");
  if (!FileExists(path)) return;
  std::string text, error;
  Json j;
  if (!ReadTextFile(path, text, size_t(1) << 20, &error) || !ParseJson(text, j, error) || !j.is_object()) {
    LogError("[UI] cannot read " + path + ": " + error);
    return;
  }
  if (auto it = j.find("m_fontPath"); it != j.end() && it->is_string()) out.m_fontPath = it->get<std::string>();
  if (auto it = j.find("m_fontPixelSize"); it != j.end() && it->is_number_integer()) {
    int v = it->get<int>();
    if (v >= 8 && v <= 256) out.m_fontPixelSize = v;
    else LogError("[UI] " + path + ": m_fontPixelSize must be 8..256");
  }
  if (auto it = j.find("m_atlasSize"); it != j.end() && it->is_number_integer()) {
    int v = it->get<int>();
    if (v >= 64 && v <= 4096) out.m_atlasSize = v;
    else LogError("[UI] " + path + ": m_atlasSize must be 64..4096");
  }
}
}  // namespace

const UISettings& UISettings::Get() {
  SettingsState& s = State();
  if (!s.loaded) {
    ReadSettings(s.settings);
    // Set even when the file was absent or malformed, so a failure is logged once rather than at
    // each call.
    s.loaded = true;
  }
  return s.settings;
}

void UISettings::Reload() {
  // Starts from the built-in defaults rather than the current values, so a key removed from the
  // file returns to its default.
  UISettings fresh;
  ReadSettings(fresh);
  Set(fresh);
}

void UISettings::Set(const UISettings& settings) {
  SettingsState& s = State();
  s.settings    = settings;
  s.loaded      = true;
  // The next Default() builds a font from the new settings. Holders of the old shared pointer keep
  // the old font and its atlas alive.
  s.defaultFont = nullptr;
}

// [SECTION] FreeType faces and the glyph atlas

namespace {
constexpr int kPadding   = 1;    // empty texels around each glyph so bilinear sampling stays inside
constexpr int kWhiteSize = 4;    // opaque block at the atlas origin for plain-colour quads
constexpr int kMaxAtlas  = 4096;

// Started on first use, and a failed start is remembered as null, so it is neither retried nor
// logged again.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      LogError("[UI] FreeType did not start; texts will be empty");
      return FT_Library(nullptr);
    }
    return l;
  }();
  return lib;
}
}  // namespace

// Owns the FreeType handle. The header only declares this type, which keeps FreeType's headers out
// of the code that includes it.
struct Font::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

std::shared_ptr<Font> Font::Default() {
  SettingsState& s = State();
  if (!s.defaultFont) {
    const UISettings& set = UISettings::Get();
    std::string path = set.m_fontPath;
    // An absolute path names a system font (the shipped settings do); a relative one must stay
    // inside the content folder.
    if (!path.empty() && path[0] != '/') path = Content::Path(path);
    // An unreadable font is cached too, as an invalid Font, so the load is not attempted again
    // until the settings change.
    s.defaultFont = Load(path, set.m_fontPixelSize, set.m_atlasSize);
  }
  return s.defaultFont;
}

// The atlas is prepared before the face is opened, so even an invalid font returned early has a
// usable white block for plain quads. Sizes outside the limits are clamped here, not rejected.
std::shared_ptr<Font> Font::Load(const std::string& path, int pixelSize, int atlasSize) {
  std::shared_ptr<Font> font(new Font());
  font->m_path      = path;
  font->m_pixelSize = std::clamp(pixelSize, 8, 256);
  int side = std::clamp(atlasSize, 64, kMaxAtlas);
  font->m_atlasW = font->m_atlasH = side;
  font->m_pixels.assign(size_t(side) * size_t(side) * 4, 0);
  // White with zero alpha, so filtering at glyph edges does not darken them.
  for (size_t i = 0; i < font->m_pixels.size(); i += 4) font->m_pixels[i] = font->m_pixels[i + 1] = font->m_pixels[i + 2] = 255;
  for (int y = 0; y < kWhiteSize; ++y)
    for (int x = 0; x < kWhiteSize; ++x) font->m_pixels[(size_t(y) * size_t(side) + size_t(x)) * 4 + 3] = 255;
  // The first shelf begins to the right of the white block and is at least as tall as it, so no
  // glyph can overwrite the block.
  font->m_shelfX = kWhiteSize + kPadding;
  font->m_shelfY = 0;
  font->m_shelfH = kWhiteSize + kPadding;

  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib) return font;
  if (!FileExists(path)) {
    LogError("[UI] font not found: " + path + "; texts will be empty");
    return font;
  }
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || !face) {
    LogError("[UI] cannot read the font " + path + "; texts will be empty");
    return font;
  }
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(font->m_pixelSize)) != 0) {
    LogError("[UI] the font " + path + " has no usable size; texts will be empty");
    // No Face owns the handle yet at this point, so it has to be released by hand.
    FT_Done_Face(face);
    return font;
  }
  font->m_face = new Face{face};
  const FT_Size_Metrics& m = face->size->metrics;
  // FreeType gives these metrics in 1/64 pixel: a height of 3584 becomes 56 pixels.
  font->m_ascender   = float(m.ascender) / 64.0f;
  font->m_descender  = float(m.descender) / 64.0f;
  font->m_lineHeight = float(m.height) / 64.0f;
  if (font->m_lineHeight <= 0) font->m_lineHeight = float(font->m_pixelSize) * 1.2f;
  return font;
}

// Defined here because Face is a complete type only in this file; its destructor is what releases
// the FreeType face. For an invalid font the pointer is null and nothing happens.
Font::~Font() { delete m_face; }

// Doubles the height up to the limit, for example 1024, 2048, 4096, then fails. The width stays
// fixed because it is the row stride of the pixels already stored.
bool Font::Grow() {
  if (m_atlasH >= kMaxAtlas) return false;
  int newH = std::min(m_atlasH * 2, kMaxAtlas);
  // Rows are bottom first, so growing upward keeps every texel (and glyph position) in place.
  size_t oldSize = m_pixels.size();
  m_pixels.resize(size_t(m_atlasW) * size_t(newH) * 4, 0);
  for (size_t i = oldSize; i < m_pixels.size(); i += 4) m_pixels[i] = m_pixels[i + 1] = m_pixels[i + 2] = 255;
  m_atlasH = newH;
  m_dirty  = true;
  return true;
}

// Shelf packing: glyphs go left to right on a shelf as tall as its tallest glyph, and a full shelf
// starts another above it. In a 64-wide atlas with the shelf at x 60, a glyph 5 wide needs 6
// texels with padding, reaches 66 and so opens a new shelf.
bool Font::Pack(int w, int h, int& outX, int& outY) {
  int pw = w + kPadding, ph = h + kPadding;
  // Growth adds only height, so a glyph wider than the atlas could never fit.
  if (pw > m_atlasW) return false;
  if (m_shelfX + pw > m_atlasW) {  // next shelf
    m_shelfY += m_shelfH;
    m_shelfX = 0;
    m_shelfH = 0;
  }
  while (m_shelfY + ph > m_atlasH)
    if (!Grow()) return false;
  outX = m_shelfX;
  outY = m_shelfY;
  m_shelfX += pw;
  m_shelfH = std::max(m_shelfH, ph);
  return true;
}

// Looks in the cache, then rasterises. The returned pointer stays valid while more glyphs are
// added, since an unordered_map does not move its elements when it rehashes.
const GlyphInfo* Font::GetGlyph(uint32_t cp) {
  if (auto it = m_glyphs.find(cp); it != m_glyphs.end()) return &it->second;
  // Code points that failed before are not tried again, including those refused because the atlas
  // had no room.
  if (!m_face || m_missing.count(cp)) return nullptr;
  FT_Face face = m_face->face;
  FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
  // Index 0 is FreeType's missing-glyph entry, so it counts as a failure instead of drawing a
  // placeholder box.
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    m_missing[cp] = true;
    return nullptr;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  GlyphInfo g;
  g.width    = int(bm.width);
  g.height   = int(bm.rows);
  g.bearingX = slot->bitmap_left;
  g.bearingY = slot->bitmap_top;
  g.advance  = float(slot->advance.x) / 64.0f;
  // A space has an advance but no bitmap: it is cached without taking atlas room.
  if (g.width > 0 && g.height > 0) {
    // The copy below reads one coverage byte per texel, so other bitmap formats are refused along
    // with glyphs that do not fit.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || !Pack(g.width, g.height, g.x, g.y)) {
      if (!m_fullLogged) LogError("[UI] glyph atlas of " + m_path + " is full; some characters will not show");
      m_fullLogged = true;
      m_missing[cp] = true;
      return nullptr;
    }
    // FreeType rows run top down; the atlas is bottom row first.
    for (int row = 0; row < g.height; ++row) {
      // Steps by pitch, not width, because FreeType may pad its rows.
      const uint8_t* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
      int ay = g.y + (g.height - 1 - row);
      uint8_t* dst = &m_pixels[(size_t(ay) * size_t(m_atlasW) + size_t(g.x)) * 4];
      // Only alpha is written; the colour channels are already white.
      for (int x = 0; x < g.width; ++x) dst[size_t(x) * 4 + 3] = src[x];
    }
    m_dirty = true;
  }
  return &m_glyphs.emplace(cp, g).first->second;
}

// Goes on after a missing glyph, so the rest of the text is still rasterised. Newlines are skipped
// because layout never draws them.
bool Font::RequestCharacters(std::string_view utf8) {
  bool all = true;
  for (uint32_t cp : DecodeUtf8(utf8))
    if (cp != '\n' && !GetGlyph(cp)) all = false;
  return all;
}

const std::shared_ptr<Texture2D>& Font::atlas() {
  if (!m_atlas) {
    m_atlas = std::make_shared<Texture2D>(m_atlasW, m_atlasH, TextureFormat::RGBA32, false, false);
    m_atlas->name       = "UI glyph atlas";
    m_atlas->wrapMode   = TextureWrapMode::Clamp;
    m_atlas->filterMode = FilterMode::Bilinear;
    m_dirty = true;
  }
  // Glyphs added since the last call are uploaded together. The texture is resized first if the
  // atlas grew, and the same texture object is kept, so holders of the pointer see the new
  // content.
  if (m_dirty) {
    if (m_atlas->width() != m_atlasW || m_atlas->height() != m_atlasH)
      m_atlas->Reinitialize(m_atlasW, m_atlasH, TextureFormat::RGBA32, false);
    m_atlas->LoadRawTextureData(m_pixels.data(), m_pixels.size());
    m_atlas->Apply(false);
    m_dirty = false;
  }
  return m_atlas;
}

Rect Font::GlyphUV(const GlyphInfo& g) const {
  float w = float(m_atlasW), h = float(m_atlasH);
  return Rect(float(g.x) / w, float(g.y) / h, float(g.width) / w, float(g.height) / h);
}

Vector2 Font::WhiteUV() const {
  // The centre of the 4 by 4 block, texel position (2, 2), so bilinear filtering blends opaque
  // texels only.
  return Vector2(float(kWhiteSize) * 0.5f / float(m_atlasW), float(kWhiteSize) * 0.5f / float(m_atlasH));
}

uint8_t Font::CoverageAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_atlasW || y >= m_atlasH) return 0;
  return m_pixels[(size_t(y) * size_t(m_atlasW) + size_t(x)) * 4 + 3];
}

// [SECTION] Text layout

namespace {
bool IsBreakSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }
}  // namespace

TextLayout LayoutText(Font& font, std::string_view utf8, const Rect& rect, const TextLayoutSettings& s) {
  if (utf8.empty()) return {};
  return LayoutText(font, DecodeUtf8(utf8), nullptr, rect, s);
}

TextLayout LayoutText(Font& font, const std::vector<uint32_t>& cps, const float* sizes, const Rect& rect,
                      const TextLayoutSettings& s) {
  TextLayout out;
  // The raster size is at least 8, so the divisions by it below cannot be by zero.
  if (!font.valid() || cps.empty() || s.fontSize <= 0) return out;
  const float pixelSize = float(font.pixelSize());
  const float scale     = s.fontSize / pixelSize;  // of the element's own size
  auto scaleAt = [&](size_t i) { return sizes ? sizes[i] / pixelSize : scale; };
  auto advance = [&](size_t i) {
    const GlyphInfo* g = font.GetGlyph(cps[i]);
    // A missing glyph takes no width, matching the placement loop, which skips it without moving
    // the pen.
    return g ? g->advance * scaleAt(i) : 0.0f;
  };

  // Break into lines: at newlines, and when wrapping, before the glyph that would cross the
  // rect's right edge (at the last space on the line when there is one; CJK breaks anywhere).
  // A line's scale is its largest glyph's (the newline that ends it counts, so an empty line
  // keeps the size it was typed in).
  struct Line { size_t begin, end; float width, scale; bool newline; };
  std::vector<Line> lines;
  size_t begin = 0;
  float width = 0;
  size_t lastSpace = SIZE_MAX;
  float widthAtSpace = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    uint32_t cp = cps[i];
    if (cp == '\n') {
      lines.push_back({begin, i, width, 0, true});
      begin = i + 1;
      width = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    float adv = advance(i);
    // Requiring i > begin leaves at least one glyph on each wrapped line, even when it is wider
    // than the rect. A space never causes a break; it may hang over the edge and is trimmed later.
    if (s.wrap && i > begin && width + adv > rect.width && !IsBreakSpace(cp)) {
      if (lastSpace != SIZE_MAX && lastSpace > begin) {
        // With glyphs 10 wide and a rect of 45, "ab cd" overflows at d (40 + 10). The line ends at
        // the space with width 20, and the next starts at c with 10 carried over before d is
        // added.
        lines.push_back({begin, lastSpace, widthAtSpace, 0, false});
        // Restart after the space and measure what carried over.
        begin = lastSpace + 1;
        width = 0;
        for (size_t k = begin; k < i; ++k) width += advance(k);
      } else {
        lines.push_back({begin, i, width, 0, false});
        begin = i;
        width = 0;
      }
      lastSpace = SIZE_MAX;
    }
    if (IsBreakSpace(cp)) {
      lastSpace = i;
      widthAtSpace = width;
    }
    width += adv;
  }
  // The last line is always added, so text ending in a newline gets an empty line after it.
  lines.push_back({begin, cps.size(), width, 0, false});

  for (Line& l : lines) {
    l.scale = scale;
    if (sizes) {
      const size_t end = l.newline ? l.end + 1 : l.end;
      if (end > l.begin) l.scale = 0;
      else if (l.begin > 0) l.scale = scaleAt(l.begin - 1);  // the empty last line after a newline
      for (size_t i = l.begin; i < end; ++i) l.scale = std::max(l.scale, scaleAt(i));
    }
    // Trailing spaces do not count toward a line's width for alignment.
    while (l.end > l.begin && IsBreakSpace(cps[l.end - 1])) {
      l.width -= advance(l.end - 1);
      --l.end;
    }
  }

  // Line heights: the same for every line of plain text, so offsets stay exact multiples.
  std::vector<float> lineTops(lines.size());
  float blockHeight = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    const float h = font.lineHeight() * lines[li].scale * s.lineSpacing;
    lineTops[li] = sizes ? blockHeight : h * float(li);
    blockHeight  = sizes ? blockHeight + h : h * float(li + 1);
  }

  // The anchor values form a 3 by 3 grid: MIDDLE_RIGHT is 5, giving h = 2 and v = 1.
  int h = int(s.alignment) % 3, v = int(s.alignment) / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  // Y points up, so lines descend from top. In a rect from 0 to 100, a middle-aligned block 40
  // high starts at 70 and ends at 30.
  float top = v == 0 ? rect.yMax() : v == 1 ? rect.center().y + blockHeight * 0.5f : rect.yMin() + blockHeight;
  int shown = 0;
  float shownHeight = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    const float lineHeight = font.lineHeight() * l.scale * s.lineSpacing;
    float lineTop = top - lineTops[li];
    // The small tolerance keeps a line that fits exactly from being dropped by float rounding.
    if (s.truncate && lineTop - lineHeight < rect.yMin() - 0.001f) break;
    ++shown;
    shownHeight = lineTops[li] + lineHeight;
    const float ascent = font.ascender() * l.scale;
    // Extra line spacing is split evenly above and below the text: a 20-unit line at spacing 1.5
    // is 30 high, so the baseline sits 5 lower.
    float baseline = lineTop - ascent - (lineHeight - font.lineHeight() * l.scale) * 0.5f;
    float x = h == 0 ? rect.xMin() : h == 1 ? rect.center().x - l.width * 0.5f : rect.xMax() - l.width;
    out.width = std::max(out.width, l.width);
    for (size_t i = l.begin; i < l.end; ++i) {
      const GlyphInfo* g = font.GetGlyph(cps[i]);
      if (!g) continue;
      const float gs = scaleAt(i);
      if (g->width > 0 && g->height > 0) {
        LaidGlyph lg;
        lg.codepoint = cps[i];
        lg.index     = uint32_t(i);
        float x0 = x + float(g->bearingX) * gs;
        float y1 = baseline + float(g->bearingY) * gs;
        lg.quad = Rect(x0, y1 - float(g->height) * gs, float(g->width) * gs, float(g->height) * gs);
        // Measuring has already requested each glyph drawn here, so the atlas cannot grow during
        // this loop and all the UVs share one height.
        lg.uv   = font.GlyphUV(*g);
        lg.line = int(li);
        out.glyphs.push_back(lg);
      }
      x += g->advance * gs;
    }
  }
  out.lines  = shown;
  out.height = sizes ? shownHeight : font.lineHeight() * scale * s.lineSpacing * float(shown);
  return out;
}

}  // namespace engine
