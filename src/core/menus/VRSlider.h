#pragma once
// A button shaped as a horizontal slider: the handle sits on its background (the parent's
// rectangle) at percent of its width, and the fill (the parent's first child) grows with it.
// Dragging moves percent in the background's own units.

#include "engine/core/Callback.h"
#include "engine/ui/UI.h"

namespace quom {

class VRSlider : public engine::Button, public engine::IDragHandler {
public:
  // [Content]
  float percent = 0;  // 0..1

  // [Run time]
  engine::Ref<engine::RectTransform> sliderBackground;
  engine::Ref<engine::RectTransform> sliderFill;
  float                              baseWidth = 1;  // canvas units
  engine::Callback<void(float)>      onPercentChanged;

  void Fields(engine::FieldVisitor& v) override;
  void OnEnable() override;
  void OnDrag(engine::PointerEventData& data) override;

  float GetPercent() const { return percent; }
  // Clamped to 0..1; moves the handle and the fill.
  void SetPercent(float value);
  void Reposition();
};

}  // namespace quom
