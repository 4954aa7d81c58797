#pragma once
// Pointer events: the per-pointer event record, the handler interfaces UI components (and the
// game's own components) implement, the canvas ray caster and the event system that turns a
// pointer's position and button into enter, exit, down, up, click, drag, drop and scroll.
//
// A pointer is a screen position (mouse, touch) or a world ray (a hand laser). Ray-cast hits
// come front-most first: overlay canvases before world canvases, then higher sorting order,
// then nearer, then later-drawn inside one canvas.

#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {

class Canvas;
class Graphic;
class GraphicRaycaster;

// [SECTION] Ray-cast results

struct RaycastResult {
  Ref<GameObject>       gameObject;  // the graphic's object
  Ref<Graphic>          graphic;
  Ref<GraphicRaycaster> module;
  float   distance = 0;              // along the ray; 0 for overlays
  Vector3 worldPosition;
  Vector3 worldNormal;
  Vector2 screenPosition;
  float   canvasDistance = 0;        // nearest hit of the same canvas (orders canvases)
  int     depth        = 0;          // draw order inside its canvas
  int     sortingOrder = 0;
  bool    overlay      = false;
  int     index        = 0;          // position in the list it came from

  bool isValid() const { return bool(gameObject); }
  // True when a is in front of b.
  static bool FrontMostFirst(const RaycastResult& a, const RaycastResult& b);
};

// [SECTION] Event record

#define ENGINE_POINTER_BUTTON_LIST(X) X(LEFT, 0) X(RIGHT, 1) X(MIDDLE, 2)
ENGINE_ENUM(PointerButton, int32_t, ENGINE_POINTER_BUTTON_LIST)

class PointerEventData {
public:
  int           pointerId = -1;
  PointerButton button    = PointerButton::LEFT;
  uint64_t      frame     = 0;      // the frame it was last filled in

  Vector2 position;                 // screen pixels; for a ray pointer without one, canvas units on the hit canvas
  Vector2 delta;                    // position change since the last frame
  Vector2 pressPosition;
  Vector2 scrollDelta;
  bool    hasScreenPosition = true;  // false for a ray-only pointer (overlays then see nothing)
  bool    hasRay = false;           // ray holds the pointer's world ray
  Ray     ray;
  float   maxDistance = std::numeric_limits<float>::infinity();

  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  Ref<GameObject> pointerEnter;     // what the pointer is over
  Ref<GameObject> pointerPress;     // what took the last pointer-down (a click goes to it)
  Ref<GameObject> rawPointerPress;  // what was under the pointer at the down
  Ref<GameObject> pointerDrag;      // what receives the drag
  std::vector<Ref<GameObject>> hovered;  // pointerEnter and its ancestors, as entered

  bool  eligibleForClick = false;
  bool  dragging         = false;
  bool  useDragThreshold = true;
  int   clickCount       = 0;
  double clickTime       = 0;  // unscaled seconds

  bool used = false;  // a handler took the event
  void Use() { used = true; }
  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

// [SECTION] Handler interfaces: implement any of them on a component.

struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler  { virtual ~IPointerExitHandler() = default;  virtual void OnPointerExit(PointerEventData&) = 0; };
struct IPointerDownHandler  { virtual ~IPointerDownHandler() = default;  virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler    { virtual ~IPointerUpHandler() = default;    virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData&) = 0;
};
struct IBeginDragHandler    { virtual ~IBeginDragHandler() = default;    virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler         { virtual ~IDragHandler() = default;         virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler      { virtual ~IEndDragHandler() = default;      virtual void OnEndDrag(PointerEventData&) = 0; };
struct IDropHandler         { virtual ~IDropHandler() = default;         virtual void OnDrop(PointerEventData&) = 0; };
struct IScrollHandler       { virtual ~IScrollHandler() = default;       virtual void OnScroll(PointerEventData&) = 0; };
struct ISelectHandler       { virtual ~ISelectHandler() = default;       virtual void OnSelect(PointerEventData&) = 0; };
struct IDeselectHandler     { virtual ~IDeselectHandler() = default;     virtual void OnDeselect(PointerEventData&) = 0; };

// Text typed while an element is selected (an input field).
#define ENGINE_UI_KEY_LIST(X) X(BACKSPACE, 0) X(DELETE, 1) X(ENTER, 2) X(ESCAPE, 3)
ENGINE_ENUM(UIKey, int32_t, ENGINE_UI_KEY_LIST)
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnKey(UIKey key) = 0;
};

#define ENGINE_UI_EVENT_LIST(X)                                                                    \
  X(POINTER_ENTER, 0) X(POINTER_EXIT, 1) X(POINTER_DOWN, 2) X(POINTER_UP, 3) X(POINTER_CLICK, 4)   \
  X(INITIALIZE_POTENTIAL_DRAG, 5) X(BEGIN_DRAG, 6) X(DRAG, 7) X(END_DRAG, 8) X(DROP, 9)            \
  X(SCROLL, 10) X(SELECT, 11) X(DESELECT, 12)
ENGINE_ENUM(UIEvent, int32_t, ENGINE_UI_EVENT_LIST)

// Sending events to objects. Handlers are the object's active, enabled components that
// implement the event's interface; each is read again before its turn, so a handler may
// destroy others.
namespace ExecuteEvents {
// Sends to every handler on target; true when there was one.
bool Execute(GameObject* target, PointerEventData& data, UIEvent event);
// Sends to the first object from start upward that handles the event; returns it (or nullptr).
GameObject* ExecuteHierarchy(GameObject* start, PointerEventData& data, UIEvent event);
// The first object from start upward that handles the event.
GameObject* GetEventHandler(GameObject* start, UIEvent event);
bool CanHandle(const GameObject* target, UIEvent event);
}  // namespace ExecuteEvents

// [SECTION] Canvas ray caster

// Put on a canvas object: finds the canvas's graphics under a pointer.
class GraphicRaycaster : public Component {
public:
  // [Content]
  bool m_ignoreReversedGraphics = true;  // a world canvas seen from behind is not hit

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  Canvas* canvas() const;
  // Appends the hits under the pointer, front-most first (among this canvas's hits). Uses the
  // pointer's ray when it has one, else its screen position.
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& outResults) const;
  // The hits along a world ray (for a world canvas; an overlay takes the ray's screen point
  // only through RaycastScreen).
  void Raycast(const Ray& ray, std::vector<RaycastResult>& outResults,
               float maxDistance = std::numeric_limits<float>::infinity()) const;
  // The hits under a screen point, in pixels from the bottom-left.
  void RaycastScreen(const Vector2& screen, std::vector<RaycastResult>& outResults) const;
};

// [SECTION] Event system

// What one pointer did this frame, for EventSystem::ProcessPointer.
struct PointerInput {
  int     pointerId = 0;
  Vector2 screenPosition;          // pixels from the bottom-left
  bool    hasScreenPosition = true;
  bool    hasRay = false;          // a world ray (world canvases use it instead of the screen point)
  Ray     ray;
  float   maxDistance = std::numeric_limits<float>::infinity();
  bool    pressed  = false;        // the button went down this frame
  bool    released = false;        // the button went up this frame
  Vector2 scrollDelta;
  PointerButton button = PointerButton::LEFT;
};

class EventSystem : public Component {
public:
  // [Content]
  float m_dragThreshold = 10;  // pixels (or canvas units for ray pointers) before a drag starts
  // Each frame, read the mouse (as pointer -1), typed text and editing keys from Input. Off
  // when the game drives its pointers itself through ProcessPointer.
  bool  m_readInput = false;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // The enabled event system of the current world (the last one enabled); nullptr when none.
  static EventSystem* current();

  // Runs one pointer through ray cast, enter and exit, down, up, click, drag and scroll.
  void ProcessPointer(const PointerInput& input);
  // The pointer went away: exits what it hovered and ends a drag.
  void ReleasePointer(int pointerId);
  // The mouse as the frame sees it; Update processes it as pointer -1 once a position was fed.
  void FeedMouse(const Vector2& screenPosition, bool leftDown, const Vector2& scroll = {});

  // Every enabled raycaster's hits, front-most first.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& outResults) const;
  // The pointer's record (made on first use) and whether it has one.
  PointerEventData& GetPointerEventData(int pointerId);
  const PointerEventData* FindPointerEventData(int pointerId) const;
  // The pointer (any pointer for -2) is over a UI element.
  bool IsPointerOverGameObject(int pointerId = -2) const;

  // [Selection] the element keys and typed text go to (an input field after a click on it).
  GameObject* currentSelectedGameObject() const { return m_selected.Get(); }
  void        SetSelectedGameObject(GameObject* go);
  // Typed text and keys for the selected element.
  void        SendText(const std::string& utf8);
  void        SendKey(UIKey key);

private:
  struct PointerState {
    int              id = 0;
    PointerEventData data;
    bool             fresh = true;
    Ref<GameObject>  lastPress;
  };
  PointerState& State(int pointerId);
  void HandleEnterExit(PointerEventData& data, GameObject* newEnter);
  void ProcessPress(PointerState& state, GameObject* over, bool pressed, bool released);
  void ProcessDrag(PointerEventData& data);

  // A list, so a record stays where it is while handlers add records for other pointers.
  std::list<PointerState>   m_pointers;
  Ref<GameObject>           m_selected;
  PointerEventData          m_selectData;
  bool                      m_selecting = false;

  bool    m_mouseFed = false;
  Vector2 m_mousePosition;
  bool    m_mouseDown = false, m_mouseWasDown = false;
  Vector2 m_mouseScroll;
  mutable std::vector<RaycastResult> m_scratch;
};

}  // namespace engine
