// Reading and writing saves at sizes far beyond a real game's:
//   parse_*: our JSON reader (depth-checked tree builder) against the library's plain parse of
//            the same bytes, alternated in each iteration; "ours_over_plain" is the ratio.
//            A 4 MB save, a 4 MB language file and one list of 400,000 objects.
//   save_5000_items / load_5000_items: the director saving a world of 5,000 donuts, and a new
//            world loading that file until the load has finished.
//   BM_ItemsScaling: saves of 5,000 and 20,000 donuts, then a new world loading each file and
//            being torn down, alternated in each iteration; the ratios 20,000 over 5,000 show
//            whether save, load and teardown grow linearly (4 is linear). Load 5,000 must stay
//            under 100 ms and load_ratio at most 4.4.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/core/Core.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Adds donuts in batches of 500 and serializes the whole file again before each batch to measure
// it, so the text can pass the wanted size by up to a batch. The count stops at 1,000,000 donuts
// even if the text is still too short. Callers build the text before their timed loop, so this
// repeated work costs no measured time.
std::string SaveText(size_t bytes) {
  quom::GameDirector::QuomFile file;
  file.languageName = "english";
  for (int i = 0; quom::SaveFiles::ToText(file).size() < bytes && i < 1000000; i += 500) {
    for (int k = 0; k < 500; ++k) {
      quom::GameDirector::QuomFile::SerializedAsset a;
      a.assetName            = "Donut";
      a.sessionReferenceName = "Donut_" + std::to_string(i + k);
      a.properties           = {{"substanceAmount", 10, "0.25"}, {"isBaked", 13, "1"}};
      // Each batch is a row along x from 0 to 49.9, and the rows lie 5 apart in z: donut 501 (i =
      // 500, k = 1) sits at (0.1, 1, 5).
      a.transform.position   = engine::Vector3(float(k) * 0.1f, 1, float(i) * 0.01f);
      file.serializedAssets.push_back(std::move(a));
    }
  }
  return quom::SaveFiles::ToText(file);
}

// The size is estimated instead of measured: a page counts as 220 bytes for its 207 characters,
// quotes and separators. An entry of four pages thus adds 880, and 4 MB takes 4,767 entries.
std::string LanguageText(size_t bytes) {
  engine::Json lang = engine::Json::object();
  lang["name"] = "english";
  engine::Json entries = engine::Json::array();
  size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    engine::Json entry = engine::Json::object();
    entry["manualTitle"] = "Chapter " + std::to_string(i);
    engine::Json pages = engine::Json::array();
    for (int p = 0; p < 4; ++p) {
      pages.push_back(std::string(200, char('a' + p)) + " page " + std::to_string(p));
      size += 220;
    }
    entry["pages"] = std::move(pages);
    entries.push_back(std::move(entry));
  }
  lang["manualEntries"] = std::move(entries);
  return engine::DumpJson(lang);
}

// Builds the text by hand, with a comma before all but the first object. A count of 2 gives
// [{"a":1},{"a":1}] and 0 gives []. In general the length is 8 * count + 1 bytes, so 400,000
// objects make 3,200,001.
std::string ObjectList(size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text += i ? ",{\"a\":1}" : "{\"a\":1}";
  return text + "]";
}

// Parses the same text twice per iteration, so a machine that slows down midway burdens both sums
// alike. The two trees die at the end of the loop body, after t2, so freeing them is in neither
// sum.
void ParsePair(benchmark::State& state, const std::string& text) {
  engine::SetLogEcho(false);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    engine::Json mine;
    std::string  error;
    engine::JsonLimits limits;
    // The limit lies one byte above the text, so that size is never the reason for a rejection.
    limits.maxBytes = text.size() + 1;
    if (!engine::ParseJson(text, mine, error, limits)) state.SkipWithError(error.c_str());
    // Using the result keeps the optimizer from dropping the parse.
    benchmark::DoNotOptimize(mine.size());
    auto t1 = Clock::now();
    engine::Json theirs = engine::Json::parse(text);
    benchmark::DoNotOptimize(theirs.size());
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"]         = 1000 * ours / n;
  state.counters["plain_ms"]        = 1000 * plain / n;
  state.counters["ours_over_plain"] = ours / plain;
  // The text counts once per iteration while the framework's clock spans both parses, so the byte
  // rate describes the pair; ours_ms and plain_ms tell them apart.
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void BM_ParseSave4MB(benchmark::State& state) { ParsePair(state, SaveText(size_t(4) << 20)); }
void BM_ParseLanguage4MB(benchmark::State& state) { ParsePair(state, LanguageText(size_t(4) << 20)); }
void BM_ParseList400k(benchmark::State& state) { ParsePair(state, ObjectList(400000)); }
BENCHMARK(BM_ParseSave4MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseLanguage4MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseList400k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A scene of only a director that knows the donut template.
quom::GameDirector* MakeDirector() {
  // The object stays inactive until the manifest is set, so the director is not activated with an
  // empty template list. The function takes no world: callers create the engine::World first.
  engine::GameObject* go = engine::GameObject::Create("Director");
  go->SetActive(false);
  auto* d = go->AddComponent<quom::GameDirector>();
  d->itemTemplateManifest = {"Donut"};
  go->SetActive(true);
  return d;
}

// The process id keeps two runs at once from sharing a folder. Within one process the path is
// fixed, which is how the load benchmark finds the file of the save benchmark.
fs::path Folder() {
  static const fs::path folder = fs::temp_directory_path() / ("quom-bench-save-" + std::to_string(::getpid()));
  return folder;
}

// Gives up silently after 100 frames, about 1.7 simulated seconds, so a caller that depends on the
// load has to ask loadFinished() itself.
void RunUntilLoaded(engine::World& world, quom::GameDirector* director) {
  for (int i = 0; i < 100 && !director->loadFinished(); ++i) world.StepFrame(1.0f / 60);
}

void BM_Save5000Items(benchmark::State& state) {
  engine::SetLogEcho(false);
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  quom::ResetProcessState();
  // The old folder goes before the world is made, so the director starts without a save and the
  // file holds only the donuts created below.
  fs::remove_all(Folder());
  quom::SaveFiles::SetBaseFolder(Folder().string());
  engine::World world;
  quom::GameDirector* director = MakeDirector();
  RunUntilLoaded(world, director);  // a first start
  engine::Template donut = director->FindItemTemplateByName("Donut");
  // Rows of 100 donuts, 0.2 apart: the last one, i = 4999, stands at x = 19.8 and z = 9.8.
  for (int i = 0; i < 5000; ++i)
    engine::Instantiate(donut, engine::Vector3(float(i % 100) * 0.2f, 1, float(i / 100) * 0.2f), engine::Quaternion::identity());
  for (auto _ : state)
    if (!director->Save()) state.SkipWithError("the save failed");
  state.counters["bytes"] = double(fs::file_size(quom::SaveFiles::SavePath()));
}
BENCHMARK(BM_Save5000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

// Needs BM_Save5000Items to have run earlier in the same process, for both its file and the
// content root it set. The framework runs benchmarks in the order of registration, so keep the two
// in this order.
void BM_Load5000Items(benchmark::State& state) {
  engine::SetLogEcho(false);
  // The file the save benchmark wrote.
  for (auto _ : state) {
    // Only the frames up to the finished load are timed. Building the world, the checks and the
    // teardown at the end of the inner block all happen while the clock is paused.
    state.PauseTiming();
    quom::ResetProcessState();
    quom::SaveFiles::SetBaseFolder(Folder().string());
    {
      engine::World world;
      quom::GameDirector* director = MakeDirector();
      state.ResumeTiming();
      RunUntilLoaded(world, director);
      state.PauseTiming();
      if (!director->loadFinished()) state.SkipWithError("the load did not finish");
      // The last of 5,000 donuts is Donut_4999 when names count from 0 and Donut_5000 when they
      // count from 1; either one shows that the list came back to its end.
      if (engine::GameObject::FindAll("Donut_4999", true).empty() && engine::GameObject::FindAll("Donut_5000", true).empty())
        state.SkipWithError("the donuts did not come back");
    }
    state.ResumeTiming();
  }
  // Deletes the shared save, so a benchmark that reads it has to be registered before this one.
  fs::remove_all(Folder());
}
BENCHMARK(BM_Load5000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

// One folder per count lets the small and the large save exist side by side, as each iteration
// writes both before it loads either.
fs::path ScalingFolder(int count) {
  return fs::temp_directory_path() / ("quom-bench-scale-" + std::to_string(::getpid()) + "-" + std::to_string(count));
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A world of count donuts in a grid, saved into its own folder; the save's time.
double SaveItems(int count) {
  quom::ResetProcessState();
  fs::remove_all(ScalingFolder(count));
  quom::SaveFiles::SetBaseFolder(ScalingFolder(count).string());
  engine::World world;
  quom::GameDirector* director = MakeDirector();
  RunUntilLoaded(world, director);  // a first start
  engine::Template donut = director->FindItemTemplateByName("Donut");
  // A nearly square grid with the same spacing for each count, so the larger world is wider but
  // not denser: 5,000 donuts give a side of 71 and 20,000 a side of 142.
  const int side = int(std::ceil(std::sqrt(double(count))));
  for (int i = 0; i < count; ++i)
    engine::Instantiate(donut, engine::Vector3(float(i % side) * 0.2f, 1, float(i / side) * 0.2f), engine::Quaternion::identity());
  auto t0 = Clock::now();
  const bool saved = director->Save();
  auto t1 = Clock::now();
  // A time cannot be negative, so -1 marks a failed save; BM_ItemsScaling tests for it.
  return saved ? Ms(t1 - t0) : -1;
}

// Times are in milliseconds and mean something only when ok is true.
struct LoadTimes {
  double load = 0, teardown = 0;
  bool   ok   = false;
};

// Loads what SaveItems(count) wrote, so that call must come first. The world is held by pointer so
// that it can be destroyed between two clock readings.
LoadTimes LoadItems(int count) {
  LoadTimes times;
  quom::ResetProcessState();
  quom::SaveFiles::SetBaseFolder(ScalingFolder(count).string());
  auto world = std::make_unique<engine::World>();
  quom::GameDirector* director = MakeDirector();
  auto t0 = Clock::now();
  RunUntilLoaded(*world, director);
  auto t1 = Clock::now();
  // Has to come before the reset, since it asks the director and searches the world's objects.
  times.ok = director->loadFinished() && !engine::GameObject::FindAll("Donut_" + std::to_string(count), true).empty();
  world.reset();
  auto t2 = Clock::now();
  times.load     = Ms(t1 - t0);
  times.teardown = Ms(t2 - t1);
  return times;
}

// Out of line per size, so a run under callgrind counts one (--toggle-collect='*LoadItemsOf<5000>*').
template <int N>
[[gnu::noinline]] LoadTimes LoadItemsOf() {
  return LoadItems(N);
}

// Unset, non-numeric, zero and negative values all give the fallback: "10" yields 10, while "abc"
// and "-2" yield 3 for a fallback of 3.
int Iterations(int fallback) {
  const char* v = std::getenv("QUOM_BENCH_ITERATIONS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

void BM_ItemsScaling(benchmark::State& state) {
  engine::SetLogEcho(false);
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  std::vector<double> save5, save20, load5, load20, down5, down20;
  for (auto _ : state) {
    // Both saves come before the loads, which read these files. A failed save still adds its -1 to
    // the list, but the run is then marked as failed.
    save5.push_back(SaveItems(5000));
    save20.push_back(SaveItems(20000));
    const LoadTimes a = LoadItemsOf<5000>(), b = LoadItemsOf<20000>();
    if (save5.back() < 0 || save20.back() < 0 || !a.ok || !b.ok) state.SkipWithError("a save or load failed");
    load5.push_back(a.load);
    load20.push_back(b.load);
    down5.push_back(a.teardown);
    down20.push_back(b.teardown);
  }
  // Takes a copy, so sorting leaves the samples in order. With 3 samples it picks the middle one,
  // with 4 the third smallest, and with none it returns 0.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double s5 = median(save5), s20 = median(save20), l5 = median(load5), l20 = median(load20), d5 = median(down5),
               d20 = median(down20);
  state.counters["save_5000_ms"]      = s5;
  state.counters["save_20000_ms"]     = s20;
  // A zero divisor gives a ratio of 0 instead of infinity. A load of 50 ms against one of 200 ms
  // gives 4, which is linear growth for four times the donuts.
  state.counters["save_ratio"]        = s5 > 0 ? s20 / s5 : 0;
  state.counters["load_5000_ms"]      = l5;
  state.counters["load_20000_ms"]     = l20;
  state.counters["load_ratio"]        = l5 > 0 ? l20 / l5 : 0;
  state.counters["teardown_5000_ms"]  = d5;
  state.counters["teardown_20000_ms"] = d20;
  state.counters["teardown_ratio"]    = d5 > 0 ? d20 / d5 : 0;
  fs::remove_all(ScalingFolder(5000));
  fs::remove_all(ScalingFolder(20000));
}
// The count is read while the benchmarks register themselves, before main runs, so the variable
// must be set before the program starts.
BENCHMARK(BM_ItemsScaling)->Unit(benchmark::kMillisecond)->Iterations(Iterations(3));

}  // namespace

BENCHMARK_MAIN();
