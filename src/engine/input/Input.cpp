/*
 * Keeps one shared record of device state that feeding calls write and game code polls. Each
 * frame, BeginFrame must run before the new events are fed, because it clears the previous frame's
 * edges, deltas and lists while held keys, positions, focus and size carry over. Feeders compare
 * an event with the stored state to derive down, up and changed flags. Blocking the pointer or
 * capturing the keyboard leaves the recorded device state alone; the block is applied when buttons
 * and touches are read.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <bitset>

#include "engine/core/World.h"

namespace engine {

namespace {
constexpr int kMouseButtons = 8;
constexpr int64_t kMouseTouchId = -1;  // the finger the mouse plays

struct State {
  std::bitset<kKeyCodeSlots> held, down, up;
  std::string                text;
  std::bitset<kMouseButtons> mouseHeld, mouseDown, mouseUp;
  Vector2                    mouse, mouseDelta, scroll;
  // False until a position arrives, so the first one doesn't count as a jump from the origin.
  bool                       mouseKnown = false;
  std::vector<Touch>         touches;
  bool                       focus = true, focusChanged = false;
  bool                       resized = false;
  Vector2Int                 size{1280, 720};
  std::vector<std::string>   dropped;
  bool                       quit = false;
  bool                       mouseAsTouch = false;
  std::vector<const void*>   keyboardOwners;
  bool                       pointerBlocked = false;
};
State s;
// touches() returns a reference, so it needs an empty list that outlives the call while the
// pointer is blocked.
const std::vector<Touch> kNoTouches;

// Gives the bitset index of a key, or -1 for NONE and values outside 1..127. Callers must test for
// -1 because bitset's operator[] does no range check.
int Slot(KeyCode key) {
  int k = int(key);
  return (k > 0 && k < kKeyCodeSlots) ? k : -1;
}
bool Button(int b) { return b >= 0 && b < kMouseButtons; }
}  // namespace

bool Input::GetKey(KeyCode key) { int k = Slot(key); return k >= 0 && s.held[size_t(k)]; }
bool Input::GetKeyDown(KeyCode key) { int k = Slot(key); return k >= 0 && s.down[size_t(k)]; }
bool Input::GetKeyUp(KeyCode key) { int k = Slot(key); return k >= 0 && s.up[size_t(k)]; }
bool Input::anyKey() { return s.held.any() || s.mouseHeld.any(); }
bool Input::anyKeyDown() { return s.down.any() || s.mouseDown.any(); }
const std::string& Input::inputString() { return s.text; }

// Owners form a set compared by address, so capturing twice still needs only one release.
void Input::CaptureKeyboard(const void* owner) {
  if (std::find(s.keyboardOwners.begin(), s.keyboardOwners.end(), owner) == s.keyboardOwners.end())
    s.keyboardOwners.push_back(owner);
}
void Input::ReleaseKeyboard(const void* owner) { std::erase(s.keyboardOwners, owner); }
bool Input::keyboardCaptured() { return !s.keyboardOwners.empty(); }

bool Input::GetMouseButton(int b) { return Button(b) && !s.pointerBlocked && s.mouseHeld[size_t(b)]; }
bool Input::GetMouseButtonDown(int b) { return Button(b) && !s.pointerBlocked && s.mouseDown[size_t(b)]; }
bool Input::GetMouseButtonUp(int b) { return Button(b) && !s.pointerBlocked && s.mouseUp[size_t(b)]; }
bool Input::GetMouseButtonRaw(int b) { return Button(b) && s.mouseHeld[size_t(b)]; }
void Input::SetPointerBlocked(bool blocked) { s.pointerBlocked = blocked; }
bool Input::pointerBlocked() { return s.pointerBlocked; }
Vector2 Input::mousePosition() { return s.mouse; }
Vector2 Input::mouseDelta() { return s.mouseDelta; }
Vector2 Input::mouseScrollDelta() { return s.scroll; }

int Input::touchCount() { return int(touches().size()); }
// The range check goes through touchCount(), which is 0 while the pointer is blocked, so every
// index then yields a default Touch.
Touch Input::GetTouch(int i) { return (i >= 0 && i < touchCount()) ? s.touches[size_t(i)] : Touch{}; }
const std::vector<Touch>& Input::touches() { return s.pointerBlocked ? kNoTouches : s.touches; }

bool Input::hasFocus() { return s.focus; }
bool Input::focusChanged() { return s.focusChanged; }
bool Input::resized() { return s.resized; }
Vector2Int Input::windowSize() { return s.size; }
const std::vector<std::string>& Input::droppedFiles() { return s.dropped; }
bool Input::quitRequested() { return s.quit; }

void Input::BeginFrame() {
  s.down.reset();
  s.up.reset();
  s.text.clear();
  s.mouseDown.reset();
  s.mouseUp.reset();
  s.mouseDelta = Vector2::zero();
  s.scroll     = Vector2::zero();
  // Ended touches were reported for a frame; the rest sit still until they move.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::ENDED || t.phase == TouchPhase::CANCELED; });
  for (Touch& t : s.touches) {
    t.phase         = TouchPhase::STATIONARY;
    t.deltaPosition = Vector2::zero();
  }
  s.focusChanged = false;
  s.resized      = false;
  s.dropped.clear();
}

void Input::SetKey(KeyCode key, bool down) {
  int k = Slot(key);
  if (k < 0) return;
  size_t i = size_t(k);
  // Edges add up within a frame: a press and release between two BeginFrame calls leaves both down
  // and up set, with held false.
  if (down && !s.held[i]) s.down[i] = true;  // key repeat is not a new press
  if (!down && s.held[i]) s.up[i] = true;
  s.held[i] = down;
}

void Input::AddText(std::string_view utf8) { s.text.append(utf8); }

void Input::SetMouseButton(int b, bool down) {
  if (!Button(b)) return;
  size_t i = size_t(b);
  // Must run before mouseHeld is updated below, since the comparison is what tells a real change
  // from a repeated event.
  if (s.mouseAsTouch && b == 0 && down != s.mouseHeld[i])
    SetTouch(kMouseTouchId, s.mouse, down ? TouchPhase::BEGAN : TouchPhase::ENDED);
  if (down && !s.mouseHeld[i]) s.mouseDown[i] = true;
  if (!down && s.mouseHeld[i]) s.mouseUp[i] = true;
  s.mouseHeld[i] = down;
}

void Input::SetMousePosition(const Vector2& p) {
  // Sums every motion of the frame: moves from x 100 to 110 and then 115 give a delta of 15.
  if (s.mouseKnown) s.mouseDelta += p - s.mouse;
  s.mouse      = p;
  s.mouseKnown = true;
  if (s.mouseAsTouch && s.mouseHeld[0]) SetTouch(kMouseTouchId, p, TouchPhase::MOVED);
}

void Input::WarpMouse(const Vector2& p) {
  // Later motion is measured from this point, so the warp doesn't show up in the next delta
  // either.
  s.mouse      = p;
  s.mouseKnown = true;
  if (s.mouseAsTouch && s.mouseHeld[0]) SetTouch(kMouseTouchId, p, TouchPhase::MOVED);
}

void Input::AddScroll(const Vector2& steps) { s.scroll += steps; }

void Input::SetTouch(int64_t fingerId, const Vector2& position, TouchPhase phase) {
  auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
  if (it == s.touches.end()) {
    if (phase != TouchPhase::BEGAN) return;  // a finger we never saw go down
    s.touches.push_back(Touch{fingerId, position, Vector2::zero(), TouchPhase::BEGAN});
    return;
  }
  // Accumulates, as several moves can arrive in one frame; BeginFrame zeroes it.
  it->deltaPosition += position - it->position;
  it->position = position;
  // A touch that began this frame stays BEGAN until it ends.
  if (phase == TouchPhase::MOVED && it->phase == TouchPhase::BEGAN) return;
  // A touch that begins and ends within one frame is therefore reported only as ENDED.
  it->phase = phase;
}

void Input::SetFocus(bool focused) {
  // Repeated reports stop here, so components are notified only of real changes.
  if (focused == s.focus) return;
  s.focus        = focused;
  s.focusChanged = true;
  if (!focused) {
    // Keys released while away never send their up event.
    s.up |= s.held;
    s.held.reset();
    s.mouseUp |= s.mouseHeld;
    s.mouseHeld.reset();
  }
  // Comes last so that hooks polling Input already see the new focus and the released keys.
  if (World* w = World::Current()) w->BroadcastFocus(focused);
}

void Input::SetWindowSize(int width, int height) {
  // Ignoring empty sizes keeps windowSize() positive, so callers can divide by it.
  if (width <= 0 || height <= 0) return;
  if (s.size.x != width || s.size.y != height) s.resized = true;
  s.size = {width, height};
}

void Input::AddDroppedFile(std::string path) { s.dropped.push_back(std::move(path)); }
void Input::RequestQuit() { s.quit = true; }
void Input::SetMouseAsTouch(bool on) { s.mouseAsTouch = on; }
bool Input::mouseAsTouch() { return s.mouseAsTouch; }
// Also drops keyboard owners, the pointer block and mouse-as-touch, and restores focus without
// notifying components.
void Input::Reset() { s = State{}; }

}  // namespace engine
