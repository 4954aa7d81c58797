#pragma once
// On-screen input widgets for a touch overlay: a joystick and an event trigger.

#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class RectTransform;

// A thumb stick on a UI element: a press inside it and the drag that follows tilt it, the
// release lets it spring back to rest. Values are -1..1 from the element's centre.
class OnScreenJoystick : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
  // [Content]
  Ref<RectTransform> m_handle;        // the knob, moved with the tilt (optional)
  float              m_handleRange = 1;    // knob travel, as a fraction of the radius
  float              m_deadZone    = 0;    // tilts below this (0..1) read as rest
  bool               m_snapX       = false;  // the horizontal value reads -1, 0 or 1
  bool               m_snapY       = false;

  void Fields(FieldVisitor& v) override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;

  float   Horizontal() const;
  float   Vertical() const;
  Vector2 Direction() const { return {Horizontal(), Vertical()}; }
  // Tilts it as a pointer at that screen position would (tests and scripted input).
  void    PointAt(const Vector2& screenPosition);
  void    Release();

private:
  float Snapped(float value, bool snap) const;
  Vector2 m_input;  // -1..1, inside the unit circle
};

// Pointer events of its object passed on to callbacks added at run time.
class EventTrigger : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
  Callback<void(PointerEventData&)> pointerDown;
  Callback<void(PointerEventData&)> pointerUp;

  void OnPointerDown(PointerEventData& data) override { pointerDown.Invoke(data); }
  void OnPointerUp(PointerEventData& data) override { pointerUp.Invoke(data); }
};

}  // namespace engine
