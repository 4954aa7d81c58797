#pragma once
// The immediate-mode GUI for tool panels: functions added here run once per frame and build
// their widgets anew each time; the GUI draws over the main camera's image at the end of the
// frame's rendering. Widgets are identified by their labels (add "##id" to tell equal labels apart).

#include <functional>
#include <string_view>

#include "engine/core/Callback.h"
#include "engine/math/Math.h"

namespace engine {
class Texture2D;
}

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

  // [Drawing] over every window, in call order, only inside a panel function. Rects are screen
  // pixels from the top-left corner (the GUI's own axes).
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool  Contains(const Vector2& guiPoint) const;
  };
  static void FillRect(const Rect& rect, const Color& color);
  // The texture's pixels stretched over the rect (uploaded first when it changed).
  static void DrawTexture(const Rect& rect, Texture2D& texture);
  // Text in the UI's font (Chinese included) at a pixel size; lines break at "\n". Each line is
  // centred in the rect, or starts at its left edge from its top.
  static void Label(const Rect& rect, std::string_view text, float pixelSize, const Color& color, bool centred = true);
  // A button without looks over the rect: true in the frame the left button comes up on it after
  // it went down on it (a press begun elsewhere or before the button was there does not count).
  // The id tells buttons apart ("##name").
  static bool InvisibleButton(const char* id, const Rect& rect);
  // The screen of the GUI frame being built, in pixels.
  static Vector2 frameSize();
  // Whether labels draw this character with the UI's font (after a frame that asked for it).
  static bool HasGlyph(uint32_t codepoint);

  // The pointer as the GUI sees it: screen pixels from the bottom-left, left button, wheel steps.
  static void FeedMouse(const Vector2& screen, bool leftDown, float wheel = 0);
  // True when the pointer is over a GUI window (game input should then leave it alone).
  static bool WantsPointer();

  // Triangles the last GUI frame produced (0 when no panel ran); for tests and stats.
  static int lastVertexCount();

  // Builds one GUI frame now and draws it into the bound target when a GL context exists.
  // The frame loop calls this after the cameras (feeding it the mouse first); tests may call it
  // directly.
  static void RunFrame(float deltaTime, const Vector2& screenSize);
  // Draws the last frame's GUI again, without building it anew (a screenshot after a re-render).
  static void RedrawLastFrame();
  // Frees the GUI context and its GPU objects.
  static void Shutdown();
};

}  // namespace engine
