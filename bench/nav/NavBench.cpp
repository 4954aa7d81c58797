// The navigation layer against the libraries it wraps, on the default scene's static triangles
// (the walls layers of "canyon", with the agent values of settings/navigation.json):
//   bake:     the whole tiled mesh from the triangles;
//   nearest:  1000 nearest-walkable-point queries within 0.4 m of points around the floor;
//   paths:    1000 corner paths between walkable points.
// The direct side builds the same tiles with the same values on the libraries and asks them the
// same questions (a box query for the nearest point, then the distance kept within the radius;
// the polygons of both ends, the corridor and its corners). Each iteration bakes and queries
// both, the direct side first, with the same points; ratios of the medians are printed
// ("*_layer_over_direct", goal 1.10 or less), with the answers' totals, which must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/nav/Navigation.h"
#include "nav/DirectDetour.h"

using engine::Vector3;
using namespace bench;

namespace {

constexpr int   kQueries = 1000;
constexpr float kRadius  = 0.4f;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// [SECTION] The scene's triangles and the points asked about

struct Scene {
  engine::NavGeometry          geometry;
  engine::NavMeshBuildSettings settings;
  std::vector<Vector3>         probes;             // around the floor, some off it
  std::vector<std::pair<Vector3, Vector3>> pairs;  // walkable ends of paths
};

const Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    quom::ResetProcessState();
    {
      engine::World world;
      if (!engine::LoadScene("canyon")) std::fprintf(stderr, "bench_nav: the default scene did not load\n");
      s.geometry = engine::NavGeometry::CollectStaticColliders(quom::Instance::wallsMask);
    }
    engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), s.settings);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Vector3& v : s.geometry.vertices) {
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
    }
    engine::NavMeshData mesh;
    mesh.Bake(s.geometry, s.settings);
    std::mt19937                          rng(7);
    std::uniform_real_distribution<float> x(minX, maxX), z(minZ, maxZ), dy(-0.3f, 0.3f);
    const float floorY = 0.5f;  // the canyon floor's top
    for (int i = 0; i < kQueries; ++i) s.probes.emplace_back(x(rng), floorY + dy(rng), z(rng));
    std::vector<Vector3> walkable;
    while (walkable.size() < size_t(2 * kQueries)) {
      engine::NavMeshHit hit;
      if (mesh.SamplePosition(Vector3(x(rng), floorY, z(rng)), kRadius, hit)) walkable.push_back(hit.position);
    }
    for (int i = 0; i < kQueries; ++i) s.pairs.emplace_back(walkable[size_t(2 * i)], walkable[size_t(2 * i + 1)]);
    return s;
  }();
  return scene;
}

// [SECTION] The benchmark

void BM_NavLayerOverDirect(benchmark::State& state) {
  const Scene& scene = TheScene();
  std::vector<double> bakeD, bakeL, nearD, nearL, pathD, pathL;
  int64_t hitsD = 0, hitsL = 0, cornersD = 0, cornersL = 0, polysD = 0, polysL = 0;
  std::vector<dtPolyRef> corridor(size_t(scene.settings.maxPathPolygons));
  std::vector<float>     corners(size_t(scene.settings.maxPathCorners + 1) * 3);
  std::vector<Vector3>   layerCorners;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::unique_ptr<DirectMesh> direct = DirectBake(scene.geometry, scene.settings);
    auto t1 = Clock::now();
    engine::NavMeshData layer;
    layer.Bake(scene.geometry, scene.settings);
    auto t2 = Clock::now();
    bakeD.push_back(Seconds(t0, t1));
    bakeL.push_back(Seconds(t1, t2));
    polysD = direct->polygons;
    polysL = layer.polygonCount();

    hitsD = hitsL = 0;
    float out[3];
    t0 = Clock::now();
    for (const Vector3& p : scene.probes) hitsD += DirectNearest(*direct, p, kRadius, out);
    t1 = Clock::now();
    for (const Vector3& p : scene.probes) {
      engine::NavMeshHit hit;
      hitsL += layer.SamplePosition(p, kRadius, hit);
      benchmark::DoNotOptimize(hit);
    }
    t2 = Clock::now();
    nearD.push_back(Seconds(t0, t1));
    nearL.push_back(Seconds(t1, t2));

    cornersD = cornersL = 0;
    const float ends = scene.settings.pathEndRadius;
    t0 = Clock::now();
    for (const auto& [a, b] : scene.pairs) cornersD += DirectPath(*direct, a, b, ends, corridor, corners);
    t1 = Clock::now();
    for (const auto& [a, b] : scene.pairs)
      if (layer.CalculatePath(a, b, layerCorners)) cornersL += int64_t(layerCorners.size());
    t2 = Clock::now();
    pathD.push_back(Seconds(t0, t1));
    pathL.push_back(Seconds(t1, t2));
    benchmark::DoNotOptimize(corners.data());
    state.SetIterationTime(bakeD.back() + bakeL.back() + nearD.back() + nearL.back() + pathD.back() + pathL.back());
  }
  auto ratio = [](const std::vector<double>& l, const std::vector<double>& d) {
    const double md = Median(d);
    return md > 0 ? Median(l) / md : 0;
  };
  state.counters["triangles"]                 = double(scene.geometry.triangleCount());
  state.counters["polygons_direct"]           = double(polysD);
  state.counters["polygons_layer"]            = double(polysL);
  state.counters["bake_direct_ms"]            = Median(bakeD) * 1e3;
  state.counters["bake_layer_ms"]             = Median(bakeL) * 1e3;
  state.counters["bake_layer_over_direct"]    = ratio(bakeL, bakeD);
  state.counters["nearest_hits_direct"]       = double(hitsD);
  state.counters["nearest_hits_layer"]        = double(hitsL);
  state.counters["nearest_1000_direct_us"]    = Median(nearD) * 1e6;
  state.counters["nearest_1000_layer_us"]     = Median(nearL) * 1e6;
  state.counters["nearest_layer_over_direct"] = ratio(nearL, nearD);
  state.counters["path_corners_direct"]       = double(cornersD);
  state.counters["path_corners_layer"]        = double(cornersL);
  state.counters["paths_1000_direct_us"]      = Median(pathD) * 1e6;
  state.counters["paths_1000_layer_us"]       = Median(pathL) * 1e6;
  state.counters["path_layer_over_direct"]    = ratio(pathL, pathD);
}
BENCHMARK(BM_NavLayerOverDirect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
BENCHMARK_MAIN();
