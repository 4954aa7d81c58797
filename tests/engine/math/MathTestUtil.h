#pragma once
// Printing and tolerance checks for the math tests: failures show the values, not bytes.

#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <ostream>

namespace engine {

inline void PrintTo(const Vector2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Vector4& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const Quaternion& q, std::ostream* os) {
  *os << "Q(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

template <typename T>
testing::AssertionResult Near(const T& actual, const T& expected, float eps = 1e-5f) {
  if (Approximately(actual, expected, eps)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << testing::PrintToString(actual) << " is not within " << eps << " of "
                                     << testing::PrintToString(expected);
}

// Same rotation (q and -q agree) within eps degrees.
inline testing::AssertionResult SameRotation(const Quaternion& actual, const Quaternion& expected,
                                             float eps = 1e-3f) {
  // Compare what they do to two axes: immune to the sign of the quaternion.
  Vector3 f = actual * Vector3::forward(), u = actual * Vector3::up();
  float angle = Mathf::Max(Vector3::Angle(f, expected * Vector3::forward()),
                           Vector3::Angle(u, expected * Vector3::up()));
  if (angle <= eps) return testing::AssertionSuccess();
  return testing::AssertionFailure() << testing::PrintToString(actual) << " differs from "
                                     << testing::PrintToString(expected) << " by " << angle << " degrees";
}

}  // namespace engine
