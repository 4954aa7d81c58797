// Cost per physics step of the hair chains of 32 companions (the default head: two strands
// of five bones and a tip each, against the head and back colliders), stepped by the director.
// The floor integrates the same particle count with the same per-update work in flat arrays
// (no bones, no transforms); both run alternately inside one benchmark and the ratio is
// reported as over_floor. Under callgrind, --toggle-collect='*FlatChains::Step*' and
// --toggle-collect='*Scene::Step*' count each side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "companion/look/CompanionAppearance.h"
#include "companion/standins/ModelCustomizer.h"
#include "companion/hair/Flexa.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "companion/Companion.h"
#include "engine/core/Core.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"

using namespace quom;
using engine::Vector3;

namespace {

// Times hair chains on real companions against a flat-array floor, in alternating batches of
// kBatch steps. Scene must be built first, because FlatChains takes its chain count from the
// flexas registered by then. Both sides get the same step numbers, which Sway turns into the
// offsets that move their roots. Particle state carries over from batch to batch, and the summed
// times are divided by the steps run.
constexpr int   kCompanions = 32;
constexpr int   kBatch      = 50;  // steps timed in one go, each side
constexpr float kDt         = 0.02f;

// Depends only on its arguments, so both sides can replay the same motion. Companions run one
// second apart in phase: companion 1 at step 0 sways as companion 0 does at step 50.
Vector3 Sway(int companion, int step) {
  const float t = float(step) * kDt + float(companion);
  return Vector3(0.05f * std::sin(t * 3.1f), 0, 0.04f * std::cos(t * 2.3f));
}

// [SECTION] The floor: the same particles in flat arrays

struct FlatChains {
  struct Chain {
    Vector3 rootBase, head, back0, back1;
  };
  static constexpr int kPerChain = 6;
  std::vector<Chain>   chains;
  // Chain c owns the six entries from c * kPerChain on, root first; the three arrays share this
  // indexing.
  std::vector<Vector3> pos, prev, restOffset;
  float time = 0;

  explicit FlatChains(int count) {
    for (int c = 0; c < count; ++c) {
      const Vector3 base(float(c % 8) * 2.0f, 1.48f, float(c / 8) * 2.0f);
      chains.push_back({base, base + Vector3(-0.1f, -0.05f, -0.04f), base + Vector3(-0.1f, -0.35f, -0.1f),
                        base + Vector3(-0.1f, -0.53f, -0.1f)});
      for (int i = 0; i < kPerChain; ++i) {
        const Vector3 p = base + Vector3(0, -0.045f * float(i), 0);
        pos.push_back(p);
        prev.push_back(p);
        restOffset.push_back(i ? Vector3(0, -0.045f, 0) : Vector3::zero());
      }
    }
  }

  // A point exactly at the centre has no direction to be pushed along, so it stays put; the l2 > 0
  // test also prevents a division by zero.
  static void Outside(Vector3& p, const Vector3& c, float r) {
    const Vector3 d = p - c;
    const float   l2 = d.sqrMagnitude();
    if (l2 > 0 && l2 < r * r) p = c + d * (r / std::sqrt(l2));
  }
  // Pushes p out of a capsule by treating the nearest point of the segment as a sphere centre. a
  // and b must differ, since t divides by the squared length; the back points lie 0.18 apart.
  static void OutsideSegment(Vector3& p, const Vector3& a, const Vector3& b, float r) {
    const Vector3 e = b - a;
    const float   t = std::clamp(Vector3::Dot(p - a, e) / e.sqrMagnitude(), 0.0f, 1.0f);
    Outside(p, a + e * t, r);
  }

  [[gnu::noinline]] void Step(int step) {
    time += kDt;
    int n = 0;
    // Turns 0.02 s steps into 1/60 s updates and carries the remainder: the first step runs one
    // update and leaves about 0.0033 s, and now and then a step runs two. At this kDt neither the
    // cap of three nor the minimum of one below comes into play.
    while (time >= 1.0f / 60) {
      time -= 1.0f / 60;
      if (++n >= 3) {
        time = 0;
        break;
      }
    }
    const Vector3 force(0, -0.005f, 0);
    for (size_t c = 0; c < chains.size(); ++c) {
      const Chain& ch  = chains[c];
      const Vector3 root = ch.rootBase + Sway(int(c / 3), step);
      const size_t  o  = c * kPerChain;
      for (int u = 0; u < std::max(n, 1); ++u) {
        prev[o] = pos[o];
        pos[o]  = root;
        // Velocity is the distance moved since the last update, so the corrections made below feed
        // into the next update's motion.
        for (size_t i = o + 1; i < o + kPerChain; ++i) {
          const Vector3 v = pos[i] - prev[i];
          prev[i] = pos[i];
          pos[i] += v * 0.8f + force;
        }
        // Works from the root outward, so each particle is corrected against a parent already in
        // its final place for this update.
        for (size_t i = o + 1; i < o + kPerChain; ++i) {
          const Vector3 rest = pos[i - 1] + restOffset[i];
          pos[i] += (rest - pos[i]) * 0.06f;
          const Vector3 d = rest - pos[i];
          // A particle may stray at most 0.072 from its rest point: at a distance of 0.1 it is
          // pulled back by 0.028.
          const float   len = d.magnitude(), limit = 0.045f * 0.8f * 2;
          if (len > limit) pos[i] += d * ((len - limit) / len);
          Outside(pos[i], ch.head, 0.143f);
          OutsideSegment(pos[i], ch.back0, ch.back1, 0.125f);
          // Restores the bone length of 0.045 in both directions: at 0.06 the particle moves 0.015
          // toward its parent, at 0.03 as much away. It runs last, so length wins over the
          // collider pushes.
          const Vector3 dd = pos[i - 1] - pos[i];
          const float   l  = dd.magnitude();
          if (l > 0) pos[i] += dd * ((l - 0.045f) / l);
        }
      }
    }
  }
};

// [SECTION] The real thing: companions from the default template

struct Scene {
  std::unique_ptr<engine::World> world;
  GameDirector*                  director = nullptr;
  std::vector<Companion*>        companions;
  int                            particles = 0;

  Scene() {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject* dgo = engine::GameObject::Create("Director");
    director = dgo->AddComponent<GameDirector>();
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (int i = 0; i < kCompanions; ++i) {
      engine::GameObject* go = engine::Instantiate(tmpl, Vector3(float(i % 8) * 2.0f, 0, float(i / 8) * 2.0f),
                                                   engine::Quaternion::identity());
      go->SetActive(true);
      companions.push_back(go->GetComponent<Companion>());
    }
    ModelBuildSettings mbs;
    std::string        error;
    const auto         head = ModelCustomizer::LoadBuiltInCard("Wendrel.png", mbs, error);
    for (Companion* c : companions)
      if (c && head) c->SetHeadModel(head, mbs);
    world->StepFrame(0);  // the chains build their particles
    for (Companion* c : companions)
      if (c) c->outfitInstance().EnableActiveFlexas();
    // Counted after the frame above, since the particles do not exist before it.
    for (const auto& f : GameDirector::flexas().objects) particles += f->GetParticleCount();
    // Only the chain pass is timed: the companions' own steps (animators) stay out.
    GameDirector::characters() = {};
  }
  ~Scene() {
    // The world goes first by hand; left to member destruction, it would outlive the reset of the
    // process state.
    world.reset();
    ResetProcessState();
  }
  // Calls the director directly instead of stepping the world, so the world's other work stays out
  // of the timing. Kept out of line so that callgrind has a function to match.
  [[gnu::noinline]] void Step(int step) {
    for (size_t i = 0; i < companions.size(); ++i)
      companions[i]->transform()->SetPosition(Vector3(float(i % 8) * 2.0f, 0, float(i / 8) * 2.0f) + Sway(int(i), step));
    director->FixedUpdate();
  }
};

void BM_HairChainsOf32Companions(benchmark::State& state) {
  Scene scene;
  FlatChains floor(int(GameDirector::flexas().Count()));
  // The ratio means something only for equal particle counts: 64 chains, for instance, must hold
  // 384 in total.
  if (scene.particles != int(floor.pos.size())) state.SkipWithError("the default hair changed its particle count");
  using Clock = std::chrono::steady_clock;
  Clock::duration chains{}, flat{};
  int step = 0, steps = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) scene.Step(step + i);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) floor.Step(step + i);
    // Makes the floor's results count as used, so the compiler cannot drop its work.
    benchmark::DoNotOptimize(floor.pos.data());
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    chains += t1 - t0;
    flat += t2 - t1;
    step += kBatch;
    steps += kBatch;
  }
  const double chainMs = std::chrono::duration<double, std::milli>(chains).count() / steps;
  const double flatMs  = std::chrono::duration<double, std::milli>(flat).count() / steps;
  state.counters["ms_per_step"]       = chainMs;
  state.counters["floor_ms_per_step"] = flatMs;
  state.counters["over_floor"]        = flatMs > 0 ? chainMs / flatMs : 0;
  state.counters["particles"]         = scene.particles;
}
// A fixed 20 iterations give 1000 steps for each side.
BENCHMARK(BM_HairChainsOf32Companions)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
