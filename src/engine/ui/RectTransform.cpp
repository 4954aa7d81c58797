/*
 * Turns anchors, pivot and size into a rectangle and a Transform position, and keeps the two in
 * step. PlaceRect does the arithmetic; rect() runs it afresh up the parent chain on each call,
 * while ApplyLayout stores the resulting position in the Transform and remembers it in m_written.
 * That memory is how a later move made through the Transform is noticed. Setters change the
 * fields, call ApplyLayout for this element only, and mark the outermost canvas, which leaves
 * children's stored positions to a later layout.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"

namespace engine {

Rect Rect::Intersect(const Rect& a, const Rect& b) {
  float x0 = Mathf::Max(a.xMin(), b.xMin()), y0 = Mathf::Max(a.yMin(), b.yMin());
  float x1 = Mathf::Min(a.xMax(), b.xMax()), y1 = Mathf::Min(a.yMax(), b.yMax());
  // For disjoint inputs the upper edge is pulled up to the lower one: spans 0..10 and 20..30 give
  // a zero width at 20 instead of -10.
  return MinMax(x0, y0, Mathf::Max(x0, x1), Mathf::Max(y0, y1));
}

// The anchors span part of the parent and sizeDelta is added to that span. In a parent running
// from -100 to 100, anchors 0 and 1 with sizeDelta -20 and pivot 0.5 give size 180, a pivot at 0
// and a rectangle starting at -90. When both anchors coincide the span is zero and sizeDelta is
// the size itself.
RectPlacement PlaceRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                        const Vector2& anchoredPosition, const Vector2& sizeDelta, const Vector2& pivot) {
  Vector2 lo = parent.min() + Vector2::Scale(parent.size(), anchorMin);
  Vector2 hi = parent.min() + Vector2::Scale(parent.size(), anchorMax);
  Vector2 size = (hi - lo) + sizeDelta;
  Vector2 reference = lo + Vector2::Scale(hi - lo, pivot);
  RectPlacement out;
  out.localPosition = reference + anchoredPosition;
  out.rect = Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
  return out;
}

void RectTransform::Fields(FieldVisitor& v) {
  v.Visit("m_anchorMin", m_anchorMin);
  v.Visit("m_anchorMax", m_anchorMax);
  v.Visit("m_anchoredPosition", m_anchoredPosition);
  v.Visit("m_sizeDelta", m_sizeDelta);
  v.Visit("m_pivot", m_pivot);
}

void RectTransform::Awake() {
  // Content's anchored position wins over the node's x, y; the node keeps z.
  m_hasWritten = false;
  ApplyLayout();
}

void RectTransform::OnEnable() { SetDirty(); }
void RectTransform::OnDisable() { SetDirty(); }

// Looks only at the direct parent. A plain object in between makes this element a root for layout,
// even inside a canvas.
RectTransform* RectTransform::parentRect() const {
  Transform* p = transform() ? transform()->parent() : nullptr;
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

// The walk starts at this object and goes on past the first canvas found, so the topmost one wins
// over nested ones.
Canvas* RectTransform::canvas() const {
  Canvas* found = nullptr;
  for (Transform* t = transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
  return found;
}

// The driven size matters only without a parent rectangle. Nothing is cached, so the cost grows
// with nesting depth.
Rect RectTransform::rect() const {
  if (RectTransform* parent = parentRect())
    return PlaceRect(parent->rect(), m_anchorMin, m_anchorMax, m_anchoredPosition, m_sizeDelta, m_pivot).rect;
  Vector2 size = m_driven ? m_drivenSize : m_sizeDelta;
  return Rect(-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y);
}

void RectTransform::ApplyLayout() {
  RectTransform* parent = parentRect();
  if (!parent || !transform()) return;  // a root keeps the pose its Transform has
  Vector3 lp = transform()->localPosition();
  // The difference since the last write is somebody's move. If 10 was written and the Transform
  // now reads 15, the anchored position gains 5 and the placement below arrives at 15 again.
  // Without m_hasWritten the first call would mistake the initial pose for a move.
  if (m_hasWritten && (lp.x != m_written.x || lp.y != m_written.y))
    m_anchoredPosition += Vector2(lp.x - m_written.x, lp.y - m_written.y);
  RectPlacement p = PlaceRect(parent->rect(), m_anchorMin, m_anchorMax, m_anchoredPosition, m_sizeDelta, m_pivot);
  if (p.localPosition.x != lp.x || p.localPosition.y != lp.y)
    transform()->SetLocalPosition(Vector3(p.localPosition.x, p.localPosition.y, lp.z));
  m_written    = p.localPosition;
  m_hasWritten = true;
}

void RectTransform::SetDirty() {
  if (Canvas* c = canvas()) c->SetLayoutDirty();
}

// The first ApplyLayout takes in a pending Transform move under the old anchors, the second places
// with the new ones. The anchored position is kept, so the element shifts along with its reference
// point.
void RectTransform::SetAnchorMin(const Vector2& v) { ApplyLayout(); m_anchorMin = v; ApplyLayout(); SetDirty(); }
void RectTransform::SetAnchorMax(const Vector2& v) { ApplyLayout(); m_anchorMax = v; ApplyLayout(); SetDirty(); }
void RectTransform::SetAnchors(const Vector2& min, const Vector2& max) {
  ApplyLayout();
  m_anchorMin = min;
  m_anchorMax = max;
  ApplyLayout();
  SetDirty();
}
void RectTransform::SetAnchoredPosition(const Vector2& v) {
  m_anchoredPosition = v;
  m_hasWritten = false;  // an explicit position overrides any pending Transform move
  ApplyLayout();
  SetDirty();
}
void RectTransform::SetSizeDelta(const Vector2& v) {
  // Repeated layouts that arrive at the same size stop here and don't mark the canvas again.
  if (v == m_sizeDelta) return;
  ApplyLayout();
  m_sizeDelta = v;
  ApplyLayout();
  SetDirty();
}
void RectTransform::SetPivot(const Vector2& v) { ApplyLayout(); m_pivot = v; ApplyLayout(); SetDirty(); }

// Subtracts what the anchors already span: for 200 wide in a parent of 300 with anchors 0 and 1,
// sizeDelta becomes -100. Without a parent rectangle the span is 0.
void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
  int i = int(axis);
  Rect parent = parentRect() ? parentRect()->rect() : Rect();
  float span = (m_anchorMax[i] - m_anchorMin[i]) * (i == 0 ? parent.width : parent.height);
  Vector2 d = m_sizeDelta;
  d[i] = size - span;
  SetSizeDelta(d);
}

void RectTransform::SetInsetAndSizeFromParentEdge(int edge, float inset, float size) {
  int axis = (edge == 2 || edge == 3) ? 1 : 0;
  bool end = edge == 1 || edge == 2;  // right or top
  float anchor = end ? 1.0f : 0.0f;
  Vector2 amin = m_anchorMin, amax = m_anchorMax, d = m_sizeDelta, pos = m_anchoredPosition;
  amin[axis] = anchor;
  amax[axis] = anchor;
  d[axis]    = size;
  // Right and top insets point in the negative direction: inset 10, size 40 and pivot 0.5 give -30
  // there and 30 at the left or bottom.
  pos[axis]  = end ? -inset - size * (1 - m_pivot[axis]) : inset + size * m_pivot[axis];
  // The fields are set directly so that SetAnchoredPosition places the element once, with all new
  // values together.
  m_anchorMin = amin;
  m_anchorMax = amax;
  m_sizeDelta = d;
  SetAnchoredPosition(pos);
}

void RectTransform::GetLocalCorners(Vector3 out[4]) const {
  Rect r = rect();
  out[0] = Vector3(r.xMin(), r.yMin(), 0);
  out[1] = Vector3(r.xMin(), r.yMax(), 0);
  out[2] = Vector3(r.xMax(), r.yMax(), 0);
  out[3] = Vector3(r.xMax(), r.yMin(), 0);
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  GetLocalCorners(out);
  for (int i = 0; i < 4; ++i) out[i] = transform()->TransformPoint(out[i]);
}

Vector2 RectTransform::WorldToLocal(const Vector3& world) const {
  Vector3 p = transform()->InverseTransformPoint(world);
  return Vector2(p.x, p.y);
}

bool RectTransform::RaycastPlane(const Ray& ray, Vector2& outLocal, float& outDistance) const {
  Transform* t = transform();
  if (!t) return false;
  Plane plane(t->forward(), t->position());
  float enter = 0;
  if (!plane.Raycast(ray, enter)) return false;
  Vector2 local = WorldToLocal(ray.GetPoint(enter));
  // Coordinates that are not finite count as a miss. The outputs are written only on success, so a
  // caller's earlier values survive a miss.
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
  outLocal    = local;
  outDistance = enter;
  return true;
}

bool RectTransform::RaycastLocal(const Ray& ray, Vector2& outLocal, float& outDistance) const {
  Vector2 local;
  float enter = 0;
  // The rectangle is computed only after the plane is hit. One with negative width or height
  // contains no point and is never hit.
  if (!RaycastPlane(ray, local, enter) || !rect().Contains(local)) return false;
  outLocal    = local;
  outDistance = enter;
  return true;
}

// The size is copied, so the pointer need not outlive the call; null goes back to sizeDelta. The
// canvas is not marked here.
void RectTransform::SetDrivenSize(const Vector2* size) {
  m_driven = size != nullptr;
  if (size) m_drivenSize = *size;
}

REGISTER_COMPONENT(RectTransform);

}  // namespace engine
