// Cost of the gaze of 32 companions from the default template (level 0, standing), each with 40
// floating items in view: look-at, eyes and view awareness of an ordinary step, and the worst
// step (the 0.5 s list update, here with all 40 items to be seen again by their rays). Both are
// reported as a share of the same companions' whole physics step (as BM_CompanionPhysicsStep/32
// measures it), timed alternately in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/Core.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int kCompanions = 32;
constexpr int kItems      = 40;
constexpr int kBatch      = 20;  // steps timed in one go, each side

struct Scene {
  std::unique_ptr<engine::World> world;
  GameDirector*                  director = nullptr;
  std::vector<Companion*>        companions;

  Scene() {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    director = engine::GameObject::Create("Director")->AddComponent<GameDirector>();
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    floor->transform()->SetPosition(Vector3(42, -0.5f, 18));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(110, 1, 60));
    const engine::Template tmpl     = engine::Template::Load("Companion");
    auto                   settings = std::make_shared<ItemSettings>();
    for (int i = 0; i < kCompanions; ++i) {
      const Vector3 at(float(i % 8) * 12.0f, 0, float(i / 8) * 12.0f);
      engine::GameObject* go = engine::Instantiate(tmpl, at, engine::Quaternion::identity());
      go->SetActive(true);
      Companion* c = go->GetComponent<Companion>();
      c->disablePersistance = true;
      companions.push_back(c);
      for (int k = 0; k < kItems; ++k) {
        engine::GameObject* ball = engine::GameObject::Create("Ball");
        ball->SetActive(false);
        ball->transform()->SetPosition(at + Vector3(float(k % 8) * 0.3f - 1.05f, 0.6f + float(k / 8) * 0.25f, 2.5f));
        ball->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
        ball->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
        Item* item = Item::AddAndAwakeItemComponent<Item>(ball, settings, nullptr);
        ball->SetActive(true);
        if (c) c->view.OnEnterViewItem(item);
      }
    }
    for (int i = 0; i < 60; ++i) world->StepFrame(engine::Time::fixedDeltaTime());  // bodies settle, lists fill
  }
  ~Scene() {
    world.reset();
    ResetProcessState();
  }
  void Gaze() {
    for (Companion* c : companions) {
      c->gaze.FixedUpdateLookAtLogic();
      c->gaze.UpdateEyes();
      c->view.FixedUpdateViewAwareness();
    }
  }
  // Every item back behind its ray, and the update due.
  void ListUpdate() {
    for (Companion* c : companions) {
      for (const ViewAwareness::ViewItem& v : c->view.viewItems) c->view.inViewButBlocked.push_back(v.item);
      c->view.viewItems.clear();
      c->view.updateIgnoreListTimer = -1;
      c->view.FixedUpdateViewAwareness();
    }
  }
};

void BM_GazeOf32CompanionsWith40ItemsEach(benchmark::State& state) {
  Scene scene;
  int   listed = 0;
  for (Companion* c : scene.companions) listed += c ? c->view.GetViewResultCount() : 0;
  if (listed != kCompanions * kItems) state.SkipWithError("not every item is in view");
  using Clock = std::chrono::steady_clock;
  Clock::duration whole{}, gaze{}, update{};
  int steps = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.world->StepFrame(engine::Time::fixedDeltaTime());
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.Gaze();
    auto t2 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.ListUpdate();
    auto t3 = Clock::now();
    whole += t1 - t0;
    gaze += t2 - t1;
    update += t3 - t2;
    steps += kBatch;
  }
  const auto ms = [steps](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / steps; };
  state.counters["step_ms"]        = ms(whole);
  state.counters["gaze_ms"]        = ms(gaze);
  state.counters["list_update_ms"] = ms(update);
  state.counters["gaze_share"]     = ms(whole) > 0 ? ms(gaze) / ms(whole) : 0;
  state.counters["worst_share"]    = ms(whole) > 0 ? ms(update) / ms(whole) : 0;
}
BENCHMARK(BM_GazeOf32CompanionsWith40ItemsEach)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
