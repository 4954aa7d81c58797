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

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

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

using engine::Vector3;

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

// [SECTION] The direct side: the same tiles on the libraries

struct Direct {
  dtNavMesh*      mesh  = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter   filter;
  int             polygons = 0;
  ~Direct() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

std::unique_ptr<Direct> DirectBake(const Scene& scene) {
  const engine::NavMeshBuildSettings& s = scene.settings;
  std::vector<float> verts;
  for (const Vector3& v : scene.geometry.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
  const int* tris  = scene.geometry.indices.data();
  const int  ntris = scene.geometry.triangleCount();
  const int  nv    = int(scene.geometry.vertices.size());
  float bmin[3], bmax[3];
  rcCalcBounds(verts.data(), nv, bmin, bmax);

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle     = s.agentSlope;
  cfg.walkableHeight         = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb          = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius         = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen             = int(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxEdgeError / cfg.cs;
  cfg.minRegionArea          = int(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea        = int(s.mergeRegionArea / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly        = DT_VERTS_PER_POLYGON;
  cfg.tileSize               = int(std::floor(s.tileSize / cfg.cs));
  cfg.borderSize             = cfg.walkableRadius + 3;
  cfg.width = cfg.height     = cfg.tileSize + 2 * cfg.borderSize;
  cfg.detailSampleDist       = s.detailSampleDistance;
  cfg.detailSampleMaxError   = s.detailSampleMaxError;
  const float tileWorld = float(cfg.tileSize) * cfg.cs;
  const int   tilesX = std::max(1, int(std::ceil((bmax[0] - bmin[0]) / tileWorld)));
  const int   tilesZ = std::max(1, int(std::ceil((bmax[2] - bmin[2]) / tileWorld)));

  struct Tile { unsigned char* data; int size, polys; };
  std::vector<Tile> tiles;
  rcContext ctx(false);
  std::vector<unsigned char> areas(static_cast<size_t>(ntris));
  for (int tz = 0; tz < tilesZ; ++tz)
    for (int tx = 0; tx < tilesX; ++tx) {
      rcConfig t = cfg;
      t.bmin[0] = bmin[0] + float(tx) * tileWorld - float(cfg.borderSize) * cfg.cs;
      t.bmin[1] = bmin[1];
      t.bmin[2] = bmin[2] + float(tz) * tileWorld - float(cfg.borderSize) * cfg.cs;
      t.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
      t.bmax[1] = bmax[1];
      t.bmax[2] = bmin[2] + float(tz + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
      rcHeightfield* hf = rcAllocHeightfield();
      rcCreateHeightfield(&ctx, *hf, t.width, t.height, t.bmin, t.bmax, t.cs, t.ch);
      std::fill(areas.begin(), areas.end(), 0);
      rcMarkWalkableTriangles(&ctx, t.walkableSlopeAngle, verts.data(), nv, tris, ntris, areas.data());
      rcRasterizeTriangles(&ctx, verts.data(), nv, tris, areas.data(), ntris, *hf, t.walkableClimb);
      rcFilterLowHangingWalkableObstacles(&ctx, t.walkableClimb, *hf);
      rcFilterLedgeSpans(&ctx, t.walkableHeight, t.walkableClimb, *hf);
      rcFilterWalkableLowHeightSpans(&ctx, t.walkableHeight, *hf);
      rcCompactHeightfield* chf = rcAllocCompactHeightfield();
      rcBuildCompactHeightfield(&ctx, t.walkableHeight, t.walkableClimb, *hf, *chf);
      rcFreeHeightField(hf);
      rcErodeWalkableArea(&ctx, t.walkableRadius, *chf);
      rcBuildDistanceField(&ctx, *chf);
      rcBuildRegions(&ctx, *chf, t.borderSize, t.minRegionArea, t.mergeRegionArea);
      rcContourSet* cset = rcAllocContourSet();
      rcBuildContours(&ctx, *chf, t.maxSimplificationError, t.maxEdgeLen, *cset);
      rcPolyMesh*       pm = rcAllocPolyMesh();
      rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
      if (cset->nconts > 0 && rcBuildPolyMesh(&ctx, *cset, t.maxVertsPerPoly, *pm) && pm->npolys > 0 &&
          rcBuildPolyMeshDetail(&ctx, *pm, *chf, t.detailSampleDist, t.detailSampleMaxError, *dm)) {
        for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = pm->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
        dtNavMeshCreateParams p{};
        p.verts = pm->verts, p.vertCount = pm->nverts, p.polys = pm->polys, p.polyAreas = pm->areas;
        p.polyFlags = pm->flags, p.polyCount = pm->npolys, p.nvp = pm->nvp;
        p.detailMeshes = dm->meshes, p.detailVerts = dm->verts, p.detailVertsCount = dm->nverts;
        p.detailTris = dm->tris, p.detailTriCount = dm->ntris;
        p.walkableHeight = s.agentHeight, p.walkableRadius = s.agentRadius, p.walkableClimb = s.agentClimb;
        p.tileX = tx, p.tileY = tz;
        rcVcopy(p.bmin, pm->bmin);
        rcVcopy(p.bmax, pm->bmax);
        p.cs = t.cs, p.ch = t.ch, p.buildBvTree = true;
        Tile tile{nullptr, 0, pm->npolys};
        if (dtCreateNavMeshData(&p, &tile.data, &tile.size)) tiles.push_back(tile);
      }
      rcFreePolyMeshDetail(dm);
      rcFreePolyMesh(pm);
      rcFreeContourSet(cset);
      rcFreeCompactHeightfield(chf);
    }
  auto d = std::make_unique<Direct>();
  int  maxPolys = 1;
  for (const Tile& t : tiles) maxPolys = std::max(maxPolys, t.polys);
  dtNavMeshParams np{};
  rcVcopy(np.orig, bmin);
  np.tileWidth = np.tileHeight = tileWorld;
  np.maxTiles = int(std::max<size_t>(1, tiles.size())) * 2;
  np.maxPolys = maxPolys * 2;
  d->mesh = dtAllocNavMesh();
  d->mesh->init(&np);
  for (const Tile& t : tiles) {
    d->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr);
    d->polygons += t.polys;
  }
  d->query = dtAllocNavMeshQuery();
  d->query->init(d->mesh, 8192);
  return d;
}

int DirectNearest(const Direct& d, const Vector3& p, float r, float* out) {
  const float c[3] = {p.x, p.y, p.z}, half[3] = {r, r, r};
  dtPolyRef   ref  = 0;
  d.query->findNearestPoly(c, half, &d.filter, &ref, out);
  return ref && dtVdistSqr(c, out) <= r * r;
}

int DirectPath(const Direct& d, const Vector3& a, const Vector3& b, float r, std::vector<dtPolyRef>& corridor,
               std::vector<float>& corners) {
  float     s[3], e[3];
  dtPolyRef sr = 0, er = 0;
  const float ha[3] = {a.x, a.y, a.z}, hb[3] = {b.x, b.y, b.z}, half[3] = {r, r, r};
  d.query->findNearestPoly(ha, half, &d.filter, &sr, s);
  d.query->findNearestPoly(hb, half, &d.filter, &er, e);
  if (!sr || !er) return 0;
  int      n  = 0;
  dtStatus st = d.query->findPath(sr, er, s, e, &d.filter, corridor.data(), &n, int(corridor.size()));
  if (dtStatusFailed(st) || dtStatusDetail(st, DT_PARTIAL_RESULT) || n == 0 || corridor[size_t(n - 1)] != er) return 0;
  int           count = 0;
  unsigned char flags[512];
  dtPolyRef     refs[512];
  const int     max = std::min(int(corners.size() / 3), 512);
  st = d.query->findStraightPath(s, e, corridor.data(), n, corners.data(), flags, refs, &count, max, 0);
  if (dtStatusFailed(st) || dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) return 0;
  return count;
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
    std::unique_ptr<Direct> direct = DirectBake(scene);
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
