#include "engine/app/Application.h"

#include <csignal>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Core.h"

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

  Content::SetRoot(Content::Locate(options.contentDir, executablePath ? executablePath : ""));
  Log("[Engine] content folder " + Content::Root());

  World world;
  if (!LoadScene(options.scene)) {
    LogError("[Engine] could not load the scene " + options.scene);
    return 1;
  }
  Log("[Engine] scene " + options.scene + " loaded: " + std::to_string(world.objectCount()) + " objects");
  if (onSceneLoaded) onSceneLoaded(world);

  // Headless: a fixed frame rate, as fast as the machine goes when the run is timed,
  // paced to real time when it runs until interrupted.
  const float dt = 1.0f / options.frameRate;
  const bool  timed = options.seconds >= 0;
  const uint64_t frames = timed ? uint64_t(std::llround(double(options.seconds) * options.frameRate)) : 0;
  auto next = std::chrono::steady_clock::now();
  while (!g_quit) {
    if (timed && Time::frameCount() >= frames) break;
    world.StepFrame(dt);
    if (!timed) {
      next += std::chrono::microseconds(int64_t(1e6f * dt));
      std::this_thread::sleep_until(next);
    }
  }
  if (onBeforeExit) onBeforeExit(world);
  Log("[Engine] summary: frames " + std::to_string(Time::frameCount()) + ", physics steps " +
      std::to_string(Time::physicsStepCount()) + ", objects " + std::to_string(world.objectCount()) +
      ", game time " + std::to_string(Time::time()) + " s");
  return 0;
}

}  // namespace engine
