#pragma once
// 4x4 float matrix, column-major (m[col * 4 + row]) so data() uploads to GL as is.
// Matrices act on column vectors: M * v, and (A * B) * v == A * (B * v).

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

struct Matrix4x4 {
  float m[16] = {};  // column-major

  constexpr Matrix4x4() = default;  // all zero
  // From four columns.
  constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
      : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

  static constexpr Matrix4x4 identity() {
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  }
  static constexpr Matrix4x4 zero() { return {}; }

  // row, col in 0..3
  constexpr float& operator()(int row, int col) { return m[(col & 3) * 4 + (row & 3)]; }
  constexpr float operator()(int row, int col) const { return m[(col & 3) * 4 + (row & 3)]; }
  const float* data() const { return m; }
  float* data() { return m; }

  // [SECTION] Builders
  // Scale first, then rotate, then translate.
  static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
  static Matrix4x4 Translate(const Vector3& v);
  static Matrix4x4 Rotate(const Quaternion& q);  // q need not be unit
  static Matrix4x4 Scale(const Vector3& v);
  // View space (left-handed, +z forward) to GL clip space: z = near lands on NDC -1 and
  // z = far on +1, w = view z. The one place where our z turns into GL's.
  // Degenerate arguments (fov, aspect or depth range of 0) give identity.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // A perspective whose view need not be centred (a headset's eye): the edges of the view as the
  // tangents of their angles from the forward axis (left and bottom negative for a view that
  // reaches across the axis).
  static Matrix4x4 PerspectiveOffCenter(float tanLeft, float tanRight, float tanDown, float tanUp, float zNear, float zFar);
  // Object-to-world: an object at from whose +z faces to. A camera's view matrix is its inverse.
  static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);

  // [SECTION] Algebra
  Matrix4x4 inverse() const;  // zero for a singular matrix
  Matrix4x4 transpose() const;
  float determinant() const;
  bool isIdentity() const { return *this == identity(); }

  // [SECTION] Transforming
  Vector3 MultiplyPoint(const Vector3& p) const;  // full projective; no divide when w is 0
  Vector3 MultiplyPoint3x4(const Vector3& p) const;  // affine: ignores the bottom row
  Vector3 MultiplyVector(const Vector3& v) const;    // upper 3x3 only
  friend Vector4 operator*(const Matrix4x4& a, const Vector4& v);
  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend constexpr bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i) {
      if (a.m[i] != b.m[i]) return false;
    }
    return true;
  }

  // [SECTION] Parts (index 0..3)
  Vector4 GetColumn(int i) const;
  Vector4 GetRow(int i) const;
  void SetColumn(int i, const Vector4& v);
  void SetRow(int i, const Vector4& v);
  Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
  // The rotation of the upper 3x3 with scale removed (from its z and y columns, so shear and
  // mirroring don't break it).
  Quaternion rotation() const;
  // Column lengths; negative x when the upper 3x3 mirrors, so TRS(GetPosition(), rotation(),
  // lossyScale()) rebuilds any TRS matrix.
  Vector3 lossyScale() const;
};

inline bool Approximately(const Matrix4x4& a, const Matrix4x4& b, float eps = 1e-5f) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(a.m[i] - b.m[i]) > eps) return false;
  }
  return true;
}

}  // namespace engine
