#include "engine/app/Application.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/app/CommandLine.h"
#include "engine/app/InputSwitches.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/ImmediateGui.h"

namespace engine {

namespace {
// 0 runs on; the first signal that asked the game to stop, or kQuitAsked.
constexpr int              kQuitAsked = -1;
volatile std::sig_atomic_t g_quit     = 0;
void OnSignal(int signal) {
  if (!g_quit) g_quit = signal;
}

std::string SignalName(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// A hangup the game was started to ignore (nohup) stays ignored, so a closed terminal does not
// end a game that was meant to outlive it.
void HandleHangup() {
  struct sigaction inherited {};
  if (::sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
    Log("[Engine] hangups are ignored, as the game was started");
    return;
  }
  std::signal(SIGHUP, OnSignal);
}

const char* const kNoWindow = "quom: no window can be opened here (no display); run with --headless or --screenshot FILE";

// A check for a number switch: the value lies in [low, high] (finite), else the refusal.
template <class T>
std::function<std::string(const T&)> Within(T low, T high, std::string what) {
  return [=](const T& v) {
    if (std::isfinite(double(v)) && v >= low && v <= high) return std::string();
    char shown[32];
    std::snprintf(shown, sizeof(shown), "%g", double(v));
    return "takes " + what + ", not " + shown;
  };
}

// The engine's switches; the game declares its own beside the code that reads them.
const Switch<std::string> kContent("--content", "DIR", "the content folder (default: $QUOM_CONTENT, or beside the program)");
const Switch<std::string> kScene("--scene", "NAME", "the scene to load (default: canyon)", "canyon");
const Flag                kHeadless("--headless", "runs without a window, at a fixed frame rate, silent");
const Switch<float>       kSeconds("--seconds", "N", "game seconds to run, then exit (default: until closed)", -1.0f,
                                   Within(0.0f, 1e9f, "a number of seconds"));
const Switch<float>       kFrameRate("--fps", "N", "frame rate of headless runs (default: 60)", 60.0f,
                                     Within(1.0f, 1000.0f, "a frame rate from 1 to 1000"));
const Switch<std::string> kScreenshot("--screenshot", "FILE",
                                      "runs headless and writes a PNG of the main camera at the end (after 1 s unless --seconds)");
const Switch<int>         kWidth("--width", "N", "window or screenshot width in pixels (default: 1280)", 1280,
                                 Within(16, 8192, "a whole number of pixels from 16 to 8192"));
const Switch<int>         kHeight("--height", "N", "window or screenshot height in pixels (default: 720)", 720,
                                  Within(16, 8192, "a whole number of pixels from 16 to 8192"));
const Flag                kVerbose("--verbose", "also prints developer lines (per-tick traces, stand-ins' details)");
const Flag                kVersion("--version", "prints the application version and exits");
}  // namespace

namespace {
bool TakeScreenshot(const std::string& file) {
  if (Camera* cam = Camera::main()) {
    cam->Render();
    ImmediateGui::RedrawLastFrame();  // the window shows it over the camera too
  } else {
    LogError("[Engine] screenshot: the scene has no main camera");
  }
  return Graphics::SaveScreenshot(file);
}
}  // namespace

void Application::RequestQuit() {
  if (!g_quit) g_quit = kQuitAsked;
}
bool Application::QuitRequested() { return g_quit != 0; }

bool Application::Parse(const std::vector<std::string>& arguments, AppOptions& out, int& outExitCode, std::string& outMessage) {
  if (!CommandLine::Parse(arguments, outExitCode, outMessage)) return false;
  if (kVersion) {
    outExitCode = 0;
    outMessage  = Platform::ApplicationVersion() + "\n";
    return false;
  }
  out.contentDir = *kContent;
  out.scene      = *kScene;
  out.sceneGiven = kScene.given();
  out.screenshot = *kScreenshot;
  out.headless   = kHeadless.given() || kScreenshot.given();
  out.seconds    = *kSeconds;
  out.frameRate  = *kFrameRate;
  out.width      = *kWidth;
  out.height     = *kHeight;
  out.verbose    = *kVerbose;
  return true;
}

int Application::Run(const AppOptions& options, const char* executablePath) {
  // A windowed run without a display would play unseen until interrupted.
  const bool shooting = !options.screenshot.empty();
  if (!options.headless && !shooting && !Graphics::DisplayAvailable()) {
    LogError(kNoWindow);
    return 2;
  }
  SetLogVerbose(options.verbose);
  g_quit = 0;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A closed terminal and a quit key end the game as a polite stop does (saving first when asked).
  HandleHangup();
  std::signal(SIGQUIT, OnSignal);
  // Over a file-size limit a write fails ("File too large") and is reported, instead of the
  // signal killing the game in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);

  Content::SetRoot(Content::Locate(options.contentDir, executablePath ? executablePath : ""));
  Log("[Engine] content folder " + Content::Root());

  // Runs without a window are for tools and tests: they play into the null audio device
  // instead of probing sound cards (the user's own setting still wins).
  if (options.headless || shooting) setenv("ALSOFT_DRIVERS", "null", 0);
  // The screenshot renders off-screen; a plain headless run never touches GL.
  if (shooting) {
    if (!Graphics::InitHeadless(options.width, options.height)) {
      LogError("[Engine] no off-screen renderer for the screenshot");
      return 1;
    }
  } else if (!options.headless) {
    WindowOptions window;
    window.width  = options.width;
    window.height = options.height;
    if (!Graphics::InitWindow(window)) {
      LogError(kNoWindow);
      Graphics::Shutdown();
      return 2;
    }
  }
  Input::Reset();
  Input::SetWindowSize(Graphics::screenWidth(), Graphics::screenHeight());

  int code = 0;
  {
    World world;
    world.GetOrCreateSystem<RenderSystem>();
    const bool inputReady = StartInputSwitches();
    if (inputReady && onBeforeSceneLoad) onBeforeSceneLoad(world);
    if (!inputReady) {
      code = 2;
    } else if (!LoadScene(options.scene)) {
      LogError("[Engine] could not load the scene " + options.scene);
      code = 1;
    } else {
      Log("[Engine] scene " + options.scene + " loaded: " + std::to_string(world.objectCount()) + " objects");
      if (onSceneLoaded) onSceneLoaded(world);
      // A run that ends its own process (the book's save and quit) still leaves its picture,
      // or fails.
      if (shooting) {
        const std::string file = options.screenshot;
        Platform::SetExitHandler([file](int exitCode) {
          const std::string target = file;  // the handler (and its copy) goes next
          Platform::SetExitHandler({});
          const bool shot = TakeScreenshot(target);
          Platform::ExitProcess(shot ? exitCode : 1);
        });
      }
      // A screenshot is taken after one second unless the run says how long.
      const float seconds = (shooting && options.seconds < 0) ? 1.0f : options.seconds;
      const bool  timed   = seconds >= 0;
      if (Graphics::windowed()) {
        // Real-time frames, paced to the frame rate (vsync may pace them further).
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(int64_t(1e6f / options.frameRate));
        auto last = Clock::now();
        auto next = last;
        while (!g_quit && !Input::quitRequested()) {
          // Game time, as headless runs count it: a slow window plays as many seconds.
          if (timed && Time::time() >= seconds) break;
          auto  now = Clock::now();
          float dt  = std::chrono::duration<float>(now - last).count();
          last      = now;
          world.StepFrame(std::min(dt, 0.25f));
          if (!Graphics::windowed()) break;  // the window went (its reason is logged)
          Graphics::Present();
          next += period;
          if (next < Clock::now() || Time::framesPacedByDevice()) next = Clock::now();
          std::this_thread::sleep_until(next);
        }
      } else {
        // Headless: a fixed frame rate, as fast as the machine goes when the run is timed,
        // paced to real time when it runs until interrupted.
        const float    dt     = 1.0f / options.frameRate;
        const uint64_t frames = timed ? uint64_t(std::llround(double(seconds) * options.frameRate)) : 0;
        auto next = std::chrono::steady_clock::now();
        while (!g_quit) {
          if (timed && Time::frameCount() >= frames) break;
          world.StepFrame(dt);
          if (!timed && !Time::framesPacedByDevice()) {
            next += std::chrono::microseconds(int64_t(1e6f * dt));
            std::this_thread::sleep_until(next);
          } else {
            next = std::chrono::steady_clock::now();
          }
        }
      }
      if (shooting) {
        Platform::SetExitHandler({});
        if (!TakeScreenshot(options.screenshot)) code = 1;
      }
      if (!Graphics::windowLost().empty()) {
        LogError("quom: " + Graphics::windowLost() + "; the game does not run on without its window");
        code = 2;
      }
      if (g_quit > 0) Log("[Engine] stopped by " + SignalName(g_quit));
      if (onBeforeExit) onBeforeExit(world);
      Log("[Engine] summary: frames " + std::to_string(Time::frameCount()) + ", physics steps " +
          std::to_string(Time::physicsStepCount()) + ", objects " + std::to_string(world.objectCount()) +
          ", game time " + std::to_string(Time::time()) + " s");
    }
  }
  // The world's meshes and textures go first, while their context still exists.
  Graphics::Shutdown();
  return code;
}

}  // namespace engine
