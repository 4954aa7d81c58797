// Cost per frame of the hook dispatch: 10,000 objects with one ticking component each, against
// a floor of the same work through a plain indirect call per item (TickFloor.cpp). Each
// iteration times one floor pass and then one frame, so a busy machine slows both alike; the
// ratio is the one of the two medians ("frame_over_floor").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "TickFloor.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

class Ticker : public Component {
public:
  float value = 0;
  void Update() override { value += Time::deltaTime(); }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_FrameWithTickersOverFloor(benchmark::State& state) {
  SetLogEcho(false);
  const int count = int(state.range(0));
  World world;
  std::vector<Ticker*> tickers;
  for (int i = 0; i < count; ++i) tickers.push_back(GameObject::Create("t")->AddComponent<Ticker>());
  world.StepFrame(0);  // first-frame hooks
  auto floor = MakeFloorTickers(count);
  std::vector<double> floorTimes, frameTimes;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& t : floor) t->Tick(0.0f);
    auto t1 = Clock::now();
    world.StepFrame(0.0f);  // no physics step: frame and post-animation passes only
    auto t2 = Clock::now();
    floorTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
    frameTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(frameTimes.back());
  }
  // The work must have happened on both sides.
  benchmark::DoNotOptimize(floor.front()->value);
  benchmark::DoNotOptimize(tickers.front()->value);
  const double f = Median(floorTimes), w = Median(frameTimes);
  state.counters["floor_us"]         = f * 1e6;
  state.counters["frame_us"]         = w * 1e6;
  state.counters["frame_over_floor"] = f > 0 ? w / f : 0;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithTickersOverFloor)->Arg(10000)->UseManualTime()->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
