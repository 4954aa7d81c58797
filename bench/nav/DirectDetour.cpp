// The navigation benchmarks' floor: the layer's tiles and queries written on the libraries.
#include "nav/DirectDetour.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>

namespace bench {

using engine::Vector3;

DirectMesh::~DirectMesh() {
  // The query goes first because it refers to the mesh. Both calls accept null.
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
}

// Cuts the geometry's bounds into a grid of tiles, runs the Recast pipeline on each, and adds the
// resulting Detour tiles to one mesh. Tiles without polygons are left out.
std::unique_ptr<DirectMesh> DirectBake(const engine::NavGeometry& geometry, const engine::NavMeshBuildSettings& s) {
  std::vector<float> verts;
  for (const Vector3& v : geometry.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
  const int* tris  = geometry.indices.data();
  const int  ntris = geometry.triangleCount();
  const int  nv    = int(geometry.vertices.size());
  float bmin[3], bmax[3];
  rcCalcBounds(verts.data(), nv, bmin, bmax);

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle     = s.agentSlope;
  // Settings in world units become cell counts. Height and radius round up so the agent never gets
  // too little clearance, climb rounds down so it never steps too high: with cells of 0.3, a
  // radius of 0.5 gives 2.
  cfg.walkableHeight         = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb          = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius         = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen             = int(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxEdgeError / cfg.cs;
  // Areas divide by the area of a cell: 2 square units with cells of 0.5 make 8 cells.
  cfg.minRegionArea          = int(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea        = int(s.mergeRegionArea / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly        = DT_VERTS_PER_POLYGON;
  // Rounding down can make a tile smaller than asked: 10 / 0.3 gives 33 cells, so tileWorld is
  // 9.9.
  cfg.tileSize               = int(std::floor(s.tileSize / cfg.cs));
  // A margin around each tile lets erosion and region building see the neighbouring geometry, so
  // edges of adjacent tiles line up. A radius of 2 gives 5, and a grid of 33 + 2 * 5 = 43 cells.
  cfg.borderSize             = cfg.walkableRadius + 3;
  cfg.width = cfg.height     = cfg.tileSize + 2 * cfg.borderSize;
  cfg.detailSampleDist       = s.detailSampleDistance;
  cfg.detailSampleMaxError   = s.detailSampleMaxError;
  const float tileWorld = float(cfg.tileSize) * cfg.cs;
  // Geometry with no extent along an axis still gets one tile.
  const int   tilesX = std::max(1, int(std::ceil((bmax[0] - bmin[0]) / tileWorld)));
  const int   tilesZ = std::max(1, int(std::ceil((bmax[2] - bmin[2]) / tileWorld)));

  struct Tile { unsigned char* data; int size, polys; };
  std::vector<Tile> tiles;
  // False switches off Recast's logging and timers.
  rcContext ctx(false);
  std::vector<unsigned char> areas(static_cast<size_t>(ntris));
  for (int tz = 0; tz < tilesZ; ++tz)
    for (int tx = 0; tx < tilesX; ++tx) {
      rcConfig t = cfg;
      // Tile bounds grow by the border on both sides: with a tile of 9.9 and a border of 1.5, tile
      // 1 covers 8.4 to 21.3 from the origin. The height range is that of the whole geometry.
      t.bmin[0] = bmin[0] + float(tx) * tileWorld - float(cfg.borderSize) * cfg.cs;
      t.bmin[1] = bmin[1];
      t.bmin[2] = bmin[2] + float(tz) * tileWorld - float(cfg.borderSize) * cfg.cs;
      t.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
      t.bmax[1] = bmax[1];
      t.bmax[2] = bmin[2] + float(tz + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
      rcHeightfield* hf = rcAllocHeightfield();
      rcCreateHeightfield(&ctx, *hf, t.width, t.height, t.bmin, t.bmax, t.cs, t.ch);
      // Marking only sets walkable triangles and does not clear the rest, so the shared array is
      // zeroed for each tile.
      std::fill(areas.begin(), areas.end(), 0);
      rcMarkWalkableTriangles(&ctx, t.walkableSlopeAngle, verts.data(), nv, tris, ntris, areas.data());
      rcRasterizeTriangles(&ctx, verts.data(), nv, tris, areas.data(), ntris, *hf, t.walkableClimb);
      // The filters change which spans are walkable, so they must run before the compact
      // heightfield, which takes over only walkable spans.
      rcFilterLowHangingWalkableObstacles(&ctx, t.walkableClimb, *hf);
      rcFilterLedgeSpans(&ctx, t.walkableHeight, t.walkableClimb, *hf);
      rcFilterWalkableLowHeightSpans(&ctx, t.walkableHeight, *hf);
      rcCompactHeightfield* chf = rcAllocCompactHeightfield();
      rcBuildCompactHeightfield(&ctx, t.walkableHeight, t.walkableClimb, *hf, *chf);
      rcFreeHeightField(hf);
      rcErodeWalkableArea(&ctx, t.walkableRadius, *chf);
      // Region building reads this distance field and needs it computed first.
      rcBuildDistanceField(&ctx, *chf);
      rcBuildRegions(&ctx, *chf, t.borderSize, t.minRegionArea, t.mergeRegionArea);
      rcContourSet* cset = rcAllocContourSet();
      rcBuildContours(&ctx, *chf, t.maxSimplificationError, t.maxEdgeLen, *cset);
      rcPolyMesh*       pm = rcAllocPolyMesh();
      rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
      // The chain stops at the first empty or failed stage; the frees below run either way.
      if (cset->nconts > 0 && rcBuildPolyMesh(&ctx, *cset, t.maxVertsPerPoly, *pm) && pm->npolys > 0 &&
          rcBuildPolyMeshDetail(&ctx, *pm, *chf, t.detailSampleDist, t.detailSampleMaxError, *dm)) {
        // A polygon with flags 0 fails every Detour query filter, so walkable ones need a bit set.
        for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = pm->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
        dtNavMeshCreateParams p{};
        p.verts = pm->verts, p.vertCount = pm->nverts, p.polys = pm->polys, p.polyAreas = pm->areas;
        p.polyFlags = pm->flags, p.polyCount = pm->npolys, p.nvp = pm->nvp;
        p.detailMeshes = dm->meshes, p.detailVerts = dm->verts, p.detailVertsCount = dm->nverts;
        p.detailTris = dm->tris, p.detailTriCount = dm->ntris;
        // Detour wants these in world units, unlike the cell counts above.
        p.walkableHeight = s.agentHeight, p.walkableRadius = s.agentRadius, p.walkableClimb = s.agentClimb;
        // Detour's tile y is the grid's z.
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
  auto d = std::make_unique<DirectMesh>();
  int  maxPolys = 1;
  // The mesh's polygon limit applies per tile, so the largest tile decides it, not the sum.
  for (const Tile& t : tiles) maxPolys = std::max(maxPolys, t.polys);
  dtNavMeshParams np{};
  // The same origin and tile width as the bake, so tile coordinates land where the polygons were
  // built.
  rcVcopy(np.orig, bmin);
  np.tileWidth = np.tileHeight = tileWorld;
  np.maxTiles = int(std::max<size_t>(1, tiles.size())) * 2;
  np.maxPolys = maxPolys * 2;
  d->mesh = dtAllocNavMesh();
  d->mesh->init(&np);
  for (const Tile& t : tiles) {
    // With this flag the mesh owns the tile's data and frees it with itself.
    d->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr);
    d->polygons += t.polys;
  }
  d->query = dtAllocNavMeshQuery();
  // 8192 is the most search nodes one query can use.
  d->query->init(d->mesh, 8192);
  return d;
}

// Returns 1 when a polygon lies within r. The search covers a box, so the distance is checked as
// well: for r = 2, a hit offset by 1.5 in x and z is in the box, but 4.5 exceeds 4 and the result
// is 0. A missing polygon is tested first, so out is not read then.
int DirectNearest(const DirectMesh& d, const Vector3& p, float r, float* out) {
  const float c[3] = {p.x, p.y, p.z}, half[3] = {r, r, r};
  dtPolyRef   ref  = 0;
  d.query->findNearestPoly(c, half, &d.filter, &ref, out);
  return ref && dtVdistSqr(c, out) <= r * r;
}

// The caller sizes both vectors beforehand, and their sizes are the limits. Returns the number of
// corners, or 0 for no complete path.
int DirectPath(const DirectMesh& d, const Vector3& a, const Vector3& b, float r, std::vector<dtPolyRef>& corridor,
               std::vector<float>& corners) {
  float     s[3], e[3];
  dtPolyRef sr = 0, er = 0;
  const float ha[3] = {a.x, a.y, a.z}, hb[3] = {b.x, b.y, b.z}, half[3] = {r, r, r};
  d.query->findNearestPoly(ha, half, &d.filter, &sr, s);
  d.query->findNearestPoly(hb, half, &d.filter, &er, e);
  if (!sr || !er) return 0;
  int      n  = 0;
  dtStatus st = d.query->findPath(sr, er, s, e, &d.filter, corridor.data(), &n, int(corridor.size()));
  // Detour reports success even for a path that only gets near the goal, so the corridor must also
  // end in the goal's polygon.
  if (dtStatusFailed(st) || dtStatusDetail(st, DT_PARTIAL_RESULT) || n == 0 || corridor[size_t(n - 1)] != er) return 0;
  int           count = 0;
  unsigned char flags[512];
  dtPolyRef     refs[512];
  // Three floats per corner: 300 floats allow 100. The cap of 512 matches the local arrays.
  const int     max = std::min(int(corners.size() / 3), 512);
  st = d.query->findStraightPath(s, e, corridor.data(), n, corners.data(), flags, refs, &count, max, 0);
  // A cut-off corner list counts as no path rather than as a shorter one.
  if (dtStatusFailed(st) || dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) return 0;
  return count;
}

}  // namespace bench
