// Cost of a physics step of 32 companions from the default template when all of them are off
// balance (ragdoll mode: no pin, internal collisions on, every step simulated), against the same
// 32 standing. Each iteration times a batch standing, then drops all 32 and times a batch of
// ragdolls, so both sides see the same machine load; the ratio is reported as over_standing.
// The companions are held by a constraint while down, so none gets up during the batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int   kBatch  = 25;  // steps timed in one go, each side
constexpr int   kSettle = 10;  // untimed steps before each batch
constexpr float kDt     = 0.02f;

struct Scene {
  std::unique_ptr<engine::World> world;
  std::vector<Companion*>        companions;

  explicit Scene(int count) {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject::Create("Director")->AddComponent<GameDirector>();
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    floor->transform()->SetPosition(Vector3(8, -0.5f, 8));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(40, 1, 40));
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (int i = 0; i < count; ++i) {
      engine::GameObject* go =
          engine::Instantiate(tmpl, Vector3(float(i % 8) * 2.0f, 0, float(i / 8) * 2.0f), engine::Quaternion::identity());
      Companion* c = go ? go->GetComponent<Companion>() : nullptr;
      if (!c) continue;
      c->disablePersistance = true;
      go->SetActive(true);
      companions.push_back(c);
    }
    Steps(kSettle);
  }
  ~Scene() {
    world.reset();
    ResetProcessState();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(kDt);
  }
  void DropAll() {
    for (Companion* c : companions) {
      c->RegisterConstraint();
      c->BeginRagdollMode(0.3f, Companion::Animation::FALLING_LOOP);
    }
  }
  bool AllDown() const {
    for (Companion* c : companions)
      if (c->hasBalance || !c->marionel() || c->marionel()->pinWeight != 0) return false;
    return true;
  }
};

void BM_CompanionPhysicsStepOffBalance(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int count = int(state.range(0));
  Clock::duration standing{}, ragdoll{};
  int steps = 0;
  for (auto _ : state) {
    Scene scene(count);
    if (int(scene.companions.size()) != count) {
      state.SkipWithError("the companion template did not make every companion");
      return;
    }
    auto t0 = Clock::now();
    scene.Steps(kBatch);
    auto t1 = Clock::now();
    scene.DropAll();
    scene.Steps(kSettle);
    if (!scene.AllDown()) {
      state.SkipWithError("not every companion is off balance");
      return;
    }
    auto t2 = Clock::now();
    scene.Steps(kBatch);
    auto t3 = Clock::now();
    standing += t1 - t0;
    ragdoll += t3 - t2;
    steps += kBatch;
    state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count() / kBatch);
  }
  const double standingMs = std::chrono::duration<double, std::milli>(standing).count() / steps;
  const double ragdollMs  = std::chrono::duration<double, std::milli>(ragdoll).count() / steps;
  state.counters["ms_per_step"]          = ragdollMs;
  state.counters["standing_ms_per_step"] = standingMs;
  state.counters["over_standing"]        = standingMs > 0 ? ragdollMs / standingMs : 0;
}
BENCHMARK(BM_CompanionPhysicsStepOffBalance)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
