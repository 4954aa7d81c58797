// One physics step of animation for a crowd: 32 companion rigs from the shipped template and
// controller, five layers each (legs blending idle and walk, torso and face cross-fading in
// turn, hold forms on both hand layers), one Update(0.02) each. The floor, alternated with it
// in the same loop, copies a precomputed pose onto the same bones ("over_floor").
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/animation/Animator.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

constexpr int kRigs = 32;

struct Rig {
  Animator*               animator = nullptr;
  std::vector<Transform*> bones;
  std::vector<Vector3>    positions;  // the floor's pose
  std::vector<Quaternion> rotations;
};

void BM_CompanionRigs(benchmark::State& state) {
  SetLogEcho(false);
  Content::SetRoot(QUOM_SOURCE_DIR "/content");
  World world;
  Template tmpl = Template::Load("Companion");
  const char* torso[] = {"stand_happy_loop", "stand_confused", "stand_wave_happy_right", "stand_agree", "stand_happy_idle3"};
  const char* forms[] = {"COMPANION_HOLD_FORM_STRAWBERRY", "COMPANION_HOLD_FORM_BAG", "COMPANION_HOLD_FORM_PEACH"};
  std::vector<Rig> rigs(kRigs);
  for (int i = 0; i < kRigs; ++i) {
    GameObject* go = Instantiate(tmpl, Vector3(float(i % 8), 0, float(i / 8)), Quaternion::identity());
    go->SetActive(true);
    Rig& r     = rigs[size_t(i)];
    r.animator = go->GetComponent<Animator>();
    if (!r.animator || r.animator->layerCount() != 5) {
      state.SkipWithError("the companion template has no five-layer animator");
      return;
    }
    r.animator->SetFloat("forwardSpeed", 0.4f + 0.03f * float(i));
    r.animator->SetLayerWeight(3, 1);
    r.animator->SetLayerWeight(4, 1);
    r.animator->CrossFade(forms[i % 3], 0, 3);
    r.animator->CrossFade(forms[(i + 1) % 3], 0, 4);
    r.animator->Update(0.02f * float(i));
    r.bones = r.animator->writtenBones();
    for (Transform* t : r.bones) {
      r.positions.push_back(t->localPosition());
      r.rotations.push_back(t->localRotation());
    }
  }
  std::chrono::steady_clock::duration animating{}, copying{};
  int64_t frame = 0;
  float   sink  = 0;
  for (auto _ : state) {
    // Every rig starts a torso and face fade every 20 steps, staggered, so fades always run.
    for (int i = 0; i < kRigs; ++i) {
      if ((frame + i) % 20 != 0) continue;
      Animator* a = rigs[size_t(i)].animator;
      const char* next = torso[(frame / 20 + i) % 5];
      a->CrossFade(next, 0.3f, 1);
      a->CrossFade(next, 0.3f, 2);
    }
    auto t0 = std::chrono::steady_clock::now();
    for (Rig& r : rigs) r.animator->Update(0.02f);
    auto t1 = std::chrono::steady_clock::now();
    for (Rig& r : rigs)
      for (size_t b = 0; b < r.bones.size(); ++b) r.bones[b]->SetLocalPositionAndRotation(r.positions[b], r.rotations[b]);
    auto t2 = std::chrono::steady_clock::now();
    sink += rigs[size_t(frame % kRigs)].bones.back()->localRotation().w;
    benchmark::DoNotOptimize(sink);
    animating += t1 - t0;
    copying += t2 - t1;
    ++frame;
  }
  double anim  = std::chrono::duration<double>(animating).count() / double(frame);
  double floor = std::chrono::duration<double>(copying).count() / double(frame);
  state.counters["ms_per_frame"] = anim * 1e3;
  state.counters["floor_ms"]     = floor * 1e3;
  state.counters["over_floor"]   = floor > 0 ? anim / floor : 0;
  state.counters["bones_per_rig"] = double(rigs[0].bones.size());
}
BENCHMARK(BM_CompanionRigs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
