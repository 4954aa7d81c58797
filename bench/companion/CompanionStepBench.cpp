// Cost per physics step of companions standing in a world: their own steps (animation graph,
// animator, root follow, ground probe, body drive and push, tasks, level of detail) and the
// world step. The floor, in the same run and world, drives the same bodies toward their
// poses without any companion logic (the body's own drive and pose mapping, then the world
// step); both run alternately and the ratio is reported as over_floor.
//
// BM_CompanionPhysicsStep/32: 32 companions at level 0 (near the camera).
// BM_CompanionPhysicsStepMixedLevels/32: the same companions, a third at each level; it must
// cost less than the first.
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
#include "engine/render/Camera.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int kBatch = 25;  // steps timed in one go, each side

struct StandingScene {
  std::unique_ptr<engine::World> world;
  GameDirector*                  director = nullptr;
  std::vector<Companion*>        companions;
  std::vector<engine::Ref<Character>> registered;

  // mixed: a third of them at each level of detail.
  StandingScene(int count, bool mixed) {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject* dgo = engine::GameObject::Create("Director");
    director = dgo->AddComponent<GameDirector>();
    engine::GameObject* cam = engine::GameObject::Create("Camera");
    cam->transform()->SetPosition(Vector3(0, 1.6f, -2));
    director->mainCamera = engine::Ref<engine::Camera>(cam->AddComponent<engine::Camera>());
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    floor->transform()->SetPosition(Vector3(0, -0.5f, 20));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(80, 1, 80));
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (int i = 0; i < count; ++i) {
      // Rows 1.5 m apart from the camera: level 0 up to 14 m, 1 up to 22 m, then 2.
      const int   band = mixed ? i % 3 : 0;
      const float z    = band == 0 ? 2.0f + float(i / 8) * 1.5f : band == 1 ? 16.0f : 26.0f;
      engine::GameObject* go = engine::Instantiate(tmpl, Vector3(float(i % 8) * 1.5f - 5, 0, z), engine::Quaternion::identity());
      Companion* c = go->GetComponent<Companion>();
      c->disablePersistance = true;
      go->SetActive(true);
      companions.push_back(c);
    }
    for (int i = 0; i < 30; ++i) Step();  // bodies set up and settled, levels taken
    registered = GameDirector::characters().objects;
  }
  ~StandingScene() {
    world.reset();
    ResetProcessState();
  }
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }

  // The floor's step: no companion is ticked; their bodies are driven as they are.
  void FloorStep() {
    for (Companion* c : companions)
      if (Marionel* m = c->marionel()) {
        m->SimulatePhysics(1);
        m->ApplyCurrentPose();
      }
    Step();
  }
  int Levels(int level) const {
    int n = 0;
    for (const Companion* c : companions) n += c->lodLevel() == level;
    return n;
  }
};

void Run(benchmark::State& state, bool mixed) {
  StandingScene scene(int(state.range(0)), mixed);
  for (const Companion* c : scene.companions)
    if (!const_cast<Companion*>(c)->marionel()) state.SkipWithError("a companion has no body");
  using Clock = std::chrono::steady_clock;
  Clock::duration real{}, flat{};
  int steps = 0;
  for (auto _ : state) {
    GameDirector::characters().objects = scene.registered;
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.Step();
    auto t1 = Clock::now();
    GameDirector::characters() = {};
    for (int i = 0; i < kBatch; ++i) scene.FloorStep();
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    real += t1 - t0;
    flat += t2 - t1;
    steps += kBatch;
  }
  const double realMs = std::chrono::duration<double, std::milli>(real).count() / steps;
  const double flatMs = std::chrono::duration<double, std::milli>(flat).count() / steps;
  state.counters["ms_per_step"]       = realMs;
  state.counters["floor_ms_per_step"] = flatMs;
  state.counters["over_floor"]        = flatMs > 0 ? realMs / flatMs : 0;
  state.counters["level0"]            = scene.Levels(0);
  state.counters["level1"]            = scene.Levels(1);
  state.counters["level2"]            = scene.Levels(2);
  int falls = 0;
  for (const Companion* c : scene.companions) falls += c->ragdollCount;
  state.counters["falls"] = falls;
}

void BM_CompanionPhysicsStep(benchmark::State& state) { Run(state, false); }
void BM_CompanionPhysicsStepMixedLevels(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_CompanionPhysicsStep)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_CompanionPhysicsStepMixedLevels)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
