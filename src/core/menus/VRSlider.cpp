/*
 * Keeps a fraction and its picture in step. OnEnable finds the background, fill and width the
 * other methods rely on. OnDrag turns the pointer into a fraction of that width, and SetPercent
 * stores it, redraws through Reposition and tells the listeners.
 */
#include "core/menus/VRSlider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace quom {

REGISTER_COMPONENT(VRSlider);

void VRSlider::Fields(engine::FieldVisitor& v) {
  engine::Button::Fields(v);
  v.Visit("percent", percent);
}

void VRSlider::OnEnable() {
  engine::Button::OnEnable();
  engine::Transform* parent = transform()->parent();
  sliderBackground = parent ? parent->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
  engine::Transform* first = parent ? parent->GetChild(0) : nullptr;
  // The handle may itself be the first child, and it must not be resized as the fill.
  sliderFill = first && first != transform() ? first->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
  if (engine::RectTransform* bg = sliderBackground.Get()) baseWidth = bg->rect().width;
  Reposition();
}

void VRSlider::Reposition() {
  if (engine::RectTransform* fill = sliderFill.Get())
    fill->SetSizeWithCurrentAnchors(engine::RectAxis::HORIZONTAL, baseWidth * percent);
  engine::Vector3 local = transform()->localPosition();
  // At width 200 and percent 0.75 the fill is 150 wide and the handle sits at 150 - 100 = 50.
  transform()->SetLocalPosition(engine::Vector3(baseWidth * percent - baseWidth * 0.5f, local.y, 0));
}

void VRSlider::SetPercent(float value) {
  const float clamped = engine::Mathf::Clamp01(value);
  const bool  changed = clamped != percent;
  percent = clamped;
  Reposition();
  // Sent after the redraw, and not repeated while a drag stays past an end.
  if (changed) onPercentChanged.Invoke(percent);
}

// The pointer's spot on the background's plane, measured from its left edge.
void VRSlider::OnDrag(engine::PointerEventData& data) {
  engine::RectTransform* bg = sliderBackground.Get();
  if (!bg || baseWidth <= 0) return;
  engine::Ray ray;
  if (data.hasRay) ray = data.ray;
  else if (engine::Canvas* c = bg->canvas(); !c || !c->ScreenPointToRay(data.position, ray)) return;
  engine::Vector2 local;
  float distance = 0;
  if (!bg->RaycastPlane(ray, local, distance)) return;
  const engine::Rect r = bg->rect();
  // r.x is the left edge: with r.x = -100, width 200 and local.x = 50 this gives 150 / 200 = 0.75.
  SetPercent((local.x - r.x) / baseWidth);
}

}  // namespace quom
