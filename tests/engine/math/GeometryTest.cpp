/*
 * Checks boxes, rays and planes against results that can be worked out by hand. A box is built
 * from its centre and full size, a plane from a normal and a point, a normal and a distance, or
 * three points. Ray results are distances along the normalised direction, whatever the length of
 * the vector given.
 */
#include "engine/math/Math.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Bounds, EncapsulateGrowsToCover) {
  // A box of size zero still counts as the point at its centre, so the origin stays covered as the
  // box grows.
  Bounds b(Vector3::zero(), Vector3::zero());
  b.Encapsulate(Vector3(1, 2, 3));
  b.Encapsulate(Vector3(-1, 0, 0));
  EXPECT_EQ(b.min(), Vector3(-1, 0, 0));
  EXPECT_EQ(b.max(), Vector3(1, 2, 3));
  EXPECT_EQ(b.center, Vector3(0, 1, 1.5f));
  // This box spans x from 4 to 6 and y and z from -1 to 1, so it moves only the sides it passes:
  // the minimum of y and z and the maximum of x.
  b.Encapsulate(Bounds(Vector3(5, 0, 0), Vector3(2, 2, 2)));
  EXPECT_EQ(b.min(), Vector3(-1, -1, -1));
  EXPECT_EQ(b.max(), Vector3(6, 2, 3));
  Bounds inner(Vector3(0, 1, 1), Vector3(0.5f, 0.5f, 0.5f));
  Bounds before = b;
  b.Encapsulate(inner);  // already inside: unchanged
  EXPECT_EQ(b, before);
  b.Expand(2);
  EXPECT_EQ(b.size(), before.size() + Vector3(2, 2, 2));
}

TEST(Bounds, ContainsIntersectsAndClosestPoint) {
  Bounds b(Vector3(0, 0, 0), Vector3(2, 4, 6));
  struct Case {
    Vector3 p;
    bool inside;
    float sqrDistance;
  };
  // The box reaches 1, 2 and 3 from its centre, and its faces count as inside. Outside, the excess
  // per axis is squared and summed: (2, 3, 0) is 1 too far in x and in y, so 1 + 1 = 2.
  const Case cases[] = {{{0, 0, 0}, true, 0},   {{1, 2, 3}, true, 0},   {{1.01f, 0, 0}, false, 0.0001f},
                        {{0, -5, 0}, false, 9}, {{2, 3, 0}, false, 2}, {{-1, -2, -3}, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.p));
    EXPECT_EQ(b.Contains(c.p), c.inside);
    EXPECT_NEAR(b.SqrDistance(c.p), c.sqrDistance, 1e-5f);
    EXPECT_TRUE(b.Contains(b.ClosestPoint(c.p)));
  }
  EXPECT_TRUE(b.Intersects(Bounds(Vector3(1.5f, 0, 0), Vector3(1, 1, 1))));  // overlap
  EXPECT_TRUE(b.Intersects(Bounds(Vector3(2, 0, 0), Vector3(2, 1, 1))));     // touching faces
  EXPECT_FALSE(b.Intersects(Bounds(Vector3(3, 0, 0), Vector3(1, 1, 1))));
}

TEST(Bounds, IntersectRay) {
  Bounds b(Vector3(0, 0, 10), Vector3(2, 2, 2));  // z from 9 to 11
  struct Case {
    const char* name;
    Ray ray;
    bool hit;
    float distance;
  };
  // The diagonal ray reaches z = 9 at x = -1, right on the edge, after 9 * sqrt(2). A ray that
  // starts inside hits at distance 0.
  const Case cases[] = {
      {"straight on", Ray({0, 0, 0}, {0, 0, 1}), true, 9},
      {"long direction is normalised", Ray({0, 0, 0}, {0, 0, 50}), true, 9},
      {"diagonal onto an edge", Ray({-10, 0, 0}, {1, 0, 1}), true, std::sqrt(2.0f) * 9},
      {"from inside", Ray({0, 0.5f, 10}, {1, 0, 0}), true, 0},
      {"pointing away", Ray({0, 0, 0}, {0, 0, -1}), false, 0},
      {"parallel beside", Ray({5, 0, 0}, {0, 0, 1}), false, 0},
      {"miss to the side", Ray({0, 0, 0}, {1, 0, 1}), false, 0},
      {"box behind", Ray({0, 0, 20}, {0, 0, 1}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float d = -1;
    EXPECT_EQ(b.IntersectRay(c.ray, d), c.hit);
    // The distance is compared only for a hit; its value after a miss is left open.
    if (c.hit) {
      EXPECT_NEAR(d, c.distance, 1e-4f);
    }
  }
}

TEST(Plane, RaycastAndDistances) {
  Plane ground(Vector3::up(), Vector3(0, 2, 0));  // y = 2, normal up
  EXPECT_FLOAT_EQ(ground.GetDistanceToPoint(Vector3(5, 7, 1)), 5);
  EXPECT_FLOAT_EQ(ground.GetDistanceToPoint(Vector3(5, -1, 1)), -3);
  EXPECT_TRUE(ground.GetSide(Vector3(0, 3, 0)));
  EXPECT_FALSE(ground.GetSide(Vector3(0, 1, 0)));
  EXPECT_TRUE(Near(ground.ClosestPointOnPlane(Vector3(4, 9, -1)), Vector3(4, 2, -1)));

  struct Case {
    const char* name;
    Ray ray;
    bool hit;
    float enter;
  };
  const Case cases[] = {
      {"down onto it", Ray({0, 10, 0}, {0, -1, 0}), true, 8},
      {"slanted", Ray({0, 3, 0}, {1, -1, 0}), true, std::sqrt(2.0f)},
      {"from below", Ray({0, 0, 0}, {0, 1, 0}), true, 2},
      {"plane behind", Ray({0, 10, 0}, {0, 1, 0}), false, -8},
      {"parallel", Ray({0, 10, 0}, {1, 0, 0}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 123 is no expected result, so it shows if Raycast leaves enter unset. A miss writes it too:
    // -8 for a plane behind the origin, 0 for a parallel ray.
    float enter = 123;
    EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
    EXPECT_NEAR(enter, c.enter, 1e-5f);
    if (c.hit) {
      EXPECT_NEAR(c.ray.GetPoint(enter).y, 2.0f, 1e-5f);
    }
  }

  // Three points: normal from Cross(b - a, c - a).
  Plane p(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
  // Cross((0, 0, 1), (1, 0, 0)) is (0, 1, 0), so the order of the points decides which side is up.
  EXPECT_TRUE(Near(p.normal, Vector3::up()));
  Plane raised(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
  EXPECT_FLOAT_EQ(raised.GetDistanceToPoint(Vector3(4, 3, -2)), 2);
  p.Flip();
  EXPECT_TRUE(Near(p.normal, Vector3::down()));
  EXPECT_FLOAT_EQ(Plane(Vector3(0, 10, 0), 3).normal.y, 1);  // normal normalised
}

}  // namespace
}  // namespace engine
