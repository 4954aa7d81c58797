/*
 * Bakes small box-built scenes into a navigation mesh and checks what the queries return from it:
 * nearest points, paths, failure statuses, debug lines and settings files. A typical test places
 * colliders with Box or Floor, bakes through the fixture's Bake, then asks NavMesh::SamplePosition
 * or Path. A query sees the scene as it was at the bake, so geometry and settings must be in place
 * before Bake is called. Path writes its result into the fixture's corners vector, which the tests
 * read right afterwards. Tests that loop over cases build a fresh World for a case that needs a
 * scene of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Particles.h"

using namespace engine;

namespace {

constexpr int kWalls     = 9;
constexpr int kWallsMask = 1 << kWalls;

// A box collider from its bottom-centre and size, on the walls layer unless told otherwise.
GameObject* Box(const char* name, const Vector3& bottomCentre, const Vector3& size, int layer = kWalls) {
  // The transform sits at the box's centre, so half the height is added to the bottom: a wall 2 m
  // high at y 0 is placed at y 1. The collider keeps its default size and the scale alone gives
  // the dimensions.
  GameObject* go = GameObject::Create(name);
  go->SetLayer(layer);
  go->transform()->SetPosition(bottomCentre + Vector3(0, size.y * 0.5f, 0));
  go->transform()->SetLocalScale(size);
  go->AddComponent<BoxCollider>();
  return go;
}

// A 10 x 10 m floor whose top is at y 0.
GameObject* Floor(float x = 0, float z = 0, float width = 10, float depth = 10) {
  // The bottom is at y -0.5 and the height is 0.5, which puts the top at exactly 0, the height the
  // queries below use.
  return Box("Floor", Vector3(x, -0.5f, z), Vector3(width, 0.5f, depth));
}

// Leaves y out, because the mesh may lie slightly above or below the floor it was baked from.
float FlatDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Sums the straight pieces between neighbouring corners. An empty or one-corner path gives 0,
// since the loop starts at the second corner.
float PathLength(const std::vector<Vector3>& corners) {
  float length = 0;
  for (size_t i = 1; i < corners.size(); ++i) length += Vector3::Distance(corners[i - 1], corners[i]);
  return length;
}

// The settings are passed anew at each Bake, so a test may change them between bakes. Path
// overwrites corners on each call, so a result needed later must be copied out first, as the
// buffer test does with the corner count.
class NavMeshTest : public ::testing::Test {
protected:
  World                world;
  NavMeshBuildSettings settings;

  NavBakeReport Bake() { return NavMesh::BakeScene(kWallsMask, settings); }
  NavStatus     Path(const Vector3& from, const Vector3& to) { return NavMesh::CalculatePath(from, to, corners); }
  std::vector<Vector3> corners;
};

TEST_F(NavMeshTest, BakeLogsItsPolygonsTrianglesAndTimeOnce) {
  // The floor is one box: six faces of two triangles make the 12 that the report and the log line
  // must both name.
  Floor();
  LogCapture log;
  const NavBakeReport report = Bake();
  ASSERT_TRUE(report.succeeded) << report.error;
  EXPECT_GT(report.polygons, 0);
  EXPECT_EQ(report.triangles, 12);
  // Asserted before lines()[0] is read. The regular expression must then match the whole line, so
  // extra text before or after it fails too.
  ASSERT_EQ(log.Count("[NavMesh]"), 1u);
  const std::regex line(R"(\[NavMesh\] baked (\d+) polygons from 12 triangles in \d+\.\d ms)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log.lines()[0].text, m, line)) << log.lines()[0].text;
  EXPECT_EQ(std::stoi(m[1]), report.polygons);
  EXPECT_EQ(NavMesh::polygonCount(), report.polygons);
}

TEST_F(NavMeshTest, PathWalksRoundAWallThroughItsGap) {
  Floor();
  // A wall across the floor at z 0 from x -5 to 3; the gap is at x 3..5.
  Box("Wall", Vector3(-1, 0, 0), Vector3(8, 2, 0.3f));
  ASSERT_TRUE(Bake().succeeded);
  // Both points lie behind the closed part of the wall, 6 m apart in a straight line, so a path
  // that ignored the wall would be far too short for the length check below.
  const Vector3 from(-3, 0, -3), to(-3, 0, 3);
  ASSERT_TRUE(Path(from, to)) << Path(from, to).Describe();
  ASSERT_GE(corners.size(), 4u);  // start, the gap's two corners, the goal
  EXPECT_LT(FlatDistance(corners.front(), from), 0.05f);
  EXPECT_LT(FlatDistance(corners.back(), to), 0.05f);
  for (const Vector3& c : corners) EXPECT_NEAR(c.y, 0, 0.1f);
  // Every inner corner lies in the gap, kept off the wall's end (x 3, z -0.15..0.15).
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    EXPECT_GT(corners[i].x, 3) << "corner " << i;
    // Within her radius of it, and a voxel for the walls' rasterising.
    const float reach = settings.agentRadius + settings.cellSize + 0.05f;
    EXPECT_LT(corners[i].x, 3 + reach) << "corner " << i;
    EXPECT_LT(std::abs(corners[i].z), 0.15f + reach) << "corner " << i;
  }
  // The shortest detour to the wall's end at x 3, z 0 goes 6 m across and 3 m along, twice: 2 *
  // 6.71 = 13.42 m. Half a metre is taken off as tolerance, so anything under about 12.9 m must
  // have cut through the wall.
  EXPECT_GT(PathLength(corners), 2 * std::hypot(6.0f, 3.0f) - 0.5f);
}

TEST_F(NavMeshTest, AnUnreachableGoalIsAFailureNeverAPartialPath) {
  Floor(-6, 0, 10, 10);  // island A: x -11..-1
  Floor(6, 0, 10, 10);   // island B: x 1..11, across a 2 m hole
  ASSERT_TRUE(Bake().succeeded);
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::SamplePosition(Vector3(6, 0, 0), 0.4f, hit));  // B is walkable...
  // Both ends are on the mesh, so the failure comes from the missing connection. The status
  // carries PARTIAL_RESULT, yet the corners must be empty so that a caller can't walk up to the
  // edge by mistake.
  const NavStatus status = Path(Vector3(-6, 0, 0), Vector3(6, 0, 0));  // ...but not from A
  EXPECT_FALSE(status);
  EXPECT_TRUE(status.Has(NavStatus::PARTIAL_RESULT)) << status.Describe();
  EXPECT_TRUE(corners.empty());
  // Into the hole itself: no walkable point near the goal.
  const NavStatus hole = Path(Vector3(-6, 0, 0), Vector3(0, 0, 0));
  EXPECT_TRUE(hole.Has(NavStatus::END_OFF_MESH)) << hole.Describe();
  EXPECT_TRUE(corners.empty());
  EXPECT_TRUE(Path(Vector3(-8, 0, -3), Vector3(-3, 0, 3)));  // within an island all is well
}

TEST_F(NavMeshTest, AStepBelowTheClimbIsWalkedOntoOneAboveIsAnIslandOfItsOwn) {
  struct Case {
    float height;
    bool  reached;
  };
  // The two heights lie on either side of the default climb: 0.15 m must join the floor and 0.4 m
  // must not. Changing that default beyond this range would turn one of the cases round.
  for (const Case c : {Case{0.15f, true}, Case{0.4f, false}}) {
    SCOPED_TRACE(c.height);
    // A world for each height, so that the previous case's step isn't baked along with the new
    // one.
    World w;
    Floor();
    Box("Step", Vector3(2.5f, 0, 0), Vector3(3, c.height, 4));
    ASSERT_TRUE(Bake().succeeded);
    const Vector3 top(2.5f, c.height, 0);
    NavMeshHit    hit;
    // Checked first for both heights, so that a failed path to the high step means it can't be
    // reached, and not that its top has no mesh.
    ASSERT_TRUE(NavMesh::SamplePosition(top, 0.1f, hit)) << "the step's top is walkable";
    EXPECT_NEAR(hit.position.y, c.height, 0.05f);
    EXPECT_EQ(bool(Path(Vector3(-3, 0, 0), top)), c.reached);
  }
}

TEST_F(NavMeshTest, TheNearestPointIsSoughtInASphereNotInTheBoxAroundIt) {
  Floor();
  ASSERT_TRUE(Bake().succeeded);
  NavMeshHit edge;
  ASSERT_TRUE(NavMesh::SamplePosition(Vector3(8, 0, 0), 5, edge));  // the mesh's +x edge
  // The mesh ends short of the floor's edge at x 5 by the agent's radius, because the agent's
  // centre can't come nearer to the drop.
  EXPECT_NEAR(edge.position.x, 5 - settings.agentRadius, 0.08f);
  // 0.35 out and 0.35 up from the edge: inside the box of half size 0.4, outside its sphere.
  const Vector3 probe = edge.position + Vector3(0.35f, 0.35f, 0);
  NavMeshHit    hit;
  // The probe is hypot(0.35, 0.35) = 0.495 m from the edge: each offset alone is below 0.4, but
  // the distance is not. A search by box extents only would wrongly return the edge here, while
  // 0.55 must find it.
  EXPECT_FALSE(NavMesh::SamplePosition(probe, 0.4f, hit));
  ASSERT_TRUE(NavMesh::SamplePosition(probe, 0.55f, hit));
  EXPECT_NEAR(hit.distance, Vector3::Distance(probe, hit.position), 1e-4f);
  EXPECT_NEAR(hit.distance, std::hypot(0.35f, 0.35f), 0.05f);
  // Straight above the floor: the point under it.
  ASSERT_TRUE(NavMesh::SamplePosition(Vector3(1, 0.3f, 1), 0.4f, hit));
  EXPECT_NEAR(hit.position.x, 1, 1e-3f);
  EXPECT_NEAR(hit.position.z, 1, 1e-3f);
  EXPECT_NEAR(hit.position.y, 0, 0.05f);
}

TEST_F(NavMeshTest, APathLongerThanTheBuffersFails) {
  Floor();
  Box("Wall", Vector3(-1, 0, 0), Vector3(8, 2, 0.3f));
  const Vector3 from(-3, 0, -3), to(-3, 0, 3);
  ASSERT_TRUE(Bake().succeeded);
  ASSERT_TRUE(Path(from, to));
  // The count is taken from a bake with default limits, so the cases below sit exactly at the
  // border however many corners the path turns out to have.
  const int needed = int(corners.size());
  struct Limits {
    int  polygons, corners;
    bool found;
  };
  // A single polygon can't hold a route round the wall, one corner too few must fail, and exactly
  // enough must pass.
  for (const Limits l : {Limits{1, 256, false}, Limits{1024, needed - 1, false}, Limits{1024, needed, true}}) {
    SCOPED_TRACE(std::to_string(l.polygons) + " polygons, " + std::to_string(l.corners) + " corners");
    settings.maxPathPolygons = l.polygons;
    settings.maxPathCorners  = l.corners;
    // The limits reach the path search through the settings given to the bake, since Path takes
    // none itself. Without baking again, the case would run with the previous limits.
    ASSERT_TRUE(Bake().succeeded);
    const NavStatus status = Path(from, to);
    EXPECT_EQ(bool(status), l.found) << status.Describe();
    if (!l.found) {
      EXPECT_TRUE(status.Has(NavStatus::BUFFER_TOO_SMALL)) << status.Describe();
      EXPECT_TRUE(corners.empty());
    }
  }
}

TEST_F(NavMeshTest, AnEmptyMeshAnswersNoneToEveryQuery) {
  struct Case {
    const char* what;
    bool        wallOnly;   // geometry with nothing walkable
    bool        badSettings;
  };
  for (const Case c : {Case{"no geometry", false, false}, Case{"only a wall", true, false}, Case{"a failed bake", false, true}}) {
    SCOPED_TRACE(c.what);
    World w;
    NavMeshBuildSettings s;
    // The wall does have an upward face, but it is only 0.2 m deep and leaves no room for the
    // agent.
    if (c.wallOnly) Box("Wall", Vector3(0, 0, 0), Vector3(4, 3, 0.2f));
    if (c.badSettings) {
      Floor();
      // A floor is present here, so the empty mesh is due to the refused cell size and not to a
      // lack of geometry.
      s.cellSize = 0;
    }
    LogCapture log;
    const NavBakeReport report = NavMesh::BakeScene(kWallsMask, s);
    // Finding nothing to walk on counts as a successful bake with 0 polygons; only the bad
    // settings make the report fail.
    EXPECT_EQ(report.succeeded, !c.badSettings);
    EXPECT_EQ(report.polygons, 0);
    EXPECT_TRUE(NavMesh::empty());
    EXPECT_TRUE(log.Contains("the navigation mesh is empty")) << c.what;
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition(Vector3(0, 0, 0), 10, hit));
    const NavStatus status = NavMesh::CalculatePath(Vector3(0, 0, 0), Vector3(1, 0, 0), corners);
    EXPECT_TRUE(status.Has(NavStatus::EMPTY_MESH));
  }
  // A world that never baked answers the same.
  World fresh;
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition(Vector3(0, 0, 0), 10, hit));
  EXPECT_TRUE(NavMesh::CalculatePath(Vector3(0, 0, 0), Vector3(1, 0, 0), corners).Has(NavStatus::EMPTY_MESH));
}

TEST_F(NavMeshTest, NonFiniteInputAnswersNone) {
  Floor();
  ASSERT_TRUE(Bake().succeeded);
  const float nan = std::nanf(""), inf = Mathf::Infinity;
  NavMeshHit  hit;
  // The same query with good input succeeds, so the refusals below are due to the input alone.
  EXPECT_TRUE(NavMesh::SamplePosition(Vector3(0, 0, 0), 0.4f, hit));
  for (const Vector3& p : {Vector3(nan, 0, 0), Vector3(0, inf, 0), Vector3(0, 0, -inf)}) {
    EXPECT_FALSE(NavMesh::SamplePosition(p, 0.4f, hit));
    // The bad point is tried as start and as goal, as both ends have to be checked before the
    // search.
    EXPECT_TRUE(Path(p, Vector3(1, 0, 1)).Has(NavStatus::INVALID_INPUT));
    EXPECT_TRUE(Path(Vector3(1, 0, 1), p).Has(NavStatus::INVALID_INPUT));
  }
  // A negative radius is refused along with the non-finite ones, even though the point itself lies
  // on the mesh.
  for (float r : {nan, inf, -0.5f}) EXPECT_FALSE(NavMesh::SamplePosition(Vector3(0, 0, 0), r, hit)) << r;
}

TEST_F(NavMeshTest, OnlyStaticSolidCollidersOnTheGivenLayersAreBaked) {
  struct Case {
    const char* what;
    void (*spoil)(GameObject*);
    bool baked;
  };
  const Case cases[] = {
      {"plain", [](GameObject*) {}, true},
      {"a trigger", [](GameObject* g) { g->GetComponent<BoxCollider>()->SetIsTrigger(true); }, false},
      {"a dynamic body", [](GameObject* g) { g->AddComponent<Rigidbody>()->SetUseGravity(false); }, false},
      {"a kinematic body", [](GameObject* g) { g->AddComponent<Rigidbody>()->SetIsKinematic(true); }, false},
      {"under a moving parent",
       [](GameObject* g) {
         GameObject* parent = GameObject::Create("Cart");
         parent->AddComponent<Rigidbody>()->SetIsKinematic(true);
         g->transform()->SetParent(parent->transform(), true);
       },
       false},
      {"another layer", [](GameObject* g) { g->SetLayer(kWalls + 1); }, false},
      {"an inactive object", [](GameObject* g) { g->SetActive(false); }, false},
      {"a disabled collider", [](GameObject* g) { g->GetComponent<BoxCollider>()->SetEnabled(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    // The floor is made whole and then changed in one respect, so each expected 0 is down to that
    // one change. The triangles are counted straight from the collection, with no bake involved.
    c.spoil(Floor());
    const NavGeometry geometry = NavGeometry::CollectStaticColliders(kWallsMask);
    EXPECT_EQ(geometry.triangleCount(), c.baked ? 12 : 0);
  }
}

TEST_F(NavMeshTest, UpFacingTrianglesInTheEnginesWindingAreWalkedOnDownFacingOnesAreNot) {
  // A 6 x 6 m square at y 0, its two triangles turned as the engine turns a front face
  // ((b - a) x (c - a) along the face's normal, here +y), then the same square upside down.
  const Vector3 a(-3, 0, -3), b(-3, 0, 3), c(3, 0, 3), d(3, 0, -3);
  // With b - a = (0, 0, 6) and c - a = (6, 0, 6) the cross product's y is 6 * 6 = 36, so a, b, c
  // faces up.
  ASSERT_GT(Vector3::Cross(b - a, c - a).y, 0);
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "facing up" : "facing down");
    NavGeometry square;
    if (up) {
      square.AddTriangle(a, b, c);
      square.AddTriangle(a, c, d);
    } else {
      square.AddTriangle(a, c, b);
      square.AddTriangle(a, d, c);
    }
    NavMeshData mesh;
    // The upside-down square still bakes successfully; it merely yields no polygons.
    ASSERT_TRUE(mesh.Bake(square, settings).succeeded);
    EXPECT_EQ(mesh.polygonCount() > 0, up);
  }
  // A floor from a mesh collider, read as the physics reads it, bakes the same way.
  GameObject* plate = GameObject::Create("Plate");
  plate->SetLayer(kWalls);
  // The indices give a, b, c and a, c, d, the same upward winding as the square above.
  plate->AddComponent<MeshCollider>()->SetMesh({a, b, c, d}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(Bake().succeeded);
  EXPECT_GT(NavMesh::polygonCount(), 0);
}

TEST_F(NavMeshTest, DebugDrawingShowsTheMeshEdgesAndKeepsEachPathUntilReplaced) {
  // The kept lines are static and may hold some from an earlier test, which would spoil the counts
  // below.
  Debug::ClearAllKeptLines();
  Floor();
  ASSERT_TRUE(Bake().succeeded);
  EXPECT_TRUE(Debug::keptLines().empty()) << "nothing is drawn without --nav-debug";
  NavMesh::SetDebugDraw(true);
  const size_t edges = Debug::keptLines().size();
  // The walkable area of a square floor has at least four border edges.
  EXPECT_GE(edges, 4u);
  NavMesh::DrawPath("her", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1)});
  const size_t withPath = Debug::keptLines().size();
  EXPECT_GT(withPath, edges);
  // The same key with one segment fewer must lower the count. If the old path were kept beside the
  // new one, the count would rise instead.
  NavMesh::DrawPath("her", {Vector3(0, 0, 0), Vector3(1, 0, 0)});
  EXPECT_LT(Debug::keptLines().size(), withPath);
  NavMesh::ClearPath("her");
  EXPECT_EQ(Debug::keptLines().size(), edges);
  NavMesh::SetDebugDraw(false);
  EXPECT_TRUE(Debug::keptLines().empty());
}

TEST(NavMeshSettings, ASettingsAssetIsReadWhenEveryValueIsGoodAndLeftUntouchedOtherwise) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quom_nav_settings";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* text;
    bool        read;
  };
  const Case cases[] = {
      {R"({"agentRadius": 0.25, "agentHeight": 1.4, "maxPathCorners": 64, "unknown": true})", true},
      {R"({"agentRadius": "wide"})", false},
      {R"({"agentRadius": -1})", false},
      {R"({"cellSize": 0.001})", false},
      {R"({"tileSize": 500})", false},
      {R"({"detailSampleDistance": 0})", false},
      {R"({"maxPathPolygons": 2.5})", false},
      {R"([1, 2])", false},
      {R"({"agentRadius": 0.25)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = dir / "navigation.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before Load reads it. Opening it also cuts off the previous case's text.
    std::ofstream(path) << c.text;
    NavMeshBuildSettings s;
    LogCapture log;
    EXPECT_EQ(NavMeshBuildSettings::Load(path.string(), s), c.read);
    if (c.read) {
      EXPECT_FLOAT_EQ(s.agentRadius, 0.25f);
      EXPECT_FLOAT_EQ(s.agentHeight, 1.4f);
      EXPECT_EQ(s.maxPathCorners, 64);
      // A key missing from the file keeps its default, and the unknown key doesn't make the load
      // fail.
      EXPECT_FLOAT_EQ(s.agentClimb, NavMeshBuildSettings().agentClimb);
    } else {
      // A refused file leaves the defaults standing and is reported by exactly one log line.
      EXPECT_FLOAT_EQ(s.agentRadius, NavMeshBuildSettings().agentRadius);
      EXPECT_EQ(log.Count("[NavMesh]"), 1u);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
