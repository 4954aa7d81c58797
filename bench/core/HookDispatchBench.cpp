// Cost per frame of the hook dispatch: 10,000 objects with one ticking component each.
#include <benchmark/benchmark.h>

#include "engine/core/Core.h"

using namespace engine;

namespace {

class Ticker : public Component {
public:
  float value = 0;
  void Update() override { value += Time::deltaTime(); }
};

// The same work through a plain virtual call over a vector, as the floor to compare with.
struct PlainTicker {
  virtual ~PlainTicker() = default;
  virtual void Tick(float dt) { value += dt; }
  float value = 0;
};

void BM_FrameWithTickers(benchmark::State& state) {
  SetLogEcho(false);
  World world;
  const int count = int(state.range(0));
  for (int i = 0; i < count; ++i) GameObject::Create("t")->AddComponent<Ticker>();
  world.StepFrame(0);  // first-frame hooks
  for (auto _ : state) world.StepFrame(0.0f);  // no physics step: frame and post-animation passes only
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithTickers)->Arg(10000);

void BM_PlainVirtualLoop(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<std::unique_ptr<PlainTicker>> list;
  for (int i = 0; i < count; ++i) list.push_back(std::make_unique<PlainTicker>());
  for (auto _ : state) {
    for (auto& t : list) t->Tick(0.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
