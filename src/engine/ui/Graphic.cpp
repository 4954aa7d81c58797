/*
 * Turns images and text into coloured, textured quads in the local space of their RectTransform,
 * through which each graphic also finds its canvas. VisualKey hashes what PopulateMesh and
 * mainTexture read, apart from the rectangle, so a plain field change reaches the mesh through a
 * changed key; setters that can alter the wanted size also mark the layout dirty. Image fits and
 * crops one quad, with sprites shared through a weak cache. Text runs from markup parsing through
 * a cached layout to one quad per glyph, two for bold.
 */
#include "engine/ui/Graphic.h"

#include <unordered_map>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/image/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIPrivate.h"

namespace engine {

// [SECTION] Graphic

void Graphic::Fields(FieldVisitor& v) {
  v.Visit("m_color", m_color);
  v.Visit("m_raycastTarget", m_raycastTarget);
}

// Adds the RectTransform that canvas() and PopulateMesh depend on. An override must call this
// first, as Image::Awake does.
void Graphic::Awake() {
  if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

void Graphic::OnEnable() {
  if (Canvas* c = canvas()) c->SetGraphicsDirty();
}

void Graphic::OnDisable() {
  if (Canvas* c = canvas()) c->SetGraphicsDirty();
  m_depth = -1;
}

// Marks nothing dirty: the colour is part of VisualKey, so the changed key is what gets the mesh
// rebuilt.
void Graphic::SetColor(const Color& c) { m_color = c; }
void Graphic::SetAlpha(float a) { m_color.a = a; }

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->canvas() : nullptr;
}

void Graphic::SetLayoutDirty() {
  if (Canvas* c = canvas()) c->SetLayoutDirty();
}

uint64_t Graphic::VisualKey() const {
  ui_detail::KeyHasher k;
  k.Add(m_color);
  return k.h;
}

void Graphic::PopulateMesh(UIVertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  // A uv rectangle of zero size makes all four corners sample the same white point of the atlas,
  // so m_color comes out unchanged.
  Vector2 white = Font::Default()->WhiteUV();
  vh.AddRect(rt->rect(), Rect(white.x, white.y, 0, 0), m_color);
}

// [SECTION] Image

void Image::Fields(FieldVisitor& v) {
  Graphic::Fields(v);
  v.Visit("m_sprite", m_sprite);
  v.Visit("m_type", m_type);
  v.Visit("m_fillMethod", m_fillMethod);
  v.Visit("m_fillOrigin", m_fillOrigin);
  v.Visit("m_fillAmount", m_fillAmount);
  v.Visit("m_preserveAspect", m_preserveAspect);
}

void Image::Awake() {
  Graphic::Awake();
  // Fields exposes m_fillAmount directly, past the clamp in SetFillAmount; above 1 the quad would
  // grow beyond its rectangle.
  m_fillAmount = Mathf::Clamp01(m_fillAmount);
  // A texture already given through SetSprite wins over the path in m_sprite.
  if (!m_sprite.empty() && !m_spriteTexture) m_spriteTexture = LoadSprite(m_sprite);
}

void Image::SetSprite(std::shared_ptr<Texture2D> texture) { m_spriteTexture = std::move(texture); }
void Image::SetFillAmount(float amount) { m_fillAmount = Mathf::Clamp01(amount); }

void Image::PopulateMesh(UIVertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  Rect uv(0, 0, 1, 1);
  if (!m_spriteTexture) {
    Vector2 white = Font::Default()->WhiteUV();
    uv = Rect(white.x, white.y, 0, 0);
  } else if (m_preserveAspect && m_spriteTexture->height() > 0 && r.height != 0) {
    float aspect = float(m_spriteTexture->width()) / float(m_spriteTexture->height());
    // The rectangle is wider than the sprite, so height decides: a square sprite in 200x100 gets w
    // = 100 and sits 50 in from either side. Otherwise width decides, and 100x200 gets h = 100,
    // centred vertically.
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r = Rect(r.center().x - w * 0.5f, r.y, w, r.height);
    } else {
      float h = r.width / aspect;
      r = Rect(r.x, r.center().y - h * 0.5f, r.width, h);
    }
  }
  // Filling comes after the aspect fit, so the fraction is of the fitted rectangle, not of the
  // whole one.
  if (m_type == ImageType::FILLED) {
    if (m_fillAmount <= 0) return;
    float f = m_fillAmount;
    // Every origin other than 1 counts as the start edge.
    bool fromEnd = m_fillOrigin == 1;
    if (m_fillMethod == FillMethod::HORIZONTAL) {
      // Quad and uv shrink by the same fraction, which crops the sprite instead of squeezing it.
      // With width 200, f = 0.25 and origin 1, the quad covers x from 150 to 200 and u from 0.75
      // to 1. The zero-size white uv stays zero.
      float w = r.width * f, uw = uv.width * f;
      r  = Rect(fromEnd ? r.xMax() - w : r.x, r.y, w, r.height);
      uv = Rect(fromEnd ? uv.xMax() - uw : uv.x, uv.y, uw, uv.height);
    } else {
      float h = r.height * f, uh = uv.height * f;
      r  = Rect(r.x, fromEnd ? r.yMax() - h : r.y, r.width, h);
      uv = Rect(uv.x, fromEnd ? uv.yMax() - uh : uv.y, uv.width, uh);
    }
  }
  vh.AddRect(r, uv, m_color);
}

uint64_t Image::VisualKey() const {
  ui_detail::KeyHasher k;
  k.Add(Graphic::VisualKey());
  k.Add(m_spriteTexture.get());
  // The pointer alone would miss a texture resized in place, and the aspect fit depends on both
  // sizes.
  if (m_spriteTexture) {
    k.Add(uint64_t(m_spriteTexture->width()));
    k.Add(uint64_t(m_spriteTexture->height()));
  }
  k.Add(uint64_t(m_type));
  k.Add(uint64_t(m_fillMethod));
  k.Add(uint64_t(m_fillOrigin));
  k.Add(m_fillAmount);
  k.Add(uint64_t(m_preserveAspect));
  return k.h;
}

std::shared_ptr<Texture2D> Image::LoadSprite(const std::string& contentPath) {
  // Weak pointers let a sprite go once its last user drops it; an expired entry is decoded again
  // and overwritten below.
  static std::unordered_map<std::string, std::weak_ptr<Texture2D>> cache;
  if (auto it = cache.find(contentPath); it != cache.end())
    if (auto t = it->second.lock()) return t;
  std::string path = Content::InsidePath(contentPath, "sprite");
  if (path.empty()) return nullptr;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadBinaryFile(path, bytes, size_t(64) << 20, &error)) {
    LogError("[UI] cannot read the sprite " + path + ": " + error);
    return nullptr;
  }
  auto texture = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA32, false, false);
  texture->name     = contentPath;
  texture->wrapMode = TextureWrapMode::Clamp;
  if (!DecodePNG(bytes.data(), bytes.size(), *texture)) {
    LogError("[UI] the sprite " + path + " is not a readable PNG");
    return nullptr;
  }
  // Stored only after a successful decode, so a failed path is tried again on the next call.
  cache[contentPath] = texture;
  return texture;
}

// [SECTION] Text

void Text::Fields(FieldVisitor& v) {
  Graphic::Fields(v);
  v.Visit("m_text", m_text);
  v.Visit("m_fontSize", m_fontSize);
  v.Visit("m_alignment", m_alignment);
  v.Visit("m_lineSpacing", m_lineSpacing);
  v.Visit("m_horizontalOverflow", m_horizontalOverflow);
  v.Visit("m_verticalOverflow", m_verticalOverflow);
  v.Visit("m_richText", m_richText);
}

void Text::SetText(std::string text) {
  // Setting the same text every frame costs only this comparison and causes no new layout.
  if (text == m_text) return;
  m_text = std::move(text);
  SetLayoutDirty();
}

void Text::SetRichText(bool on) {
  if (on == m_richText) return;
  m_richText = on;
  SetLayoutDirty();
}

// Parses again only when the text or font size differs from the last parse. The returned pointer
// leads into m_rich, whose contents the next parse replaces.
const RichText* Text::Rich() const {
  if (!m_richText) return nullptr;
  RichCache& r = m_rich;
  if (!r.valid || r.text != m_text || r.fontSize != m_fontSize) {
    // The last argument caps tagged sizes: at font size 14 it is 56.
    r.parsed   = ParseRichText(m_text, m_fontSize, m_fontSize * kMaxRichSizeFactor);
    // LayoutText takes sizes as a plain array parallel to the code points, so each one's style is
    // flattened here.
    r.sizes.resize(r.parsed.codepoints.size());
    for (size_t i = 0; i < r.sizes.size(); ++i) r.sizes[i] = r.parsed.StyleAt(i).size;
    r.valid    = true;
    r.text     = m_text;
    r.fontSize = m_fontSize;
  }
  return &r.parsed;
}

std::string Text::displayedText() const {
  const RichText* rich = Rich();
  return rich ? rich->Plain() : m_text;
}

void Text::SetFontSize(float size) {
  m_fontSize = Mathf::Max(0.0f, size);
  SetLayoutDirty();
}

// Needs no dirty call to be seen: alignment is in VisualKey and in the settings that CachedLayout
// compares.
void Text::SetAlignment(TextAnchor a) { m_alignment = a; }

std::shared_ptr<Font> Text::font() const { return m_font ? m_font : Font::Default(); }
void Text::SetFont(std::shared_ptr<Font> font) {
  m_font = std::move(font);
  SetLayoutDirty();
}

TextLayoutSettings Text::Settings() const {
  TextLayoutSettings s;
  s.fontSize    = m_fontSize;
  s.alignment   = m_alignment;
  s.lineSpacing = m_lineSpacing;
  s.wrap        = m_horizontalOverflow == HorizontalWrapMode::WRAP;
  s.truncate    = m_verticalOverflow == VerticalWrapMode::TRUNCATE;
  return s;
}

// Each purpose has its own slot, so measuring width or height does not throw out the drawn layout.
// The reference stays tied to the slot, and a later call with other inputs overwrites it.
const TextLayout& Text::CachedLayout(CacheSlot slot, const Rect& rect, const TextLayoutSettings& settings) const {
  LayoutCache& c = m_cache[slot];
  Font& f = *font();
  // Glyph uvs are fractions of the atlas, which grows when full.
  if (!c.valid || c.text != m_text || c.rich != m_richText || !(c.rect == rect) || !(c.settings == settings) ||
      c.font != &f || c.atlasW != f.atlasWidth() || c.atlasH != f.atlasHeight()) {
    // Rich() must run before m_rich.sizes is read, since it is what brings that array up to date.
    if (const RichText* rich = Rich())
      c.layout = LayoutText(f, rich->codepoints, m_rich.sizes.data(), rect, settings);
    else
      c.layout = LayoutText(f, m_text, rect, settings);
    c.valid    = true;
    c.text     = m_text;
    c.rich     = m_richText;
    c.rect     = rect;
    c.settings = settings;
    c.font     = &f;
    c.atlasW   = f.atlasWidth();  // after the layout, which may have grown it
    c.atlasH   = f.atlasHeight();
  }
  return c.layout;
}

TextLayout Text::Layout() const {
  RectTransform* rt = rectTransform();
  if (!rt) return {};
  return CachedLayout(DRAWN, rt->rect(), Settings());
}

float Text::preferredWidth() const {
  TextLayoutSettings s = Settings();
  s.wrap = false;
  s.truncate = false;
  // The constant empty rectangle keeps this slot valid while the element is resized; without
  // wrapping or truncation the text's own lines set the width.
  return CachedLayout(WIDTH, Rect(0, 0, 0, 0), s).width;
}

float Text::preferredHeight() const {
  RectTransform* rt = rectTransform();
  TextLayoutSettings s = Settings();
  // Wrapping stays as set, so the height follows the current width, but truncation is off so that
  // text taller than the rectangle reports its full height.
  s.truncate = false;
  Rect r = rt ? rt->rect() : Rect();
  return CachedLayout(HEIGHT, r, s).height;
}

void Text::PopulateMesh(UIVertexHelper& vh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const TextLayout& layout = CachedLayout(DRAWN, rt->rect(), Settings());
  const RichText*   rich   = Rich();
  if (!rich) {
    for (const LaidGlyph& g : layout.glyphs) vh.AddRect(g.quad, g.uv, m_color);
    return;
  }
  for (const LaidGlyph& g : layout.glyphs) {
    const RichTextStyle& style = rich->StyleAt(g.index);
    Color c = m_color;
    // A colour tag replaces the rgb but multiplies the alpha, so SetAlpha still fades tagged text:
    // 0.5 in the tag and 0.5 on the element give 0.25.
    if (style.hasColor) c = Color(style.color.r, style.color.g, style.color.b, style.color.a * m_color.a);
    vh.AddRect(g.quad, g.uv, c);
    // Bold is faked: the glyph again, a little to the right.
    if (style.bold) {
      Rect q = g.quad;
      // The shift is 4% of the glyph's size, at least half a unit: 0.8 at size 20, 0.5 at size 10.
      // The layout receives sizes but not boldness, so bold text takes no extra room.
      q.x += Mathf::Max(0.5f, style.size * 0.04f);
      vh.AddRect(q, g.uv, c);
    }
  }
}

uint64_t Text::VisualKey() const {
  ui_detail::KeyHasher k;
  k.Add(Graphic::VisualKey());
  k.Add(std::string_view(m_text));
  k.Add(m_fontSize);
  k.Add(uint64_t(m_alignment));
  k.Add(m_lineSpacing);
  k.Add(uint64_t(m_horizontalOverflow));
  k.Add(uint64_t(m_verticalOverflow));
  k.Add(uint64_t(m_richText));
  const Font& f = *font();
  k.Add(&f);
  // Another text can grow the shared atlas and so change every uv fraction; the atlas size in the
  // key gets this text's mesh rebuilt too.
  k.Add(uint64_t(f.atlasWidth()));
  k.Add(uint64_t(f.atlasHeight()));
  return k.h;
}

std::shared_ptr<Texture2D> Text::mainTexture() const { return font()->atlas(); }

// [SECTION] RectMask

void RectMask::OnEnable() {
  // Clipping is not part of any VisualKey here, so switching the mask on or off is announced
  // through its RectTransform.
  if (RectTransform* rt = GetComponent<RectTransform>()) rt->SetDirty();
}
void RectMask::OnDisable() {
  if (RectTransform* rt = GetComponent<RectTransform>()) rt->SetDirty();
}

REGISTER_COMPONENT(Image);
REGISTER_COMPONENT(Text);
REGISTER_COMPONENT(RectMask);

}  // namespace engine
