#pragma once
// Device state the game reads each frame: keys, text, mouse, touches, focus, resize, dropped files.
// The window layer feeds it during the frame's input phase; edges (down/up, this-frame lists)
// last exactly one frame. Tests feed it by hand.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {

#define ENGINE_KEYCODE_LIST(K_)                                                                  \
  K_(NONE, 0)                                                                                    \
  K_(A, 1) K_(B, 2) K_(C, 3) K_(D, 4) K_(E, 5) K_(F, 6) K_(G, 7) K_(H, 8) K_(I, 9) K_(J, 10) K_(K, 11)     \
  K_(L, 12) K_(M, 13) K_(N, 14) K_(O, 15) K_(P, 16) K_(Q, 17) K_(R, 18) K_(S, 19) K_(T, 20) K_(U, 21)     \
  K_(V, 22) K_(W, 23) K_(X, 24) K_(Y, 25) K_(Z, 26)                                                  \
  K_(ALPHA0, 30) K_(ALPHA1, 31) K_(ALPHA2, 32) K_(ALPHA3, 33) K_(ALPHA4, 34) K_(ALPHA5, 35)           \
  K_(ALPHA6, 36) K_(ALPHA7, 37) K_(ALPHA8, 38) K_(ALPHA9, 39)                                       \
  K_(SPACE, 40) K_(RETURN, 41) K_(ESCAPE, 42) K_(TAB, 43) K_(BACKSPACE, 44) K_(DELETE_KEY, 45)        \
  K_(UP_ARROW, 50) K_(DOWN_ARROW, 51) K_(LEFT_ARROW, 52) K_(RIGHT_ARROW, 53)                        \
  K_(LEFT_SHIFT, 60) K_(RIGHT_SHIFT, 61) K_(LEFT_CONTROL, 62) K_(RIGHT_CONTROL, 63)                 \
  K_(LEFT_ALT, 64) K_(RIGHT_ALT, 65)                                                              \
  K_(F1, 70) K_(F2, 71) K_(F3, 72) K_(F4, 73) K_(F5, 74) K_(F6, 75) K_(F7, 76) K_(F8, 77) K_(F9, 78)     \
  K_(F10, 79) K_(F11, 80) K_(F12, 81)                                                              \
  K_(HOME, 90) K_(END, 91) K_(PAGE_UP, 92) K_(PAGE_DOWN, 93) K_(INSERT, 94)                          \
  K_(MINUS, 100) K_(EQUALS, 101) K_(COMMA, 102) K_(PERIOD, 103) K_(SLASH, 104)
ENGINE_ENUM(KeyCode, int32_t, ENGINE_KEYCODE_LIST)
inline constexpr int kKeyCodeSlots = 128;  // > the largest KeyCode value

#define ENGINE_TOUCHPHASE_LIST(X) X(BEGAN, 0) X(MOVED, 1) X(STATIONARY, 2) X(ENDED, 3) X(CANCELED, 4)
ENGINE_ENUM(TouchPhase, int32_t, ENGINE_TOUCHPHASE_LIST)

struct Touch {
  int64_t    fingerId = 0;
  Vector2    position;       // pixels, bottom-left origin
  Vector2    deltaPosition;  // pixels since the last frame
  TouchPhase phase = TouchPhase::BEGAN;
};

class Input {
public:
  // [Keyboard]
  static bool GetKey(KeyCode key);      // held
  static bool GetKeyDown(KeyCode key);  // went down this frame
  static bool GetKeyUp(KeyCode key);    // went up this frame
  static bool anyKey();
  static bool anyKeyDown();
  static const std::string& inputString();  // UTF-8 text typed this frame
  // A text field that has the keyboard takes it from the input actions: while any owner holds
  // it, their keyboard bindings read as released (direct polling above is unaffected).
  static void CaptureKeyboard(const void* owner);
  static void ReleaseKeyboard(const void* owner);
  static bool keyboardCaptured();

  // [Mouse] buttons 0 left, 1 right, 2 middle
  static bool    GetMouseButton(int button);
  static bool    GetMouseButtonDown(int button);
  static bool    GetMouseButtonUp(int button);
  static Vector2 mousePosition();     // pixels, bottom-left origin
  static Vector2 mouseDelta();        // pixels moved this frame
  static Vector2 mouseScrollDelta();  // wheel steps this frame (y up is away from the user)

  // While a host overlay holds the pointer (a full-screen ad, a dialog) the buttons read as up
  // and there are no touches; the raw state still shows the devices (the GUI reads it).
  static void SetPointerBlocked(bool blocked);
  static bool pointerBlocked();
  static bool GetMouseButtonRaw(int button);

  // [Touches] live touches; ended ones are reported for one frame
  static int                       touchCount();
  static Touch                     GetTouch(int index);  // a default Touch when out of range
  static const std::vector<Touch>& touches();

  // [Window]
  static bool hasFocus();
  static bool focusChanged();        // this frame
  static bool resized();             // this frame
  static Vector2Int windowSize();    // last size reported
  static const std::vector<std::string>& droppedFiles();  // this frame
  static bool quitRequested();       // the window was asked to close

  // [Feeding] the window layer and tests
  static void BeginFrame();  // drops last frame's edges
  static void SetKey(KeyCode key, bool down);
  static void AddText(std::string_view utf8);
  static void SetMouseButton(int button, bool down);
  static void SetMousePosition(const Vector2& position);  // motion accumulates into mouseDelta
  // Puts the pointer there without a motion (a script placing it): mouseDelta is unchanged.
  static void WarpMouse(const Vector2& position);
  static void AddScroll(const Vector2& steps);
  static void SetTouch(int64_t fingerId, const Vector2& position, TouchPhase phase);
  // Also tells every component of the current world (OnApplicationFocus) when it changes.
  static void SetFocus(bool focused);
  static void SetWindowSize(int width, int height);
  static void AddDroppedFile(std::string path);
  static void RequestQuit();
  // The left mouse button and the pointer also play touch 0 (a phone played with the mouse).
  static void SetMouseAsTouch(bool on);
  static bool mouseAsTouch();
  static void Reset();  // everything back to the start-up state
};

}  // namespace engine
