// Mean cost of a headless frame of the default scene over 3,000 frames, against the same scene
// with its UI canvases switched off, so the UI's part of an idle frame shows
// ("ui_share_of_frame"). Each iteration runs one episode of each, the full scene first; the
// figures are the medians of the episodes. Rendering is off (headless), as in the game's
// headless runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/director/GameStartup.h"
#include "core/director/ProcessState.h"
#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

constexpr int kFrames = 3000;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds per frame of one run of the default scene.
double Episode(bool withUi) {
  quom::ResetProcessState();
  AppOptions options;
  if (const char* content = std::getenv("QUOM_CONTENT")) options.contentDir = content;
  else options.contentDir = QUOM_SOURCE_DIR "/content";
  options.headless = true;
  options.seconds  = float(kFrames) / options.frameRate;
  Application app;
  quom::GameStartup::Configure(app);
  Clock::time_point start, end;
  uint64_t firstFrame = 0, lastFrame = 0;
  app.onSceneLoaded = [&](World& world) {
    if (!withUi)
      world.ForEachObject([](GameObject* go) {
        if (auto* canvas = go->GetComponent<Canvas>()) canvas->SetEnabled(false);
      });
    firstFrame = Time::frameCount();
    start      = Clock::now();
  };
  app.onBeforeExit = [&](World&) {
    end       = Clock::now();
    lastFrame = Time::frameCount();
  };
  app.Run(options, nullptr);
  const uint64_t frames = lastFrame - firstFrame;
  return frames > 0 ? std::chrono::duration<double>(end - start).count() / double(frames) : 0;
}

void BM_DefaultSceneFrame(benchmark::State& state) {
  SetLogEcho(false);
  std::vector<double> full, bare;
  for (auto _ : state) {
    full.push_back(Episode(true));
    bare.push_back(Episode(false));
    state.SetIterationTime((full.back() + bare.back()) * kFrames);
  }
  const double f = Median(full), b = Median(bare);
  state.counters["frame_us"]          = f * 1e6;
  state.counters["frame_without_ui_us"] = b * 1e6;
  state.counters["ui_share_of_frame"] = f > 0 ? (f - b) / f : 0;
}
BENCHMARK(BM_DefaultSceneFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The game writes its saves into the working folder: give it a scratch one.
  std::string scratch = (std::filesystem::temp_directory_path() / "quom-bench-XXXXXX").string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) return 1;
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
