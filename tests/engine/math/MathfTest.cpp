/*
 * Runs the scalar helpers of Mathf over small tables of inputs with known results and compares the
 * answers. The tests share no state, so they can run in any order. Integers and exact landings are
 * compared with EXPECT_EQ, rounded arithmetic with EXPECT_FLOAT_EQ or a tolerance. The damping
 * test works differently: it feeds position and velocity back in frame after frame and checks the
 * path instead of tabled values.
 */
#include "engine/math/Mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

struct Case3 {
  float a, b, expected;
};

TEST(Mathf, DeltaAngleIsShortestInHalfOpenRange) {
  // The answer lies in (-180, 180]: 0 to 270 is 270 - 360 = -90, and a half turn reads +180 both
  // ways, so 0 to -180 gives 180.
  const Case3 cases[] = {{0, 90, 90},    {0, 270, -90}, {350, 10, 20},  {10, 350, -20}, {0, 180, 180},
                         {180, 0, 180},  {0, -180, 180}, {720, 30, 30}, {0, 540, 180},  {-45, 45, 90}};
  for (const Case3& c : cases) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(c.a, c.b), c.expected) << c.a << " -> " << c.b;
  }
}

TEST(Mathf, RepeatAndPingPong) {
  // Wraps into [0, b), where fmod would keep the sign: -1 with length 3 gives 2. A zero length
  // gives 0, not NaN.
  const Case3 repeat[] = {{5, 3, 2}, {-1, 3, 2}, {3, 3, 0}, {0, 5, 0}, {370, 360, 10}, {-10, 360, 350}, {1, 0, 0}};
  for (const Case3& c : repeat) EXPECT_FLOAT_EQ(Mathf::Repeat(c.a, c.b), c.expected) << c.a << " % " << c.b;
  // Climbs to b and comes back, with period 2b: 3 with length 2 is 2 - (3 - 2) = 1.
  const Case3 pingPong[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 2}, {3, 2, 1}, {4, 2, 0}, {5, 2, 1}, {-1, 2, 1}, {0.5f, 2, 0.5f}};
  for (const Case3& c : pingPong) {
    EXPECT_FLOAT_EQ(Mathf::PingPong(c.a, c.b), c.expected) << "PingPong(" << c.a << ", " << c.b << ")";
  }
}

TEST(Mathf, InverseLerpAndLerps) {
  struct Case {
    float a, b, v, expected;
  };
  // (v - a) / (b - a) clamped to 0..1, also for descending ends: (2 - 10) / (0 - 10) = 0.8. Equal
  // ends give 0 instead of 0 / 0.
  const Case cases[] = {{0, 10, 5, 0.5f}, {10, 0, 2, 0.8f}, {0, 10, -5, 0}, {0, 10, 15, 1}, {3, 3, 3, 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.v), c.expected);
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
  EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
  EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);  // the short way, not back through 180
  EXPECT_FLOAT_EQ(Mathf::LerpAngle(10, 350, 0.5f), 0);
  // The third argument is a fraction, eased as t * t * (3 - 2t): 0.0625 * 2.5 = 0.15625.
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 1, 0.25f), 0.15625f);
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(2, 4, 0.5f), 3);
}

TEST(Mathf, MoveTowardsReachesTargetExactly) {
  struct Case {
    float from, to, delta, expected;
  };
  // Exact comparison, because loops that wait for equality with the target depend on it. A
  // negative delta moves away from the target.
  const Case cases[] = {{0, 10, 3, 3}, {0, 10, 10, 10}, {9, 10, 3, 10}, {10, 0, 4, 6},
                        {5, 5, 0, 5},  {0, 10, -1, -1}, {0.1f, 0.3f, 0.2f, 0.3f}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::MoveTowards(c.from, c.to, c.delta), c.expected) << c.from << " -> " << c.to << " by " << c.delta;
  }
  EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
  EXPECT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10);
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
  struct Case {
    const char* name;
    float from, to, velocity, smoothTime, dt;
  };
  const Case cases[] = {{"up", 0, 10, 0, 0.3f, 1.0f / 60.0f},
                        {"down", 10, -2, 0, 0.5f, 1.0f / 30.0f},
                        {"big step for the spring", 0, 1, 0, 0.05f, 0.1f},
                        {"zero smooth time", 0, 1, 0, 0, 0.02f},
                        {"arrives fast", 0, 1, 30, 0.3f, 1.0f / 60.0f}};  // the spring alone would pass it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // dir makes forward positive for rising and falling cases alike, so one pair of checks serves
    // both.
    float x = c.from, vel = c.velocity, dir = c.to > c.from ? 1.0f : -1.0f;
    for (int i = 0; i < 600; ++i) {
      float next = Mathf::SmoothDamp(x, c.to, vel, c.smoothTime, Mathf::Infinity, c.dt);
      // ASSERT, not EXPECT: x and vel carry over, so one bad frame would spoil all later ones.
      ASSERT_GE((next - x) * dir, 0.0f) << "turned back at frame " << i;
      ASSERT_LE((next - c.to) * dir, 0.0f) << "overshot at frame " << i;
      x = next;
    }
    EXPECT_NEAR(x, c.to, 1e-4f);
  }
  // maxSpeed caps the speed per step.
  float x = 0, vel = 0;
  // At most 5 * 0.1 = 0.5 per step, so ten steps stay far from 100 and the cap is what limits
  // them.
  for (int i = 0; i < 10; ++i) {
    float next = Mathf::SmoothDamp(x, 100, vel, 1, 5, 0.1f);
    EXPECT_LE(next - x, 5 * 0.1f + 1e-4f);
    x = next;
  }
  // Without time nothing moves, and the velocity stays finite.
  vel = 3;
  EXPECT_EQ(Mathf::SmoothDamp(1, 5, vel, 0.3f, Mathf::Infinity, 0), 1);
  EXPECT_TRUE(std::isfinite(vel));
  // The angle form goes the short way round 360.
  float a = 350, av = 0;
  a = Mathf::SmoothDampAngle(a, 10, av, 0.2f, Mathf::Infinity, 0.05f);
  EXPECT_GT(a, 350.0f);
}

TEST(Mathf, RoundingToEven) {
  struct Case {
    float in;
    int expected;
  };
  // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4.
  const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {0.5f, 0},
                        {1.5f, 2}, {2.4f, 2}, {2.6f, 3},   {-0.4f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::RoundToInt(c.in), c.expected) << c.in;
    EXPECT_EQ(Mathf::Round(c.in), float(c.expected)) << c.in;
  }
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
  // Out-of-range and NaN input saturate instead of overflowing.
  EXPECT_EQ(Mathf::RoundToInt(1e20f), std::numeric_limits<int>::max());
  // A plain cast of such values to int is undefined in C++, so the limits have to be handled
  // before converting. NaN has no nearer end and gives 0.
  EXPECT_EQ(Mathf::FloorToInt(-Mathf::Infinity), std::numeric_limits<int>::min());
  EXPECT_EQ(Mathf::CeilToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Mathf, ComparisonAndSign) {
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
  EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));  // relative tolerance
  // A purely relative tolerance vanishes at zero, so a tiny absolute floor takes over, one that
  // admits Epsilon but not 1e-30.
  EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon));
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
  EXPECT_EQ(Mathf::Min({4.0f, -1.0f, 3.0f}), -1.0f);
  EXPECT_EQ(Mathf::Max({4, -1, 9, 3}), 9);
  EXPECT_EQ(Mathf::Max(std::initializer_list<float>{}), 0.0f);
  EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
  EXPECT_EQ(Mathf::Clamp01(-2.0f), 0.0f);
}

TEST(Mathf, PowersOfTwo) {
  struct Case {
    int in, next, closest;
    bool isPower;
  };
  // Ties go up: 6 is as far from 4 as from 8 and gives 8, while 5 is nearer to 4. Zero and
  // negative input give 0.
  const Case cases[] = {{0, 0, 0, false},   {1, 1, 1, true},   {3, 4, 4, false},
                        {4, 4, 4, true},    {5, 8, 4, false},  {6, 8, 8, false},
                        {7, 8, 8, false},   {1000, 1024, 1024, false}, {-4, 0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::NextPowerOfTwo(c.in), c.next) << c.in;
    EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.in), c.closest) << c.in;
    EXPECT_EQ(Mathf::IsPowerOfTwo(c.in), c.isPower) << c.in;
  }
  // The next power, 2^31, does not fit in an int, so the result stops at 2^30, below the input.
  EXPECT_EQ(Mathf::NextPowerOfTwo(std::numeric_limits<int>::max()), 1 << 30);
}

TEST(Mathf, GammaCurves) {
  EXPECT_NEAR(Mathf::GammaToLinearSpace(0.5f), 0.2140411f, 1e-6f);
  EXPECT_NEAR(Mathf::LinearToGammaSpace(0.2140411f), 0.5f, 1e-6f);
  EXPECT_NEAR(Mathf::GammaToLinearSpace(0.02f), 0.02f / 12.92f, 1e-7f);  // linear toe
  // The values fall on both the linear toe and the power curve, so a mismatch between the two
  // directions shows on either piece.
  for (float v : {0.0f, 0.001f, 0.04f, 0.3f, 0.8f, 1.0f}) {
    EXPECT_NEAR(Mathf::LinearToGammaSpace(Mathf::GammaToLinearSpace(v)), v, 1e-5f) << v;
  }
}

}  // namespace
}  // namespace engine
