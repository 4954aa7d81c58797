// Rotation conventions. The game's numbers (authored angles, camera rigs, saved poses) depend on
// these exactly, so the golden table is computed by hand, not by the code under test.
#include "engine/math/Math.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

const Vector3 kRight = Vector3::right(), kUp = Vector3::up(), kForward = Vector3::forward();

// Hand-composed: v' = Ry(y) * Rx(x) * Rz(z) * v with the left-handed axis rotations
//   Rz(c): (x, y) -> (x cos c - y sin c, x sin c + y cos c)      right turns to up
//   Rx(a): (y, z) -> (y cos a - z sin a, y sin a + z cos a)      forward turns to down
//   Ry(b): (x, z) -> (x cos b + z sin b, -x sin b + z cos b)     forward turns to right
// (30,45,60), right: Rz -> (0.5, 0.8660254, 0); Rx -> (0.5, 0.75, 0.4330127);
//   Ry -> ((0.5 + 0.4330127) * 0.7071068, 0.75, (-0.5 + 0.4330127) * 0.7071068).
// (30,45,60), forward: Rz keeps it; Rx -> (0, -0.5, 0.8660254); Ry -> (0.6123724, -0.5, 0.6123724).
// (-10,370,5) is (-10,10,5), forward: Rx -> (0, sin 10, cos 10); Ry -> (cos10 sin10, sin10, cos10 cos10).
// (-10,370,5), up: Rz -> (-sin5, cos5, 0); Rx -> (-0.0871557, 0.9810603, -0.1729874);
//   Ry -> (-0.0871557 cos10 - 0.1729874 sin10, 0.9810603, 0.0871557 sin10 - 0.1729874 cos10).
struct GoldenCase {
  Vector3 euler;
  Vector3 input;
  Vector3 expected;
};
const GoldenCase kGolden[] = {
    {{90, 0, 0}, kForward, {0, -1, 0}},
    {{90, 0, 0}, kUp, {0, 0, 1}},
    {{90, 0, 0}, kRight, {1, 0, 0}},
    {{0, 90, 0}, kForward, {1, 0, 0}},
    {{0, 90, 0}, kRight, {0, 0, -1}},
    {{0, 0, 90}, kRight, {0, 1, 0}},
    {{0, 0, 90}, kUp, {-1, 0, 0}},
    {{0, 0, 90}, kForward, {0, 0, 1}},
    {{30, 45, 60}, kRight, {0.6597396f, 0.75f, -0.0473672f}},
    {{30, 45, 60}, kForward, {0.6123724f, -0.5f, 0.6123724f}},
    {{30, 45, 60}, kUp, {-0.4355957f, 0.4330127f, 0.7891491f}},
    {{-10, 370, 5}, kForward, {0.1710101f, 0.1736482f, 0.9698463f}},
    {{-10, 370, 5}, kUp, {-0.1158706f, 0.9810603f, -0.1552249f}},
};

TEST(QuaternionConventions, GoldenEulerRotations) {
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE("Euler" + testing::PrintToString(c.euler) + " * " + testing::PrintToString(c.input));
    EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected, 1e-5f));
    EXPECT_TRUE(Near(Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z) * c.input, c.expected, 1e-5f));
  }
}

TEST(QuaternionConventions, AxisTurnsAreLeftHanded) {
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, kUp) * kForward, kRight));
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, kRight) * kForward, Vector3(0, -1, 0)));
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, kForward) * kRight, kUp));
  // The axis need not be unit length; a zero axis is no turn at all.
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3(0, 5, 0)) * kForward, kRight));
  EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::zero()), Quaternion::identity());
}

TEST(QuaternionConventions, EulerOrderIsYThenXThenZ) {
  const Vector3 triples[] = {{30, 45, 60}, {-10, 370, 5}, {80, -120, 200}, {15, 0, 75}, {300, 10, 10}};
  for (const Vector3& e : triples) {
    SCOPED_TRACE(testing::PrintToString(e));
    Quaternion composed =
        Quaternion::AngleAxis(e.y, kUp) * Quaternion::AngleAxis(e.x, kRight) * Quaternion::AngleAxis(e.z, kForward);
    EXPECT_TRUE(Near(Quaternion::Euler(e), composed, 1e-6f));
  }
}

TEST(QuaternionConventions, ProductAppliesRightOperandFirst) {
  Quaternion yaw = Quaternion::AngleAxis(90, kUp), pitch = Quaternion::AngleAxis(90, kRight);
  // Pitch first sends forward down, which the yaw leaves alone; the other way ends on right.
  EXPECT_TRUE(Near((yaw * pitch) * kForward, Vector3(0, -1, 0)));
  EXPECT_TRUE(Near((pitch * yaw) * kForward, kRight));
  Quaternion a = Quaternion::Euler(10, 20, 30), b = Quaternion::Euler(-40, 50, 60);
  Vector3 v{0.3f, -2.0f, 1.5f};
  EXPECT_TRUE(Near((a * b) * v, a * (b * v), 1e-5f));
}

// Read-back gives the authored angles (mod 360) wherever x is off the poles.
TEST(QuaternionEuler, RoundTripsAwayFromPoles) {
  const Vector3 cases[] = {{0, 0, 0},     {30, 45, 60},  {-10, 370, 5},   {10, 200, 300},
                           {80, 170, 359}, {275, 90, 45}, {-89, -179, -1}, {0.5f, 720.25f, 1000}};
  for (const Vector3& e : cases) {
    SCOPED_TRACE(testing::PrintToString(e));
    Vector3 back = Quaternion::Euler(e).eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
      EXPECT_NEAR(Mathf::DeltaAngle(back[i], e[i]), 0.0f, 2e-3f) << "component " << i;
    }
  }
}

TEST(QuaternionEuler, PolesAndFarXGiveAnEquivalentRotation) {
  const Vector3 cases[] = {{90, 30, 40}, {-90, 30, 40}, {270, -15, 100}, {120, 10, 20}, {89.999f, 10, 20}};
  for (const Vector3& e : cases) {
    SCOPED_TRACE(testing::PrintToString(e));
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    EXPECT_TRUE(back.x <= 90.0f || back.x >= 270.0f) << back.x;
    EXPECT_TRUE(SameRotation(Quaternion::Euler(back), q, 2e-3f));
  }
  // On a pole the z turn is folded into y, also when rounding leaves noise in the quaternion.
  const Quaternion poles[] = {
      Quaternion::Euler(90, 30, 40), Quaternion::Euler(-90, 123.4f, 7.7f),
      Quaternion::LookRotation(Vector3::up(), Vector3(-0.6f, 0, 0.8f)),
      Quaternion::AngleAxis(17.3f, kUp) * Quaternion::AngleAxis(90, kRight) * Quaternion::AngleAxis(55.1f, kForward)};
  for (const Quaternion& q : poles) {
    Vector3 back = q.eulerAngles();
    EXPECT_EQ(back.z, 0.0f) << testing::PrintToString(back);
    EXPECT_TRUE(SameRotation(Quaternion::Euler(back), q, 2e-3f));
  }
}

TEST(QuaternionLookRotation, TurnsForwardOntoDirection) {
  struct Case {
    const char* name;
    Vector3 forward, up;
  };
  const Case cases[] = {
      {"forward", kForward, kUp},
      {"right", kRight, kUp},
      {"back", -kForward, kUp},
      {"up, with back as up", kUp, -kForward},
      {"diagonal", {1, 1, 1}, kUp},
      {"long and tilted up hint", {-3, 0.5f, 2}, {0.2f, 1, 0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near(q * kForward, c.forward.normalized()));
    // +y lands in the plane of forward and the hint, on the hint's side.
    Vector3 y = q * kUp;
    EXPECT_NEAR(Vector3::Dot(y, c.forward.normalized()), 0.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(y, Vector3::Cross(c.forward, c.up).normalized()), 0.0f, 1e-5f);
    EXPECT_GT(Vector3::Dot(y, c.up), 0.0f);
  }
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(kRight), Quaternion::AngleAxis(90, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(kUp, -kForward), Quaternion::Euler(270, 0, 0)));
}

TEST(QuaternionLookRotation, DegenerateInputs) {
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
  EXPECT_EQ(Quaternion::LookRotation(Vector3(1e-7f, 0, 0)), Quaternion::identity());
  // Forward along up: still faces forward, with some valid up.
  for (Vector3 f : {kUp, -kUp, Vector3(0, 4, 0)}) {
    Quaternion q = Quaternion::LookRotation(f, kUp);
    EXPECT_TRUE(Near(q * kForward, f.normalized()));
    EXPECT_NEAR(Vector3::Dot(q * kUp, f.normalized()), 0.0f, 1e-5f);
  }
  // Nearly parallel: the tiny cross product's rounding must not tilt the result.
  Vector3 hint = Vector3(0.3f, 1, 0.2f).normalized();
  for (float e : {1e-6f, 3e-6f, 1e-5f}) {
    Vector3 f = hint + Vector3(e, -0.5f * e, 0.7f * e);
    Quaternion q = Quaternion::LookRotation(f, hint);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near(q * kForward, f.normalized(), 1e-5f)) << e;
  }
}

TEST(QuaternionAlgebra, InverseUndoes) {
  const Quaternion qs[] = {Quaternion::Euler(30, 45, 60), Quaternion::Euler(-170, 5, 90),
                           Quaternion::AngleAxis(33, Vector3(1, 2, 3))};
  Vector3 v{1.5f, -0.25f, 4};
  for (const Quaternion& q : qs) {
    EXPECT_TRUE(Near(q * Quaternion::Inverse(q), Quaternion::identity(), 1e-6f));
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v, 1e-5f));
  }
  // Not unit: still the inverse of the rotation part.
  Quaternion doubled{0, 2 * 0.7071068f, 0, 2 * 0.7071068f};
  EXPECT_TRUE(Near(Quaternion::Inverse(doubled) * doubled, Quaternion::identity(), 1e-6f));
  EXPECT_EQ(Quaternion::Inverse(Quaternion(0, 0, 0, 0)), Quaternion::identity());
}

TEST(QuaternionAlgebra, FromToRotation) {
  struct Case {
    Vector3 from, to;
  };
  const Case cases[] = {
      {kForward, kRight}, {kUp, kForward}, {{2, 0, 0}, {0, 0, 5}}, {{1, 1, 0}, {-1, 2, 3}},
      {kForward, -kForward}, {kUp, -kUp}, {kRight, -kRight}, {{1, 2, 3}, {-1, -2, -3}}, {kRight, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + testing::PrintToString(c.to));
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized(), 1e-5f));
    // The shortest turn: no more than the angle between them.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 0.2f);
  }
  EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), kUp), Quaternion::identity());
}

TEST(QuaternionAlgebra, AngleAndAngleAxisReadBack) {
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(90, kUp)), 90.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f, 1e-3f);
  Quaternion q = Quaternion::Euler(30, 45, 60);
  Quaternion minusQ{-q.x, -q.y, -q.z, -q.w};
  EXPECT_EQ(Quaternion::Angle(q, minusQ), 0.0f);
  EXPECT_EQ(Quaternion::Angle(q, q), 0.0f);
  // The same rotation built another way differs only by rounding, and reads as 0.
  Quaternion composed =
      Quaternion::AngleAxis(45, kUp) * Quaternion::AngleAxis(30, kRight) * Quaternion::AngleAxis(60, kForward);
  EXPECT_EQ(Quaternion::Angle(q, composed), 0.0f);

  float angle;
  Vector3 axis;
  Quaternion::AngleAxis(70, Vector3(0, 0, -2)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 70.0f, 1e-4f);
  EXPECT_TRUE(Near(axis, Vector3(0, 0, -1)));
  Quaternion::identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-6f);
}

TEST(QuaternionInterpolation, SlerpMidpointsAndShorterArc) {
  Quaternion a = Quaternion::identity(), b = Quaternion::AngleAxis(90, kUp);
  Quaternion minusB{-b.x, -b.y, -b.z, -b.w};  // same rotation, opposite sign
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::AngleAxis(22.5f, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, minusB, 0.5f), Quaternion::AngleAxis(45, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 1.5f), b));  // clamped
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 1.5f), Quaternion::AngleAxis(135, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, -0.5f), Quaternion::AngleAxis(-45, kUp)));
  // Constant speed: equal steps cover equal angles.
  Quaternion c = Quaternion::Euler(10, 20, 30), d = Quaternion::Euler(80, -60, 170);
  float total = Quaternion::Angle(c, d);
  for (float t : {0.1f, 0.3f, 0.7f}) {
    EXPECT_NEAR(Quaternion::Angle(c, Quaternion::Slerp(c, d, t)), total * t, 1e-2f) << t;
  }
  EXPECT_TRUE(Near(Quaternion::Slerp(c, c, 0.5f), c, 1e-6f));
}

TEST(QuaternionInterpolation, LerpFlipsSignAndNormalises) {
  Quaternion q = Quaternion::Euler(30, 45, 60);
  Quaternion minusQ{-q.x, -q.y, -q.z, -q.w};
  // Without the flip this midpoint would be the zero quaternion.
  Quaternion mid = Quaternion::Lerp(q, minusQ, 0.5f);
  EXPECT_TRUE(SameRotation(mid, q));
  EXPECT_NEAR(Quaternion::Dot(mid, mid), 1.0f, 1e-5f);

  Quaternion a = Quaternion::identity(), b = Quaternion::AngleAxis(90, kUp);
  Quaternion minusB{-b.x, -b.y, -b.z, -b.w};
  EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, minusB, 0.5f), Quaternion::AngleAxis(45, kUp)));
  EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 2.0f), b));
  // Unclamped keeps going past b (not at constant speed, but the same way round).
  Quaternion past = Quaternion::LerpUnclamped(a, b, 2.0f);
  EXPECT_GT(Quaternion::Angle(a, past), 90.0f);
  EXPECT_NEAR((past * kForward).y, 0.0f, 1e-5f);
}

TEST(QuaternionInterpolation, RotateTowardsStepsAndLands) {
  Quaternion from = Quaternion::identity(), to = Quaternion::AngleAxis(90, kUp);
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 30), Quaternion::AngleAxis(30, kUp)));
  EXPECT_EQ(Quaternion::RotateTowards(from, to, 90.5f), to);
  Quaternion q = from;
  int steps = 0;
  while (q != to && steps < 100) {
    q = Quaternion::RotateTowards(q, to, 7);
    ++steps;
  }
  EXPECT_EQ(q, to);
  EXPECT_EQ(steps, 13);  // ceil(90 / 7)
}

}  // namespace
}  // namespace engine
