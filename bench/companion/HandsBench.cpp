// Cost per physics step of 32 companions each holding two items (hold IK on both arms) with
// one blend controller present on the right arm, against the same 32 companions empty-handed.
// Both groups stand in one world far apart; each batch steps the director with only one group
// registered, the two alternate inside one benchmark and the ratio is reported as
// over_empty_handed. The physics of both groups' bodies runs in both batches alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "companion/hands/BlendController.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "engine/core/Core.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int   kCompanions = 32;
constexpr int   kBatch      = 25;  // steps timed in one go, each side
constexpr float kDt         = 0.02f;

struct HandsScene {
  std::unique_ptr<engine::World>                world;
  GameDirector*                                 director = nullptr;
  std::vector<Companion*>                       empty, holding;
  std::vector<std::unique_ptr<BlendController>> controllers;

  HandsScene() {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject* dgo = engine::GameObject::Create("Director");
    director = dgo->AddComponent<GameDirector>();
    const engine::Template her   = engine::Template::Load("Companion");
    const engine::Template donut = engine::Template::Load("Donut");
    for (int group = 0; group < 2; ++group)
      for (int i = 0; i < kCompanions; ++i) {
        const Vector3 at(float(i % 8) * 2.0f + float(group) * 100.0f, 0, float(i / 8) * 2.0f);
        engine::GameObject* go = engine::Instantiate(her, at, engine::Quaternion::identity());
        go->SetActive(true);
        (group ? holding : empty).push_back(go->GetComponent<Companion>());
      }
    world->StepFrame(kDt);  // bodies set up at their first step
    for (Companion* c : holding) {
      for (CompanionHandState* hand : {c->rightCompanionHandState(), c->leftCompanionHandState()}) {
        if (!hand) continue;
        engine::GameObject* item = engine::Instantiate(donut, hand->holdArmIK().hand->position(),
                                                       engine::Quaternion::identity());
        hand->GrabItemRigidBody(item->GetComponent<Item>());
      }
      controllers.push_back(std::make_unique<BlendController>(
          c->rightCompanionHandState(), c->currentAnim(),
          [](BlendController& b) {
            b.retargetingInfo.target = Vector3(0.2f, 0.1f, 0.3f);
            b.retargetingInfo.pole   = Vector3(0.3f, -0.1f, -0.3f);
            return 0.5f;
          },
          0.2f));
    }
  }
  ~HandsScene() {
    controllers.clear();
    world.reset();
    ResetProcessState();
  }
  void Register(const std::vector<Companion*>& group) {
    GameDirector::characters() = {};
    for (Companion* c : group) GameDirector::characters().Add(engine::Ref<Character>(c));
  }
  double Batch(const std::vector<Companion*>& group) {
    Register(group);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kBatch; ++s) world->StepFrame(kDt);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void BM_CompanionHoldingTwoItemsStep(benchmark::State& state) {
  HandsScene scene;
  double emptyTime = 0, holdingTime = 0;
  for (auto _ : state) {
    emptyTime += scene.Batch(scene.empty);
    holdingTime += scene.Batch(scene.holding);
  }
  int held = 0;
  for (Companion* c : scene.holding)
    for (CompanionHandState* hand : {c->rightCompanionHandState(), c->leftCompanionHandState()})
      held += hand && hand->heldItem ? 1 : 0;
  state.counters["items_held"]         = held;
  state.counters["over_empty_handed"]  = emptyTime > 0 ? holdingTime / emptyTime : 0;
  state.counters["holding_ms_per_step"] = holdingTime * 1000 / (double(state.iterations()) * kBatch);
}

}  // namespace

BENCHMARK(BM_CompanionHoldingTwoItemsStep)->Arg(kCompanions)->Unit(benchmark::kMillisecond)->Iterations(8);
