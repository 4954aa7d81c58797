// The current world's mesh: the bake at scene load with its log line, the queries, and the
// debug drawing of --nav-debug.
#include <charconv>
#include <string>

#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"
#include "engine/render/Particles.h"

namespace engine {

namespace {

const Flag kNavDebug("--nav-debug", "draws the navigation mesh's polygon edges and the companions' paths");
// Combined with the command-line switch by debugDraw(): either one is enough to turn drawing on.
bool       g_debugOverride = false;
// Not owned. The caller's vector must stay alive until RecordQueries is given another one or
// nullptr, since both queries append to it directly.
std::vector<NavMesh::Query>* g_queryLog = nullptr;

constexpr std::string_view kMeshLines = "navmesh";
const Color kEdgeColor(0.1f, 0.85f, 0.95f, 1.0f);
const Color kPathColor(1.0f, 0.55f, 0.1f, 1.0f);
constexpr float kLift = 0.03f;  // lines sit this far above the surface they show

// Creates the world's mesh system when it is missing, so it serves the calls that change the mesh.
// Pure reads go through current(), which creates nothing.
NavMeshData* CurrentData() {
  World* world = World::Current();
  return world ? &world->GetOrCreateSystem<NavMeshWorld>().data : nullptr;
}

// One decimal, so 12.34 becomes "12.3". A value too long for the buffer gives "?" instead of
// failing the log line.
std::string Milliseconds(double ms) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Points 2k and 2k+1 of the edge list form one line, hence half as many lines as points. An empty
// mesh hands over an empty list under the same key.
void ShowMeshLines(const NavMeshData& data) {
  std::vector<Debug::Line> lines;
  const std::vector<Vector3> edges = data.PolygonEdges();
  lines.reserve(edges.size() / 2);
  for (size_t i = 0; i + 1 < edges.size(); i += 2)
    lines.push_back(Debug::Line{edges[i] + Vector3(0, kLift, 0), edges[i + 1] + Vector3(0, kLift, 0), kEdgeColor, 0});
  Debug::SetKeptLines(kMeshLines, std::move(lines));
}

// The prefix keeps path keys apart from the mesh's own key: a walker called "navmesh" gets
// "navpath:navmesh".
std::string PathKey(std::string_view key) { return "navpath:" + std::string(key); }

}  // namespace

NavMeshWorld::NavMeshWorld() = default;
// The kept lines are held by Debug and not by this system, so they have to be taken down along
// with the mesh they show.
NavMeshWorld::~NavMeshWorld() { Debug::ClearKeptLines(kMeshLines); }

NavBakeReport NavMesh::BakeScene(int layerMask, const NavMeshBuildSettings& settings) {
  return Bake(NavGeometry::CollectStaticColliders(layerMask), settings);
}

NavBakeReport NavMesh::Bake(const NavGeometry& geometry, const NavMeshBuildSettings& settings) {
  // Without a world the caller gets a default report: not succeeded, all counts zero and no error
  // text.
  NavMeshData* data = CurrentData();
  if (!data) {
    LogError("[NavMesh] no world to bake a navigation mesh in");
    return {};
  }
  NavBakeReport report = data->Bake(geometry, settings);
  if (report.succeeded) {
    Log("[NavMesh] baked " + std::to_string(report.polygons) + " polygons from " + std::to_string(report.triangles) +
        " triangles in " + Milliseconds(report.milliseconds) + " ms");
    // A bake that yields no polygons still counts as succeeded in the report; only this log line
    // sets it apart.
    if (report.polygons == 0) LogError("[NavMesh] nothing is walkable: the navigation mesh is empty and finds no way");
  } else {
    LogError("[NavMesh] the bake of " + std::to_string(report.triangles) + " triangles failed (" + report.error +
             "): the navigation mesh is empty and finds no way");
  }
  // Also runs after a failed bake, so that the edges of the previous mesh do not stay on screen.
  if (debugDraw()) ShowMeshLines(*data);
  return report;
}

void NavMesh::Clear() {
  // The lines are cleared even when there is no world to clear a mesh in.
  if (NavMeshData* data = CurrentData()) data->Clear();
  Debug::ClearKeptLines(kMeshLines);
}

bool NavMesh::empty() {
  const NavMeshData* data = current();
  return !data || data->empty();
}
int NavMesh::polygonCount() {
  const NavMeshData* data = current();
  return data ? data->polygonCount() : 0;
}
// Also null while the world has no mesh system yet, which its first Bake or Clear creates. The
// pointer belongs to the world's system and must not be kept beyond it.
const NavMeshData* NavMesh::current() {
  World* world = World::Current();
  if (!world) return nullptr;
  const NavMeshWorld* system = world->GetSystem<NavMeshWorld>();
  return system ? &system->data : nullptr;
}

void NavMesh::RecordQueries(std::vector<Query>* log) { g_queryLog = log; }

bool NavMesh::SamplePosition(const Vector3& position, float radius, NavMeshHit& outHit) {
  // Recorded before the mesh is looked up, so questions that find no mesh are in the log too. A
  // nearest-point query has no goal and repeats its position there.
  if (g_queryLog) g_queryLog->push_back(Query{false, position, position, radius});
  const NavMeshData* data = current();
  return data && data->SamplePosition(position, radius, outHit);
}

NavStatus NavMesh::CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& outCorners) {
  if (g_queryLog) g_queryLog->push_back(Query{true, from, to, 0});
  const NavMeshData* data = current();
  if (!data) {
    // Matches the failures of NavMeshData::CalculatePath: corners from an earlier call never
    // survive a failed one.
    outCorners.clear();
    return NavStatus::Failure(NavStatus::EMPTY_MESH);
  }
  return data->CalculatePath(from, to, outCorners);
}

bool NavMesh::debugDraw() { return g_debugOverride || *kNavDebug; }
void NavMesh::SetDebugDraw(bool on) {
  g_debugOverride = on;
  // Switching on shows the present mesh at once instead of waiting for the next bake.
  if (!on) Debug::ClearKeptLines(kMeshLines);
  else if (const NavMeshData* data = current()) ShowMeshLines(*data);
}

void NavMesh::DrawPath(std::string_view key, const std::vector<Vector3>& corners) {
  if (!debugDraw()) return;
  std::vector<Debug::Line> lines;
  const float h = 0.08f;  // crosses at the corners
  // Each corner gives a cross of three strokes, and each but the last a segment to the next one: 3
  // corners make 9 + 2 = 11 lines.
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vector3 c = corners[i] + Vector3(0, kLift, 0);
    if (i + 1 < corners.size()) lines.push_back(Debug::Line{c, corners[i + 1] + Vector3(0, kLift, 0), kPathColor, 0});
    lines.push_back(Debug::Line{c - Vector3(h, 0, 0), c + Vector3(h, 0, 0), kPathColor, 0});
    lines.push_back(Debug::Line{c - Vector3(0, 0, h), c + Vector3(0, 0, h), kPathColor, 0});
    // Drawn upwards from the corner, not centred on it: centred, it would reach 0.05 below the
    // surface, as the lift is only 0.03.
    lines.push_back(Debug::Line{c, c + Vector3(0, 2 * h, 0), kPathColor, 0});
  }
  Debug::SetKeptLines(PathKey(key), std::move(lines));
}

void NavMesh::ClearPath(std::string_view key) { Debug::ClearKeptLines(PathKey(key)); }

}  // namespace engine
