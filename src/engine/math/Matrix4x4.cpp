/*
 * Builds, inverts and applies 4x4 transforms stored column by column, with vectors multiplied on
 * the right. TRS matrices start from Rotate, and LookAt is a TRS facing its target. The
 * projections map the view volume to -1..1 on each axis, near to -1 and far to 1, and need a
 * divide by w unless orthographic. Bad input does not raise an error: builders fall back to
 * identity and inverse to zero, so callers must check where it matters.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

namespace engine {

// [SECTION] Builders

Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
  float n = Quaternion::Dot(q, q);
  // A zero quaternion has no direction to normalise, and NaN fails the test too.
  if (!(n > 0.0f)) return identity();
  float s = 2.0f / n;  // folds normalisation in
  float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
  float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
  float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
  // Each braced group is a column, the image of one axis. For 90 degrees about y, yy and wy are 1,
  // so the third column is (1, 0, 0): forward turns to right.
  return {{1.0f - (yy + zz), xy + wz, xz - wy, 0.0f},
          {xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f},
          {xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f},
          {0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  Matrix4x4 r = Rotate(rotation);
  // Scaling the columns equals rotation * scale, so a point is scaled first, then rotated, then
  // moved. Scaling the rows would stretch along the parent's axes instead.
  for (int row = 0; row < 3; ++row) {
    r(row, 0) *= scale.x;
    r(row, 1) *= scale.y;
    r(row, 2) *= scale.z;
  }
  // Elements 12 to 14 are the top three rows of the last column, the translation.
  r.m[12] = position.x;
  r.m[13] = position.y;
  r.m[14] = position.z;
  return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
  Matrix4x4 r = identity();
  r.m[12] = v.x;
  r.m[13] = v.y;
  r.m[14] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
  Matrix4x4 r = identity();
  r.m[0] = v.x;
  r.m[5] = v.y;
  r.m[10] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  float tanHalf = std::tan(fovYDegrees * 0.5f * Mathf::Deg2Rad);
  // A zero field of view, a zero aspect or equal planes would divide by zero further down.
  if (!(std::fabs(tanHalf) > 0.0f) || aspect == 0.0f || zFar == zNear) return identity();
  float f = 1.0f / tanHalf;
  float depth = zFar - zNear;
  // Only five entries are written; the others, (3, 3) among them, must be zero from the default
  // constructor.
  Matrix4x4 r;
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  // GL's usual matrix with the z column negated: our +z forward becomes its -z forward.
  r(2, 2) = (zFar + zNear) / depth;
  // With near 1 and far 3 the row is 2z - 3: z = 1 gives -1 over w = 1, and z = 3 gives 3 over w =
  // 3, so depth runs from -1 to 1.
  r(2, 3) = -2.0f * zFar * zNear / depth;
  // Copies z into w, so the later divide shrinks things with distance.
  r(3, 2) = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::PerspectiveOffCenter(float tanLeft, float tanRight, float tanDown, float tanUp, float zNear, float zFar) {
  // The four edges are signed slopes, x / z and y / z, so left and down are normally negative.
  const float w = tanRight - tanLeft, h = tanUp - tanDown;
  if (!(std::fabs(w) > 0.0f) || !(std::fabs(h) > 0.0f) || zFar == zNear) return identity();
  const float depth = zFar - zNear;
  Matrix4x4 r;
  // With tanLeft = -1 and tanRight = 3 the x row is 0.5x - 0.5z; after dividing by z, the edge x =
  // 3z lands on 1 and x = -z on -1. Symmetric edges make the z term vanish, which leaves the same
  // form as Perspective.
  r(0, 0) = 2.0f / w;
  r(1, 1) = 2.0f / h;
  // As Perspective: GL's frustum with the z column negated.
  r(0, 2) = -(tanRight + tanLeft) / w;
  r(1, 2) = -(tanUp + tanDown) / h;
  r(2, 2) = (zFar + zNear) / depth;
  r(2, 3) = -2.0f * zFar * zNear / depth;
  r(3, 2) = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  if (right == left || top == bottom || zFar == zNear) return identity();
  Matrix4x4 r = identity();
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = 2.0f / (zFar - zNear);  // GL's sign flipped, as in Perspective
  // Moves the middle of the range to 0: left 0 and right 10 give 0.2x - 1. The last row stays 0,
  // 0, 0, 1, so w remains 1 and size does not depend on depth.
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return r;
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
  // Places an object at from, facing to, and so maps local to world. A view matrix is the inverse
  // of this.
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

// [SECTION] Algebra

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) r(col, row) = (*this)(row, col);
  }
  return r;
}

namespace {

// Cofactor expansion over 2x2 minors, in double: the inverse of a TRS with a large
// translation loses too much in float.
struct Minors {
  double a[16];
  double s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
  explicit Minors(const float* m) {
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    // a[col*4+row]; name by (row, col).
    auto e = [&](int row, int col) { return a[col * 4 + row]; };
    // The s values are the 2x2 determinants of rows 0 and 1, the c values those of rows 2 and 3.
    // In both, 0 to 5 stand for the column pairs 01, 02, 03, 12, 13, 23. Determinant and inverse
    // rely on this numbering.
    s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
  }
  // Each s is paired with the c of the two columns it leaves out, so the indices add up to 5.
  double Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

float Matrix4x4::determinant() const { return float(Minors(m).Determinant()); }

Matrix4x4 Matrix4x4::inverse() const {
  Minors k(m);
  double det = k.Determinant();
  // Only an exact zero or a non-finite determinant is refused; a nearly singular matrix is still
  // inverted and may give huge entries.
  if (det == 0.0 || !std::isfinite(det)) return zero();
  double inv = 1.0 / det;
  auto e = [&](int row, int col) { return k.a[col * 4 + row]; };
  double r[4][4];
  // Transposed cofactors over the determinant. Result columns 0 and 1 use the c minors, columns 2
  // and 3 the s minors, so the sign pattern and index order must change together.
  r[0][0] = (e(1, 1) * k.c5 - e(1, 2) * k.c4 + e(1, 3) * k.c3) * inv;
  r[0][1] = (-e(0, 1) * k.c5 + e(0, 2) * k.c4 - e(0, 3) * k.c3) * inv;
  r[0][2] = (e(3, 1) * k.s5 - e(3, 2) * k.s4 + e(3, 3) * k.s3) * inv;
  r[0][3] = (-e(2, 1) * k.s5 + e(2, 2) * k.s4 - e(2, 3) * k.s3) * inv;
  r[1][0] = (-e(1, 0) * k.c5 + e(1, 2) * k.c2 - e(1, 3) * k.c1) * inv;
  r[1][1] = (e(0, 0) * k.c5 - e(0, 2) * k.c2 + e(0, 3) * k.c1) * inv;
  r[1][2] = (-e(3, 0) * k.s5 + e(3, 2) * k.s2 - e(3, 3) * k.s1) * inv;
  r[1][3] = (e(2, 0) * k.s5 - e(2, 2) * k.s2 + e(2, 3) * k.s1) * inv;
  r[2][0] = (e(1, 0) * k.c4 - e(1, 1) * k.c2 + e(1, 3) * k.c0) * inv;
  r[2][1] = (-e(0, 0) * k.c4 + e(0, 1) * k.c2 - e(0, 3) * k.c0) * inv;
  r[2][2] = (e(3, 0) * k.s4 - e(3, 1) * k.s2 + e(3, 3) * k.s0) * inv;
  r[2][3] = (-e(2, 0) * k.s4 + e(2, 1) * k.s2 - e(2, 3) * k.s0) * inv;
  r[3][0] = (-e(1, 0) * k.c3 + e(1, 1) * k.c1 - e(1, 2) * k.c0) * inv;
  r[3][1] = (e(0, 0) * k.c3 - e(0, 1) * k.c1 + e(0, 2) * k.c0) * inv;
  r[3][2] = (-e(3, 0) * k.s3 + e(3, 1) * k.s1 - e(3, 2) * k.s0) * inv;
  r[3][3] = (e(2, 0) * k.s3 - e(2, 1) * k.s1 + e(2, 2) * k.s0) * inv;
  Matrix4x4 out;
  for (int row = 0; row < 4; ++row) {
    // Rounded to float only here, once the large terms have cancelled.
    for (int col = 0; col < 4; ++col) out(row, col) = float(r[row][col]);
  }
  return out;
}

// [SECTION] Transforming

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  const Matrix4x4& a = *this;
  Vector3 r{a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
  float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
  // A point with w = 0, such as one in the eye plane of a perspective, has no finite image; it is
  // returned undivided.
  if (w == 0.0f || !std::isfinite(w)) return r;
  return r / w;
}

// Skips the last row, so it matches MultiplyPoint only when that row is 0, 0, 0, 1, as in a TRS;
// do not use it with a perspective matrix.
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation, as suits directions. Scale still applies, so a unit vector may not
// stay unit length.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// Returns w as computed; dividing by it is up to the caller.
Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
          a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

// In a * b, b acts on a vector first. The product is gathered in r, so assigning it back to a or b
// is fine.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      r(row, col) = a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col) + a(row, 3) * b(3, col);
    }
  }
  return r;
}

// [SECTION] Parts

Vector4 Matrix4x4::GetColumn(int i) const {
  // The mask wraps the index into 0..3: 4 means column 0 and -1 means column 3.
  const float* c = &m[(i & 3) * 4];
  return {c[0], c[1], c[2], c[3]};
}

Vector4 Matrix4x4::GetRow(int i) const {
  const Matrix4x4& a = *this;
  return {a(i, 0), a(i, 1), a(i, 2), a(i, 3)};
}

void Matrix4x4::SetColumn(int i, const Vector4& v) {
  float* c = &m[(i & 3) * 4];
  c[0] = v.x;
  c[1] = v.y;
  c[2] = v.z;
  c[3] = v.w;
}

void Matrix4x4::SetRow(int i, const Vector4& v) {
  Matrix4x4& a = *this;
  a(i, 0) = v.x;
  a(i, 1) = v.y;
  a(i, 2) = v.z;
  a(i, 3) = v.w;
}

// Rebuilt from the images of forward and up. Column 0 is not read, so mirroring along x does not
// change the result; lossyScale reports mirroring on that same axis.
Quaternion Matrix4x4::rotation() const {
  return Quaternion::LookRotation(Vector3(GetColumn(2)), Vector3(GetColumn(1)));
}

Vector3 Matrix4x4::lossyScale() const {
  Vector3 x(GetColumn(0)), y(GetColumn(1)), z(GetColumn(2));
  float sx = x.magnitude();
  // A negative triple product means the axes are mirrored, but not which one was flipped, so x
  // takes the sign: scale (1, -2, 3) reads back as (-1, 2, 3). Two negative scales cancel and read
  // as positive.
  if (Vector3::Dot(Vector3::Cross(x, y), z) < 0.0f) sx = -sx;
  return {sx, y.magnitude(), z.magnitude()};
}

}  // namespace engine
