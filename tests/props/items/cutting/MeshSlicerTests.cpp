// The slicer on small meshes: the content's cantaloupe (a closed ellipsoid), open prisms whose
// sections are a C and a ring, and single triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/render/Mesh.h"
#include "props/items/cutting/MeshSlicer.h"

namespace quom::test {
namespace {

using engine::Mesh;
using engine::Vector2;
using engine::Vector3;

// Feeds small meshes to MeshSlicer::Slice and measures the two halves it returns. The builders at
// the top make the inputs, and the helpers after them work out areas, containment and facing
// without the slicer, so expected and actual values come from separate code. In a result,
// meshes[0] is the half on the negative side of the plane and meshes[1] the positive one; submesh
// 0 holds the skin and submesh 1 the cut faces. A refused cut converts to false and gives its
// reason in refusal. Cantaloupe sets the content root before its lookup and may return null after
// a failed expectation, so tests assert its result first.
std::shared_ptr<Mesh> Cantaloupe() {
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  std::shared_ptr<Mesh> mesh = Mesh::Find("Cantaloupe");
  EXPECT_NE(mesh, nullptr);
  return mesh;
}

// Normals and texture coordinates are filler, the same for each vertex, but they have to be there:
// the slicer refuses a mesh without them.
std::shared_ptr<Mesh> MakeMesh(std::vector<Vector3> v, std::vector<int> tris) {
  auto mesh = std::make_shared<Mesh>();
  // The count is read before v is moved from, because the two filler arrays need it afterwards.
  const size_t n = v.size();
  mesh->SetVertices(std::move(v));
  mesh->SetNormals(std::vector<Vector3>(n, Vector3::up()));
  mesh->SetUVs(std::vector<Vector2>(n, Vector2::zero()));
  mesh->SetTriangles(std::move(tris), 0);
  return mesh;
}

// The walls of a prism along z (0 to 1) over closed 2D loops: counter-clockwise loops bound
// the solid, clockwise ones are holes. No end faces: a cut across z sees the loops alone.
std::shared_ptr<Mesh> Walls(const std::vector<std::vector<Vector2>>& loops) {
  // Each edge gets four vertices of its own, so neighbouring walls share positions but no indices.
  // A loop of 4 points gives 16 vertices and 8 triangles, and the cut outline can only be joined
  // up by position.
  std::vector<Vector3> v;
  std::vector<int>     t;
  for (const std::vector<Vector2>& loop : loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      const Vector2 p = loop[i], q = loop[(i + 1) % loop.size()];
      const int     n = int(v.size());
      v.insert(v.end(), {Vector3(p.x, p.y, 0), Vector3(q.x, q.y, 0), Vector3(q.x, q.y, 1), Vector3(p.x, p.y, 1)});
      // This winding turns the wall to the right of the direction p to q. An edge along +x faces
      // -y, which is outwards on a counter-clockwise loop and into the hole on a clockwise one.
      t.insert(t.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
    }
  return MakeMesh(std::move(v), std::move(t));
}

// The first point is not repeated at the end, since Walls and PolygonArea wrap round themselves.
// Clockwise counts the angle down from a full turn: 4 sides give 360, 270, 180 and 90 degrees.
std::vector<Vector2> Circle(float radius, int sides, bool clockwise) {
  std::vector<Vector2> c;
  for (int i = 0; i < sides; ++i) {
    const float a = 6.2831853f * float(clockwise ? sides - i : i) / float(sides);
    c.push_back(Vector2(radius * std::cos(a), radius * std::sin(a)));
  }
  return c;
}

// The shoelace formula: the unit square sums to 2 and gives 1. The absolute value drops the
// direction of the loop, so a clockwise hole also has a positive area that can be subtracted.
double PolygonArea(const std::vector<Vector2>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vector2 a = p[i], b = p[(i + 1) % p.size()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return std::fabs(s) * 0.5;
}

// Even-odd rule: each edge crossed by a ray from p towards +x flips the answer. The two strict
// comparisons must differ, which counts a corner at the ray's height once and skips level edges,
// so the division never meets a zero height.
bool Inside(const std::vector<Vector2>& poly, Vector2 p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

// Cap triangles (submesh 1) of a piece: their area, and whether each faces along `facing`.
struct CapInfo {
  double               area = 0;
  // Stays true when a piece has no cap triangles at all, so on its own it does not prove that a
  // cap exists.
  bool                 allFacing = true;
  std::vector<Vector3> centroids;
};
CapInfo Caps(const Mesh& m, const Vector3& facing) {
  CapInfo info;
  const std::vector<int>&     t = m.GetTriangles(1);
  const std::vector<Vector3>& v = m.vertices();
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vector3 a = v[size_t(t[i])], b = v[size_t(t[i + 1])], c = v[size_t(t[i + 2])];
    const Vector3 n = Vector3::Cross(b - a, c - a);
    info.area += 0.5 * double(n.magnitude());
    // A triangle without area has a zero normal and a dot product of 0, so it counts as not facing
    // too.
    if (Vector3::Dot(n, facing) <= 0) info.allFacing = false;
    info.centroids.push_back((a + b + c) * (1.0f / 3));
  }
  return info;
}

// A closed mesh's volume does not depend on where the origin is; an open one's does.
double ShiftedVolume(const Mesh& m, const Vector3& shift) {
  Mesh copy;
  std::vector<Vector3> v = m.vertices();
  for (Vector3& p : v) p += shift;
  copy.SetVertices(std::move(v));
  // Both submeshes go into the copy. The skin without its cut faces would be an open mesh, and its
  // volume would change with the shift.
  copy.SetSubMeshCount(m.subMeshCount());
  for (int s = 0; s < m.subMeshCount(); ++s) copy.SetTriangles(m.GetTriangles(s), s);
  return MeshSlicer::Volume(copy);
}

// Closedness is tested through volume: the halves must add up to the whole within one percent, and
// each must keep its volume when moved away from the origin. A missing or badly joined cap would
// break the second check.
TEST(MeshSlicerTest, ACutThroughTheFruitGivesTwoClosedHalvesWhoseCapsFaceOutOfTheirOwnHalf) {
  std::shared_ptr<Mesh> fruit = Cantaloupe();
  ASSERT_TRUE(fruit);
  const double whole = MeshSlicer::Volume(*fruit);
  ASSERT_GT(whole, 0);
  struct Case {
    const char* name;
    Vector3     point, normal;
  };
  const Case cases[] = {
      {"through the middle", Vector3::zero(), Vector3::right()},
      {"off centre", Vector3(0, 0.03f, 0), Vector3::up()},
      {"slanted", Vector3(0.01f, -0.02f, 0.015f), Vector3(0.3f, 0.8f, -0.5f)},
      {"along z", Vector3(0, 0, -0.04f), Vector3::forward()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshSlicer::SliceResult r = MeshSlicer::Slice(*fruit, std::nullopt, 12, c.point, c.normal, Vector3::up());
    ASSERT_TRUE(r) << r.refusal;
    const double a = MeshSlicer::Volume(*r.meshes[0]), b = MeshSlicer::Volume(*r.meshes[1]);
    EXPECT_NEAR(a + b, whole, whole * 0.01);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    for (const auto& half : r.meshes) {
      EXPECT_NEAR(ShiftedVolume(*half, Vector3(0.5f, -0.3f, 0.2f)), MeshSlicer::Volume(*half), whole * 1e-3);
      ASSERT_EQ(half->subMeshCount(), 2);
      EXPECT_FALSE(half->GetTriangles(0).empty());
    }
    // The slanted normal is about 0.99 long and goes to Slice as it is. The distances below are
    // only true distances with a unit vector.
    const Vector3 n = c.normal.normalized();
    // Outwards means opposite directions for the two halves: the negative half's cap looks along
    // the normal, the positive half's against it.
    EXPECT_TRUE(Caps(*r.meshes[0], n).allFacing);
    EXPECT_TRUE(Caps(*r.meshes[1], -n).allFacing);
    // Every point of the negative half is on or below the plane, and the other way round.
    for (const Vector3& p : r.meshes[0]->vertices()) EXPECT_LE(Vector3::Dot(p - c.point, n), 1e-5f);
    for (const Vector3& p : r.meshes[1]->vertices()) EXPECT_GE(Vector3::Dot(p - c.point, n), -1e-5f);
  }
}

TEST(MeshSlicerTest, WithVolumeBoundsTheCutFacesMapTheBoundsXYRangeOntoZeroToOne) {
  std::shared_ptr<Mesh> fruit = Cantaloupe();
  ASSERT_TRUE(fruit);
  // Cut across z with the tangent up: the cap frame is the mesh's own x and y.
  MeshSlicer::SliceResult r = MeshSlicer::Slice(*fruit, fruit->bounds(), 12, Vector3::zero(), Vector3::forward(), Vector3::up());
  ASSERT_TRUE(r) << r.refusal;
  // These are the bounds of the whole fruit, the same that were passed to Slice, not those of the
  // half. A cap point at their minimum gets 0, one in the middle 0.5 and one at their maximum 1.
  const engine::Bounds b = fruit->bounds();
  const Mesh&          m = *r.meshes[0];
  const std::vector<int>& caps = m.GetTriangles(1);
  ASSERT_FALSE(caps.empty());
  for (int i : caps) {
    const Vector3 p  = m.vertices()[size_t(i)];
    const Vector2 uv = m.uv()[size_t(i)];
    EXPECT_NEAR(uv.x, (p.x - b.min().x) / b.size().x, 1e-4f);
    EXPECT_NEAR(uv.y, (p.y - b.min().y) / b.size().y, 1e-4f);
    // Cap corners carry the flat normal of the cut and not the rounded one of the skin, hence the
    // exact comparison.
    EXPECT_EQ(m.normals()[size_t(i)], Vector3::forward());
  }
}

TEST(MeshSlicerTest, ConcaveAndRingSectionsAreCappedExactlyWithTheHoleLeftOpen) {
  // A C: a square with a notch cut from its right side.
  const std::vector<Vector2> c = {{0, 0}, {0.1f, 0}, {0.1f, 0.03f}, {0.04f, 0.03f},
                                  {0.04f, 0.07f}, {0.1f, 0.07f}, {0.1f, 0.1f}, {0, 0.1f}};
  // The inner circle runs clockwise because that is how Walls marks a hole.
  const std::vector<Vector2> outer = Circle(0.06f, 40, false), inner = Circle(0.03f, 24, true);
  struct Case {
    const char*                        name;
    std::vector<std::vector<Vector2>> loops;
    double                             area;
  };
  // The C measures 0.01 - 0.06 * 0.04 = 0.0076. The ring is about 0.01126 - 0.00280 = 0.00847, a
  // little less than with true circles because both loops are polygons.
  const Case cases[] = {
      {"C", {c}, PolygonArea(c)},
      {"ring", {outer, inner}, PolygonArea(outer) - PolygonArea(inner)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::shared_ptr<Mesh> walls = Walls(k.loops);
    // The plane z = 0.37 lies between the wall ends at 0 and 1, so it crosses each wall and the
    // section is the loops themselves.
    MeshSlicer::SliceResult r = MeshSlicer::Slice(*walls, std::nullopt, 3, Vector3(0, 0, 0.37f), Vector3::forward(), Vector3::up());
    ASSERT_TRUE(r) << r.refusal;
    for (int side = 0; side < 2; ++side) {
      const CapInfo cap = Caps(*r.meshes[side], side == 0 ? Vector3::forward() : Vector3::back());
      // One percent is tight enough to tell the shapes apart: a filled notch would give 0.01 in
      // place of 0.0076, and a covered hole about a third too much.
      EXPECT_NEAR(cap.area, k.area, k.area * 0.01) << "side " << side;
      EXPECT_TRUE(cap.allFacing) << "side " << side;
      // The right total area could still come from triangles in the wrong place, so the centroids
      // are also checked to lie on the plane, inside the outer loop and outside the hole.
      for (const Vector3& p : cap.centroids) {
        EXPECT_NEAR(p.z, 0.37f, 1e-5f);
        const Vector2 q(p.x, p.y);
        EXPECT_TRUE(Inside(k.loops[0], q)) << "a cap triangle outside at " << q.x << ", " << q.y;
        if (k.loops.size() > 1) {
          EXPECT_FALSE(Inside(k.loops[1], q)) << "the hole is covered at " << q.x << ", " << q.y;
        }
      }
    }
  }
}

// A knife keeps one scratch for every cut: what an earlier cut (a larger one, a ring, a refused
// graze) left in it never shows in the next one.
TEST(MeshSlicerTest, CutsThroughAKeptScratchGiveWhatFreshOnesGive) {
  std::shared_ptr<Mesh> fruit = Cantaloupe();
  ASSERT_TRUE(fruit);
  std::shared_ptr<Mesh> ring = Walls({Circle(0.06f, 40, false), Circle(0.03f, 24, true)});
  struct Case {
    const char* name;
    // Borrowed pointers: fruit and ring above own the meshes and outlive the cases.
    const Mesh* mesh;
    int         minContours;
    Vector3     point, normal;
  };
  const Case cases[] = {
      {"the fruit through the middle", fruit.get(), 12, Vector3::zero(), Vector3::right()},
      {"a ring", ring.get(), 3, Vector3(0, 0, 0.37f), Vector3::forward()},
      {"a graze", fruit.get(), 12, Vector3(0, 0.0646f, 0), Vector3::up()},
      {"the fruit slanted", fruit.get(), 12, Vector3(0.01f, -0.02f, 0.015f), Vector3(0.3f, 0.8f, -0.5f)},
      {"the fruit off centre", fruit.get(), 12, Vector3(0, 0.03f, 0), Vector3::up()},
  };
  // Lives outside the loop so that each cut inherits what the one before left. The order of the
  // cases matters: the smaller ring follows the fruit, and two good cuts follow the refused graze.
  MeshSlicer::Scratch scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshSlicer::SliceResult fresh =
        MeshSlicer::Slice(*c.mesh, std::nullopt, c.minContours, c.point, c.normal, Vector3::up());
    const MeshSlicer::SliceResult kept =
        MeshSlicer::Slice(*c.mesh, std::nullopt, c.minContours, c.point, c.normal, Vector3::up(), &scratch);
    ASSERT_EQ(bool(kept), bool(fresh));
    EXPECT_EQ(kept.refusal, fresh.refusal);
    // Two equal refusals would pass the checks above, so only the graze may end here; a refusal of
    // any other case fails.
    if (!fresh) {
      EXPECT_STREQ(c.name, "a graze");
      continue;
    }
    for (int side = 0; side < 2; ++side) {
      const Mesh& a = *kept.meshes[size_t(side)];
      const Mesh& b = *fresh.meshes[size_t(side)];
      // Compared exactly and in order, without a tolerance: a kept scratch may not even change the
      // numbering of the vertices.
      EXPECT_EQ(a.vertices(), b.vertices());
      EXPECT_EQ(a.normals(), b.normals());
      EXPECT_EQ(a.uv(), b.uv());
      EXPECT_EQ(a.GetTriangles(0), b.GetTriangles(0));
      EXPECT_EQ(a.GetTriangles(1), b.GetTriangles(1));
      EXPECT_EQ(kept.hulls[size_t(side)], fresh.hulls[size_t(side)]);
    }
  }
}

TEST(MeshSlicerTest, AGrazeAndBadMeshesAreRefusedWithTheirReason) {
  std::shared_ptr<Mesh> fruit = Cantaloupe();
  ASSERT_TRUE(fruit);
  // Just under the top: the blade crosses a handful of triangles.
  MeshSlicer::SliceResult graze = MeshSlicer::Slice(*fruit, std::nullopt, 12, Vector3(0, 0.0646f, 0), Vector3::up(), Vector3::forward());
  EXPECT_FALSE(graze);
  EXPECT_NE(graze.refusal.find("too few"), std::string::npos) << graze.refusal;

  // Builds a new strip on each call, so the damage done to one mesh does not reach the others.
  auto strip = [] { return Walls({Circle(0.05f, 16, false)}); };
  std::shared_ptr<Mesh> noNormals = strip(), noUVs = strip(), nan = strip(), far = strip(), empty = std::make_shared<Mesh>();
  noNormals->SetNormals({});
  noUVs->SetUVs({});
  std::vector<Vector3> v = nan->vertices();
  // With four vertices to a wall, index 5 is the second corner of the second wall, which is part
  // of the triangles and so of the cut.
  v[5].y = std::numeric_limits<float>::quiet_NaN();
  nan->SetVertices(v);
  v = far->vertices();
  // A float holds 1e9 without trouble, yet the expected reason is the same as for NaN: the
  // slicer's check limits the size of a coordinate as well.
  v[2].x = 1e9f;
  far->SetVertices(v);
  struct Case {
    const char* name;
    const Mesh* mesh;
    const char* reason;
  };
  const Case cases[] = {
      {"no normals", noNormals.get(), "normal"},  {"no texture coordinates", noUVs.get(), "texture"},
      {"a NaN position", nan.get(), "finite"},     {"a position far away", far.get(), "finite"},
      {"no triangles", empty.get(), "no triangles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A contour minimum of 0 keeps the "too few" refusal out of the way, so each mesh must be
    // refused for its own defect.
    MeshSlicer::SliceResult r = MeshSlicer::Slice(*c.mesh, std::nullopt, 0, Vector3(0, 0, 0.5f), Vector3::forward(), Vector3::up());
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.meshes[0] || r.meshes[1]);
    EXPECT_NE(r.refusal.find(c.reason), std::string::npos) << r.refusal;
  }
  // The same strip, unharmed, cuts.
  EXPECT_TRUE(MeshSlicer::Slice(*strip(), std::nullopt, 12, Vector3(0, 0, 0.5f), Vector3::forward(), Vector3::up()));
}

// Whether a triangle is split depends on the cells of its two cut points. Here they lie at x of
// about 0.0498 and 0.0502, which both round to cell 50, so no edge is left between them and the
// triangle stays in one piece.
TEST(MeshSlicerTest, ALoneVertexWithinAMillimetreGoesWholeToTheFarSideOnTheCut) {
  // b is 0.4 mm above the plane y = 0, a and c well below it.
  std::shared_ptr<Mesh> m = MakeMesh({Vector3(0, -0.1f, 0), Vector3(0.05f, 0.0004f, 0), Vector3(0.1f, -0.1f, 0)}, {0, 1, 2});
  MeshSlicer::SliceResult r = MeshSlicer::Slice(*m, std::nullopt, 0, Vector3::zero(), Vector3::up(), Vector3::forward());
  ASSERT_TRUE(r) << r.refusal;
  EXPECT_TRUE(r.meshes[1]->GetTriangles(0).empty());
  ASSERT_EQ(r.meshes[0]->GetTriangles(0).size(), 3u);
  const std::vector<Vector3>& v = r.meshes[0]->vertices();
  EXPECT_EQ(v[0], Vector3(0, -0.1f, 0));
  // The vertex is pulled down from 0.0004 onto the plane. Its x may shift by a fraction of a
  // millimetre, since a cut point takes its place.
  EXPECT_NEAR(v[1].y, 0, 1e-6f);
  EXPECT_NEAR(v[1].x, 0.05f, 1e-3f);
  EXPECT_EQ(v[2], Vector3(0.1f, -0.1f, 0));
  // One millimetre higher the cut points fall in different cells: a real split.
  m = MakeMesh({Vector3(0, -0.1f, 0), Vector3(0.05f, 0.01f, 0), Vector3(0.1f, -0.1f, 0)}, {0, 1, 2});
  r = MeshSlicer::Slice(*m, std::nullopt, 0, Vector3::zero(), Vector3::up(), Vector3::forward());
  ASSERT_TRUE(r);
  // With b at 0.01 the cut points are at about 0.0455 and 0.0545, cells 45 and 55. The part below
  // the plane has four corners and takes two triangles, the tip above takes one.
  EXPECT_EQ(r.meshes[0]->GetTriangles(0).size(), 6u);
  EXPECT_EQ(r.meshes[1]->GetTriangles(0).size(), 3u);
}

// The added triangle runs from z = 0 to 2 on a single line, so the plane at 0.5 does cross it, at
// x = 0.005 inside the ring. Kept, it would put a stray point into the section.
TEST(MeshSlicerTest, AZeroAreaTriangleIsLeftOut) {
  std::shared_ptr<Mesh> walls = Walls({Circle(0.05f, 16, false)});
  const size_t n = walls->vertices().size();
  std::vector<Vector3> v = walls->vertices();
  v.insert(v.end(), {Vector3(0, 0, 0), Vector3(0.01f, 0, 1), Vector3(0.02f, 0, 2)});  // on one line
  std::vector<int> t = walls->GetTriangles(0);
  // Appended after the walls' own vertices and triangles, so the indices of those stay as they
  // were and the results can be compared directly.
  t.insert(t.end(), {int(n), int(n + 1), int(n + 2)});
  std::shared_ptr<Mesh> withSliver = MakeMesh(v, t);
  auto cut = [](const Mesh& m) {
    return MeshSlicer::Slice(m, std::nullopt, 3, Vector3(0, 0, 0.5f), Vector3::forward(), Vector3::up());
  };
  MeshSlicer::SliceResult plain = cut(*walls), sliver = cut(*withSliver);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(sliver) << sliver.refusal;
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(sliver.meshes[side]->GetTriangles(0), plain.meshes[side]->GetTriangles(0));
    EXPECT_EQ(sliver.meshes[side]->GetTriangles(1).size(), plain.meshes[side]->GetTriangles(1).size());
  }
}

TEST(MeshSlicerTest, CutPointsAreKeyedByTheirOwnMillimetreCell) {
  struct Case {
    Vector3              p;
    MeshSlicer::CellKey key;
  };
  const Case cases[] = {
      {Vector3(0.0005f, 0.0015f, -0.0025f), {0, 2, -2}},  // halves to even
      {Vector3(-0.0f, 0.0004f, -0.0004f), {0, 0, 0}},     // both zeros
      {Vector3(1.2346f, -7.0f, 0.0006f), {1235, -7000, 1}},
  };
  // Coordinates are scaled to millimetres and rounded to the nearest whole: 1.2346 becomes 1234.6
  // and then 1235. Negative zero has to land in the same cell as zero, or cut points at one place
  // would not be joined.
  for (const Case& c : cases) EXPECT_EQ(MeshSlicer::Key(c.p), c.key) << c.p.x << " " << c.p.y << " " << c.p.z;
  // Cells that share coordinates in another order stay apart.
  EXPECT_NE(MeshSlicer::Key(Vector3(0.001f, 0.002f, 0)), MeshSlicer::Key(Vector3(0.002f, 0.001f, 0)));
}

// The limit of 64 is checked together with how well the chosen points span the half, because a
// small hull that missed an end would be of no use.
TEST(MeshSlicerTest, HullPointsAreAtMostSixtyFourOfTheMeshPointsAndSpanIt) {
  std::shared_ptr<Mesh> fruit = Cantaloupe();
  ASSERT_TRUE(fruit);
  MeshSlicer::SliceResult r = MeshSlicer::Slice(*fruit, std::nullopt, 12, Vector3::zero(), Vector3::right(), Vector3::up());
  ASSERT_TRUE(r);
  const std::vector<Vector3>& all  = r.meshes[1]->vertices();
  const std::vector<Vector3>  hull = MeshSlicer::HullPoints(all);
  ASSERT_GE(hull.size(), 4u);
  EXPECT_LE(hull.size(), 64u);
  // Starts as a box of no size at the first hull point, so the origin is not counted in unless the
  // hull reaches it.
  engine::Bounds inBounds(hull[0], Vector3::zero());
  for (const Vector3& p : hull) {
    // Found by exact comparison: hull points are picked from the mesh, not computed or averaged.
    EXPECT_NE(std::find(all.begin(), all.end(), p), all.end());
    inBounds.Encapsulate(p);
  }
  // The hull reaches within a few millimetres of the half's extent in every direction.
  const engine::Bounds b = r.meshes[1]->bounds();
  // This is the distance between box corners, so the shortfalls on all three axes together must
  // stay under 6 mm.
  EXPECT_LT((inBounds.min() - b.min()).magnitude(), 0.006f);
  EXPECT_LT((inBounds.max() - b.max()).magnitude(), 0.006f);
}

}  // namespace
}  // namespace quom::test
