// The GL context and the screen.
// [SECTION] State
// [SECTION] Headless (EGL surfaceless)
// [SECTION] Window (SDL2)
// [SECTION] Screen
// [SECTION] Events
// [SECTION] Read-back and screenshots

#include "engine/render/Graphics.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/GLPrivate.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/image/Image.h"

namespace engine {

// [SECTION] State

namespace {
// Which context is live, and the switch most functions here branch on. It goes from NONE to
// HEADLESS or WINDOW once the context is current, and Shutdown takes it back to NONE. Both Init
// functions refuse to run unless it is NONE, so two contexts never exist together.
enum class Kind { NONE, HEADLESS, WINDOW };

struct State {
  Kind          kind       = Kind::NONE;
  // Counts the contexts made so far. It starts at 0 and goes up before a context is used, so a GPU
  // record still holding its default generation of 0 does not match the first context, which is 1.
  uint32_t      generation = 0;
  // Size in pixels of the drawing surface, not in window points. With no context it still holds
  // the last size set, 1280 x 720 at first.
  int           width      = 1280;
  int           height     = 720;
  // headless
  EGLDisplay    display = EGL_NO_DISPLAY;
  EGLContext    context = EGL_NO_CONTEXT;
  EGLConfig     eglConfig = nullptr;
  GLuint        screenFbo = 0, screenColor = 0, screenDepth = 0;
  // window
  SDL_Window*   window   = nullptr;
  SDL_GLContext glContext = nullptr;
  WindowOptions windowOptions;     // as the window was opened
  // Holds the setting as requested, even if the window had to open without multisampling.
  // PumpEvents compares the setting with it, so a display that cannot multisample does not cause a
  // reopening on each pump.
  int           windowSamples = 0; // the multisample count asked for then
  bool          videoUp = false;   // SDL video stays up for the process once started
  std::string   windowLost;        // why the window went and could not be opened again
  // the pointer, as last asked (kept across windows)
  bool cursorLocked  = false;
  bool cursorVisible = true;
  // In dots per inch; 0 means no override, and screenDpi then asks the display.
  float dpiOverride  = 0;
};
State g;

// What the window system keeps for the whole process while a window opens (its bus connection,
// visuals) is its own to free; the leak checker of sanitizer builds leaves it out.
struct WindowSystemAllocations {
#if defined(__SANITIZE_ADDRESS__)
  // The disable and enable calls must pair up, so they are tied to a scope: every return out of
  // InitWindow switches leak checking back on.
  WindowSystemAllocations() { __lsan_disable(); }
  ~WindowSystemAllocations() { __lsan_enable(); }
#endif
};

// A phone played with the mouse needs the pointer free and shown to drag the joystick and tap
// the buttons, whatever the game asks of the cursor.
bool PointerLocked() { return g.cursorLocked && !Input::mouseAsTouch(); }
// Mouse-as-touch wins over everything. Otherwise a locked pointer counts as hidden even when the
// game asked for it to be visible.
bool PointerShown() { return Input::mouseAsTouch() || (g.cursorVisible && !g.cursorLocked); }

// A locked pointer is relative mouse mode: hidden, held in the window, motion still reported.
void ApplyCursor() {
  // Without a window the request just stays in g; InitWindow calls this again, so a lock asked for
  // early takes effect once the window opens.
  if (g.kind != Kind::WINDOW) return;
  // A failure is reported only when locking was wanted; a failed unlock passes silently.
  if (SDL_SetRelativeMouseMode(PointerLocked() ? SDL_TRUE : SDL_FALSE) != 0 && PointerLocked())
    LogError(std::string("[Render] the pointer cannot be locked: ") + SDL_GetError());
  SDL_ShowCursor(PointerShown() ? SDL_ENABLE : SDL_DISABLE);
}

// State that belongs to the context and is lost with it, so both Init functions set it again for
// each new context.
void CommonGLState() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);  // our winding: clockwise seen from the front
  // Rows are packed without padding. An RGB row 5 pixels wide is 15 bytes, but GL's default
  // alignment of 4 would step 16 bytes per row and skew the image.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Needs the headless context still current, so Shutdown calls it before releasing that context.
// Zeroing the names makes a second call harmless.
void DestroyScreen() {
  if (g.screenFbo) glDeleteFramebuffers(1, &g.screenFbo);
  if (g.screenColor) glDeleteRenderbuffers(1, &g.screenColor);
  if (g.screenDepth) glDeleteRenderbuffers(1, &g.screenDepth);
  g.screenFbo = g.screenColor = g.screenDepth = 0;
}

// Builds the colour and depth buffers that play the part of the window. It serves both the first
// creation and later resizes, which is why it drops the previous screen first.
bool MakeScreen(int width, int height) {
  DestroyScreen();
  glGenFramebuffers(1, &g.screenFbo);
  glGenRenderbuffers(1, &g.screenColor);
  glGenRenderbuffers(1, &g.screenDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, g.screenColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, g.screenDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, g.screenFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.screenColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.screenDepth);
  // Completeness can be checked only after both attachments are in place and while the framebuffer
  // is bound.
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    LogError("[Render] the off-screen screen framebuffer is incomplete");
    DestroyScreen();
    return false;
  }
  // The public size changes only after the framebuffer proved complete, so a failed attempt does
  // not report a size that was never made.
  g.width  = width;
  g.height = height;
  return true;
}

// Both sides must lie in 1 to 16384 inclusive: 16384 x 1 passes, 0 x 720 and 16385 x 720 do not.
bool ValidSize(int width, int height) { return width > 0 && height > 0 && width <= 16384 && height <= 16384; }
}  // namespace

namespace gl {
// Both tests are needed: after Shutdown the generation keeps its number until the next context, so
// the number alone would still match while nothing is current.
bool     Current(uint32_t generation) { return g.kind != Kind::NONE && generation == g.generation; }
uint32_t Generation() { return g.generation; }
// For a window 0 is right, because framebuffer 0 is the window's own. A surfaceless context has no
// such surface and must draw into the object made by MakeScreen.
GLuint   ScreenFramebuffer() { return g.kind == Kind::HEADLESS ? g.screenFbo : 0; }
}  // namespace gl

bool Graphics::ready() { return g.kind != Kind::NONE; }
bool Graphics::windowShown() {
  if (g.kind != Kind::WINDOW) return false;
  const Uint32 flags = SDL_GetWindowFlags(g.window);
  // The flags are asked for afresh on each call, as the user can minimise the window at any
  // moment; a minimised window counts as not shown.
  return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN) && !(flags & SDL_WINDOW_MINIMIZED);
}
// Empty until SDL video has started. It keeps its answer after the window closes, since video is
// not stopped by Shutdown.
std::string Graphics::videoDriver() {
  const char* d = g.videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
  return d ? d : "";
}
const std::string& Graphics::windowLost() { return g.windowLost; }
bool Graphics::windowed() { return g.kind == Kind::WINDOW; }
uint32_t Graphics::contextGeneration() { return g.generation; }

bool Graphics::DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (w && *w);
}

std::string Graphics::rendererName() {
  if (!ready()) return "";
  const GLubyte* s = glGetString(GL_RENDERER);
  // glGetString may return null, which std::string must not be built from.
  return s ? reinterpret_cast<const char*>(s) : "";
}

// [SECTION] Headless (EGL surfaceless)

bool Graphics::InitHeadless(int width, int height) {
  if (ready()) {
    LogError("[Render] InitHeadless: a context already exists");
    return false;
  }
  if (!ValidSize(width, height)) {
    LogError("[Render] InitHeadless: bad screen size " + std::to_string(width) + " x " + std::to_string(height));
    return false;
  }
  // This is a client extension, so it is asked of EGL_NO_DISPLAY, before any display exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    LogError("[Render] EGL has no surfaceless platform; no headless rendering");
    return false;
  }
  // The display stays initialised for the whole run: terminating it unloads the driver, and a
  // later context (the next test) would load it all again.
  static EGLDisplay dpy = EGL_NO_DISPLAY;
  if (dpy == EGL_NO_DISPLAY) {
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
      LogError("[Render] EGL surfaceless display failed to initialise");
      return false;
    }
    // Stored only after eglInitialize succeeded, so a failed start is tried afresh by the next
    // call instead of leaving a dead display behind.
    dpy = d;
  }
  // EGL creates contexts for the API bound at that time and starts out with OpenGL ES, so this
  // must come before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    LogError("[Render] EGL has no desktop GL");
    return false;
  }
  EGLConfig config = nullptr;
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) config = nullptr;  // no-config context
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  // Made current with no draw or read surface; all output goes to framebuffer objects. A context
  // that was created but cannot be made current is destroyed here, because g does not own it yet.
  if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
    LogError("[Render] EGL could not make a GL 3.3 core context");
    if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
    return false;
  }
  g.display   = dpy;
  g.context   = ctx;
  g.eglConfig = config;
  // Set before MakeScreen on purpose: if that fails, Shutdown must see a live context, or it would
  // return at once and leave the EGL context behind.
  g.kind      = Kind::HEADLESS;
  ++g.generation;
  if (!MakeScreen(width, height)) {
    Shutdown();
    return false;
  }
  CommonGLState();
  Input::SetWindowSize(width, height);
  Log("[Render] headless context: " + rendererName() + ", screen " + std::to_string(width) + " x " + std::to_string(height));
  return true;
}

// [SECTION] Window (SDL2)

namespace {
// SDL video starts once per process and is never quit. SDL may fall back to its "offscreen" or
// "dummy" driver when the display does not answer at once; such a window is never seen, so only
// the drivers of a real display are allowed (unless the user names one).
bool StartVideo() {
  if (g.videoUp) return true;
  if (!std::getenv("SDL_VIDEODRIVER")) {
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // SDL tries the names from left to right, so a Wayland session falls back to X11. Without
    // WAYLAND_DISPLAY only X11 is tried.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, (w && *w) ? "wayland,x11" : "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogError(std::string("[Render] SDL video failed: ") + SDL_GetError());
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy") {
    LogError("[Render] SDL chose its \"" + driver + "\" video driver, which shows no window");
    // Undoes the start, so videoUp stays false and the next InitWindow can try again.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  g.videoUp = true;
  return true;
}
}  // namespace

// Opens the window in stages, each undoing the earlier ones on failure, and writes to g only when
// all have succeeded. After a false return there is no context and g still says NONE.
bool Graphics::InitWindow(const WindowOptions& options) {
  if (ready()) {
    LogError("[Render] InitWindow: a context already exists");
    return false;
  }
  if (!ValidSize(options.width, options.height)) {
    LogError("[Render] InitWindow: bad window size");
    return false;
  }
  if (!DisplayAvailable()) {
    Log("[Render] no display; no window");
    return false;
  }
  [[maybe_unused]] WindowSystemAllocations windowSystem;
  if (!StartVideo()) return false;
  // SDL picks the window's pixel format from these attributes when it creates the window, so they
  // must all be set before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  int samples = QualitySettings::antiAliasing();
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
  SDL_Window* win = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
  if (!win && samples > 0) {
    // The display may not offer multisampled visuals: try once more without.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    win = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                           options.height, flags);
  }
  if (!win) {
    LogError(std::string("[Render] SDL could not open a window: ") + SDL_GetError());
    return false;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    LogError(std::string("[Render] SDL could not make a GL 3.3 core context: ") + SDL_GetError());
    SDL_DestroyWindow(win);
    return false;
  }
  // A window that SDL made but does not show counts as a failure. The context goes first, then the
  // window it was made for.
  if (!(SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN) || (SDL_GetWindowFlags(win) & SDL_WINDOW_HIDDEN)) {
    LogError("[Render] the window opened but is not shown");
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(win);
    return false;
  }
  SDL_GL_SetSwapInterval(1);
  g.window        = win;
  g.glContext     = ctx;
  g.kind          = Kind::WINDOW;
  g.windowOptions = options;
  g.windowSamples = QualitySettings::antiAliasing();
  g.windowLost.clear();
  ++g.generation;
  int w = options.width, h = options.height;
  // The window may not get the size asked for, and its pixels may differ from its points, so the
  // real drawable size is read back.
  SDL_GL_GetDrawableSize(win, &w, &h);
  g.width  = w;
  g.height = h;
  CommonGLState();
  if (samples > 0) glEnable(GL_MULTISAMPLE);
  // SDL_TEXTINPUT events, the source of Input::AddText, arrive only while text input is on.
  SDL_StartTextInput();
  ApplyCursor();
  Input::SetWindowSize(w, h);
  Log("[Render] window " + std::to_string(w) + " x " + std::to_string(h) + " (" + SDL_GetCurrentVideoDriver() + ", " +
      std::to_string(samples) + "x multisampling): " + rendererName());
  return true;
}

// Ends either kind of context; calling it with none is harmless. The generation is left alone, and
// the next Init raises it. Textures are dealt with first, while the context is still current.
void Graphics::Shutdown() {
  if (g.kind == Kind::NONE) return;
  gl::ForgetTextures();
  if (g.kind == Kind::HEADLESS) {
    DestroyScreen();
    // The context is released from this thread before it is destroyed; EGL puts off destroying one
    // that is still current.
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g.display, g.context);
    g.display   = EGL_NO_DISPLAY;
    g.context   = EGL_NO_CONTEXT;
    g.eglConfig = nullptr;
  } else {
    // Video stays up: starting it again may land on SDL's invisible fallback driver.
    SDL_StopTextInput();
    SDL_GL_DeleteContext(g.glContext);
    SDL_DestroyWindow(g.window);
    g.window    = nullptr;
    g.glContext = nullptr;
  }
  g.kind = Kind::NONE;
  RenderTexture::SetActive(nullptr);
}

// [SECTION] Screen

void Graphics::SetCursor(bool locked, bool visible) {
  g.cursorLocked  = locked;
  g.cursorVisible = visible;
  ApplyCursor();
}
bool Graphics::cursorLocked() { return g.cursorLocked; }
// What the game asked for, without the mouse-as-touch exception. The two functions below ask SDL
// what the window really does.
bool Graphics::cursorVisible() { return g.cursorVisible && !g.cursorLocked; }
bool Graphics::windowCursorLocked() { return g.kind == Kind::WINDOW && SDL_GetRelativeMouseMode() == SDL_TRUE; }
bool Graphics::windowCursorShown() { return g.kind == Kind::WINDOW && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

int Graphics::screenWidth() { return g.width; }
int Graphics::screenHeight() { return g.height; }

// Takes the override first, then SDL's diagonal DPI for the display the window is on. 0 means
// unknown, as when headless, so callers must not divide by it unchecked.
float Graphics::screenDpi() {
  if (g.dpiOverride > 0) return g.dpiOverride;
  float dpi = 0;
  if (g.kind == Kind::WINDOW && SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(g.window), &dpi, nullptr, nullptr) == 0 &&
      std::isfinite(dpi) && dpi > 0)
    return dpi;
  return 0;
}

// Zero, negative, infinite or NaN input removes the override.
void Graphics::SetScreenDpi(float dpi) { g.dpiOverride = (std::isfinite(dpi) && dpi > 0) ? dpi : 0; }

void Graphics::SetScreenSize(int width, int height) {
  if (!ValidSize(width, height)) {
    LogError("[Render] SetScreenSize: bad size " + std::to_string(width) + " x " + std::to_string(height));
    return;
  }
  if (g.kind == Kind::HEADLESS) {
    MakeScreen(width, height);
  } else if (g.kind == Kind::WINDOW) {
    SDL_SetWindowSize(g.window, width, height);
    // Read back because the window manager may grant another size; a later size event in
    // PumpEvents corrects it again.
    SDL_GL_GetDrawableSize(g.window, &g.width, &g.height);
  } else {
    g.width  = width;
    g.height = height;
  }
  Input::SetWindowSize(g.width, g.height);
}

void Graphics::SetVSync(bool on) {
  // Only a failure to switch the wait off is logged; a failure to switch it on is ignored.
  if (g.kind == Kind::WINDOW && SDL_GL_SetSwapInterval(on ? 1 : 0) != 0 && !on)
    LogError(std::string("[Render] the window cannot stop waiting for the display: ") + SDL_GetError());
}

// [SECTION] Native handles

namespace {
void* EglProcAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
}  // namespace

Graphics::NativeContext Graphics::nativeContext() {
  NativeContext n;
  if (g.kind == Kind::NONE) return n;
  glGetIntegerv(GL_MAJOR_VERSION, &n.glMajor);
  glGetIntegerv(GL_MINOR_VERSION, &n.glMinor);
  if (g.kind == Kind::HEADLESS) {
    n.api            = NativeContext::Api::EGL;
    n.display        = g.display;
    n.context        = g.context;
    n.config         = g.eglConfig;
    n.getProcAddress = EglProcAddress;
    return n;
  }
  // A window: SDL made its context through GLX on X11, through EGL elsewhere.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "x11" && gl::CurrentGlxContext(n)) return n;
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    n.api     = NativeContext::Api::EGL;
    n.display = eglGetCurrentDisplay();
    n.context = eglGetCurrentContext();
    EGLint id = 0;
    EGLint count = 0;
    EGLConfig config = nullptr;
    if (eglQueryContext(n.display, n.context, EGL_CONFIG_ID, &id)) {
      // The context knows only its config's id, so the config handle is looked up again by that
      // id.
      const EGLint attribs[] = {EGL_CONFIG_ID, id, EGL_NONE};
      if (eglChooseConfig(n.display, attribs, &config, 1, &count) && count > 0) n.config = config;
    }
    n.getProcAddress = EglProcAddress;
  }
  return n;
}

void Graphics::Present() {
  if (g.kind == Kind::WINDOW) SDL_GL_SwapWindow(g.window);
}

// [SECTION] Events

namespace {
KeyCode MapKey(SDL_Keycode k) {
  // Works by offset, so the letters, digits and function keys of KeyCode must each stay
  // consecutive: SDLK_d is 3 past SDLK_a and gives A + 3. Keys not covered here map to NONE.
  if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + int(k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::ALPHA0) + int(k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + int(k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::SPACE;
    case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::RETURN;
    case SDLK_ESCAPE: return KeyCode::ESCAPE;
    case SDLK_TAB: return KeyCode::TAB;
    case SDLK_BACKSPACE: return KeyCode::BACKSPACE;
    case SDLK_DELETE: return KeyCode::DELETE_KEY;
    case SDLK_UP: return KeyCode::UP_ARROW;
    case SDLK_DOWN: return KeyCode::DOWN_ARROW;
    case SDLK_LEFT: return KeyCode::LEFT_ARROW;
    case SDLK_RIGHT: return KeyCode::RIGHT_ARROW;
    case SDLK_LSHIFT: return KeyCode::LEFT_SHIFT;
    case SDLK_RSHIFT: return KeyCode::RIGHT_SHIFT;
    case SDLK_LCTRL: return KeyCode::LEFT_CONTROL;
    case SDLK_RCTRL: return KeyCode::RIGHT_CONTROL;
    case SDLK_LALT: return KeyCode::LEFT_ALT;
    case SDLK_RALT: return KeyCode::RIGHT_ALT;
    case SDLK_HOME: return KeyCode::HOME;
    case SDLK_END: return KeyCode::END;
    case SDLK_PAGEUP: return KeyCode::PAGE_UP;
    case SDLK_PAGEDOWN: return KeyCode::PAGE_DOWN;
    case SDLK_INSERT: return KeyCode::INSERT;
    case SDLK_MINUS: return KeyCode::MINUS;
    case SDLK_EQUALS: return KeyCode::EQUALS;
    case SDLK_COMMA: return KeyCode::COMMA;
    case SDLK_PERIOD: return KeyCode::PERIOD;
    case SDLK_SLASH: return KeyCode::SLASH;
    default: return KeyCode::NONE;
  }
}

int MapButton(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // SDL counts left 1, middle 2, right 3, while the game uses left 0, right 1, middle 2. Further
    // buttons just shift down by one: SDL's 4 becomes 3.
    default: return int(b) - 1;
  }
}

// SDL counts window points from the top; we count pixels from the bottom.
Vector2 ToScreen(int x, int y) {
  int ww = g.width, wh = g.height;
  SDL_GetWindowSize(g.window, &ww, &wh);
  // Scales points to pixels, with 1 standing in when the window size is 0. In an 800 x 600 window
  // with 1600 x 1200 pixels, point (100, 50) becomes (200, 1200 - 100) = (200, 1100).
  float sx = ww > 0 ? float(g.width) / float(ww) : 1.0f;
  float sy = wh > 0 ? float(g.height) / float(wh) : 1.0f;
  return {float(x) * sx, float(g.height) - float(y) * sy};
}
}  // namespace

// A window's multisample count is fixed when it opens: a changed setting opens it again, at its
// current size. GPU copies are remade by the new context.
static void ReopenWindowForSamples() {
  if (g.kind != Kind::WINDOW || QualitySettings::antiAliasing() == g.windowSamples) return;
  WindowOptions options = g.windowOptions;
  // Taken in window points, the unit InitWindow expects; g.width is in pixels and could open a
  // window of another size.
  SDL_GetWindowSize(g.window, &options.width, &options.height);
  Log("[Render] multisample count " + std::to_string(g.windowSamples) + " -> " +
      std::to_string(QualitySettings::antiAliasing()) + ": opening the window again");
  Graphics::Shutdown();
  if (!Graphics::InitWindow(options)) {
    g.windowLost = "the window could not be opened again with " + std::to_string(QualitySettings::antiAliasing()) +
                   "x multisampling";
    LogError("[Render] " + g.windowLost);
    // The old window is already gone, so the game is asked to end. The kind is now NONE, which
    // keeps later pumps from trying again.
    Input::RequestQuit();
  }
}

void Graphics::PumpEvents() {
  // Comes before the kind test, because reopening can fail and leave no window to poll.
  ReopenWindowForSamples();
  if (g.kind != Kind::WINDOW) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: Input::RequestQuit(); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: Input::SetKey(MapKey(e.key.keysym.sym), e.type == SDL_KEYDOWN); break;
      case SDL_TEXTINPUT: Input::AddText(e.text.text); break;
      case SDL_MOUSEMOTION:
        // A locked pointer reports motion only: the position moves on by it, unclamped.
        if (PointerLocked()) Input::SetMousePosition(Input::mousePosition() + Vector2(float(e.motion.xrel), -float(e.motion.yrel)));
        else Input::SetMousePosition(ToScreen(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // While the pointer is locked, a click keeps the position built up from relative motion
        // instead of jumping to the event's coordinates.
        if (!PointerLocked()) Input::SetMousePosition(ToScreen(e.button.x, e.button.y));
        Input::SetMouseButton(MapButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL: {
        // A flipped wheel reports reversed values; multiplying by -1 restores the usual direction,
        // so -1 becomes 1.
        float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        Input::AddScroll(Vector2(float(e.wheel.x), float(e.wheel.y)) * dir);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window from the top left. On a 1280 x 720
        // screen (0.25, 0.25) becomes (320, 540), counted from the bottom.
        Vector2 p{e.tfinger.x * float(g.width), (1.0f - e.tfinger.y) * float(g.height)};
        TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::BEGAN
                           : e.type == SDL_FINGERUP ? TouchPhase::ENDED
                                                    : TouchPhase::MOVED;
        Input::SetTouch(int64_t(e.tfinger.fingerId), p, phase);
        break;
      }
      case SDL_DROPFILE:
        if (e.drop.file) {
          Input::AddDroppedFile(e.drop.file);
          // SDL hands over ownership of the path string, so it is freed here once Input has been
          // given it.
          SDL_free(e.drop.file);
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Input::SetFocus(true);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::SetFocus(false);
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          SDL_GL_GetDrawableSize(g.window, &g.width, &g.height);
          Input::SetWindowSize(g.width, g.height);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          Input::RequestQuit();
        }
        break;
      default: break;
    }
  }
}

// [SECTION] Read-back and screenshots

bool Graphics::ReadScreen(Texture2D& out) {
  if (!ready()) {
    LogError("[Render] ReadScreen: no graphics context");
    return false;
  }
  // A texture that already has the right size and format is reused, so repeated captures need not
  // set it up again.
  if (out.width() != g.width || out.height() != g.height || out.format() != TextureFormat::RGB24)
    out.Reinitialize(g.width, g.height, TextureFormat::RGB24, false);
  RenderTexture* previous = RenderTexture::active();
  // The read must come from the screen, which a null target stands for, so the caller's target is
  // set aside and put back whether or not the read worked.
  RenderTexture::SetActive(nullptr);
  bool ok = ReadPixels(out, PixelRect{0, 0, g.width, g.height}, 0, 0);
  RenderTexture::SetActive(previous);
  return ok;
}

// Reads, encodes, then writes, stopping at the first failure. Nothing is written to the path until
// the whole PNG is ready in memory.
bool Graphics::SaveScreenshot(const std::string& path) {
  Texture2D shot(g.width, g.height, TextureFormat::RGB24, false, false);
  if (!ReadScreen(shot)) return false;
  std::vector<uint8_t> png;
  if (!EncodePNG(shot, png)) {
    LogError("[Render] screenshot: PNG encoding failed");
    return false;
  }
  std::string error;
  if (!WriteFileAtomic(path, png.data(), png.size(), &error)) {
    LogError("[Render] screenshot: could not write " + path + ": " + error);
    return false;
  }
  Log("[Render] screenshot " + std::to_string(g.width) + " x " + std::to_string(g.height) + " written to " + path);
  return true;
}

}  // namespace engine
