#pragma once
// The floor of the navigation benchmarks: the same tiles the navigation layer bakes, built with
// the same values on Recast/Detour themselves, and the same questions asked of them directly.

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/nav/Navigation.h"

namespace bench {

struct DirectMesh {
  dtNavMesh*      mesh  = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter   filter;
  int             polygons = 0;
  ~DirectMesh();
};

// The tiled mesh of the triangles, tile by tile as the layer cuts them.
std::unique_ptr<DirectMesh> DirectBake(const engine::NavGeometry& geometry, const engine::NavMeshBuildSettings& s);

// The nearest walkable point within r of p (the library's box query, then the distance kept
// within r): 1 when there is one.
int DirectNearest(const DirectMesh& d, const engine::Vector3& p, float r, float* out);

// The corners of a complete path between points taken to the mesh within r; 0 when there is
// none (a partial path counts as none). corridor and corners are the caller's scratch.
int DirectPath(const DirectMesh& d, const engine::Vector3& a, const engine::Vector3& b, float r,
               std::vector<dtPolyRef>& corridor, std::vector<float>& corners);

}  // namespace bench
