// The bake: the triangles voxelised tile by tile, walkable regions traced into polygons, and the
// polygons joined into one tiled mesh with its query.
//
// [SECTION] Tiles    (which triangles touch which tile)
// [SECTION] One tile (voxels to polygons)
// [SECTION] Bake     (the whole mesh)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "engine/nav/NavInternal.h"
#include "engine/nav/Navigation.h"

namespace engine {

namespace nav {

// The query goes first because it points into the mesh. Both free functions accept null, so a
// state abandoned halfway through a bake is destroyed the same way as a finished one. Tiles added
// with DT_TILE_FREE_DATA are released along with the mesh.
MeshState::~MeshState() {
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
}

}  // namespace nav

namespace {

using nav::MeshState;

constexpr int   kPolyWalkable   = 1;      // the one polygon flag: every polygon is walked alike
constexpr int   kMaxTiles       = 4096;   // 64 x 64 tiles
constexpr int   kMaxSpanCells   = 8000;   // height cells a span can hold (13 bits, with margin)
// Detour needs at least 10 salt bits in a 32-bit id, which leaves 22. With all 4096 tiles in use
// (12 bits), a tile can hold up to 1024 polygons (10 bits).
constexpr int   kRefBits        = 22;     // tile and polygon bits of a 32-bit polygon id, salt aside

// [SECTION] Tiles

struct Grid {
  // The bounds cover accepted triangles only. Tile 0, 0 starts at minX, minZ, and the tile sizes
  // below leave out the border that BuildTile adds around each tile.
  float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
  int   tileCells = 0;
  float tileWorld = 0;
  int   tilesX = 0, tilesZ = 0;
};

// A plain record with no destructor, so it can be copied into a vector freely. Whoever holds the
// list must free the data until addTile takes it.
struct OwnedTile {
  int                         x = 0, z = 0;
  unsigned char*              data = nullptr;  // dtAlloc'd, handed to the mesh
  int                         size = 0;
  int                         polygons = 0;
};

// Frees a Recast object when its scope ends, so each early return in BuildTile releases what was
// built so far. Keep one holder per pointer, as a copy would free it again.
template <class T, void (*Free)(T*)>
struct RcPtr {
  T* p = nullptr;
  ~RcPtr() { if (p) Free(p); }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
};

// The smallest power of two not below v: 5 gives 8, while 0 and 1 both give 1.
unsigned NextPow2(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}
// Rounds up, so it is exact for the powers of two it is given here: 8 gives 3 and 1 gives 0.
int Log2(unsigned v) {
  int r = 0;
  while ((1u << r) < v) ++r;
  return r;
}

// [SECTION] One tile

struct TileInput {
  // One vertex array is shared by all tiles; only the index list differs from tile to tile.
  const float*          verts;
  int                   nverts;
  const std::vector<int>* tris;  // flat indices of the tile's triangles
};

// Voxelises the tile's triangles and traces its polygons. False only when the library fails;
// an empty tile is a success with no data.
bool BuildTile(rcContext& ctx, const NavMeshBuildSettings& s, const Grid& grid, int tx, int tz, const TileInput& in,
               OwnedTile& out, std::string& error) {
  rcConfig cfg{};
  cfg.cs                     = s.cellSize;
  cfg.ch                     = s.cellHeight;
  cfg.walkableSlopeAngle     = s.agentSlope;
  // Height and radius round up and climb rounds down, so rounding never lets the agent fit or step
  // where it could not. With cellHeight 0.25, a height of 1.9 becomes 8 cells (7.6) and a climb of
  // 0.4 becomes 1 cell (1.6).
  cfg.walkableHeight         = int(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb          = int(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius         = int(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen             = int(s.maxEdgeLength / s.cellSize);
  cfg.maxSimplificationError = s.maxEdgeError / s.cellSize;
  // World areas become cell counts: an area of 2 with cells of 0.5 is 2 / 0.25 = 8 cells.
  cfg.minRegionArea          = int(s.minRegionArea / (s.cellSize * s.cellSize));
  cfg.mergeRegionArea        = int(s.mergeRegionArea / (s.cellSize * s.cellSize));
  // dtCreateNavMeshData rejects polygons with more corners than this.
  cfg.maxVertsPerPoly        = DT_VERTS_PER_POLYGON;
  cfg.tileSize               = grid.tileCells;
  // The extra ring lets erosion and region building see past the tile's edge, so neighbouring
  // tiles agree along their seam. Bake works out the same width when it hands out triangles, so
  // the two must change together.
  cfg.borderSize             = cfg.walkableRadius + 3;
  // With 64 tile cells and a radius of 2 cells, the border is 5 and the field is 74 cells wide.
  cfg.width = cfg.height     = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist       = s.detailSampleDistance;
  cfg.detailSampleMaxError   = s.detailSampleMaxError;
  cfg.bmin[0] = grid.minX + float(tx) * grid.tileWorld - float(cfg.borderSize) * cfg.cs;
  // Every tile uses the whole grid's height range, so height cells line up from one tile to the
  // next.
  cfg.bmin[1] = grid.minY;
  cfg.bmin[2] = grid.minZ + float(tz) * grid.tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = grid.minX + float(tx + 1) * grid.tileWorld + float(cfg.borderSize) * cfg.cs;
  cfg.bmax[1] = grid.maxY;
  cfg.bmax[2] = grid.minZ + float(tz + 1) * grid.tileWorld + float(cfg.borderSize) * cfg.cs;

  const int ntris = int(in.tris->size() / 3);
  auto fail = [&](const char* step) {
    error = std::string(step) + " failed in tile " + std::to_string(tx) + ", " + std::to_string(tz);
    return false;
  };

  RcPtr<rcHeightfield, rcFreeHeightField> solid{rcAllocHeightfield()};
  if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("the height field");
  // Zero is the unwalkable area. The marking below raises it only for triangles that face up
  // within the slope limit, so winding matters. The rest are still rasterised and act as
  // obstacles.
  std::vector<unsigned char> areas(size_t(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.verts, in.nverts, in.tris->data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, in.verts, in.nverts, in.tris->data(), areas.data(), ntris, *solid, cfg.walkableClimb))
    return fail("rasterising");
  // The order matters: this filter makes low steps walkable again, and would undo the ledge
  // filter's work if it ran after it.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf{rcAllocCompactHeightfield()};
  if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return fail("the compact height field");
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("eroding");
  // The region builder reads this distance field, so it has to be built first and after the
  // erosion.
  if (!rcBuildDistanceField(&ctx, *chf)) return fail("the distance field");
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("the regions");

  RcPtr<rcContourSet, rcFreeContourSet> cset{rcAllocContourSet()};
  if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return fail("the contours");
  // No contours means nothing walkable here. out.data stays null, which is how Bake tells an empty
  // tile from a built one.
  if (cset->nconts == 0) return true;

  RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh{rcAllocPolyMesh()};
  if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("the polygons");
  if (pmesh->npolys == 0) return true;
  RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh{rcAllocPolyMeshDetail()};
  if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("the detail mesh");
  // A polygon with no flag bits fails the query filter, so anything not marked walkable is left
  // out of paths.
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kPolyWalkable : 0;

  dtNavMeshCreateParams params{};
  params.verts            = pmesh->verts;
  params.vertCount        = pmesh->nverts;
  params.polys            = pmesh->polys;
  params.polyAreas        = pmesh->areas;
  params.polyFlags        = pmesh->flags;
  params.polyCount        = pmesh->npolys;
  params.nvp              = pmesh->nvp;
  params.detailMeshes     = dmesh->meshes;
  params.detailVerts      = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris       = dmesh->tris;
  params.detailTriCount   = dmesh->ntris;
  // These three are world units, unlike the cell counts in cfg.
  params.walkableHeight   = s.agentHeight;
  params.walkableRadius   = s.agentRadius;
  params.walkableClimb    = s.agentClimb;
  params.tileX            = tx;
  // Detour's tile y runs along the world's z axis.
  params.tileY            = tz;
  params.tileLayer        = 0;
  // Recast has already taken the border off these bounds, so they describe the tile itself and not
  // the enlarged box in cfg.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs          = cfg.cs;
  params.ch          = cfg.ch;
  params.buildBvTree = true;
  // On success this allocates the tile's data, and the caller owns it from here.
  if (!dtCreateNavMeshData(&params, &out.data, &out.size)) return fail("the tile data");
  out.x        = tx;
  out.z        = tz;
  out.polygons = pmesh->npolys;
  return true;
}

}  // namespace

// [SECTION] Bake

NavBakeReport NavMeshData::Bake(const NavGeometry& geometry, const NavMeshBuildSettings& settings) {
  const auto    start = std::chrono::steady_clock::now();
  NavBakeReport report;
  report.triangles = geometry.triangleCount();
  // Runs before any check, so a rejected bake does not go on from the earlier state.
  Clear();
  m_settings = settings;
  // Every return passes through here. An empty error means success, so finish({}) reports a good
  // bake even when it produced no polygons.
  auto finish = [&](std::string error) {
    report.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report.succeeded    = error.empty();
    report.error        = std::move(error);
    if (!report.succeeded) Clear();
    return report;
  };
  // Must come before the lines below, which divide by the cell sizes.
  if (std::string bad = settings.Check(); !bad.empty()) return finish(bad);
  if (std::ceil(settings.agentRadius / settings.cellSize) >= 255) return finish("agentRadius spans 255 cells or more");
  // Recast needs at least 3 cells of headroom. A height of 0.5 with cells of 0.2 rounds up to 3
  // and passes.
  if (std::ceil(settings.agentHeight / settings.cellHeight) < 3) return finish("agentHeight spans fewer than 3 cells");

  // The triangles the bake takes: finite, with valid corners.
  std::vector<float> verts;
  verts.reserve(geometry.vertices.size() * 3);
  Grid grid;
  // The bounds start inside out, so the first accepted corner sets both ends.
  grid.minX = grid.minY = grid.minZ = Mathf::Infinity;
  grid.maxX = grid.maxY = grid.maxZ = Mathf::NegativeInfinity;
  // All vertices are copied, even unused or non-finite ones, so the geometry's indices stay valid
  // without renumbering.
  for (const Vector3& v : geometry.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
  std::vector<int> tris;
  tris.reserve(geometry.indices.size());
  const int nverts = int(geometry.vertices.size());
  // One or two leftover indices at the end are ignored: 7 indices give 2 triangles.
  for (size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
    bool ok = true;
    for (size_t k = 0; k < 3; ++k) {
      const int idx = geometry.indices[i + k];
      if (idx < 0 || idx >= nverts) {
        ok = false;
        break;
      }
      const Vector3& v = geometry.vertices[size_t(idx)];
      ok = ok && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
    if (!ok) continue;
    // A separate pass, so a triangle rejected at its last corner has not already stretched the
    // bounds.
    for (size_t k = 0; k < 3; ++k) {
      const Vector3& v = geometry.vertices[size_t(geometry.indices[i + k])];
      grid.minX = std::min(grid.minX, v.x), grid.maxX = std::max(grid.maxX, v.x);
      grid.minY = std::min(grid.minY, v.y), grid.maxY = std::max(grid.maxY, v.y);
      grid.minZ = std::min(grid.minZ, v.z), grid.maxZ = std::max(grid.maxZ, v.z);
      tris.push_back(geometry.indices[i + k]);
    }
  }
  // Also keeps the infinite starting bounds out of the arithmetic below.
  if (tris.empty()) return finish({});  // nothing to walk on: an empty mesh

  if ((grid.maxY - grid.minY) / settings.cellHeight > float(kMaxSpanCells))
    return finish("the geometry is too tall for cellHeight " + std::to_string(settings.cellHeight));
  // A tile is a whole number of cells, so its world size may shrink: 10 with cells of 0.3 gives 33
  // cells and 9.9 units.
  grid.tileCells = int(std::floor(settings.tileSize / settings.cellSize));
  grid.tileWorld = float(grid.tileCells) * settings.cellSize;
  // Kept as doubles so the limit is tested before anything is narrowed to int.
  const double tilesX = std::ceil(double(grid.maxX - grid.minX) / grid.tileWorld);
  const double tilesZ = std::ceil(double(grid.maxZ - grid.minZ) / grid.tileWorld);
  if (tilesX * tilesZ > kMaxTiles) return finish("the geometry spans more than " + std::to_string(kMaxTiles) + " tiles");
  // Geometry with no extent along an axis, such as a wall facing it, still gets one tile.
  grid.tilesX = std::max(1, int(tilesX));
  grid.tilesZ = std::max(1, int(tilesZ));

  // Each triangle joins every tile its bounds touch, borders included.
  const float border = (std::ceil(settings.agentRadius / settings.cellSize) + 3) * settings.cellSize;
  std::vector<std::vector<int>> tileTris(size_t(grid.tilesX * grid.tilesZ));
  for (size_t i = 0; i < tris.size(); i += 3) {
    float x0 = Mathf::Infinity, x1 = Mathf::NegativeInfinity, z0 = Mathf::Infinity, z1 = Mathf::NegativeInfinity;
    for (size_t k = 0; k < 3; ++k) {
      const float* v = &verts[size_t(tris[i + k]) * 3];
      x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), z0 = std::min(z0, v[2]), z1 = std::max(z1, v[2]);
    }
    // With tiles of 16 and a border of 1.25, a triangle from 16.5 to 20 past minX spans 15.25 to
    // 21.25 and so joins tiles 0 and 1. Clamping handles a border that reaches outside the grid.
    const int ax = std::clamp(int(std::floor((x0 - border - grid.minX) / grid.tileWorld)), 0, grid.tilesX - 1);
    const int bx = std::clamp(int(std::floor((x1 + border - grid.minX) / grid.tileWorld)), 0, grid.tilesX - 1);
    const int az = std::clamp(int(std::floor((z0 - border - grid.minZ) / grid.tileWorld)), 0, grid.tilesZ - 1);
    const int bz = std::clamp(int(std::floor((z1 + border - grid.minZ) / grid.tileWorld)), 0, grid.tilesZ - 1);
    for (int z = az; z <= bz; ++z)
      for (int x = ax; x <= bx; ++x) {
        auto& list = tileTris[size_t(z * grid.tilesX + x)];
        list.insert(list.end(), {tris[i], tris[i + 1], tris[i + 2]});
      }
  }

  rcContext              ctx(false);
  std::vector<OwnedTile> tiles;
  // For exits before any tile has joined the mesh; after that, ownership is split and the add loop
  // does its own freeing.
  auto freeTiles = [&] {
    for (OwnedTile& t : tiles) dtFree(t.data);
    tiles.clear();
  };
  int maxPolys = 0;
  for (int z = 0; z < grid.tilesZ; ++z)
    for (int x = 0; x < grid.tilesX; ++x) {
      const auto& list = tileTris[size_t(z * grid.tilesX + x)];
      if (list.empty()) continue;
      OwnedTile   tile;
      std::string error;
      if (!BuildTile(ctx, settings, grid, x, z, TileInput{verts.data(), nverts, &list}, tile, error)) {
        freeTiles();
        return finish(error);
      }
      if (!tile.data) continue;
      maxPolys = std::max(maxPolys, tile.polygons);
      tiles.push_back(tile);
    }
  if (tiles.empty()) return finish({});  // nothing walkable

  // Ids have room for the fullest tile in every slot: 300 tiles take 9 bits and 700 polygons take
  // 10, 19 in total.
  const int tileBits = Log2(NextPow2(unsigned(tiles.size())));
  const int polyBits = Log2(NextPow2(unsigned(maxPolys)));
  if (tileBits + polyBits > kRefBits) {
    freeTiles();
    return finish("too many tiles and polygons for one mesh");
  }
  auto state  = std::make_unique<MeshState>();
  state->mesh = dtAllocNavMesh();
  dtNavMeshParams params{};
  // Must be the corner the tiles were laid out from, since Detour finds a position's tile from
  // this origin and the tile size.
  params.orig[0]    = grid.minX;
  params.orig[1]    = grid.minY;
  params.orig[2]    = grid.minZ;
  params.tileWidth  = grid.tileWorld;
  params.tileHeight = grid.tileWorld;
  params.maxTiles   = 1 << tileBits;
  params.maxPolys   = 1 << polyBits;
  if (!state->mesh || dtStatusFailed(state->mesh->init(&params))) {
    freeTiles();
    return finish("the mesh could not be made");
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (dtStatusFailed(state->mesh->addTile(tiles[i].data, tiles[i].size, DT_TILE_FREE_DATA, 0, nullptr))) {
      // The mesh owns tiles before i and frees them with the state. The refused tile and those
      // after it are still ours.
      for (size_t k = i; k < tiles.size(); ++k) dtFree(tiles[k].data);
      tiles.clear();
      return finish("a tile could not join the mesh");
    }
    state->polygons += tiles[i].polygons;
  }
  report.tiles = int(tiles.size());
  tiles.clear();  // the mesh owns their data now
  state->query = dtAllocNavMeshQuery();
  if (!state->query || dtStatusFailed(state->query->init(state->mesh, nav::kQueryNodes)))
    return finish("the query could not be made");
  // Accepts a polygon with any flag set, which here means kPolyWalkable.
  state->filter.setIncludeFlags(0xffff);
  state->filter.setExcludeFlags(0);
  state->corridor.resize(size_t(settings.maxPathPolygons));
  // One corner more than allowed: the straight path flags a full buffer even when the path fits.
  const size_t corners = size_t(settings.maxPathCorners) + 1;
  state->corners.resize(corners * 3);
  state->cornerFlags.resize(corners);
  state->cornerRefs.resize(corners);
  report.polygons = state->polygons;
  // The state is stored only once everything has succeeded; earlier returns let the local pointer
  // destroy it.
  m_state         = std::move(state);
  return finish({});
}

}  // namespace engine
