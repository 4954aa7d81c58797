/*
 * Turns pointer rays, screen points and typed keys into calls on the handler interfaces that
 * components implement. A pointer's path is ProcessPointer: cast against the registered
 * GraphicRaycasters, sort the hits front to back, then run enter and exit, press and release, drag
 * and scroll on the front hit, in that order. ExecuteEvents finds the object that takes an event
 * and calls its components. The state that lasts between frames, such as what is hovered, pressed
 * or dragged, sits in one PointerState per pointer id, while the selection is shared by all
 * pointers and receives text and keys. Handlers may destroy or disable objects, so targets are
 * held as Ref and read again after calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <tuple>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

// [SECTION] Index
//  - Result order
//  - Sending events
//  - Graphic ray caster
//  - Event system: pointers, enter and exit, press, drag, selection

namespace engine {

// [SECTION] Result order

bool RaycastResult::FrontMostFirst(const RaycastResult& a, const RaycastResult& b) {
  // Lexicographic, so the order is strict and weak even across canvases.
  auto key = [](const RaycastResult& r) {
    // Tuples compare field by field and the smaller one is in front, so the values where larger
    // means nearer the viewer are negated: depth 7 becomes -7 and sorts before depth 3. An overlay
    // with sorting order 0 starts (0, 0, ...) and beats a world canvas of order 5, which starts
    // (1, -5, ...). The module slot comes before depth because depths are comparable only within
    // one canvas; it keeps the hits of two tied canvases from interleaving.
    return std::make_tuple(r.overlay ? 0 : 1, -r.sortingOrder, r.overlay ? 0.0f : r.canvasDistance,
                           r.module.slot(), -r.depth, r.distance, r.index);
  };
  return key(a) < key(b);
}

// [SECTION] Sending events

namespace {

// The handler interfaces are not derived from Component, so this is a cross-cast to a sibling
// base; null means the component does not implement H.
template <class H>
bool Is(Component* c) { return dynamic_cast<H*>(c) != nullptr; }

// Must stay in step with Invoke: an event type needs a case in both switches. One without a case
// here counts as not handled.
bool Handles(Component* c, UIEvent e) {
  switch (e) {
    case UIEvent::POINTER_ENTER: return Is<IPointerEnterHandler>(c);
    case UIEvent::POINTER_EXIT: return Is<IPointerExitHandler>(c);
    case UIEvent::POINTER_DOWN: return Is<IPointerDownHandler>(c);
    case UIEvent::POINTER_UP: return Is<IPointerUpHandler>(c);
    case UIEvent::POINTER_CLICK: return Is<IPointerClickHandler>(c);
    case UIEvent::INITIALIZE_POTENTIAL_DRAG: return Is<IInitializePotentialDragHandler>(c);
    case UIEvent::BEGIN_DRAG: return Is<IBeginDragHandler>(c);
    case UIEvent::DRAG: return Is<IDragHandler>(c);
    case UIEvent::END_DRAG: return Is<IEndDragHandler>(c);
    case UIEvent::DROP: return Is<IDropHandler>(c);
    case UIEvent::SCROLL: return Is<IScrollHandler>(c);
    case UIEvent::SELECT: return Is<ISelectHandler>(c);
    case UIEvent::DESELECT: return Is<IDeselectHandler>(c);
  }
  return false;
}

// Dereferences the cast without a check, so call it only on a component for which Handles(c, e)
// returned true.
void Invoke(Component* c, UIEvent e, PointerEventData& d) {
  switch (e) {
    case UIEvent::POINTER_ENTER: dynamic_cast<IPointerEnterHandler*>(c)->OnPointerEnter(d); break;
    case UIEvent::POINTER_EXIT: dynamic_cast<IPointerExitHandler*>(c)->OnPointerExit(d); break;
    case UIEvent::POINTER_DOWN: dynamic_cast<IPointerDownHandler*>(c)->OnPointerDown(d); break;
    case UIEvent::POINTER_UP: dynamic_cast<IPointerUpHandler*>(c)->OnPointerUp(d); break;
    case UIEvent::POINTER_CLICK: dynamic_cast<IPointerClickHandler*>(c)->OnPointerClick(d); break;
    case UIEvent::INITIALIZE_POTENTIAL_DRAG:
      dynamic_cast<IInitializePotentialDragHandler*>(c)->OnInitializePotentialDrag(d);
      break;
    case UIEvent::BEGIN_DRAG: dynamic_cast<IBeginDragHandler*>(c)->OnBeginDrag(d); break;
    case UIEvent::DRAG: dynamic_cast<IDragHandler*>(c)->OnDrag(d); break;
    case UIEvent::END_DRAG: dynamic_cast<IEndDragHandler*>(c)->OnEndDrag(d); break;
    case UIEvent::DROP: dynamic_cast<IDropHandler*>(c)->OnDrop(d); break;
    case UIEvent::SCROLL: dynamic_cast<IScrollHandler*>(c)->OnScroll(d); break;
    case UIEvent::SELECT: dynamic_cast<ISelectHandler*>(c)->OnSelect(d); break;
    case UIEvent::DESELECT: dynamic_cast<IDeselectHandler*>(c)->OnDeselect(d); break;
  }
}

}  // namespace

// Asks the same question of each component as Execute does, so a target found through it has at
// least one component to call at that moment. Disabled components do not count, which lets the
// search in GetEventHandler pass over them to a parent.
bool ExecuteEvents::CanHandle(const GameObject* target, UIEvent e) {
  if (!IsAlive(target) || !target->activeInHierarchy()) return false;
  for (size_t i = 0; i < target->componentCount(); ++i) {
    Component* c = target->componentAt(i);
    if (IsAlive(c) && c->isActiveAndEnabled() && Handles(c, e)) return true;
  }
  return false;
}

bool ExecuteEvents::Execute(GameObject* target, PointerEventData& data, UIEvent e) {
  if (!IsAlive(target)) return false;
  // The handlers are collected before the first call, since a handler may add or remove components
  // and shift the indices. Each is checked again before its turn, so one that an earlier handler
  // destroyed or disabled is skipped.
  std::vector<Ref<Component>> handlers;
  for (size_t i = 0; i < target->componentCount(); ++i) {
    Component* c = target->componentAt(i);
    if (IsAlive(c) && c->isActiveAndEnabled() && Handles(c, e)) handlers.emplace_back(c);
  }
  for (const Ref<Component>& h : handlers)
    if (Component* c = h.Get(); c && c->isActiveAndEnabled()) Invoke(c, e, data);
  // True means handlers were found, even if some were skipped in the loop above.
  return !handlers.empty();
}

// Climbs from start, itself included, to the first object that can handle e. A hit on a label
// inside a button thus resolves to the button when the label has no click handler of its own.
GameObject* ExecuteEvents::GetEventHandler(GameObject* start, UIEvent e) {
  if (!IsAlive(start)) return nullptr;
  for (Transform* t = start->transform(); t; t = t->parent())
    if (CanHandle(t->gameObject(), e)) return t->gameObject();
  return nullptr;
}

// Only the nearest handling object gets the event; its ancestors do not, even if they handle the
// same type. The result tells the caller who took it, which ProcessPress stores as the pressed
// object.
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* start, PointerEventData& data, UIEvent e) {
  GameObject* handler = GetEventHandler(start, e);
  if (handler) Execute(handler, data, e);
  return handler;
}

// [SECTION] Graphic ray caster

void GraphicRaycaster::Fields(FieldVisitor& v) { v.Visit("m_ignoreReversedGraphics", m_ignoreReversedGraphics); }

void GraphicRaycaster::OnEnable() {
  if (UISystem* s = UISystem::Get()) s->raycasters.emplace_back(this);
}

void GraphicRaycaster::OnDisable() {
  // Expired entries are removed in the same pass, so the list does not gather dead references.
  if (UISystem* s = UISystem::Find())
    std::erase_if(s->raycasters, [&](const Ref<GraphicRaycaster>& r) { return r == this || !r; });
}

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

namespace {

// Every RectMask between the graphic and its canvas lets the world point through.
bool InsideMasks(const Graphic* g, const Vector3& world) {
  for (Transform* t = g->transform(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (auto* m = go->GetComponent<RectMask>(); m && m->isActiveAndEnabled())
      if (RectTransform* rt = go->GetComponent<RectTransform>(); rt && !rt->rect().Contains(rt->WorldToLocal(world)))
        return false;
    // The break comes after the mask test, so a RectMask on the canvas object itself still clips.
    // Masks above the nearest canvas have no effect.
    if (go->GetComponent<Canvas>()) break;
  }
  return true;
}

// Appends this canvas's hits to out and sorts only that new part. Results already in out from
// other casters stay as they are; RaycastAll merges them later.
void CastCanvas(const GraphicRaycaster& caster, Canvas& canvas, const Ray& ray, float maxDistance, bool overlay,
                const Vector2& screen, bool ignoreReversed, std::vector<RaycastResult>& out) {
  canvas.Rebuild();
  size_t first = out.size();
  float nearest = Mathf::Infinity;
  for (const Ref<Graphic>& ref : canvas.graphics()) {
    Graphic* g = ref.Get();
    // A negative depth excludes a graphic from hits. Depths are read after the Rebuild above, so
    // they match the current hierarchy.
    if (!g || !g->isActiveAndEnabled() || !g->raycastTarget() || g->depth() < 0) continue;
    RectTransform* rt = g->rectTransform();
    if (!rt) continue;
    Vector3 forward = g->transform()->forward();
    // A graphic faces the viewer when the ray runs along its forward axis. Ray (0, 0, 1) against
    // forward (0, 0, 1) gives 1 and is kept; turned by 180 degrees it gives -1 and is skipped, as
    // is an edge-on graphic at 0. Overlays skip this test.
    if (!overlay && ignoreReversed && Vector3::Dot(ray.direction, forward) <= 0) continue;
    Vector2 local;
    float distance = 0;
    if (!rt->RaycastLocal(ray, local, distance) || distance > maxDistance) continue;
    if (!g->IsRaycastLocationValid(local)) continue;
    Vector3 world = ray.GetPoint(distance);
    if (!InsideMasks(g, world)) continue;
    RaycastResult r;
    r.gameObject     = g->gameObject();
    r.graphic        = g;
    r.module         = const_cast<GraphicRaycaster*>(&caster);
    r.distance       = overlay ? 0.0f : distance;
    r.worldPosition  = world;
    r.worldNormal    = -forward;
    r.screenPosition = screen;
    r.depth          = g->depth();
    r.sortingOrder   = canvas.sortingOrder();
    r.overlay        = overlay;
    nearest = Mathf::Min(nearest, r.distance);
    out.push_back(r);
  }
  // Every hit of the canvas gets the distance of its nearest hit, so the canvas sorts as one
  // block. With hits at 2.0 and 2.5 on one canvas and 2.2 on another of the same sorting order,
  // both hits of the first come ahead of the 2.2.
  for (size_t i = first; i < out.size(); ++i) out[i].canvasDistance = nearest;
  std::sort(out.begin() + std::ptrdiff_t(first), out.end(), RaycastResult::FrontMostFirst);
}

}  // namespace

// World ray form: overlays are refused because they are hit through a screen point. No screen
// position is known here, so the overload taking PointerEventData fills it in afterwards.
void GraphicRaycaster::Raycast(const Ray& ray, std::vector<RaycastResult>& out, float maxDistance) const {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled() || !isActiveAndEnabled() || c->isOverlay()) return;
  CastCanvas(*this, *c, ray, maxDistance, false, Vector2(), m_ignoreReversedGraphics, out);
}

void GraphicRaycaster::RaycastScreen(const Vector2& screen, std::vector<RaycastResult>& out) const {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled() || !isActiveAndEnabled()) return;
  c->Rebuild();  // an overlay takes its screen pose here
  Ray ray;
  if (!c->ScreenPointToRay(screen, ray)) return;
  CastCanvas(*this, *c, ray, Mathf::Infinity, c->isOverlay(), screen, m_ignoreReversedGraphics, out);
}

// Picks the cast by canvas kind. A ray is preferred for a canvas that is not an overlay; otherwise
// the screen point is used. An overlay therefore gets no hits from a pointer that carries only a
// ray.
void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) const {
  Canvas* c = canvas();
  if (!c) return;
  if (!c->isOverlay() && data.hasRay) {
    size_t first = out.size();
    Raycast(data.ray, out, data.maxDistance);
    for (size_t i = first; i < out.size(); ++i) out[i].screenPosition = data.position;
  } else if (data.hasScreenPosition) {
    RaycastScreen(data.position, out);
  }
}

// [SECTION] Event system

void EventSystem::Fields(FieldVisitor& v) {
  v.Visit("m_dragThreshold", m_dragThreshold);
  v.Visit("m_readInput", m_readInput);
}

void EventSystem::OnEnable() {
  if (UISystem* s = UISystem::Get()) s->eventSystem = this;
}

void EventSystem::OnDisable() {
  // Sends the pending exits, so hovered elements do not keep their highlighted state once this
  // system stops processing pointers.
  for (PointerState& p : m_pointers) HandleEnterExit(p.data, nullptr);
  // Another EventSystem may have become current since, and must not be cleared by this one.
  if (UISystem* s = UISystem::Find(); s && s->eventSystem == this) s->eventSystem = nullptr;
}

EventSystem* EventSystem::current() {
  UISystem* s = UISystem::Find();
  return s ? s->eventSystem.Get() : nullptr;
}

// Finds the state for an id or creates it on first use, so ids need no registration.
// ReleasePointer is the counterpart that removes it.
EventSystem::PointerState& EventSystem::State(int pointerId) {
  for (PointerState& p : m_pointers)
    if (p.id == pointerId) return p;
  m_pointers.push_back({});
  m_pointers.back().id = pointerId;
  m_pointers.back().data.pointerId = pointerId;
  return m_pointers.back();
}

PointerEventData& EventSystem::GetPointerEventData(int pointerId) { return State(pointerId).data; }

const PointerEventData* EventSystem::FindPointerEventData(int pointerId) const {
  for (const PointerState& p : m_pointers)
    if (p.id == pointerId) return &p.data;
  return nullptr;
}

// An id of -2 matches any pointer; the mouse fed through Update is -1.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  for (const PointerState& p : m_pointers)
    if ((pointerId == -2 || p.id == pointerId) && p.data.pointerEnter) return true;
  return false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const {
  UISystem* s = UISystem::Find();
  if (!s) return;
  // Loops over a copy of the list, so casters that register or unregister during a cast cannot
  // invalidate the iteration.
  for (const Ref<GraphicRaycaster>& r : std::vector<Ref<GraphicRaycaster>>(s->raycasters))
    if (GraphicRaycaster* caster = r.Get(); caster && caster->isActiveAndEnabled()) caster->Raycast(data, out);
  std::stable_sort(out.begin(), out.end(), RaycastResult::FrontMostFirst);
  // The index is the final rank across all canvases, so it can be assigned only after the sort.
  for (size_t i = 0; i < out.size(); ++i) out[i].index = int(i);
}

// Runs one pointer for one frame. The order matters: the hit must be known before enter and exit,
// and the press must be recorded before ProcessDrag looks at it. On a release ProcessPress clears
// pointerDrag, so no drag event follows in that frame.
void EventSystem::ProcessPointer(const PointerInput& in) {
  PointerState& state = State(in.pointerId);
  PointerEventData& d = state.data;
  d.frame       = Time::frameCount();
  d.button      = in.button;
  d.used        = false;
  d.hasRay      = in.hasRay;
  d.ray         = in.ray;
  d.maxDistance = in.maxDistance;
  d.scrollDelta = in.scrollDelta;
  d.hasScreenPosition = in.hasScreenPosition;
  // Saved before either branch below overwrites the position, as the delta is measured from it.
  Vector2 oldPosition = d.position;
  if (in.hasScreenPosition) d.position = in.screenPosition;

  m_scratch.clear();
  RaycastAll(d, m_scratch);
  RaycastResult hit = m_scratch.empty() ? RaycastResult() : m_scratch.front();
  if (!in.hasScreenPosition && in.hasRay) {
    // A laser without a screen point measures movement in canvas units: on the canvas it hits,
    // else (while it holds a press or a drag) on the canvas it pressed.
    const RaycastResult& ref = hit.isValid() ? hit : d.pointerPressRaycast;
    GraphicRaycaster* caster = ref.module.Get();
    Canvas* c = caster ? caster->canvas() : nullptr;
    Vector2 local;
    float distance = 0;
    // A ray that hits nothing and holds nothing leaves the position unchanged, so its delta is
    // zero.
    if (c && c->rectTransform() && (hit.isValid() || d.pointerPress || d.pointerDrag) &&
        c->rectTransform()->RaycastPlane(in.ray, local, distance))
      d.position = local;
  }
  // The first frame of a pointer has no earlier position, so its delta is forced to zero instead
  // of a jump from the default. Later, going from (100, 50) to (103, 54) gives (3, 4).
  d.delta = state.fresh ? Vector2() : d.position - oldPosition;
  state.fresh = false;
  d.pointerCurrentRaycast = hit;

  GameObject* over = hit.gameObject.Get();
  HandleEnterExit(d, over);
  over = d.pointerCurrentRaycast.gameObject.Get();  // handlers may have destroyed it
  ProcessPress(state, over, in.pressed, in.released);
  ProcessDrag(d);
  over = d.pointerCurrentRaycast.gameObject.Get();
  if (over && d.scrollDelta.sqrMagnitude() > 0) ExecuteEvents::ExecuteHierarchy(over, d, UIEvent::SCROLL);
}

namespace {
// Returns the closest ancestor of a, a included, that b lies under, or null when they share none
// or either is null.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
  if (!a || !b) return nullptr;
  for (Transform* t = a->transform(); t; t = t->parent())
    if (b->transform()->IsChildOf(t)) return t->gameObject();
  return nullptr;
}
}  // namespace

// Moves the hover from d.pointerEnter to newEnter, telling only the objects whose state changes.
// Going from Panel/A to Panel/B exits A and enters B, while Panel hears nothing. d.hovered lists
// the entered objects outermost first, which is why the full exit walks it backwards. Null for
// newEnter leaves everything.
void EventSystem::HandleEnterExit(PointerEventData& d, GameObject* newEnter) {
  if (!newEnter || !d.pointerEnter) {
    // Leave everything that was entered, most recent first.
    std::vector<Ref<GameObject>> hovered;
    // The list is emptied before any handler runs, so a nested call from an exit handler does not
    // send the same exits again.
    hovered.swap(d.hovered);
    for (auto it = hovered.rbegin(); it != hovered.rend(); ++it)
      ExecuteEvents::Execute(it->Get(), d, UIEvent::POINTER_EXIT);
    d.pointerEnter = nullptr;
    if (!newEnter) return;
  }
  if (d.pointerEnter == newEnter) return;
  // With no previous element the root is null, and the enter chain below then runs all the way up
  // to the topmost parent.
  GameObject* root = CommonRoot(d.pointerEnter.Get(), newEnter);
  if (GameObject* old = d.pointerEnter.Get()) {
    // Exit from the old element up to (not including) the shared ancestor.
    for (Transform* t = old->transform(); t && t->gameObject() != root; t = t->parent()) {
      GameObject* go = t->gameObject();
      ExecuteEvents::Execute(go, d, UIEvent::POINTER_EXIT);
      std::erase_if(d.hovered, [&](const Ref<GameObject>& h) { return h == go || !h; });
    }
  }
  d.pointerEnter = newEnter;
  // Enter from the shared ancestor's child down to the new element, outermost first.
  std::vector<GameObject*> chain;
  for (Transform* t = newEnter->transform(); t && t->gameObject() != root; t = t->parent()) chain.push_back(t->gameObject());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Ref<GameObject> go(*it);
    if (!go) continue;
    ExecuteEvents::Execute(go.Get(), d, UIEvent::POINTER_ENTER);
    d.hovered.push_back(go);
  }
}

// A press is handled before a release, so a call carrying both gives a complete click. The release
// order is pointer-up, then click or drop, then end-drag.
void EventSystem::ProcessPress(PointerState& state, GameObject* over, bool pressed, bool released) {
  PointerEventData& d = state.data;
  if (pressed) {
    d.eligibleForClick    = true;
    d.delta               = Vector2();
    d.dragging            = false;
    d.useDragThreshold    = true;
    d.pressPosition       = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;

    // A press moves the selection (to nothing when the element is not selectable).
    SetSelectedGameObject(over ? ExecuteEvents::GetEventHandler(over, UIEvent::SELECT) : nullptr);
    // Read again because the select and deselect handlers may have destroyed the element; the same
    // is done after pointer-down.
    over = d.pointerCurrentRaycast.gameObject.Get();

    GameObject* newPressed = over ? ExecuteEvents::ExecuteHierarchy(over, d, UIEvent::POINTER_DOWN) : nullptr;
    over = d.pointerCurrentRaycast.gameObject.Get();
    // An element that handles clicks but not pointer-down still becomes the pressed object;
    // otherwise the release would have nothing to match for a click.
    if (!newPressed && over) newPressed = ExecuteEvents::GetEventHandler(over, UIEvent::POINTER_CLICK);

    const double now = Time::unscaledTime();
    // Counts presses on the same object, each less than 0.3 s after the one before. Presses at
    // 1.0, 1.2 and 1.6 s count 1, 2, 1, as the last gap is 0.4 s.
    if (newPressed && state.lastPress == newPressed && now - d.clickTime < 0.3f) ++d.clickCount;
    else d.clickCount = 1;
    d.clickTime     = now;
    state.lastPress = newPressed;

    d.pointerPress    = newPressed;
    d.rawPointerPress = over;
    // The drag target is looked up separately and may differ from the pressed object, as with a
    // button inside a scroll view.
    d.pointerDrag     = over ? ExecuteEvents::GetEventHandler(over, UIEvent::DRAG) : nullptr;
    // Must follow the reset of useDragThreshold above: this event is where a handler such as
    // Slider turns the threshold off.
    if (GameObject* drag = d.pointerDrag.Get()) ExecuteEvents::Execute(drag, d, UIEvent::INITIALIZE_POTENTIAL_DRAG);
  }
  if (released) {
    // A separate Ref, so that if the pointer-up handler destroys the object, the click test below
    // sees null.
    Ref<GameObject> press = d.pointerPress;
    if (press) ExecuteEvents::Execute(press.Get(), d, UIEvent::POINTER_UP);
    over = d.pointerCurrentRaycast.gameObject.Get();
    GameObject* clickHandler = over ? ExecuteEvents::GetEventHandler(over, UIEvent::POINTER_CLICK) : nullptr;
    // A click needs the release to resolve to the same object as the press, so sliding off a
    // button before letting go cancels it. A drop is sent only when no click was, and goes to what
    // lies under the pointer, not to the dragged object.
    if (press && press == clickHandler && d.eligibleForClick) ExecuteEvents::Execute(press.Get(), d, UIEvent::POINTER_CLICK);
    else if (d.dragging && over) ExecuteEvents::ExecuteHierarchy(over, d, UIEvent::DROP);
    d.eligibleForClick = false;
    d.pointerPress     = nullptr;
    d.rawPointerPress  = nullptr;
    if (d.dragging)
      if (GameObject* drag = d.pointerDrag.Get()) ExecuteEvents::Execute(drag, d, UIEvent::END_DRAG);
    d.dragging    = false;
    d.pointerDrag = nullptr;
  }
}

void EventSystem::ProcessDrag(PointerEventData& d) {
  if (!d.pointerDrag) return;
  if (!d.dragging) {
    // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 36 + 64 =
    // 100 and starts the drag. The distance is from the press point, so slow movement adds up over
    // frames.
    bool far = (d.position - d.pressPosition).sqrMagnitude() >= m_dragThreshold * m_dragThreshold;
    if (d.useDragThreshold && !far) return;
    ExecuteEvents::Execute(d.pointerDrag.Get(), d, UIEvent::BEGIN_DRAG);
    d.dragging = true;
    // A drag takes over from a press on something else (a button inside a scroll view).
    if (d.pointerPress && !(d.pointerPress == d.pointerDrag)) {
      ExecuteEvents::Execute(d.pointerPress.Get(), d, UIEvent::POINTER_UP);
      d.eligibleForClick = false;
      d.pointerPress     = nullptr;
      d.rawPointerPress  = nullptr;
    }
  }
  if (d.dragging && d.IsPointerMoving())
    if (GameObject* drag = d.pointerDrag.Get()) ExecuteEvents::Execute(drag, d, UIEvent::DRAG);
}

// Ends a pointer that goes away: exit, pointer-up and end-drag are sent so handlers can reset, but
// no click or drop, since nothing was released on purpose over a target. An unknown id is ignored.
void EventSystem::ReleasePointer(int pointerId) {
  auto it = std::find_if(m_pointers.begin(), m_pointers.end(), [&](const PointerState& p) { return p.id == pointerId; });
  if (it == m_pointers.end()) return;
  PointerEventData& d = it->data;
  HandleEnterExit(d, nullptr);
  if (GameObject* press = d.pointerPress.Get()) ExecuteEvents::Execute(press, d, UIEvent::POINTER_UP);
  if (d.dragging)
    if (GameObject* drag = d.pointerDrag.Get()) ExecuteEvents::Execute(drag, d, UIEvent::END_DRAG);
  // Handlers may have added pointers; find it again before erasing.
  std::erase_if(m_pointers, [&](const PointerState& p) { return p.id == pointerId; });
}

// Stores the mouse state for the next Update. Position and button keep the latest value, but
// scroll adds up: two feeds of (0, 1) arrive as (0, 2).
void EventSystem::FeedMouse(const Vector2& screenPosition, bool leftDown, const Vector2& scroll) {
  m_mouseFed      = true;
  m_mousePosition = screenPosition;
  m_mouseDown     = leftDown;
  m_mouseScroll  += scroll;
}

void EventSystem::Update() {
  // With several systems enabled, only the current one acts, so input is not delivered twice.
  if (current() != this) return;
  if (m_readInput) {
    FeedMouse(Input::mousePosition(), Input::GetMouseButton(0), Input::mouseScrollDelta());
    // Text and keys go out before the pointer is processed, so they reach the element selected
    // before a click in this frame moves the selection.
    if (!Input::inputString().empty()) SendText(Input::inputString());
    if (Input::GetKeyDown(KeyCode::BACKSPACE)) SendKey(UIKey::BACKSPACE);
    if (Input::GetKeyDown(KeyCode::DELETE_KEY)) SendKey(UIKey::DELETE);
    if (Input::GetKeyDown(KeyCode::RETURN)) SendKey(UIKey::ENTER);
    if (Input::GetKeyDown(KeyCode::ESCAPE)) SendKey(UIKey::ESCAPE);
  }
  if (!m_mouseFed) return;
  PointerInput in;
  in.pointerId      = -1;
  in.screenPosition = m_mousePosition;
  // The button level becomes edges by comparing with the last frame: up, down, down, up gives a
  // press on the second frame and a release on the fourth.
  in.pressed        = m_mouseDown && !m_mouseWasDown;
  in.released       = !m_mouseDown && m_mouseWasDown;
  in.scrollDelta    = m_mouseScroll;
  m_mouseWasDown    = m_mouseDown;
  // Cleared once handed over, or the same scroll would be applied again every frame.
  m_mouseScroll     = Vector2();
  ProcessPointer(in);
}

// The new selection is stored before the deselect call, so handlers already see it. Calls made
// from inside select or deselect handlers are ignored through m_selecting, which prevents
// recursion. Null clears the selection.
void EventSystem::SetSelectedGameObject(GameObject* go) {
  if (m_selecting || m_selected == go) return;
  m_selecting = true;
  Ref<GameObject> old = m_selected;
  m_selected = go;
  if (old) ExecuteEvents::Execute(old.Get(), m_selectData, UIEvent::DESELECT);
  // Tested through the Ref again, as the deselect handler may have destroyed the new object.
  if (m_selected) ExecuteEvents::Execute(m_selected.Get(), m_selectData, UIEvent::SELECT);
  m_selecting = false;
}

namespace {
// Calls send on each text-input handler of go, each read again before its turn.
template <class F>
void SendToTextHandlers(GameObject* go, F&& send) {
  if (!go) return;
  std::vector<Ref<Component>> handlers;
  for (size_t i = 0; i < go->componentCount(); ++i)
    if (Component* c = go->componentAt(i); IsAlive(c) && c->isActiveAndEnabled() && dynamic_cast<ITextInputHandler*>(c))
      handlers.emplace_back(c);
  for (const Ref<Component>& h : handlers)
    if (Component* c = h.Get()) send(*dynamic_cast<ITextInputHandler*>(c));
}
}  // namespace

// Goes to the selected object alone, without climbing to its parents as pointer events do. With
// nothing selected the text is dropped.
void EventSystem::SendText(const std::string& utf8) {
  SendToTextHandlers(m_selected.Get(), [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::SendKey(UIKey key) {
  SendToTextHandlers(m_selected.Get(), [&](ITextInputHandler& h) { h.OnKey(key); });
}

REGISTER_COMPONENT(GraphicRaycaster);
REGISTER_COMPONENT(EventSystem);

}  // namespace engine
