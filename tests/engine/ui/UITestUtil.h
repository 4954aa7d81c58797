/*
 * Builds canvases, images and pointer inputs in code, so that UI tests need neither a scene file
 * nor a real pointing device. A test makes a canvas first and then passes it as the parent of its
 * elements. Pointer inputs are plain values that the test hands on itself, and recorders placed on
 * elements write what reaches them to one shared log.
 */
#pragma once
// Small builders for UI tests: canvases and elements made in code.

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/ui/UI.h"

namespace uitest {

using namespace engine;

inline GameObject* MakeCanvas(const std::string& name, RenderMode mode, const Vector2& size,
                              const Vector3& position = Vector3::zero(), float scale = 1, int sortingOrder = 0) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetPosition(position);
  go->transform()->SetLocalScale(Vector3(scale, scale, scale));
  auto* canvas = go->AddComponent<Canvas>();
  canvas->SetRenderMode(mode);
  canvas->SetSortingOrder(sortingOrder);
  // No RectTransform is added here; it comes with the Canvas, so this line must stay after
  // AddComponent<Canvas>().
  go->GetComponent<RectTransform>()->SetSizeDelta(size);
  go->AddComponent<GraphicRaycaster>();
  return go;
}

// A child element centred at pos (from the parent's centre) with a plain image.
inline GameObject* MakeImage(GameObject* parent, const std::string& name, const Vector2& pos, const Vector2& size) {
  GameObject* go = GameObject::Create(name, parent->transform());
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(pos);
  go->AddComponent<Image>();
  return go;
}

// Records every pointer event it receives as "<name>:<event>".
class EventRecorder : public Component,
                      public IPointerEnterHandler,
                      public IPointerExitHandler,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler {
public:
  // Static, so events from different elements keep their order relative to each other. Nothing
  // here empties it, so entries stay until a test clears them.
  inline static std::vector<std::string> log;
  void OnPointerEnter(PointerEventData&) override { log.push_back(gameObject()->name() + ":enter"); }
  void OnPointerExit(PointerEventData&) override { log.push_back(gameObject()->name() + ":exit"); }
  void OnPointerDown(PointerEventData&) override { log.push_back(gameObject()->name() + ":down"); }
  void OnPointerUp(PointerEventData&) override { log.push_back(gameObject()->name() + ":up"); }
  void OnPointerClick(PointerEventData&) override { log.push_back(gameObject()->name() + ":click"); }
};

// target is a point to aim at, not a direction; the ray's direction is the difference of the two
// points.
inline PointerInput RayPointer(const Vector3& origin, const Vector3& target, bool pressed = false, bool released = false) {
  PointerInput in;
  in.hasRay = true;
  in.hasScreenPosition = false;
  in.ray = Ray(origin, target - origin);
  in.pressed = pressed;
  in.released = released;
  return in;
}

// The flags hasRay and hasScreenPosition are not touched and keep the defaults of PointerInput.
inline PointerInput ScreenPointer(const Vector2& screen, bool pressed = false, bool released = false) {
  PointerInput in;
  in.screenPosition = screen;
  in.pressed = pressed;
  in.released = released;
  return in;
}

}  // namespace uitest
