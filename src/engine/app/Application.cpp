#include "engine/app/Application.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"

namespace engine {

namespace {
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

bool ParseFloat(const std::string& s, float& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}
}  // namespace

void Application::RequestQuit() { g_quit = 1; }
bool Application::QuitRequested() { return g_quit != 0; }

bool Application::Parse(int argc, char** argv, AppOptions& out, std::string& outError) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& dst) {
      if (i + 1 >= argc) {
        outError = a + " needs a value";
        return false;
      }
      dst = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--content") {
      if (!value(out.contentDir)) return false;
    } else if (a == "--scene") {
      if (!value(out.scene)) return false;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!ParseFloat(v, out.seconds) || out.seconds < 0) {
        outError = "--seconds takes a number of seconds, not " + v;
        return false;
      }
    } else if (a == "--fps") {
      if (!value(v)) return false;
      if (!ParseFloat(v, out.frameRate) || out.frameRate < 1 || out.frameRate > 1000) {
        outError = "--fps takes a frame rate from 1 to 1000, not " + v;
        return false;
      }
    } else if (a == "--width" || a == "--height") {
      if (!value(v)) return false;
      float size = 0;
      if (!ParseFloat(v, size) || size < 16 || size > 8192 || size != std::floor(size)) {
        outError = a + " takes a whole number of pixels from 16 to 8192, not " + v;
        return false;
      }
      (a == "--width" ? out.width : out.height) = int(size);
    } else if (a == "--screenshot") {
      if (!value(out.screenshot)) return false;
      out.headless = true;
    } else {
      out.extra.push_back(a);
    }
  }
  return true;
}

int Application::Run(const AppOptions& options, const char* executablePath) {
  g_quit = 0;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A closed terminal and a quit key end the game as a polite stop does (saving first when asked).
  std::signal(SIGHUP, OnSignal);
  std::signal(SIGQUIT, OnSignal);
  // Over a file-size limit a write fails ("File too large") and is reported, instead of the
  // signal killing the game in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);

  Content::SetRoot(Content::Locate(options.contentDir, executablePath ? executablePath : ""));
  Log("[Engine] content folder " + Content::Root());

  // The screenshot renders off-screen; a plain headless run never touches GL.
  const bool shooting = !options.screenshot.empty();
  // Runs without a window are for tools and tests: they play into the null audio device
  // instead of probing sound cards (the user's own setting still wins).
  if (options.headless || shooting) setenv("ALSOFT_DRIVERS", "null", 0);
  if (shooting) {
    if (!Graphics::InitHeadless(options.width, options.height)) {
      LogError("[Engine] no off-screen renderer for the screenshot");
      return 1;
    }
  } else if (!options.headless && Graphics::DisplayAvailable()) {
    WindowOptions window;
    window.width  = options.width;
    window.height = options.height;
    if (!Graphics::InitWindow(window)) Log("[Engine] running without a window");
  }
  Input::Reset();
  Input::SetWindowSize(Graphics::screenWidth(), Graphics::screenHeight());

  int code = 0;
  {
    World world;
    world.GetOrCreateSystem<RenderSystem>();
    if (!LoadScene(options.scene)) {
      LogError("[Engine] could not load the scene " + options.scene);
      code = 1;
    } else {
      Log("[Engine] scene " + options.scene + " loaded: " + std::to_string(world.objectCount()) + " objects");
      if (onSceneLoaded) onSceneLoaded(world);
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
          if (timed && Time::unscaledTime() >= seconds) break;
          auto  now = Clock::now();
          float dt  = std::chrono::duration<float>(now - last).count();
          last      = now;
          world.StepFrame(std::min(dt, 0.25f));
          Graphics::Present();
          next += period;
          if (next < Clock::now()) next = Clock::now();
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
          if (!timed) {
            next += std::chrono::microseconds(int64_t(1e6f * dt));
            std::this_thread::sleep_until(next);
          }
        }
      }
      if (shooting) {
        if (Camera* cam = Camera::main()) {
          cam->Render();
        } else {
          LogError("[Engine] screenshot: the scene has no main camera");
        }
        if (!Graphics::SaveScreenshot(options.screenshot)) code = 1;
      }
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
