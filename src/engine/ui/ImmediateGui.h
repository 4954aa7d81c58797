#pragma once
// The immediate-mode GUI for tool panels: functions added here run once per frame and build
// their widgets anew each time; the GUI draws over the main camera's image at the end of the
// frame's rendering. Widgets are identified by their labels (add "##id" to tell equal labels apart).

#include <functional>
#include <string_view>

#include "engine/core/Callback.h"
#include "engine/math/Math.h"

namespace engine {

class ImmediateGui {
public:
  // A panel function, run inside the GUI frame; the key removes it.
  static CallbackKey AddPanel(std::function<void()> panel);
  static void        RemovePanel(const CallbackKey& key);
  static size_t      panelCount();

  // [Widgets] only inside a panel function. Begin returns false for a collapsed window
  // (End must still be called).
  static bool Begin(const char* title, bool* open = nullptr);
  static void End();
  static void Text(std::string_view text);
  static bool Button(const char* label);
  static bool Checkbox(const char* label, bool* value);
  static bool SliderFloat(const char* label, float* value, float min, float max);
  static void SameLine();
  static void Separator();

  // The pointer as the GUI sees it: screen pixels from the bottom-left, left button, wheel steps.
  static void FeedMouse(const Vector2& screen, bool leftDown, float wheel = 0);
  // True when the pointer is over a GUI window (game input should then leave it alone).
  static bool WantsPointer();

  // Triangles the last GUI frame produced (0 when no panel ran); for tests and stats.
  static int lastVertexCount();

  // Builds one GUI frame now and draws it into the bound target when a GL context exists.
  // The frame loop calls this after the cameras; tests may call it directly.
  static void RunFrame(float deltaTime, const Vector2& screenSize);
  // Frees the GUI context and its GPU objects.
  static void Shutdown();
};

}  // namespace engine
