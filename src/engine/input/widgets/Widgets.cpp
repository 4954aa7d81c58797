/*
 * Turns a pointer position on a UI rectangle into a tilt vector and moves a knob to match. Press
 * and drag both go through PointAt, which stores m_input; pointer release and disabling both clear
 * it, so no tilt outlives the component's active time. Snapping is applied on reading, so the knob
 * still shows the unsnapped tilt.
 */
#include "engine/input/widgets/Widgets.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

REGISTER_COMPONENT(OnScreenJoystick);
REGISTER_COMPONENT(EventTrigger);

void OnScreenJoystick::Fields(FieldVisitor& v) {
  v.Visit("m_handle", m_handle);
  v.Visit("m_handleRange", m_handleRange);
  v.Visit("m_deadZone", m_deadZone);
  v.Visit("m_snapX", m_snapX);
  v.Visit("m_snapY", m_snapY);
}

void OnScreenJoystick::OnDisable() { Release(); }
void OnScreenJoystick::OnPointerDown(PointerEventData& data) { PointAt(data.position); }
void OnScreenJoystick::OnDrag(PointerEventData& data) { PointAt(data.position); }
void OnScreenJoystick::OnPointerUp(PointerEventData&) { Release(); }

void OnScreenJoystick::PointAt(const Vector2& screen) {
  RectTransform* rt = gameObject()->GetComponent<RectTransform>();
  Canvas*        canvas = rt ? rt->canvas() : nullptr;
  Ray            ray;
  Vector2        local;
  float          distance = 0;
  // A position that cannot be mapped onto the rectangle's plane leaves the previous tilt standing.
  if (!canvas || !canvas->ScreenPointToRay(screen, ray) || !rt->RaycastPlane(ray, local, distance)) return;
  const Rect    r      = rt->rect();
  const Vector2 radius = r.size() * 0.5f;
  if (std::fabs(radius.x) < 1e-4f || std::fabs(radius.y) < 1e-4f) return;
  // Each axis is divided by its own half size: on a 200 by 100 rectangle, a point 50 right of and
  // 50 above the centre gives (0.5, 1), length 1.118, cut below to about (0.447, 0.894).
  Vector2 v((local.x - r.center().x) / radius.x, (local.y - r.center().y) / radius.y);
  const float mag = v.magnitude();
  if (mag > 1) v = v / mag;
  m_input = v.magnitude() < m_deadZone ? Vector2() : v;
  if (RectTransform* h = m_handle.Get())
    h->SetAnchoredPosition(Vector2(m_input.x * radius.x, m_input.y * radius.y) * m_handleRange);
}

void OnScreenJoystick::Release() {
  m_input = Vector2();
  if (RectTransform* h = m_handle.Get()) h->SetAnchoredPosition(Vector2());
}

float OnScreenJoystick::Snapped(float value, bool snap) const {
  if (!snap || value == 0) return value;
  return value > 0 ? 1.0f : -1.0f;
}
float OnScreenJoystick::Horizontal() const { return Snapped(m_input.x, m_snapX); }
float OnScreenJoystick::Vertical() const { return Snapped(m_input.y, m_snapY); }

}  // namespace engine
