/*
 * Exercises the float and integer vector types: construction and comparison, products and angles,
 * and the helpers that move, turn or damp a vector step by step. Results that must land on a
 * target or keep a value are compared exactly, computed ones through Near or EXPECT_NEAR. Where
 * several answers would be valid, as for the midpoint between opposite directions, the tests check
 * length and perpendicularity instead of one fixed vector. The damping test carries position and
 * velocity from frame to frame, so its loops stop at the first bad frame.
 */
#include "engine/math/Math.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace engine {
namespace {

TEST(Vector, NormalizeCutsOffTinyVectors) {
  struct Case {
    Vector3 in, expected;
  };
  // A length of 1e-5 or less becomes zero, since the direction of so short a vector is mostly
  // noise. The limit itself is cut, and 2e-5 is scaled up to full length.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-6f, 0, 0}, {0, 0, 0}},
      {{5e-6f, -5e-6f, 5e-6f}, {0, 0, 0}},  // length 8.7e-6
      {{1e-5f, 0, 0}, {0, 0, 0}},           // the cut-off itself
      {{2e-5f, 0, 0}, {1, 0, 0}},
      {{0, -3, 4}, {0, -0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    // normalized() returns a copy and Normalize() changes the vector in place. Both have to apply
    // the same cut-off.
    EXPECT_TRUE(Near(c.in.normalized(), c.expected, 1e-6f));
    Vector3 v = c.in;
    v.Normalize();
    EXPECT_TRUE(Near(v, c.expected, 1e-6f));
  }
  EXPECT_EQ(Vector2(1e-6f, 0).normalized(), Vector2::zero());
  EXPECT_EQ(Vector4(0, 1e-6f, 0, 0).normalized(), Vector4::zero());
  EXPECT_TRUE(Near(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f)));
}

TEST(Vector, ExactEqualityAndIndexing) {
  Vector3 v{1, 2, 3};
  EXPECT_EQ(v, Vector3(1, 2, 3));
  // Floats near 3 are about 2.4e-7 apart, so this literal is a different number, about two steps
  // away.
  EXPECT_NE(v, Vector3(1, 2, 3.0000005f));  // exact, no tolerance
  EXPECT_EQ(v[0] + v[1] + v[2], 6.0f);
  v[2] = 7;
  EXPECT_EQ(v.z, 7.0f);
  EXPECT_EQ(2.0f * v, v * 2.0f);
  EXPECT_EQ(-v + v, Vector3::zero());
  EXPECT_EQ(Vector3(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
  // w defaults to 0, which makes the vector a direction that a translation matrix leaves alone. A
  // point needs an explicit 1.
  EXPECT_EQ(Vector4(Vector3(1, 2, 3)).w, 0.0f);
  EXPECT_EQ(Vector4(Vector3(1, 2, 3), 1).w, 1.0f);
}

TEST(Vector, CrossFollowsTheLeftHandedAxes) {
  // Operand order matters: each product follows the cycle right, up, forward, and swapping the two
  // sides flips the sign.
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
  EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
}

TEST(Vector, AnglesInDegrees) {
  struct Case {
    Vector3 from, to, axis;
    float angle, signedAngle;
  };
  // The sign comes from the cross product measured along the axis: (1, 0, 0) x (1, 1, 0) is (0, 0,
  // 1), which opposes back, so 45 becomes -45. Parallel and opposite vectors have a zero cross
  // product and count as positive. A zero vector gives 0, not NaN.
  const Case cases[] = {
      {Vector3::forward(), Vector3::right(), Vector3::up(), 90, 90},  // matches AngleAxis(90, up)
      {Vector3::forward(), Vector3::left(), Vector3::up(), 90, -90},
      {Vector3::forward(), Vector3::back(), Vector3::up(), 180, 180},
      {{1, 0, 0}, {1, 1, 0}, Vector3::back(), 45, -45},
      {{2, 0, 0}, {3, 0, 0}, Vector3::up(), 0, 0},
      {Vector3::zero(), Vector3::up(), Vector3::up(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + testing::PrintToString(c.to));
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-4f);
  }
  // Nearly parallel vectors keep their small angle (acos of the dot would round it away).
  EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3(0.0001f, 0, 1)), 0.0001f * Mathf::Rad2Deg, 1e-6f);

  EXPECT_NEAR(Vector2::Angle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
  // Two dimensions need no axis: counterclockwise, from +x towards +y, is positive.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90.0f, 1e-4f);
  EXPECT_EQ(Vector2::Perpendicular(Vector2::right()), Vector2::up());
}

TEST(Vector, MoveTowardsLandsExactly) {
  Vector3 from{0, 0, 0}, to{3, 4, 0};
  // The distance is 5, so a step of 1 covers a fifth of (3, 4, 0).
  EXPECT_TRUE(Near(Vector3::MoveTowards(from, to, 1), Vector3(0.6f, 0.8f, 0)));
  EXPECT_EQ(Vector3::MoveTowards(from, to, 5), to);
  EXPECT_EQ(Vector3::MoveTowards(from, to, 100), to);
  // With no distance left there is no direction to divide out, so the target has to be returned
  // directly.
  EXPECT_EQ(Vector3::MoveTowards(to, to, 0), to);
  EXPECT_TRUE(Near(Vector3::MoveTowards(from, to, -1), Vector3(-0.6f, -0.8f, 0)));  // backs away
  EXPECT_EQ(Vector2::MoveTowards(Vector2(1, 1), Vector2(1, 1.5f), 0.5f), Vector2(1, 1.5f));
}

TEST(Vector, ProjectionsReflectionAndClamp) {
  Vector3 v{3, 4, 5};
  // The axis need not be unit length: dot 8 over squared length 4 gives 2, and 2 * (0, 2, 0) is
  // (0, 4, 0). A zero axis gives zero, not a division by zero.
  EXPECT_TRUE(Near(Vector3::Project(v, Vector3(0, 2, 0)), Vector3(0, 4, 0)));
  EXPECT_EQ(Vector3::Project(v, Vector3::zero()), Vector3::zero());
  EXPECT_TRUE(Near(Vector3::ProjectOnPlane(v, Vector3(0, 2, 0)), Vector3(3, 0, 5)));
  // v - 2 * dot(v, n) * n with dot = -1 adds 2 to y and leaves x alone.
  EXPECT_TRUE(Near(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up()), Vector3(1, 1, 0)));
  EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3(0, 0, 10), 2), Vector3(0, 0, 2)));
  EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 1, 0), 2), Vector3(0, 1, 0));
  EXPECT_TRUE(Near(Vector3::Lerp(Vector3::zero(), v, 2), v));
  EXPECT_TRUE(Near(Vector3::LerpUnclamped(Vector3::zero(), v, 2), 2.0f * v));
}

TEST(Vector, SlerpTurnsAndScales) {
  // Direction turns a quarter circle while the length grows linearly.
  Vector3 mid = Vector3::Slerp(Vector3(2, 0, 0), Vector3(0, 0, 4), 0.5f);
  // The length is (2 + 4) / 2 = 3. A straight blend would give (1, 0, 2), which is shorter, about
  // 2.24, and points elsewhere.
  EXPECT_NEAR(mid.magnitude(), 3.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Angle(mid, Vector3(1, 0, 1)), 0.0f, 1e-3f);
  EXPECT_TRUE(Near(Vector3::Slerp(Vector3(2, 0, 0), Vector3(0, 0, 4), 7), Vector3(0, 0, 4)));
  // Opposite directions still go round, at full length.
  Vector3 half = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
  // A straight blend of opposites passes through zero. Any perpendicular axis will do for the
  // turn, so the exact direction is left open.
  EXPECT_NEAR(half.magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(half, Vector3::forward()), 0.0f, 1e-5f);
}

TEST(Vector, RotateTowardsCapsTurnAndLength) {
  // The turn limit is in radians, unlike the degrees of Angle. The quarter turn stops at 45
  // degrees, and the length, heading from 1 to 10, may grow by 1 and stops at 2.
  Vector3 r = Vector3::RotateTowards(Vector3::forward(), Vector3(10, 0, 0), 45 * Mathf::Deg2Rad, 1);
  EXPECT_NEAR(r.magnitude(), 2.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Angle(r, Vector3(1, 0, 1)), 0.0f, 1e-3f);
  // 4 radians is more than the quarter turn needed, so the result stops on the target instead of
  // turning past it.
  EXPECT_TRUE(Near(Vector3::RotateTowards(Vector3::forward(), Vector3::right(), 4, 4), Vector3::right()));
}

TEST(Vector, OrthoNormalize) {
  Vector3 n{0, 3, 0}, t{1, 1, 0}, b{0, 5, 5};
  // Works in place and in order: n keeps its direction, t loses its part along n, and b loses its
  // parts along both. Here b goes from (0, 5, 5) to (0, 0, 5) and then to unit length.
  Vector3::OrthoNormalize(n, t, b);
  EXPECT_TRUE(Near(n, Vector3::up()));
  EXPECT_TRUE(Near(t, Vector3::right()));
  EXPECT_TRUE(Near(b, Vector3::forward()));
  // A tangent along the normal still comes out perpendicular and unit.
  Vector3 n2{0, 0, 2}, t2{0, 0, 7};
  // Removing the part along n2 leaves nothing of t2, so some other perpendicular has to be picked.
  Vector3::OrthoNormalize(n2, t2);
  EXPECT_NEAR(t2.magnitude(), 1.0f, 1e-6f);
  EXPECT_NEAR(Vector3::Dot(n2, t2), 0.0f, 1e-6f);
}

// Vector spring: the whole vector converges along the line, never passing the target.
TEST(Vector, SmoothDampConvergesWithoutOvershoot) {
  Vector3 pos{0, 0, 0}, target{3, -4, 0}, vel;
  // The starting distance, the length of (3, -4, 0), so that the first frame is checked too.
  float prevDist = 5;
  for (int i = 0; i < 300; ++i) {
    pos = Vector3::SmoothDamp(pos, target, vel, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    float dist = Vector3::Distance(pos, target);
    ASSERT_LE(dist, prevDist + 1e-6f) << "frame " << i;
    // Position measured along the line to the target, which sits at 5. The distance check alone
    // would miss a small swing to the far side.
    ASSERT_LE(Vector3::Dot(pos, target.normalized()), 5.0f + 1e-5f) << "passed the target, frame " << i;
    prevDist = dist;
  }
  EXPECT_LT(prevDist, 1e-3f);
  // Coming in fast: stops on the target rather than swinging through it.
  Vector3 fast{0, 0, 0}, fastVel{0, 0, 40};
  // At speed 40 a frame covers about 0.67 of a distance of 1, so unchecked motion would pass the
  // target within two frames.
  for (int i = 0; i < 120; ++i) {
    fast = Vector3::SmoothDamp(fast, Vector3(0, 0, 1), fastVel, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    ASSERT_LE(fast.z, 1.0f) << "frame " << i;
  }
  EXPECT_EQ(fast, Vector3(0, 0, 1));
  // maxSpeed caps each step.
  Vector3 p{0, 0, 0}, v;
  Vector3 next = Vector3::SmoothDamp(p, Vector3(100, 0, 0), v, 1.0f, 2.0f, 0.1f);
  EXPECT_LE(next.x, 2.0f * 0.1f + 1e-5f);
  EXPECT_GT(next.x, 0.0f);
  // No time passed: nothing moves.
  Vector3 still = Vector3::SmoothDamp(p, Vector3(100, 0, 0), v, 1.0f, 2.0f, 0.0f);
  EXPECT_EQ(still, p);
}

TEST(VectorInt, ArithmeticConversionAndHashing) {
  Vector2Int a{1, 2}, b{-3, 4};
  EXPECT_EQ(a + b, Vector2Int(-2, 6));
  EXPECT_EQ(a - b, Vector2Int(4, -2));
  EXPECT_NE(a, b);
  Vector2 f = a;
  EXPECT_EQ(f, Vector2(1, 2));
  // Floor goes down, so -0.5 gives -1. Rounding sends halves to the even neighbour, so 1.5 and 2.5
  // both give 2.
  EXPECT_EQ(Vector3Int::FloorToInt(Vector3(-0.5f, 1.5f, 2.5f)), Vector3Int(-1, 1, 2));
  EXPECT_EQ(Vector3Int::RoundToInt(Vector3(-0.5f, 1.5f, 2.5f)), Vector3Int(0, 2, 2));
  // Five entries but four cells: the repeated {1, 0, 0} merges, which needs equal vectors to hash
  // alike and compare equal.
  std::unordered_set<Vector3Int> cells{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  EXPECT_EQ(cells.size(), 4u);
  std::unordered_set<Vector2Int> cells2{{-1, 0}, {0, -1}, {-1, -1}, {0, 0}};
  EXPECT_EQ(cells2.size(), 4u);
}

}  // namespace
}  // namespace engine
