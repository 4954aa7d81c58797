/*
 * Measures UI elements and arranges them. Sizes are pulled upward: GetPreferredSize asks an
 * element's own components, and a layout group answers by asking its children the same question.
 * Positions are pushed downward: SetLayout shares a rectangle out among those children and Place
 * writes the result into each RectTransform. The fitter uses the same measurements to size its own
 * rectangle. No measurement is cached here, so each result reflects the rectangles as they stand
 * at the call, and widths are settled before heights.
 */
#include "engine/ui/Layout.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/image/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {

void LayoutElement::Fields(FieldVisitor& v) {
  v.Visit("m_minWidth", m_minWidth);
  v.Visit("m_minHeight", m_minHeight);
  v.Visit("m_preferredWidth", m_preferredWidth);
  v.Visit("m_preferredHeight", m_preferredHeight);
  v.Visit("m_flexibleWidth", m_flexibleWidth);
  v.Visit("m_flexibleHeight", m_flexibleHeight);
  v.Visit("m_ignoreLayout", m_ignoreLayout);
}

// Writing the public field directly would skip the mark, so a change made that way waits for
// something else to dirty the canvas.
void LayoutElement::SetFlexibleWidth(float width) {
  if (width == m_flexibleWidth) return;
  m_flexibleWidth = width;
  if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

// [SECTION] Layout utility

namespace {
// A disabled or inactive element counts as absent: its sizes and its m_ignoreLayout both stop
// applying. The caller must pass a non-null rectangle.
const LayoutElement* ElementOf(const RectTransform* rt) {
  auto* le = rt->GetComponent<LayoutElement>();
  return (le && le->isActiveAndEnabled()) ? le : nullptr;
}
}  // namespace

float LayoutUtility::GetMinSize(const RectTransform* rt, RectAxis axis) {
  if (!rt) return 0;
  if (const LayoutElement* le = ElementOf(rt)) {
    float v = axis == RectAxis::HORIZONTAL ? le->m_minWidth : le->m_minHeight;
    // Negative means unset, while zero is a real wish and is returned as such.
    if (v >= 0) return v;
  }
  return 0;
}

// The first source that answers wins, in the order layout element, layout group, text, image; the
// sources are not combined. Each answer is raised to the minimum, so a preferred width of 30 with
// a minimum of 50 gives 50. An explicit value on the layout element therefore hides what a group
// or text on the same object would report.
float LayoutUtility::GetPreferredSize(const RectTransform* rt, RectAxis axis) {
  if (!rt) return 0;
  float min = GetMinSize(rt, axis);
  if (const LayoutElement* le = ElementOf(rt)) {
    float v = axis == RectAxis::HORIZONTAL ? le->m_preferredWidth : le->m_preferredHeight;
    if (v >= 0) return Mathf::Max(v, min);
  }
  if (auto* g = rt->GetComponent<LayoutGroup>(); g && g->isActiveAndEnabled()) return Mathf::Max(g->PreferredSize(axis), min);
  if (auto* t = rt->GetComponent<Text>(); t && t->isActiveAndEnabled())
    return Mathf::Max(axis == RectAxis::HORIZONTAL ? t->preferredWidth() : t->preferredHeight(), min);
  // An image without a sprite has no size of its own and falls through to the minimum. Sprite
  // dimensions are taken one to one as layout units.
  if (auto* img = rt->GetComponent<Image>(); img && img->isActiveAndEnabled() && img->sprite())
    return Mathf::Max(float(axis == RectAxis::HORIZONTAL ? img->sprite()->width() : img->sprite()->height()), min);
  return min;
}

// The result is a weight for dividing spare space, not a length. Unset and missing both give 0,
// which claims no share.
float LayoutUtility::GetFlexibleSize(const RectTransform* rt, RectAxis axis) {
  if (const LayoutElement* le = rt ? ElementOf(rt) : nullptr) {
    float v = axis == RectAxis::HORIZONTAL ? le->m_flexibleWidth : le->m_flexibleHeight;
    if (v >= 0) return v;
  }
  return 0;
}

// [SECTION] Layout groups

void LayoutGroup::Fields(FieldVisitor& v) {
  v.Visit("m_padding", m_padding);
  v.Visit("m_spacing", m_spacing);
  v.Visit("m_childAlignment", m_childAlignment);
  v.Visit("m_childControlWidth", m_childControlWidth);
  v.Visit("m_childControlHeight", m_childControlHeight);
  v.Visit("m_childForceExpandWidth", m_childForceExpandWidth);
  v.Visit("m_childForceExpandHeight", m_childForceExpandHeight);
}

void LayoutGroup::OnEnable() {
  if (auto* rt = GetComponent<RectTransform>()) rt->SetDirty();
}
void LayoutGroup::OnDisable() {
  if (auto* rt = GetComponent<RectTransform>()) rt->SetDirty();
}

namespace {
// Measuring and placing both take their children from here, so they agree on who takes part and in
// what order. Skipped children use no spacing either.
std::vector<RectTransform*> LaidOutChildren(const Component* group) {
  std::vector<RectTransform*> out;
  for (Transform* t : group->transform()->children()) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy() || go->isDestroyed()) continue;
    RectTransform* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    if (const LayoutElement* le = ElementOf(rt); le && le->m_ignoreLayout) continue;
    out.push_back(rt);
  }
  return out;
}
}  // namespace

// Along the group's direction sizes add up; across it the largest child counts. Three children 40
// wide with spacing 5 and padding 10 on both sides give a row 120 + 10 + 20 = 150 wide, while a
// column of them is 40 + 20 = 60 wide.
float LayoutGroup::PreferredSize(RectAxis axis) const {
  const bool main = (axis == RectAxis::VERTICAL) == vertical();
  const bool control = axis == RectAxis::HORIZONTAL ? m_childControlWidth : m_childControlHeight;
  const float padding = axis == RectAxis::HORIZONTAL ? m_padding.m_left + m_padding.m_right
                                                     : m_padding.m_top + m_padding.m_bottom;
  std::vector<RectTransform*> kids = LaidOutChildren(this);
  float total = 0;
  for (RectTransform* k : kids) {
    // Without control the child's present size is used, since SetLayout will keep it.
    float s = control ? LayoutUtility::GetPreferredSize(k, axis) : k->rect().size()[int(axis)];
    total = main ? total + s : Mathf::Max(total, s);
  }
  // The size is unsigned, so without the guard an empty group would wrap around to a huge gap
  // count.
  if (main && kids.size() > 1) total += m_spacing * float(kids.size() - 1);
  return total + padding;
}

void LayoutGroup::SetLayout() {
  RectTransform* self = GetComponent<RectTransform>();
  if (!self) return;
  std::vector<RectTransform*> kids = LaidOutChildren(this);
  // The gap count further down subtracts one from the number of children and relies on this exit.
  if (kids.empty()) return;
  const Rect r = self->rect();
  const float alignX = float(int(m_childAlignment) % 3) * 0.5f;  // 0 left, 0.5 centre, 1 right
  const float alignY = float(int(m_childAlignment) / 3) * 0.5f;  // 0 top, 0.5 middle, 1 bottom

  // Horizontal is placed completely before vertical is measured, so a height that depends on width
  // is read with the new width in place.
  for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
    const RectAxis axis = RectAxis(axisIndex);
    const bool main = (axisIndex == 1) == vertical();
    const bool control = axisIndex == 0 ? m_childControlWidth : m_childControlHeight;
    const bool expand = axisIndex == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
    const float padStart = axisIndex == 0 ? m_padding.m_left : m_padding.m_top;
    const float padEnd = axisIndex == 0 ? m_padding.m_right : m_padding.m_bottom;
    const float inner = (axisIndex == 0 ? r.width : r.height) - padStart - padEnd;
    const float align = axisIndex == 0 ? alignX : alignY;

    std::vector<float> sizes(kids.size()), flex(kids.size());
    float total = 0, flexTotal = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      sizes[i] = control ? LayoutUtility::GetPreferredSize(kids[i], axis) : kids[i]->rect().size()[axisIndex];
      flex[i]  = LayoutUtility::GetFlexibleSize(kids[i], axis);
      // Force expand gives each child a weight of at least 1 but keeps larger ones: weights 0 and
      // 3 become 1 and 3.
      if (expand) flex[i] = Mathf::Max(flex[i], 1.0f);
      flexTotal += flex[i];
      total += sizes[i];
    }

    // A slot is the room reserved for a child, sizes[i] the length the child gets. They part when
    // spare space is shared out but the group doesn't control the size; the child is then aligned
    // within its larger slot.
    std::vector<float> slots = sizes;
    if (main) {
      total += m_spacing * float(kids.size() - 1);
      float spare = inner - total;
      float offset = 0;
      // With 300 inside, two children of 50 and spacing 20, 180 is spare. Weights 1 and 2 add 60
      // and 120, giving slots of 110 and 170, which with the gap fill the 300 exactly.
      if (spare > 0 && flexTotal > 0) {
        for (size_t i = 0; i < kids.size(); ++i) {
          slots[i] += spare * flex[i] / flexTotal;
          if (control) sizes[i] = slots[i];
        }
      } else if (spare > 0) {
        // Nobody claims the spare space, so the whole run of children is shifted as a block. When
        // there is no spare space the offset stays 0: children are not shrunk and run past the
        // end.
        offset = spare * align;
      }
      float pos = padStart + offset;
      for (size_t i = 0; i < kids.size(); ++i) {
        float inSlot = (slots[i] - sizes[i]) * align;
        Place(kids[i], axis, pos + inSlot, sizes[i]);
        pos += slots[i] + m_spacing;
      }
    } else {
      for (size_t i = 0; i < kids.size(); ++i) {
        float size = sizes[i];
        // Expand must be tested first because it has also made flex[i] at least 1. It forces the
        // inner size even below the preferred one, whereas a flexible child only grows: with 80
        // inside and 100 preferred, they give 80 and 100.
        if (control && expand) size = inner;
        else if (control && flex[i] > 0) size = Mathf::Max(size, inner);
        // A child larger than the inner size gets a negative shift here, so a centred one
        // overflows equally on both sides.
        Place(kids[i], axis, padStart + (inner - size) * align, size);
      }
    }
  }
}

// Changes one axis and carries the other over from the child's current values. The inset is
// measured from the left or top edge to the child's near edge, then converted to the pivot: inset
// 10, size 40 and pivot 0.5 give x = 30 or y = -30.
void LayoutGroup::Place(RectTransform* child, RectAxis axis, float inset, float size) {
  // Anchored at the parent's top-left; x runs right, y runs down from the top.
  int a = int(axis);
  Vector2 amin = child->anchorMin(), amax = child->anchorMax(), d = child->sizeDelta(), p = child->anchoredPosition();
  amin[a] = amax[a] = a == 0 ? 0.0f : 1.0f;
  d[a] = size;
  float pivot = child->pivot()[a];
  p[a] = a == 0 ? inset + size * pivot : -inset - size * (1 - pivot);
  child->SetAnchors(amin, amax);
  child->SetSizeDelta(d);
  // The position goes last because the two setters before it may add a pending Transform move to
  // the anchored position; this one overrides that.
  child->SetAnchoredPosition(p);
}

// [SECTION] Content size fitter

void ContentSizeFitter::Fields(FieldVisitor& v) {
  v.Visit("m_horizontalFit", m_horizontalFit);
  v.Visit("m_verticalFit", m_verticalFit);
}

void ContentSizeFitter::OnEnable() {
  if (auto* rt = GetComponent<RectTransform>()) rt->SetDirty();
}

void ContentSizeFitter::SetLayout() {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  // Width first: a wrapped text's height depends on it.
  for (RectAxis axis : {RectAxis::HORIZONTAL, RectAxis::VERTICAL}) {
    FitMode mode = axis == RectAxis::HORIZONTAL ? m_horizontalFit : m_verticalFit;
    if (mode == FitMode::UNCONSTRAINED) continue;
    float size = mode == FitMode::PREFERRED_SIZE ? LayoutUtility::GetPreferredSize(rt, axis)
                                                 : LayoutUtility::GetMinSize(rt, axis);
    // Applied inside the loop, so the vertical pass already measures against the fitted width.
    rt->SetSizeWithCurrentAnchors(axis, size);
  }
}

// [SECTION] Rebuilder

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  if (IsAlive(rect)) rect->SetDirty();
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!IsAlive(rect)) return;
  // The whole outermost canvas is rebuilt, not just this element's subtree. An element outside any
  // canvas is left as it is.
  if (Canvas* c = rect->canvas()) {
    c->SetLayoutDirty();
    c->Rebuild();
  }
}

// LayoutGroup itself is not registered: it is abstract, and only its row and column forms can be
// created.
REGISTER_COMPONENT(LayoutElement);
REGISTER_COMPONENT(HorizontalLayoutGroup);
REGISTER_COMPONENT(VerticalLayoutGroup);
REGISTER_COMPONENT(ContentSizeFitter);

}  // namespace engine
