#pragma once
// Graphics: the drawn parts of a canvas. Image (a sprite or a plain colour) and Text (UTF-8
// through the glyph atlas); RectMask clips the graphics below it to its rectangle.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UIMesh.h"

namespace engine {

class Canvas;
class Texture2D;

class Graphic : public Component {
public:
  // [Content]
  Color m_color         = Color::white();
  bool  m_raycastTarget = true;  // pointer rays can hit it

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  const Color& color() const { return m_color; }
  void         SetColor(const Color& c);
  float        alpha() const { return m_color.a; }
  void         SetAlpha(float a);
  // A run-time multiplier on the colour (selectables tint their graphic by pointer state).
  const Color& tint() const { return m_tint; }
  void         SetTint(const Color& c) { m_tint = c; }
  bool         raycastTarget() const { return m_raycastTarget; }
  void         SetRaycastTarget(bool v) { m_raycastTarget = v; }

  RectTransform* rectTransform() const;
  Canvas*        canvas() const;
  // Draw order inside its canvas; -1 while it is not drawn.
  int depth() const { return m_depth; }

  // Quads in local rectangle space. The default fills the rectangle with the colour.
  virtual void PopulateMesh(UIVertexHelper& vh);
  // The texture the quads sample; nullptr means the default font's atlas (its white block for
  // plain colour).
  virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }
  // After the rectangle test: whether this local point counts as a hit.
  virtual bool IsRaycastLocationValid(const Vector2& /*local*/) const { return true; }

  // The canvas relays out (sizes may follow content) and redraws.
  void SetLayoutDirty();
  // A key of everything PopulateMesh and mainTexture read besides the rectangle and the
  // transforms; the canvas rebuilds its mesh when a key changes.
  virtual uint64_t VisualKey() const;

private:
  friend class Canvas;
  int   m_depth = -1;
  Color m_tint  = Color::white();
};

#define ENGINE_IMAGE_TYPE_LIST(X) X(SIMPLE, 0) X(FILLED, 3)
ENGINE_ENUM(ImageType, int32_t, ENGINE_IMAGE_TYPE_LIST)
#define ENGINE_FILL_METHOD_LIST(X) X(HORIZONTAL, 0) X(VERTICAL, 1)
ENGINE_ENUM(FillMethod, int32_t, ENGINE_FILL_METHOD_LIST)

class Image : public Graphic {
public:
  // [Content]
  std::string m_sprite;  // a PNG under content/, e.g. "textures/bubble.png"; "" for plain colour
  ImageType   m_type       = ImageType::SIMPLE;
  FillMethod  m_fillMethod = FillMethod::HORIZONTAL;
  int32_t     m_fillOrigin = 0;  // 0 fills from the left (bottom), 1 from the right (top)
  float       m_fillAmount = 1;  // 0..1 of the rectangle, FILLED only
  bool        m_preserveAspect = false;

  void Fields(FieldVisitor& v) override;
  void Awake() override;

  const std::shared_ptr<Texture2D>& sprite() const { return m_spriteTexture; }
  void SetSprite(std::shared_ptr<Texture2D> texture);
  void SetFillAmount(float amount);  // clamped to 0..1
  float fillAmount() const { return m_fillAmount; }

  void PopulateMesh(UIVertexHelper& vh) override;
  std::shared_ptr<Texture2D> mainTexture() const override { return m_spriteTexture; }
  uint64_t VisualKey() const override;

  // A PNG from the content folder, decoded once and shared; nullptr (logged) when it cannot be read.
  static std::shared_ptr<Texture2D> LoadSprite(const std::string& contentPath);

private:
  std::shared_ptr<Texture2D> m_spriteTexture;
};

#define ENGINE_HORIZONTAL_WRAP_LIST(X) X(WRAP, 0) X(OVERFLOW, 1)
ENGINE_ENUM(HorizontalWrapMode, int32_t, ENGINE_HORIZONTAL_WRAP_LIST)
#define ENGINE_VERTICAL_WRAP_LIST(X) X(TRUNCATE, 0) X(OVERFLOW, 1)
ENGINE_ENUM(VerticalWrapMode, int32_t, ENGINE_VERTICAL_WRAP_LIST)

class Text : public Graphic {
public:
  // [Content]
  std::string        m_text;
  float              m_fontSize    = 14;  // canvas units
  TextAnchor         m_alignment   = TextAnchor::UPPER_LEFT;
  float              m_lineSpacing = 1;
  HorizontalWrapMode m_horizontalOverflow = HorizontalWrapMode::WRAP;
  VerticalWrapMode   m_verticalOverflow   = VerticalWrapMode::OVERFLOW;
  bool               m_richText = false;  // reads colour, size and bold tags (engine/ui/RichText.h)

  // A size tag draws at most this many times the element's font size.
  static constexpr float kMaxRichSizeFactor = 4;

  void Fields(FieldVisitor& v) override;

  const std::string& text() const { return m_text; }
  void  SetText(std::string text);
  bool  richText() const { return m_richText; }
  void  SetRichText(bool on);
  // The text as drawn, tags taken out when rich text is on.
  std::string displayedText() const;
  float fontSize() const { return m_fontSize; }
  void  SetFontSize(float size);
  TextAnchor alignment() const { return m_alignment; }
  void  SetAlignment(TextAnchor a);

  // The font it draws with (the default font unless one was set).
  std::shared_ptr<Font> font() const;
  void SetFont(std::shared_ptr<Font> font);

  // Size the text wants: its widest unwrapped line, and its height wrapped at the current width.
  float preferredWidth() const;
  float preferredHeight() const;
  // Layout of the text in the current rectangle.
  TextLayout Layout() const;

  void PopulateMesh(UIVertexHelper& vh) override;
  std::shared_ptr<Texture2D> mainTexture() const override;
  uint64_t VisualKey() const override;

private:
  TextLayoutSettings    Settings() const;
  // The markup read for the current text and size; none while rich text is off.
  const RichText*       Rich() const;
  // The layout for these inputs, laid out again only when one of them (or the atlas) changed.
  enum CacheSlot { DRAWN, WIDTH, HEIGHT, SLOTS };
  const TextLayout& CachedLayout(CacheSlot slot, const Rect& rect, const TextLayoutSettings& settings) const;
  std::shared_ptr<Font> m_font;
  struct LayoutCache {
    bool               valid = false;
    std::string        text;
    Rect               rect;
    TextLayoutSettings settings;
    bool               rich = false;
    const Font*        font = nullptr;
    int                atlasW = 0, atlasH = 0;
    TextLayout         layout;
  };
  mutable LayoutCache m_cache[SLOTS];
  struct RichCache {
    bool               valid = false;
    std::string        text;
    float              fontSize = 0;
    RichText           parsed;
    std::vector<float> sizes;  // per drawn code point
  };
  mutable RichCache m_rich;
};

// Graphics below this object draw and take pointer rays only inside its rectangle.
class RectMask : public Component {
public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
