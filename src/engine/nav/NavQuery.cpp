// Queries of a baked mesh: the nearest walkable point in a sphere and complete corner paths.
#include <cmath>

#include <recastnavigation/DetourCommon.h>

#include "engine/nav/NavInternal.h"
#include "engine/nav/Navigation.h"

namespace engine {

namespace nav {

namespace {

// Keeps the polygon whose closest point is nearest to the centre, within the radius.
class NearestQuery final : public dtPolyQuery {
public:
  // Keeps the centre as a pointer, so the caller's array must outlive the query object. The
  // squared radius is the first bound to beat, which spares a root per polygon.
  NearestQuery(const dtNavMeshQuery& query, const float* center, float radius)
      : m_query(query), m_center(center), m_bestSq(radius * radius) {}
  // Detour calls this with batches of polygons, possibly several times for one search, so the best
  // hit is carried in members from one batch to the next.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float pt[3];
      bool  over = false;
      if (dtStatusFailed(m_query.closestPointOnPoly(refs[i], m_center, pt, &over))) continue;
      const float d = dtVdistSqr(m_center, pt);
      // The first hit may lie exactly on the radius, which lets a radius of 0 find a point on the
      // surface. Later hits must be strictly nearer, so the first of two equal ones stays.
      if (d <= m_bestSq && (!ref || d < m_bestSq)) {
        m_bestSq = d;
        ref      = refs[i];
        dtVcopy(point, pt);
      }
    }
  }
  dtPolyRef ref = 0;
  float     point[3]{};

private:
  const dtNavMeshQuery& m_query;
  const float*          m_center;
  float                 m_bestSq;
};

}  // namespace

// The box only gathers candidates. With r = 0.5 its corners are about 0.87 from p, and process()
// drops whatever is farther than 0.5. On false, outRef and outPoint are left untouched.
bool NearestInSphere(const MeshState& s, const float* p, float r, dtPolyRef& outRef, float* outPoint) {
  const float  half[3] = {r, r, r};
  NearestQuery q(*s.query, p, r);
  if (dtStatusFailed(s.query->queryPolygons(p, half, &s.filter, &q)) || !q.ref) return false;
  outRef = q.ref;
  dtVcopy(outPoint, q.point);
  return true;
}

}  // namespace nav

namespace {
// One NaN or infinite component is enough to reject the vector.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Defined here because the header only declares MeshState, and the unique_ptr needs the complete
// type to destroy it.
NavMeshData::NavMeshData() = default;
NavMeshData::~NavMeshData() = default;

void NavMeshData::Clear() { m_state.reset(); }
// Tests whether a baked state is held, not whether its polygon count is zero.
bool NavMeshData::empty() const { return !m_state; }
int  NavMeshData::polygonCount() const { return m_state ? m_state->polygons : 0; }

bool NavMeshData::SamplePosition(const Vector3& position, float radius, NavMeshHit& outHit) const {
  // A negative radius has to be refused here, because NearestQuery squares it: -1 would become a
  // bound of 1.
  if (!m_state || !Finite(position) || !std::isfinite(radius) || radius < 0) return false;
  const float p[3] = {position.x, position.y, position.z};
  dtPolyRef   ref  = 0;
  float       pt[3];
  if (!nav::NearestInSphere(*m_state, p, radius, ref, pt)) return false;
  outHit.position = Vector3(pt[0], pt[1], pt[2]);
  // Measured in all three dimensions from the point as given, so height above the floor counts
  // too.
  outHit.distance = std::sqrt(dtVdistSqr(p, pt));
  return true;
}

NavStatus NavMeshData::CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& outCorners) const {
  // Done before any check, so every failure below returns with an empty list.
  outCorners.clear();
  if (!Finite(from) || !Finite(to)) return NavStatus::Failure(NavStatus::INVALID_INPUT);
  if (!m_state) return NavStatus::Failure(NavStatus::EMPTY_MESH);
  const nav::MeshState& s = *m_state;
  const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
  dtPolyRef   startRef = 0, endRef = 0;
  float       start[3], end[3];
  // The start is tested first: when both ends are off the mesh, only START_OFF_MESH is reported.
  if (!nav::NearestInSphere(s, a, m_settings.pathEndRadius, startRef, start))
    return NavStatus::Failure(NavStatus::START_OFF_MESH);
  if (!nav::NearestInSphere(s, b, m_settings.pathEndRadius, endRef, end))
    return NavStatus::Failure(NavStatus::END_OFF_MESH);

  int      count  = 0;
  // Fills the corridor with the polygons to cross, from startRef on, and sets count. The buffer is
  // mutable scratch in the shared state, which is why two threads must not query one mesh
  // together.
  dtStatus status = s.query->findPath(startRef, endRef, start, end, &s.filter, s.corridor.data(), &count,
                                      int(s.corridor.size()));
  uint32_t why = 0;
  // Detour counts a path to the nearest reachable polygon as a success, so the last polygon is
  // compared with the goal's. Testing count == 0 first keeps the index from going below zero. A
  // route over 1200 polygons in a corridor of 1024 ends short of endRef and sets this bit besides
  // BUFFER_TOO_SMALL.
  if (dtStatusDetail(status, DT_PARTIAL_RESULT) || count == 0 || s.corridor[size_t(count - 1)] != endRef)
    why |= NavStatus::PARTIAL_RESULT;
  if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL) || dtStatusDetail(status, DT_OUT_OF_NODES))
    why |= NavStatus::BUFFER_TOO_SMALL;
  if (dtStatusFailed(status)) why |= NavStatus::QUERY_FAILED;
  if (why) return NavStatus::Failure(why);

  int corners = 0;
  // Pulls the corridor into a taut line of corners. The size of cornerFlags is the limit in
  // corners; the corner buffer needs three floats for each.
  status = s.query->findStraightPath(start, end, s.corridor.data(), count, s.corners.data(), s.cornerFlags.data(),
                                     s.cornerRefs.data(), &corners, int(s.cornerFlags.size()), 0);
  if (dtStatusFailed(status)) return NavStatus::Failure(NavStatus::QUERY_FAILED);
  // Detour still reports success when the corner buffer is full, so this needs a test of its own;
  // otherwise a path cut short could pass as complete.
  if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL)) return NavStatus::Failure(NavStatus::BUFFER_TOO_SMALL);
  outCorners.reserve(size_t(corners));
  for (int i = 0; i < corners; ++i) {
    // Corner i starts at float 3 * i, so corner 2 occupies floats 6 to 8.
    const float* c = &s.corners[size_t(i) * 3];
    outCorners.emplace_back(c[0], c[1], c[2]);
  }
  return NavStatus::Success();
}

std::vector<Vector3> NavMeshData::PolygonEdges() const {
  std::vector<Vector3> lines;
  if (!m_state) return lines;
  const dtNavMesh& mesh = *m_state->mesh;
  for (int t = 0; t < mesh.getMaxTiles(); ++t) {
    const dtMeshTile* tile = mesh.getTile(t);
    // Detour keeps a fixed array of tile slots; one without a header holds no tile.
    if (!tile || !tile->header) continue;
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& poly = tile->polys[i];
      for (int j = 0; j < poly.vertCount; ++j) {
        // Inner edges once, from the polygon with the lower index.
        const unsigned short nei = poly.neis[j];
        // Detour stores a neighbour in the same tile as its index plus one, with 0 for none.
        // Between polygons 3 and 5, polygon 5 holds 4 and skips the edge, since 3 < 5, while
        // polygon 3 holds 6 and emits it. A value with DT_EXT_LINK is no such index, so it
        // bypasses the comparison.
        if (nei != 0 && !(nei & DT_EXT_LINK) && int(nei - 1) < i) continue;
        const float* v0 = &tile->verts[poly.verts[j] * 3];
        // The modulo closes the outline: in a polygon of 4 vertices, edge 3 runs from vertex 3
        // back to vertex 0.
        const float* v1 = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
        lines.emplace_back(v0[0], v0[1], v0[2]);
        lines.emplace_back(v1[0], v1[1], v1[2]);
      }
    }
  }
  return lines;
}

}  // namespace engine
