/*
 * Defines the float and integer vector value types that the matrix and quaternion code builds on.
 * Small operations are inline and mostly constexpr, while longer ones are only declared here and
 * defined in Vector.cpp. In the float types the compound operators do the arithmetic, the binary
 * ones reuse them on a copy, and each clamped blend forwards to its unclamped form. Integer
 * vectors convert implicitly to float ones, but the way back goes through an explicit choice of
 * floor, ceil or round. The hash specialisations at the end work with the exact == of the integer
 * types, so these can be keys in unordered containers.
 */
#pragma once
// Vector2, Vector2Int, Vector3, Vector3Int, Vector4.
// Left-handed space: x right, y up, z forward. == and != compare components exactly;
// use Approximately for computed values.

#include "engine/math/Mathf.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <functional>

namespace engine {

// Vector2 has a constructor taking a Vector3, which is defined further down; a reference parameter
// needs only this declaration.
struct Vector3;

// Below this length Normalize gives zero instead of amplifying noise.
inline constexpr float kNormalizeEpsilon = 1e-5f;

// [SECTION] Vector2
struct Vector2 {
  // Both members default to 0, so a default-constructed vector equals zero().
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  // Explicit, so that a 3D value can't lose its z through a silent conversion. The body has to
  // wait until Vector3 is complete.
  explicit constexpr Vector2(const Vector3& v);  // drops z

  static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 one() { return {1.0f, 1.0f}; }
  static constexpr Vector2 up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 right() { return {1.0f, 0.0f}; }

  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Cheaper than magnitude() for comparing lengths, as long as the other side is squared too and
  // is known not to be negative.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const {
    Vector2 v = *this;
    v.Normalize();
    return v;
  }
  void Normalize() {
    float m = magnitude();
    // NaN fails this comparison, so a vector with a NaN component also becomes zero. The zeros
    // written below are exact, which lets callers detect a failed normalise with == zero().
    if (m > kNormalizeEpsilon) {
      x /= m;
      y /= m;
    } else {
      x = y = 0.0f;
    }
  }

  constexpr float operator[](int i) const {
    // The assert is gone in builds with NDEBUG; an index out of range then selects y.
    assert(i >= 0 && i < 2);
    return i == 0 ? x : y;
  }
  constexpr float& operator[](int i) {
    assert(i >= 0 && i < 2);
    return i == 0 ? x : y;
  }

  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
  constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
  // No check for 0: dividing by it gives infinities or NaN, so callers test the length first.
  constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }
  // The left operand is taken by value, so the compound operator changes a copy and the caller's
  // vector stays as it was.
  friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
  friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
  friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
  friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
  friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
  // Exact comparison: NaN equals nothing, itself included, while 0 and -0 are equal. The != form
  // is derived from this operator by C++20 rules.
  friend constexpr bool operator==(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }

  static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
  static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
  // t outside 0..1 extrapolates: from 2 to 4 with t = 1.5 gives 5. At t = 1 rounding may leave the
  // result slightly off b.
  static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
  static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // Lands exactly on target once the step covers the remaining distance, so a loop may test for
  // arrival with ==. A negative step moves away.
  static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta);
  static float Angle(const Vector2& from, const Vector2& to);        // degrees, 0..180
  // right to up is +90 and up to right is -90. The sign comes from the 2D cross product from.x *
  // to.y - from.y * to.x.
  static float SignedAngle(const Vector2& from, const Vector2& to);  // positive turns x toward y
  static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
  // Works per component, so the result may be neither input: Min of (1, 5) and (3, 2) is (1, 2).
  // Min and Max together give the corners of a bounding box.
  static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  // Shortens v to maxLength while keeping its direction; a shorter v comes back unchanged.
  static Vector2 ClampMagnitude(const Vector2& v, float maxLength);
  static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }  // 90 degrees, x toward y
  // normal must be unit length, since nothing here divides by it. (1, -1) off (0, 1) gives (1, 1),
  // but off (0, 2) it would give (1, 7).
  static constexpr Vector2 Reflect(const Vector2& direction, const Vector2& normal) {
    return direction - 2.0f * Dot(normal, direction) * normal;
  }
  // velocity is the spring's memory: keep one per animated value, start it at zero and pass the
  // same variable on each step.
  static Vector2 SmoothDamp(const Vector2& current, const Vector2& target, Vector2& velocity, float smoothTime,
                            float maxSpeed, float deltaTime);
};

// [SECTION] Vector2Int
struct Vector2Int {
  int x = 0;
  int y = 0;

  constexpr Vector2Int() = default;
  constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}

  static constexpr Vector2Int zero() { return {0, 0}; }
  static constexpr Vector2Int one() { return {1, 1}; }
  static constexpr Vector2Int up() { return {0, 1}; }
  static constexpr Vector2Int down() { return {0, -1}; }
  static constexpr Vector2Int left() { return {-1, 0}; }
  static constexpr Vector2Int right() { return {1, 0}; }

  // Implicit, so a cell can be passed where a Vector2 is expected. A float holds integers exactly
  // only up to 16777216; larger coordinates get rounded.
  constexpr operator Vector2() const { return {float(x), float(y)}; }
  float magnitude() const { return std::sqrt(float(sqrMagnitude())); }
  // Computed in int, so the sum must stay below 2^31. Components within -32767..32767 fit; (32768,
  // 32768) would already overflow, and magnitude() shares this limit because it converts to float
  // afterwards.
  constexpr int sqrMagnitude() const { return x * x + y * y; }

  constexpr Vector2Int operator-() const { return {-x, -y}; }
  constexpr Vector2Int& operator+=(const Vector2Int& o) { x += o.x; y += o.y; return *this; }
  constexpr Vector2Int& operator-=(const Vector2Int& o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vector2Int& operator*=(int s) { x *= s; y *= s; return *this; }
  friend constexpr Vector2Int operator+(Vector2Int a, const Vector2Int& b) { return a += b; }
  friend constexpr Vector2Int operator-(Vector2Int a, const Vector2Int& b) { return a -= b; }
  // A float factor is converted to int before the multiplication, so 0.5f becomes 0. Convert to
  // Vector2 first when scaling by a fraction.
  friend constexpr Vector2Int operator*(Vector2Int a, int s) { return a *= s; }
  friend constexpr Vector2Int operator*(int s, Vector2Int a) { return a *= s; }
  friend constexpr bool operator==(const Vector2Int& a, const Vector2Int& b) { return a.x == b.x && a.y == b.y; }

  static constexpr Vector2Int Min(const Vector2Int& a, const Vector2Int& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static constexpr Vector2Int Max(const Vector2Int& a, const Vector2Int& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  // There is no implicit conversion from float vectors, so the caller has to name the rounding.
  // These three differ only in the Mathf function applied to each component.
  static Vector2Int FloorToInt(const Vector2& v) { return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y)}; }
  static Vector2Int CeilToInt(const Vector2& v) { return {Mathf::CeilToInt(v.x), Mathf::CeilToInt(v.y)}; }
  static Vector2Int RoundToInt(const Vector2& v) { return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y)}; }
};

// [SECTION] Vector3
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Explicit like its counterpart in Vector2. The 2D SmoothDamp uses it with the default z of 0 to
  // borrow the 3D spring.
  explicit constexpr Vector3(const Vector2& v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}

  static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Stays constexpr because it needs no root. Very small or large lengths leave the float range
  // when squared, sooner than the length itself would.
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {
    Vector3 v = *this;
    v.Normalize();
    return v;
  }
  void Normalize() {
    float m = magnitude();
    // Same cut-off as in Vector2: a length of exactly kNormalizeEpsilon still gives zero.
    // LookRotation and OrthoNormalize depend on that exact zero to choose their fallbacks.
    if (m > kNormalizeEpsilon) {
      x /= m;
      y /= m;
      z /= m;
    } else {
      x = y = z = 0.0f;
    }
  }

  constexpr float operator[](int i) const {
    assert(i >= 0 && i < 3);
    // Indices 0, 1, 2 map to x, y, z; without the assert anything else selects z.
    return i == 0 ? x : (i == 1 ? y : z);
  }
  constexpr float& operator[](int i) {
    assert(i >= 0 && i < 3);
    return i == 0 ? x : (i == 1 ? y : z);
  }

  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
  friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
  friend constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
  friend constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
  friend constexpr Vector3 operator/(Vector3 a, float s) { return a /= s; }
  // Suited to sentinels such as the zero() that Normalize writes, not to results of arithmetic,
  // where rounding makes equal values differ.
  friend constexpr bool operator==(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }

  // Equals |a| * |b| * cos(angle), so it is the plain cosine only for unit vectors; the sign tells
  // whether they point the same way.
  static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Same component formula in either handedness: Cross(right, up) == forward here.
  static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    // Perpendicular to both inputs, with length |a| * |b| * sin(angle), so it shrinks to zero for
    // parallel or opposite vectors. Swapping a and b flips the sign: Cross(up, right) is back.
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static float Angle(const Vector3& from, const Vector3& to);  // degrees, 0..180; 0 if either is zero
  // Angle from -> to, positive in the same sense as Quaternion::AngleAxis about axis
  // (SignedAngle(forward, right, up) == +90), 180 for opposite vectors.
  static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);

  // Moves along the straight chord, so a blend of two directions gets shorter in the middle:
  // halfway between right and up the length is about 0.71. Use Slerp to keep the length.
  static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // Direction turns along the great circle, length interpolates linearly.
  static Vector3 SlerpUnclamped(const Vector3& a, const Vector3& b, float t);
  static Vector3 Slerp(const Vector3& a, const Vector3& b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // Same rules as the 2D version: exact arrival, and a negative step leads away from target.
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
  static Vector3 Project(const Vector3& v, const Vector3& onNormal);  // zero onto a zero normal
  // Whatever Project finds along the normal is taken out, so planeNormal may have any length. A
  // zero normal projects to zero and v comes back unchanged.
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }
  // As in 2D, normal has to be unit length or the reflected part is scaled by its squared length.
  static constexpr Vector3 Reflect(const Vector3& direction, const Vector3& normal) {
    return direction - 2.0f * Dot(normal, direction) * normal;
  }
  static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  // SmoothDamp uses this to cap its offset; an infinite maxLength leaves a finite v as it is.
  static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
  // Spring of Mathf::SmoothDamp on the whole vector; maxSpeed caps the length of the change.
  static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float maxSpeed, float deltaTime);
  // Same, stepping by the engine clock's deltaTime.
  static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float maxSpeed = Mathf::Infinity);
  // Turns current toward target by at most maxRadiansDelta (radians) and changes its
  // length by at most maxMagnitudeDelta.
  static Vector3 RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                               float maxMagnitudeDelta);
  // Makes normal unit length and tangent unit length and perpendicular to it (zero inputs get
  // an arbitrary perpendicular pair).
  static void OrthoNormalize(Vector3& normal, Vector3& tangent);
  // Handles normal and tangent first, then strips both from binormal, so normal has the highest
  // priority and binormal the lowest. If nothing is left of binormal, it becomes Cross(normal,
  // tangent).
  static void OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal);
};

// Placed after Vector3 because reading v.x and v.y needs the complete type.
constexpr Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

// Component-wise |a - b| <= eps.
inline bool Approximately(const Vector2& a, const Vector2& b, float eps = 1e-5f) {
  // eps is an absolute tolerance, not a relative one. Near 1000 neighbouring floats are about
  // 0.00006 apart, so the default there amounts to exact equality; pass a larger eps for big
  // coordinates. NaN never compares as close.
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}
inline bool Approximately(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// [SECTION] Vector3Int
struct Vector3Int {
  int x = 0;
  int y = 0;
  int z = 0;

  constexpr Vector3Int() = default;
  constexpr Vector3Int(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3Int zero() { return {0, 0, 0}; }
  static constexpr Vector3Int one() { return {1, 1, 1}; }
  static constexpr Vector3Int up() { return {0, 1, 0}; }
  static constexpr Vector3Int down() { return {0, -1, 0}; }
  static constexpr Vector3Int left() { return {-1, 0, 0}; }
  static constexpr Vector3Int right() { return {1, 0, 0}; }
  static constexpr Vector3Int forward() { return {0, 0, 1}; }
  static constexpr Vector3Int back() { return {0, 0, -1}; }

  // Makes cells usable in float maths without a cast, with the same rounding above 16777216 as
  // Vector2Int.
  constexpr operator Vector3() const { return {float(x), float(y), float(z)}; }
  float magnitude() const { return std::sqrt(float(sqrMagnitude())); }
  // Three squares share the int range, so the limit is tighter than in 2D: components within
  // -26754..26754 fit.
  constexpr int sqrMagnitude() const { return x * x + y * y + z * z; }

  constexpr Vector3Int operator-() const { return {-x, -y, -z}; }
  constexpr Vector3Int& operator+=(const Vector3Int& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vector3Int& operator-=(const Vector3Int& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vector3Int& operator*=(int s) { x *= s; y *= s; z *= s; return *this; }
  friend constexpr Vector3Int operator+(Vector3Int a, const Vector3Int& b) { return a += b; }
  friend constexpr Vector3Int operator-(Vector3Int a, const Vector3Int& b) { return a -= b; }
  // Takes an int factor only; a float argument loses its fraction before the multiplication.
  friend constexpr Vector3Int operator*(Vector3Int a, int s) { return a *= s; }
  friend constexpr Vector3Int operator*(int s, Vector3Int a) { return a *= s; }
  friend constexpr bool operator==(const Vector3Int& a, const Vector3Int& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }

  static constexpr Vector3Int Min(const Vector3Int& a, const Vector3Int& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static constexpr Vector3Int Max(const Vector3Int& a, const Vector3Int& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  // Negative coordinates are where the choice among these three matters most, since truncating
  // would merge the cells on both sides of 0.
  static Vector3Int FloorToInt(const Vector3& v) {
    return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y), Mathf::FloorToInt(v.z)};
  }
  static Vector3Int CeilToInt(const Vector3& v) {
    return {Mathf::CeilToInt(v.x), Mathf::CeilToInt(v.y), Mathf::CeilToInt(v.z)};
  }
  static Vector3Int RoundToInt(const Vector3& v) {
    return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y), Mathf::RoundToInt(v.z)};
  }
};

// [SECTION] Vector4
struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Implicit, so a Vector3 passed where a Vector4 is expected becomes a direction: with w = 0 a
  // matrix's translation column adds nothing. For a point use the constructor below with w = 1.
  constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}  // a direction: w = 0
  constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

  // Drops w without dividing by it, so a projected point has to be divided by w beforehand.
  // Explicit because information is lost.
  explicit constexpr operator Vector3() const { return {x, y, z}; }

  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  Vector4 normalized() const {
    Vector4 v = *this;
    v.Normalize();
    return v;
  }
  void Normalize() {
    float m = magnitude();
    // The length includes w, so this is not the way to normalise the xyz part of a homogeneous
    // value.
    if (m > kNormalizeEpsilon) {
      x /= m;
      y /= m;
      z /= m;
      w /= m;
    } else {
      x = y = z = w = 0.0f;
    }
  }

  constexpr float operator[](int i) const {
    assert(i >= 0 && i < 4);
    // Anything but 0, 1 or 2 selects w once asserts are off.
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
  constexpr float& operator[](int i) {
    assert(i >= 0 && i < 4);
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }

  constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
  constexpr Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
  constexpr Vector4& operator-=(const Vector4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
  constexpr Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
  constexpr Vector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
  friend constexpr Vector4 operator+(Vector4 a, const Vector4& b) { return a += b; }
  friend constexpr Vector4 operator-(Vector4 a, const Vector4& b) { return a -= b; }
  friend constexpr Vector4 operator*(Vector4 a, float s) { return a *= s; }
  friend constexpr Vector4 operator*(float s, Vector4 a) { return a *= s; }
  friend constexpr Vector4 operator/(Vector4 a, float s) { return a /= s; }
  friend constexpr bool operator==(const Vector4& a, const Vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }

  // With a plane's normal in xyz and its offset in w, the dot with a point at w = 1 is the plane
  // equation.
  static constexpr float Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }
  static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
  static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
  }
  static constexpr Vector4 Min(const Vector4& a, const Vector4& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static constexpr Vector4 Max(const Vector4& a, const Vector4& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }
};

inline bool Approximately(const Vector4& a, const Vector4& b, float eps = 1e-5f) {
  // w gets the same absolute tolerance as the other components.
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps &&
         std::fabs(a.w - b.w) <= eps;
}

}  // namespace engine

// Integer cells are common map keys (grids, chunks).
template <>
struct std::hash<engine::Vector2Int> {
  size_t operator()(const engine::Vector2Int& v) const noexcept {
    // x fills the upper 32 bits and y the lower, so different cells have different keys. Going
    // through unsigned int stops a negative y from sign-extending over x: (1, -1) gives
    // 0x00000001FFFFFFFF.
    unsigned long long key = (static_cast<unsigned long long>(static_cast<unsigned int>(v.x)) << 32) |
                             static_cast<unsigned int>(v.y);
    return std::hash<unsigned long long>()(key);
  }
};
// Three ints are 96 bits and can't fit one 64-bit key, so this one mixes instead of packing.
// Different cells may collide, and the container then tells them apart with ==.
template <>
struct std::hash<engine::Vector3Int> {
  size_t operator()(const engine::Vector3Int& v) const noexcept {
    size_t h = std::hash<int>()(v.x);
    // Multiplying before each addition makes the order of components count; a plain sum would give
    // (1, 2, 3) and (3, 2, 1) the same hash. The arithmetic is unsigned, so it wraps without
    // undefined behaviour.
    h = h * 0x9E3779B97F4A7C15ull + std::hash<int>()(v.y);
    h = h * 0x9E3779B97F4A7C15ull + std::hash<int>()(v.z);
    return h;
  }
};
