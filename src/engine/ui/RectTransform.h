#pragma once
// Rectangles for UI elements. A RectTransform sits beside an object's Transform and places it
// inside its parent's rectangle by anchors, pivot and size; the Transform keeps rotation and
// local scale, and its local x, y follow the anchored position (z is left alone).
//
// Local rectangle coordinates are relative to the pivot, in canvas units, +x right, +y up.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

class Canvas;

struct Rect {
  float x = 0, y = 0;           // bottom-left corner
  float width = 0, height = 0;  // may be negative for a squeezed rectangle

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}

  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside.
  constexpr bool Contains(const Vector2& p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  static Rect MinMax(float xMin, float yMin, float xMax, float yMax) { return {xMin, yMin, xMax - xMin, yMax - yMin}; }
  // The overlap, zero-sized at the nearest edge when there is none.
  static Rect Intersect(const Rect& a, const Rect& b);
  friend constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
};

enum class RectAxis { HORIZONTAL = 0, VERTICAL = 1 };

// Pure placement math, shared by RectTransform and the tests.
struct RectPlacement {
  Rect    rect;           // relative to the pivot
  Vector2 localPosition;  // the pivot in the parent's local space
};
RectPlacement PlaceRect(const Rect& parentRect, const Vector2& anchorMin, const Vector2& anchorMax,
                        const Vector2& anchoredPosition, const Vector2& sizeDelta, const Vector2& pivot);

class RectTransform : public Component {
public:
  // [Content] anchors and pivot are fractions of the parent's rectangle (0..1);
  // sizeDelta is the size beyond the anchors' span, in canvas units.
  Vector2 m_anchorMin{0.5f, 0.5f};
  Vector2 m_anchorMax{0.5f, 0.5f};
  Vector2 m_anchoredPosition{0, 0};  // pivot from the anchors' reference point
  Vector2 m_sizeDelta{100, 100};
  Vector2 m_pivot{0.5f, 0.5f};

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  const Vector2& anchorMin() const { return m_anchorMin; }
  const Vector2& anchorMax() const { return m_anchorMax; }
  const Vector2& anchoredPosition() const { return m_anchoredPosition; }
  const Vector2& sizeDelta() const { return m_sizeDelta; }
  const Vector2& pivot() const { return m_pivot; }
  void SetAnchorMin(const Vector2& v);
  void SetAnchorMax(const Vector2& v);
  void SetAnchors(const Vector2& min, const Vector2& max);
  void SetAnchoredPosition(const Vector2& v);
  void SetSizeDelta(const Vector2& v);
  void SetPivot(const Vector2& v);
  // Sets sizeDelta so the rectangle gets this size along the axis with the current anchors.
  void SetSizeWithCurrentAnchors(RectAxis axis, float size);
  // Pins one edge: anchors on that edge of the parent, inset from it, and this size across it.
  void SetInsetAndSizeFromParentEdge(int edge /*0 left, 1 right, 2 top, 3 bottom*/, float inset, float size);

  // The rectangle in local space, relative to the pivot (follows the parent's size at once).
  Rect    rect() const;
  Vector2 size() const { return rect().size(); }
  // The parent's rectangle, or nullptr at a root.
  RectTransform* parentRect() const;
  // The outermost canvas this element belongs to (nullptr when none).
  Canvas* canvas() const;

  // Corners in order bottom-left, top-left, top-right, bottom-right.
  void GetLocalCorners(Vector3 out[4]) const;
  void GetWorldCorners(Vector3 out[4]) const;
  // A world point on this element's plane, in local rectangle coordinates.
  Vector2 WorldToLocal(const Vector3& world) const;
  // The ray meets this rectangle's plane inside the rectangle; outLocal and outDistance when it does.
  bool RaycastLocal(const Ray& ray, Vector2& outLocal, float& outDistance) const;
  // Where the ray meets this element's plane (inside the rectangle or not).
  bool RaycastPlane(const Ray& ray, Vector2& outLocal, float& outDistance) const;

  // Writes the layout position into the Transform, first taking over any move someone made
  // through the Transform since the last write (so both ways of moving an element work).
  void ApplyLayout();
  // Marks the canvas for a rect and layout rebuild before its next draw or ray cast.
  void SetDirty();

  // For a canvas root: the size the canvas imposes (screen size for an overlay), or none.
  void SetDrivenSize(const Vector2* size);

private:
  bool    m_hasWritten = false;
  Vector2 m_written{0, 0};
  bool    m_driven = false;
  Vector2 m_drivenSize{0, 0};
};

}  // namespace engine
