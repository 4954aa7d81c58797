#pragma once
// Private to engine/nav: the library's mesh and query objects behind NavMeshData.

#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

namespace engine::nav {

struct MeshState {
  dtNavMesh*      mesh  = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter   filter;  // every area, every flag
  int             polygons = 0;

  // Scratch of the path query, sized from the settings once per bake.
  mutable std::vector<dtPolyRef>     corridor;
  mutable std::vector<float>         corners;  // x, y, z per corner
  mutable std::vector<unsigned char> cornerFlags;
  mutable std::vector<dtPolyRef>     cornerRefs;

  MeshState() = default;
  ~MeshState();
  MeshState(const MeshState&)            = delete;
  MeshState& operator=(const MeshState&) = delete;
};

// Search nodes of the path query: enough for a corridor of the longest allowed length.
constexpr int kQueryNodes = 8192;

// The walkable point nearest to p within radius r (a true sphere): Detour's box query, each
// polygon's closest point, the nearest kept. False when none lies within r.
bool NearestInSphere(const MeshState& s, const float* p, float r, dtPolyRef& outRef, float* outPoint);

}  // namespace engine::nav
