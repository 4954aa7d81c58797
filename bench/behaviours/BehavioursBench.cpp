// What walking costs the behaviour tick, on the default scene ("canyon") and its mesh.
//
// BM_WalkingOverIdle: 32 companions, each with a tree whose root requires a move-to between
// two walkable points 6 m apart (a new root toward the other point once she arrives), against
// the same 32 companions idle (a root that never ends, no path) in the same world. Each
// iteration runs a batch of physics steps of each, walking first (from her search on, as at
// each turn); once they stop, some steps settle untimed (she brakes). Times are this thread's
// CPU time (the machine is shared). Printed per physics step:
// walking_ms_per_step, idle_ms_per_step, their ratio walking_over_idle, and
// walking_extra_ms_per_step, all the walks add: the behaviour tick (task trees, job hooks,
// task step callbacks, locomotion, searches; goal under 0.5 ms), her walking clips and her
// moving bodies. The behaviour tick alone is too small a part of a step to read off a
// difference of two clocks; count it under callgrind (below).
//
// The navigation queries the timed walking steps made are recorded and replayed, each
// iteration, on the layer (engine::NavMesh, as the walks call it) and on the same tiles baked
// and asked on Recast/Detour directly (bench/nav/DirectDetour), the direct side first:
// nav_layer_over_direct (goal 1.10 or less), with both sides' answers, which must agree.
//
// Under callgrind: QUOM_BENCH_ITERATIONS=1 and --toggle-collect=*WalkingBatch* (or
// *IdleBatch*) count one side's steps; the behaviour tick is the inclusive count of the tree's
// Progress, the task relays and routines, the walking job and the passives.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/save/SaveLoad.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/nav/Navigation.h"
#include "engine/render/Camera.h"
#include "nav/DirectDetour.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int   kWalkers   = 32;
constexpr float kWalk      = 6.0f;  // metres between a walker's two points
constexpr int   kSettle    = 25;    // untimed steps after she stops
constexpr int   kBatch     = 250;   // timed steps, each side: 5 s, about one walk of 6 m
constexpr float kFloorY    = 0.5f;  // the canyon floor's top
constexpr int   kReplays   = 5;     // timed rounds of the recorded queries, each side
constexpr int   kRepeats   = 10;    // times a round asks them
constexpr float kNear      = 12.0f; // metres from the camera

// This thread's CPU time: the machine is shared, and waiting for a core is nobody's cost here.
struct Clock {
  static double now() {  // milliseconds
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
  }
};
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Walker {
  Companion*             her = nullptr;
  Vector3                ends[2];
  int                    heading = 1;  // the end she walks to
  Autonomy::TaskPtr      root;
  int                    arrivals = 0;
};

class CanyonWalk {
public:
  CanyonWalk() {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    SaveFiles::SetBaseFolder("/tmp/quom_bench_behaviours_no_saves");
    world = std::make_unique<engine::World>();
    if (!engine::LoadScene("canyon")) std::fprintf(stderr, "bench_behaviours: the default scene did not load\n");
    world->RunFor(0.5f, engine::Time::fixedDeltaTime());  // the director bakes the mesh at its first frame
    PickEnds();
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (Walker& w : walkers) {
      engine::GameObject* go = engine::Instantiate(tmpl, w.ends[0], engine::Quaternion::identity());
      w.her                  = go ? go->GetComponent<Companion>() : nullptr;
      if (!w.her) continue;
      w.her->disablePersistance = true;
      go->SetActive(true);
      if (ActiveBehaviors* table = w.her->active()) table->SetTask(table->GetTask(ActiveBehaviors::Behavior::IDLE));
    }
    for (int i = 0; i < 50; ++i) Step();  // bodies set up and settled
  }
  ~CanyonWalk() {
    engine::NavMesh::RecordQueries(nullptr);
    world.reset();
    ResetProcessState();
  }

  // Pairs of walkable points 6 m apart with a complete path between them no longer than 8 m,
  // starts at least 1.5 m from each other, both ends within 12 m of the camera (she is drawn
  // and stepped at full detail there).
  void PickEnds() {
    Vector3 eye;
    if (const GameDirector* director = GameDirector::instance.Get())
      if (const engine::Camera* camera = director->mainCamera.Get()) eye = camera->transform()->position();
    auto near = [&](const Vector3& p) { return std::hypot(p.x - eye.x, p.z - eye.z) < kNear; };
    std::mt19937                          rng(11);
    std::uniform_real_distribution<float> x(eye.x - kNear, eye.x + kNear), z(eye.z - kNear, eye.z + kNear),
        turn(0, 6.2831853f);
    std::vector<Vector3>                  corners;
    for (int tries = 0; tries < 20000 && int(walkers.size()) < kWalkers; ++tries) {
      engine::NavMeshHit a, b;
      if (!engine::NavMesh::SamplePosition(Vector3(x(rng), kFloorY, z(rng)), 0.3f, a) || !near(a.position)) continue;
      const float   t = turn(rng);
      if (!engine::NavMesh::SamplePosition(a.position + Vector3(std::cos(t), 0, std::sin(t)) * kWalk, 0.3f, b) ||
          !near(b.position))
        continue;
      const Vector3 d = b.position - a.position;
      if (std::abs(std::hypot(d.x, d.z) - kWalk) > 0.3f) continue;
      if (!engine::NavMesh::CalculatePath(a.position, b.position, corners)) continue;
      float length = 0;
      for (size_t i = 1; i < corners.size(); ++i) length += (corners[i] - corners[i - 1]).magnitude();
      if (length > 8.0f) continue;
      bool crowded = false;
      for (const Walker& w : walkers) crowded |= (w.ends[0] - a.position).magnitude() < 1.5f;
      if (crowded) continue;
      Walker w;
      w.ends[0] = a.position;
      w.ends[1] = b.position;
      walkers.push_back(w);
    }
  }

  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }

  void WalkTo(Walker& w) {
    Autonomy& tree = *w.her->autonomy();
    const Vector3 spot = w.ends[w.heading];
    auto walk = tree.Make<AutonomyMoveTo>("bench walk", [spot](TaskTarget& t) { t.SetTargetPosition(spot); }, 0.2f);
    w.root = tree.Make<AutonomyEmpty>("bench walker", [] { return std::optional<bool>(true); });
    w.root->AddRequirement(walk);
    tree.SetAutonomy(w.root);
  }
  void StartWalking() {
    for (Walker& w : walkers)
      if (w.her) WalkTo(w);
  }
  void StartIdling() {
    for (Walker& w : walkers) {
      if (!w.her) continue;
      w.root = w.her->autonomy()->Make<AutonomyEmpty>("bench idle");
      w.her->autonomy()->SetAutonomy(w.root);
      w.her->locomotion()->StopMoveTo();
    }
  }
  // One step of walking: she turns round once she has arrived.
  void WalkStep() {
    Step();
    for (Walker& w : walkers) {
      if (!w.her || !w.root || !w.root->finished()) continue;
      if (w.root->succeeded()) {
        ++w.arrivals;
        w.heading ^= 1;
      }
      WalkTo(w);
    }
  }

  std::unique_ptr<engine::World> world;
  std::vector<Walker>            walkers;
};

// Out of line, so a run under callgrind can count each side alone.
[[gnu::noinline]] void WalkingBatch(CanyonWalk& scene) {
  for (int i = 0; i < kBatch; ++i) scene.WalkStep();
}
[[gnu::noinline]] void IdleBatch(CanyonWalk& scene) {
  for (int i = 0; i < kBatch; ++i) scene.Step();
}

int Iterations(int fallback) {
  const char* v = std::getenv("QUOM_BENCH_ITERATIONS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Totals of the answers to the recorded queries, asked kRepeats times.
struct Answers {
  int64_t hits = 0, corners = 0;
};

Answers AskDirect(const bench::DirectMesh& direct, const engine::NavMeshBuildSettings& agent,
                  const std::vector<engine::NavMesh::Query>& queries, std::vector<dtPolyRef>& corridor,
                  std::vector<float>& corners) {
  Answers a;
  float   out[3];
  for (int r = 0; r < kRepeats; ++r)
    for (const engine::NavMesh::Query& q : queries) {
      if (q.path) a.corners += bench::DirectPath(direct, q.from, q.to, agent.pathEndRadius, corridor, corners);
      else a.hits += bench::DirectNearest(direct, q.from, q.radius, out);
      benchmark::DoNotOptimize(out);
    }
  benchmark::DoNotOptimize(corners.data());
  return a;
}

Answers AskLayer(const std::vector<engine::NavMesh::Query>& queries, std::vector<Vector3>& corners) {
  Answers a;
  for (int r = 0; r < kRepeats; ++r)
    for (const engine::NavMesh::Query& q : queries) {
      if (q.path) {
        if (engine::NavMesh::CalculatePath(q.from, q.to, corners)) a.corners += int64_t(corners.size());
      } else {
        engine::NavMeshHit hit;
        a.hits += engine::NavMesh::SamplePosition(q.from, q.radius, hit);
        benchmark::DoNotOptimize(hit);
      }
    }
  return a;
}

void BM_WalkingOverIdle(benchmark::State& state) {
  CanyonWalk scene;
  if (int(scene.walkers.size()) < kWalkers) {
    state.SkipWithError("not enough walkable pairs on the canyon's mesh");
    return;
  }
  for (const Walker& w : scene.walkers)
    if (!w.her || !w.her->autonomy() || !w.her->locomotion()) {
      state.SkipWithError("a companion did not come up whole");
      return;
    }
  engine::NavMeshBuildSettings agent;
  engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), agent);
  std::unique_ptr<bench::DirectMesh> direct =
      bench::DirectBake(engine::NavGeometry::CollectStaticColliders(Instance::wallsMask), agent);
  std::vector<dtPolyRef> corridor(size_t(agent.maxPathPolygons));
  std::vector<float>     cornerBuf(size_t(agent.maxPathCorners + 1) * 3);
  std::vector<Vector3>   layerCorners;

  std::vector<double>               walking, idle, navLayer, navDirect;
  std::vector<engine::NavMesh::Query> queries;
  queries.reserve(1 << 16);
  int64_t samples = 0, paths = 0, hitsD = 0, hitsL = 0, cornersD = 0, cornersL = 0;
  const int searches0 = [&] {
    int n = 0;
    for (const Walker& w : scene.walkers) n += w.her->locomotion()->searches;
    return n;
  }();
  for (auto _ : state) {
    scene.StartWalking();
    queries.clear();
    engine::NavMesh::RecordQueries(&queries);
    double t0 = Clock::now();
    WalkingBatch(scene);
    double t1 = Clock::now();
    engine::NavMesh::RecordQueries(nullptr);
    walking.push_back((t1 - t0) / kBatch);

    scene.StartIdling();
    for (int i = 0; i < kSettle; ++i) scene.Step();
    t0 = Clock::now();
    IdleBatch(scene);
    t1 = Clock::now();
    idle.push_back((t1 - t0) / kBatch);

    // The walks' questions, asked again of both, a few rounds in turn.
    for (int round = 0; round < kReplays; ++round) {
      t0 = Clock::now();
      const Answers d = AskDirect(*direct, agent, queries, corridor, cornerBuf);
      t1 = Clock::now();
      const Answers l = AskLayer(queries, layerCorners);
      double t2 = Clock::now();
      navDirect.push_back((t1 - t0));
      navLayer.push_back((t2 - t1));
      if (round == 0) hitsD += d.hits, hitsL += l.hits, cornersD += d.corners, cornersL += l.corners;
    }
    for (const engine::NavMesh::Query& q : queries) ++(q.path ? paths : samples);
  }
  int arrivals = 0, searches = -searches0, level0 = 0, failed = 0;
  for (const Walker& w : scene.walkers) {
    arrivals += w.arrivals;
    failed += w.her->locomotion()->movesFailed;
    searches += w.her->locomotion()->searches;
    level0 += w.her->lodLevel() == 0;
  }
  const double walkMs = Median(walking), idleMs = Median(idle);
  const double navD = Median(navDirect), navL = Median(navLayer);
  state.counters["walkers"]                = double(scene.walkers.size());
  state.counters["walkers_level0"]         = level0;
  state.counters["arrivals"]               = arrivals;
  state.counters["searches"]               = searches;
  state.counters["walks_failed"]           = failed;
  state.counters["walking_ms_per_step"]    = walkMs;
  state.counters["idle_ms_per_step"]       = idleMs;
  state.counters["walking_over_idle"]      = idleMs > 0 ? walkMs / idleMs : 0;
  state.counters["walking_extra_ms_per_step"] = walkMs - idleMs;
  state.counters["nav_nearest_queries"]    = double(samples);
  state.counters["nav_path_queries"]       = double(paths);
  state.counters["nav_nearest_hits_direct"] = double(hitsD);
  state.counters["nav_nearest_hits_layer"]  = double(hitsL);
  state.counters["nav_corners_direct"]     = double(cornersD);
  state.counters["nav_corners_layer"]      = double(cornersL);
  state.counters["nav_direct_ms_per_replay"] = navD;
  state.counters["nav_layer_ms_per_replay"]  = navL;
  state.counters["nav_layer_over_direct"]  = navD > 0 ? navL / navD : 0;
}
BENCHMARK(BM_WalkingOverIdle)->Unit(benchmark::kMillisecond)->Iterations(Iterations(6));

}  // namespace

BENCHMARK_MAIN();
