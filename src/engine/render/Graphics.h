#pragma once
// The GL 3.3 core context, one per process: a window through SDL2, or headless through EGL
// surfaceless (no display, no GPU needed). Without either, rendering is skipped everywhere and
// the rest of the engine runs as usual.

#include <cstdint>
#include <string>

namespace engine {

class Texture2D;

struct WindowOptions {
  std::string title     = "Quom";
  int         width     = 1280;  // pixels
  int         height    = 720;
  bool        resizable = true;
};

class Graphics {
public:
  // Headless: an off-screen "screen" of width x height. False (logged) when EGL has no device.
  static bool InitHeadless(int width = 1280, int height = 720);
  // A window; false (logged) when there is no display or SDL cannot make a GL 3.3 context.
  static bool InitWindow(const WindowOptions& options = {});
  // Drops the context (and the window; SDL video itself stays up for the process). GPU copies of
  // meshes, textures and shaders are remade by a later context.
  static void Shutdown();

  static bool ready();     // a context is current
  static bool windowed();  // the context belongs to a window
  // The window is on the display: shown, not hidden or minimised (false without a window).
  static bool windowShown();
  static std::string videoDriver();  // SDL's video driver ("x11", "wayland"), "" before any window
  // Why the window went and could not be opened again ("" while all is well); the run must end.
  static const std::string& windowLost();
  // DISPLAY or WAYLAND_DISPLAY is set (the window may still fail to open).
  static bool DisplayAvailable();
  static std::string rendererName();  // the GL renderer string, "" without a context

  // [Screen] the window's drawable, or the headless off-screen screen; 1280 x 720 before any context.
  static int  screenWidth();
  static int  screenHeight();
  static void SetScreenSize(int width, int height);  // headless: rebuilds the screen; window: resizes it
  // Dots per inch of the window's display; 0 when unknown (no window). A value set here wins.
  static float screenDpi();
  static void  SetScreenDpi(float dpi);  // 0 gives the display's own back

  // [Pointer] locked (held in the window and hidden, motion still moves mousePosition) or free,
  // shown or hidden. Kept without a window and applied when one opens.
  static void SetCursor(bool locked, bool visible);
  static bool cursorLocked();
  static bool cursorVisible();  // a locked pointer is never shown
  // What the window itself does now (false without a window).
  static bool windowCursorLocked();
  static bool windowCursorShown();

  // Window: shows the frame (buffer swap). Headless: nothing.
  static void Present();
  // Window: turns pending SDL events into Input state. Headless: nothing.
  static void PumpEvents();

  // Copies the screen into out as RGB24, bottom row first. False (logged) without a context.
  static bool ReadScreen(Texture2D& out);
  // Writes the screen as a PNG (written to a temporary file, then renamed). False (logged) on failure.
  static bool SaveScreenshot(const std::string& path);

  // Bumped by each new context; GPU handles made under another one are stale.
  static uint32_t contextGeneration();

  // Window: waits for the display's refresh at each Present (on by default). Off while something
  // else paces the frames (a headset).
  static void SetVSync(bool on);

  // [Native] The context's own window-system handles, for a device that draws from the same
  // context (an XR runtime). Plain pointers: no window-system type reaches this header.
  struct NativeContext {
    enum class Api { NONE, GLX, EGL };
    Api       api      = Api::NONE;
    void*     display  = nullptr;  // GLX: the X display; EGL: the EGL display
    void*     context  = nullptr;  // GLXContext or EGLContext
    void*     config   = nullptr;  // GLXFBConfig or EGLConfig (may be none for EGL)
    uintptr_t drawable = 0;        // GLX: the window's drawable
    uint32_t  visualId = 0;        // GLX: the visual of the config
    void* (*getProcAddress)(const char*) = nullptr;  // EGL: eglGetProcAddress
    int glMajor = 0, glMinor = 0;  // the context's GL version
  };
  static NativeContext nativeContext();
};

}  // namespace engine
