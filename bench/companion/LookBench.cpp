// The cost of her look.
//
// BM_ClothOf32Companions: 32 companions at the nearest level in the default outfit, their
// physics step with the skirts' cloth simulated against the same step with the cloth switched
// off (the floor: everything else of the step is the same); both run alternately in one world
// and the ratio is reported as over_floor. Each batch of the cloth side starts with the cloth
// restarting from the skinned pose, as it does when she comes near.
//
// BM_SetOutfitWithSetHeadModel: dressing one companion in the default outfit, then giving her
// the built-in head model (the old pieces go at the next frame, inside the timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>
#include <vector>

#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "companion/standins/ModelCustomizer.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/standins/Outfit.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/physics/Cloth.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int kCompanions = 32;
constexpr int kBatch      = 25;  // steps timed in one go, each side

engine::Json SceneDirectorLook() {
  engine::Json scene;
  std::ifstream(QUOM_SOURCE_DIR "/content/scenes/canyon.json") >> scene;
  engine::Json out = engine::Json::object();
  for (const engine::Json& object : scene["objects"])
    for (const engine::Json& component : object.value("components", engine::Json::array()))
      if (component.value("type", "") == "GameDirector")
        for (const char* key : {"m_wardrobe", "m_companionBasePose", "companionSettings"})
          if (component.contains(key)) out[key] = component[key];
  return out;
}

// A director with its camera, a floor, and the companions in rows within 14 m of the camera.
struct DressedScene {
  std::unique_ptr<engine::World> world;
  std::vector<Companion*>        companions;
  std::vector<engine::Cloth*>    cloths;

  explicit DressedScene(int count) {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    // The scene director's wardrobe, base pose and companion settings, nothing else of its scene.
    engine::GameObject* d = engine::GameObject::Create("Director");
    d->SetActive(false);
    auto* director = d->AddComponent<GameDirector>();
    engine::ReadFields(director, SceneDirectorLook(), "bench director");
    d->SetActive(true);
    engine::GameObject* eye = engine::GameObject::Create("Camera");
    eye->transform()->SetPosition(Vector3(0, 1.6f, -2));
    director->mainCamera = engine::Ref<engine::Camera>(eye->AddComponent<engine::Camera>());
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    floor->transform()->SetPosition(Vector3(0, -0.5f, 6));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(40, 1, 40));
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (int i = 0; i < count; ++i) {
      engine::GameObject* go =
          engine::Instantiate(tmpl, Vector3(float(i % 8) * 1.5f - 5, 0, 2 + float(i / 8) * 1.5f), engine::Quaternion::identity());
      auto* c = go->GetComponent<Companion>();
      c->disablePersistance = true;
      go->SetActive(true);
      companions.push_back(c);
    }
    for (int i = 0; i < 30; ++i) Step();  // bodies set up and settled, levels taken
    // The skirts hang from the pelvis bodies: found through her outfit's pieces.
    for (Companion* c : companions)
      for (const auto& piece : c->outfitInstance().attachmentInstances)
        for (const auto& container : piece.containers)
          if (engine::GameObject* go = container.Get())
            if (auto* cloth = go->GetComponent<engine::Cloth>()) cloths.push_back(cloth);
  }
  ~DressedScene() {
    world.reset();
    ResetProcessState();
  }
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }
  void SwitchCloth(bool on) {
    for (engine::Cloth* c : cloths) c->SetEnabled(on);
  }
  int Simulating() const {
    int n = 0;
    for (const engine::Cloth* c : cloths) n += c->simulating();
    return n;
  }
  int Level0() const {
    int n = 0;
    for (const Companion* c : companions) n += c->lodLevel() == 0;
    return n;
  }
};

void BM_ClothOf32Companions(benchmark::State& state) {
  DressedScene scene(kCompanions);
  if (int(scene.cloths.size()) != kCompanions) state.SkipWithError("a companion has no skirt cloth");
  using Clock = std::chrono::steady_clock;
  Clock::duration with{}, without{};
  int steps = 0, simulated = 0;
  for (auto _ : state) {
    scene.SwitchCloth(true);
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.Step();
    auto t1 = Clock::now();
    simulated = scene.Simulating();  // the cloth side really ran the cloth
    scene.SwitchCloth(false);
    auto t2 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.Step();
    benchmark::ClobberMemory();
    auto t3 = Clock::now();
    with += t1 - t0;
    without += t3 - t2;
    steps += kBatch;
  }
  const double withMs    = std::chrono::duration<double, std::milli>(with).count() / steps;
  const double withoutMs = std::chrono::duration<double, std::milli>(without).count() / steps;
  state.counters["ms_per_step"]       = withMs;
  state.counters["floor_ms_per_step"] = withoutMs;
  state.counters["over_floor"]        = withoutMs > 0 ? withMs / withoutMs : 0;
  state.counters["cloths_simulated"]  = simulated;
  state.counters["level0"]            = scene.Level0();
}
BENCHMARK(BM_ClothOf32Companions)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_SetOutfitWithSetHeadModel(benchmark::State& state) {
  DressedScene       scene(1);
  Companion*         her = scene.companions.front();
  ModelBuildSettings mbs;
  std::string        error;
  std::shared_ptr<QuomModel> model = ModelCustomizer::LoadBuiltInCard("Wendrel.png", mbs, error);
  if (!model) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    her->SetOutfit(Outfit::Create({"skirt 1"}));
    if (model) her->SetHeadModel(model, mbs);
    scene.Step();  // the replaced pieces and head go
  }
  state.counters["pieces"]      = double(her->look().ClothingPieceCount());
  state.counters["hair_chains"] = double(her->outfitInstance().activeFlexas.size());
}
BENCHMARK(BM_SetOutfitWithSetHeadModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
