#pragma once
// Unit quaternions for rotations. a * b applies b first, q * v rotates v.
// Left-handed: a positive angle turns clockwise seen from the axis tip looking back at the origin, so
// AngleAxis(90, up) * forward == right and AngleAxis(90, right) * forward == down.
// Euler(x, y, z) turns z about forward, then x about right, then y about up.

#include "engine/math/Vector.h"

#include <cmath>

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;  // identity
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  // [SECTION] Construction
  static Quaternion Euler(float x, float y, float z);  // degrees
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // The (x, y, z) that Euler would build this rotation from, each in [0, 360). At x = 90 or 270
  // the y and z turns share an axis; all of it is reported in y and z is 0.
  Vector3 eulerAngles() const;
  // A zero axis gives identity; the axis need not be unit length.
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  // Angle in [0, 360] degrees and a unit axis; identity reports 0 about +x.
  void ToAngleAxis(float& outAngle, Vector3& outAxis) const;
  // Turns +z onto forward and +y toward up. Zero forward gives identity; forward along up
  // falls back to the shortest turn from +z.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  // Shortest turn taking from's direction onto to's; opposite vectors turn 180 degrees about a
  // perpendicular axis, zero vectors give identity.
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
  // Builds the rotation whose columns are the given orthonormal axes.
  static Quaternion FromAxes(const Vector3& right, const Vector3& up, const Vector3& forward);

  // [SECTION] Algebra
  static Quaternion Inverse(const Quaternion& q);  // conjugate over squared length; identity for zero
  static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // Degrees between the two rotations, 0..180. Rotations closer than the float noise
  // floor (|dot| > 0.999999) read as 0.
  static float Angle(const Quaternion& a, const Quaternion& b);

  // [SECTION] Interpolation. All take the shorter arc.
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Component-wise blend (b negated when dot < 0), then normalised.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Turns from toward to by at most maxDegreesDelta; lands exactly on to.
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
  static Quaternion Normalize(const Quaternion& q);  // identity for a zero quaternion

  Quaternion normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }

  friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }

  // v + w t + u x t with t = 2 u x v: q v q* without building the matrix.
  friend constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
  }

  friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
};

// Same rotation: components within eps of b or of -b (both are the same rotation).
inline bool Approximately(const Quaternion& a, const Quaternion& b, float eps = 1e-5f) {
  float s = Quaternion::Dot(a, b) < 0.0f ? -1.0f : 1.0f;
  return std::fabs(a.x - s * b.x) <= eps && std::fabs(a.y - s * b.y) <= eps && std::fabs(a.z - s * b.z) <= eps &&
         std::fabs(a.w - s * b.w) <= eps;
}

}  // namespace engine
