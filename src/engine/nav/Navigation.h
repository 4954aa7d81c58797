#pragma once
// Navigation: a walkable mesh baked once from static geometry, the nearest walkable point
// within a radius, and corner paths between walkable points.
//
// [SECTION] Settings      (NavMeshBuildSettings: agent and voxel values, from a settings asset)
// [SECTION] Results       (NavStatus, NavMeshHit, NavBakeReport)
// [SECTION] Geometry      (NavGeometry: triangles, and the scene's static colliders as triangles)
// [SECTION] NavMeshData   (one baked mesh with its queries)
// [SECTION] NavMesh       (the current world's mesh: bake at scene load, queries, debug drawing)
//
// Every area of the mesh is walked alike; there are no off-mesh links. An empty mesh (nothing
// walkable, or a failed bake) answers none to every query, as does non-finite input.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"
#include "engine/math/Math.h"

namespace engine {

namespace nav {
struct MeshState;
}

// [SECTION] Settings

// Values of one bake. Lengths in metres, angles in degrees.
struct NavMeshBuildSettings {
  float agentRadius          = 0.2f;   // >= 0: walls and drops are kept this far away
  float agentHeight          = 1.5f;   // > 0: clearance she needs above the floor
  float agentClimb           = 0.25f;  // >= 0: highest step walked onto
  float agentSlope           = 45.0f;  // 0..89: steepest floor walked
  float cellSize             = 0.1f;   // 0.01..1: voxel width
  float cellHeight           = 0.02f;  // 0.005..1: voxel height
  float tileSize             = 12.8f;  // one tile's edge; 16..1024 cells
  float minRegionArea        = 0.05f;  // m^2, >= 0: islands smaller than this are dropped
  float mergeRegionArea      = 1.0f;   // m^2, >= 0: smaller regions join a neighbour
  float maxEdgeLength        = 6.0f;   // >= 0 (0: no limit): longest polygon edge along walls
  float maxEdgeError         = 0.06f;  // >= 0: how far a polygon edge may leave the voxel outline
  float detailSampleDistance = 0.3f;   // >= cellSize: spacing of the surface's height samples
  float detailSampleMaxError = 0.02f;  // >= 0: how far the detail surface may leave the voxels
  int   maxPathPolygons      = 1024;   // 1..65536: polygons a path may cross; more fails
  int   maxPathCorners       = 256;    // 2..65536: corners a path may have; more fails
  float pathEndRadius        = 0.5f;   // 0..10: how far from the mesh a path's two ends may lie

  // Empty when every value is finite and in range; otherwise what is wrong.
  std::string Check() const;
  // Reads a settings asset ({"agentRadius": 0.2, ...}; missing keys keep their defaults). False
  // (logged, out unchanged) for an unreadable file or a bad value.
  static bool Load(const std::string& path, NavMeshBuildSettings& out);
};

// [SECTION] Results

// What a query did. Failures carry why; a partial path is a failure, never a path.
struct NavStatus {
  enum Detail : uint32_t {
    NONE             = 0,
    EMPTY_MESH       = 1u << 0,  // nothing was baked
    INVALID_INPUT    = 1u << 1,  // a non-finite point or a bad radius
    START_OFF_MESH   = 1u << 2,  // no walkable point near the start
    END_OFF_MESH     = 1u << 3,  // no walkable point near the goal
    PARTIAL_RESULT   = 1u << 4,  // the goal's polygon was not reached
    BUFFER_TOO_SMALL = 1u << 5,  // more polygons or corners than the settings allow
    QUERY_FAILED     = 1u << 6,  // the query itself gave up
  };
  bool     succeeded = false;
  uint32_t details   = NONE;

  explicit operator bool() const { return succeeded; }
  bool Has(Detail d) const { return (details & d) != 0; }
  static NavStatus Success() { return {true, NONE}; }
  static NavStatus Failure(uint32_t why) { return {false, why}; }
  // "partial result, buffer too small" and the like; "none" for a plain success.
  std::string Describe() const;
};

struct NavMeshHit {
  Vector3 position;      // the walkable point
  float   distance = 0;  // metres from the query point
};

struct NavBakeReport {
  bool   succeeded    = false;  // false: the mesh is empty because the bake failed
  int    polygons     = 0;
  int    triangles    = 0;      // input triangles
  int    tiles        = 0;
  double milliseconds = 0;
  std::string error;            // why it failed
};

// [SECTION] Geometry

// A triangle soup in world space, in the engine's winding (clockwise seen from the front).
struct NavGeometry {
  std::vector<Vector3> vertices;
  std::vector<int>     indices;  // three per triangle

  int  triangleCount() const { return int(indices.size() / 3); }
  void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
  // The current world's static colliders: enabled, not triggers, on an active object whose
  // layer is in layerMask, with no rigid body (dynamic or kinematic) moving them. Boxes and
  // triangle meshes as they are, spheres and capsules as coarse hulls.
  static NavGeometry CollectStaticColliders(int layerMask);
};

// [SECTION] NavMeshData

// One baked mesh and its queries. Queries reuse scratch buffers, so a mesh is queried from
// one thread at a time.
class NavMeshData {
public:
  NavMeshData();
  ~NavMeshData();
  NavMeshData(const NavMeshData&)            = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  // Bakes the triangles with the settings, replacing what was there. A failure (or settings
  // that do not check) leaves the mesh empty; the report says why.
  NavBakeReport Bake(const NavGeometry& geometry, const NavMeshBuildSettings& settings);
  void          Clear();

  bool empty() const;
  int  polygonCount() const;
  const NavMeshBuildSettings& settings() const { return m_settings; }

  // The walkable point nearest to position within radius (a sphere, over all areas).
  bool SamplePosition(const Vector3& position, float radius, NavMeshHit& outHit) const;
  // The corners of a complete path from one walkable point to another (each end taken to the
  // mesh within settings.pathEndRadius): first the start, last the goal. On failure outCorners
  // is empty.
  NavStatus CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& outCorners) const;
  // Every polygon edge once, as pairs of points (debug drawing).
  std::vector<Vector3> PolygonEdges() const;

private:
  NavMeshBuildSettings             m_settings;
  std::unique_ptr<nav::MeshState> m_state;
};

// [SECTION] NavMesh

// The current world's mesh; each world has its own, empty until baked.
class NavMesh {
public:
  // Bakes the current world's static colliders on layerMask and logs
  // "[NavMesh] baked <P> polygons from <T> triangles in <ms> ms" (or why the mesh is empty).
  static NavBakeReport BakeScene(int layerMask, const NavMeshBuildSettings& settings);
  // Bakes given triangles into the current world's mesh, with the same log line.
  static NavBakeReport Bake(const NavGeometry& geometry, const NavMeshBuildSettings& settings);
  static void          Clear();

  static bool empty();
  static int  polygonCount();
  // The current world's mesh (nullptr without a world).
  static const NavMeshData* current();

  static bool      SamplePosition(const Vector3& position, float radius, NavMeshHit& outHit);
  static NavStatus CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& outCorners);

  // One question asked of the current mesh: a nearest point (from, radius) or a path (from, to).
  struct Query {
    bool    path = false;
    Vector3 from, to;
    float   radius = 0;
  };
  // [Bench] While set, the two queries above append what they were asked to log (nullptr:
  // nothing is kept), so the same questions can be replayed elsewhere.
  static void RecordQueries(std::vector<Query>* log);

  // [Debug] --nav-debug: the mesh's polygon edges are drawn after each bake, and paths handed
  // to DrawPath, until replaced. Drawn in the window and in screenshots.
  static bool debugDraw();
  static void SetDebugDraw(bool on);
  // Shows a path under a key (one per walker) until the key gets another path or is cleared.
  static void DrawPath(std::string_view key, const std::vector<Vector3>& corners);
  static void ClearPath(std::string_view key);
};

// Holds the world's mesh (made on demand by NavMesh).
class NavMeshWorld final : public WorldSystem {
public:
  NavMeshWorld();
  ~NavMeshWorld() override;
  NavMeshData data;
};

}  // namespace engine
