// One knife cut of the content's cantaloupe (1,280 triangles) against a floor that only sorts
// the same triangles by side into two meshes.
//
// BM_KnifeCut: each iteration runs the floor and then the cut, timed apart; the iteration's
// time is the cut's, and the counters give both costs and cut_over_floor, the ratio of their
// sums over the run (the goal is at most 3). BM_KnifeCutFloor: the floor alone.
//
// The cut is what a knife does before it places the halves: the slice with its caps, both
// meshes, a hull of at most 64 points for each and their volumes and centroids for the bodies,
// with the working lists the knife keeps from cut to cut. Both keep their results to the end of
// the iteration.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/render/Mesh.h"
#include "props/items/cutting/MeshSlicer.h"

namespace {

using engine::Mesh;
using engine::Vector2;
using engine::Vector3;
using Clock = std::chrono::steady_clock;

const Vector3 kPoint(0.004f, -0.01f, 0.006f);
const Vector3 kNormal = Vector3(0.6f, 0.3f, -0.74f).normalized();
const Vector3 kTangent(0, 1, 0);

std::shared_ptr<Mesh> Fruit() {
  static std::shared_ptr<Mesh> fruit = [] {
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    return Mesh::Find("Cantaloupe");
  }();
  return fruit;
}

// The floor: every triangle goes whole to the side of its first corner, its corners copied.
std::array<std::shared_ptr<Mesh>, 2> SplitBySide(const Mesh& mesh) {
  struct Side {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int>     t;
  } sides[2];
  const std::vector<Vector3>& v  = mesh.vertices();
  const std::vector<Vector3>& n  = mesh.normals();
  const std::vector<Vector2>& uv = mesh.uv();
  const float d = -Vector3::Dot(kNormal, kPoint);
  for (Side& s : sides) {
    s.v.reserve(v.size() * 2);
    s.n.reserve(v.size() * 2);
    s.uv.reserve(v.size() * 2);
  }
  for (int sub = 0; sub < mesh.subMeshCount(); ++sub) {
    const std::vector<int>& tris = mesh.GetTriangles(sub);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      Side& s = sides[Vector3::Dot(kNormal, v[size_t(tris[i])]) + d > 0 ? 1 : 0];
      for (int k = 0; k < 3; ++k) {
        const size_t j = size_t(tris[i + size_t(k)]);
        s.t.push_back(int(s.v.size()));
        s.v.push_back(v[j]);
        s.n.push_back(n[j]);
        s.uv.push_back(uv[j]);
      }
    }
  }
  std::array<std::shared_ptr<Mesh>, 2> out;
  for (int k = 0; k < 2; ++k) {
    out[size_t(k)] = std::make_shared<Mesh>();
    out[size_t(k)]->SetVertices(std::move(sides[k].v));
    out[size_t(k)]->SetNormals(std::move(sides[k].n));
    out[size_t(k)]->SetUVs(std::move(sides[k].uv));
    out[size_t(k)]->SetTriangles(std::move(sides[k].t));
  }
  return out;
}

// The cut's result, kept by the caller like the floor's meshes (a knife's halves keep theirs).
// The scratch lives across cuts, as the knife's does.
quom::MeshSlicer::SliceResult Cut(const Mesh& mesh, quom::MeshSlicer::Scratch& scratch) {
  quom::MeshSlicer::SliceResult r =
      quom::MeshSlicer::Slice(mesh, mesh.bounds(), 12, kPoint, kNormal, kTangent, &scratch);
  double volume = 0;
  for (int k = 0; k < 2; ++k)
    if (r.meshes[size_t(k)]) volume += quom::MeshSlicer::SolidOf(*r.meshes[size_t(k)]).volume;
  benchmark::DoNotOptimize(volume);
  return r;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_KnifeCut(benchmark::State& state) {
  std::shared_ptr<Mesh> fruit = Fruit();
  if (!fruit || !quom::MeshSlicer::Slice(*fruit, std::nullopt, 12, kPoint, kNormal, kTangent)) {
    state.SkipWithError("the cantaloupe mesh does not cut");
    return;
  }
  double cutTotal = 0, floorTotal = 0;
  quom::MeshSlicer::Scratch scratch;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    std::array<std::shared_ptr<Mesh>, 2> floor = SplitBySide(*fruit);
    benchmark::DoNotOptimize(floor[0]->vertexCount() + floor[1]->vertexCount());
    const Clock::time_point t1 = Clock::now();
    const quom::MeshSlicer::SliceResult cut = Cut(*fruit, scratch);
    benchmark::DoNotOptimize(cut.meshes[0]->vertexCount() + cut.meshes[1]->vertexCount() + cut.hulls[0].size());
    const Clock::time_point t2 = Clock::now();
    floorTotal += Seconds(t1 - t0);
    cutTotal += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = double(state.iterations());
  state.counters["cut_us"]         = cutTotal / n * 1e6;
  state.counters["floor_us"]       = floorTotal / n * 1e6;
  state.counters["cut_over_floor"] = floorTotal > 0 ? cutTotal / floorTotal : 0;
}

void BM_KnifeCutFloor(benchmark::State& state) {
  std::shared_ptr<Mesh> fruit = Fruit();
  if (!fruit) {
    state.SkipWithError("no cantaloupe mesh");
    return;
  }
  for (auto _ : state) {
    std::array<std::shared_ptr<Mesh>, 2> floor = SplitBySide(*fruit);
    benchmark::DoNotOptimize(floor[0]->vertexCount() + floor[1]->vertexCount());
  }
}

}  // namespace

BENCHMARK(BM_KnifeCut)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_KnifeCutFloor)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
