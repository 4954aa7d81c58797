#pragma once
// Automatic layout: layout groups place their children in a row or a column, content size
// fitters size an element to what it holds, layout elements state an element's wishes.
// A canvas relays out when something marks it (LayoutRebuilder::MarkLayoutForRebuild) and
// before its next draw or ray cast.

#include "engine/core/Component.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// An element's size wishes for the layout group it is in (-1 leaves a value to the element).
class LayoutElement : public Component {
public:
  float m_minWidth = -1, m_minHeight = -1;
  float m_preferredWidth = -1, m_preferredHeight = -1;
  float m_flexibleWidth = -1, m_flexibleHeight = -1;  // share of spare space
  bool  m_ignoreLayout = false;                       // the group leaves it where it is
  void Fields(FieldVisitor& v) override;
  // Sets the share and, when it changed, marks the canvas for a new layout.
  void SetFlexibleWidth(float width);
};

struct RectOffset {
  float m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
  void Fields(FieldVisitor& v) {
    v.Visit("m_left", m_left);
    v.Visit("m_right", m_right);
    v.Visit("m_top", m_top);
    v.Visit("m_bottom", m_bottom);
  }
};

// Places active children one after another: left to right (horizontal) or top to bottom.
class LayoutGroup : public Component {
public:
  RectOffset m_padding;
  float      m_spacing = 0;
  TextAnchor m_childAlignment = TextAnchor::UPPER_LEFT;
  bool       m_childControlWidth  = false;  // sets children's sizes to their preferred (plus flexible share)
  bool       m_childControlHeight = false;
  bool       m_childForceExpandWidth  = false;  // spare space goes to every child
  bool       m_childForceExpandHeight = false;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  virtual bool vertical() const = 0;
  // Places the children inside this rectangle.
  void SetLayout();
  // Total preferred size of the children with padding and spacing, along one axis.
  float PreferredSize(RectAxis axis) const;

private:
  static void Place(RectTransform* child, RectAxis axis, float inset, float size);
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
  bool vertical() const override { return false; }
};
class VerticalLayoutGroup : public LayoutGroup {
public:
  bool vertical() const override { return true; }
};

#define ENGINE_FIT_MODE_LIST(X) X(UNCONSTRAINED, 0) X(MIN_SIZE, 1) X(PREFERRED_SIZE, 2)
ENGINE_ENUM(FitMode, int32_t, ENGINE_FIT_MODE_LIST)

// Sizes its own rectangle to its preferred size (a text's, or a layout group's).
class ContentSizeFitter : public Component {
public:
  FitMode m_horizontalFit = FitMode::UNCONSTRAINED;
  FitMode m_verticalFit   = FitMode::UNCONSTRAINED;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void SetLayout();
};

namespace LayoutUtility {
float GetMinSize(const RectTransform* rect, RectAxis axis);
float GetPreferredSize(const RectTransform* rect, RectAxis axis);
float GetFlexibleSize(const RectTransform* rect, RectAxis axis);
}  // namespace LayoutUtility

namespace LayoutRebuilder {
// The element's canvas relays out before its next draw or ray cast.
void MarkLayoutForRebuild(RectTransform* rect);
// Relays out the element's canvas now.
void ForceRebuildLayoutImmediate(RectTransform* rect);
}  // namespace LayoutRebuilder

}  // namespace engine
