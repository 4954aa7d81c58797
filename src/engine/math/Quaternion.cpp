// Quaternion construction, read-back and interpolation. Work is done in double so that
// float inputs come back with float precision (Euler read-back near the poles needs it).
#include "engine/math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

struct DQuat {
  double x, y, z, w;
};

Quaternion ToFloat(const DQuat& q) {
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > 1e-30)) return Quaternion::identity();
  return {float(q.x / n), float(q.y / n), float(q.z / n), float(q.w / n)};
}

// Degrees into [0, 360), with float rounding that would land on 360 folded to 0.
float WrapDegrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  float f = float(r);
  if (f >= 360.0f || f == 0.0f) f = 0.0f;  // also turns -0 into 0
  return f;
}

}  // namespace

// [SECTION] Construction

Quaternion Quaternion::Euler(float x, float y, float z) {
  // Product AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward), expanded.
  double hx = double(x) * kDegToRad * 0.5, hy = double(y) * kDegToRad * 0.5, hz = double(z) * kDegToRad * 0.5;
  double cx = std::cos(hx), sx = std::sin(hx);
  double cy = std::cos(hy), sy = std::sin(hy);
  double cz = std::cos(hz), sz = std::sin(hz);
  DQuat q{cy * sx * cz + sy * cx * sz,
          sy * cx * cz - cy * sx * sz,
          cy * cx * sz - sy * sx * cz,
          cy * cx * cz + sy * sx * sz};
  return ToFloat(q);
}

Vector3 Quaternion::eulerAngles() const {
  double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (!(n > 1e-30)) return Vector3::zero();
  double qx = x / n, qy = y / n, qz = z / n, qw = w / n;

  // Rotation matrix entries; R = Ry(y) Rx(x) Rz(z) gives
  //   R12 = -sin x, R10 = cos x sin z, R11 = cos x cos z.
  double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
  double r01 = 2.0 * (qx * qy - qw * qz);
  double r10 = 2.0 * (qx * qy + qw * qz);
  double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  double r12 = 2.0 * (qy * qz - qw * qx);
  double r20 = 2.0 * (qx * qz - qw * qy);
  double r21 = 2.0 * (qy * qz + qw * qx);

  double cosX = std::sqrt(r10 * r10 + r11 * r11);
  double ax = std::atan2(-r12, cosX);
  // At the poles z is undefined: report it as 0 and leave the whole turn to y.
  double az = cosX > 1e-5 ? std::atan2(r10, r11) : 0.0;
  // y from R * Rz(-z) = Ry Rx, whose first column is (cos y, 0, -sin y). This stays exact
  // near the poles, where reading y straight off R would be mostly noise.
  double cz = std::cos(az), sz = std::sin(az);
  double ay = std::atan2(-(r20 * cz - r21 * sz), r00 * cz - r01 * sz);

  return {WrapDegrees(ax * kRadToDeg), WrapDegrees(ay * kRadToDeg), WrapDegrees(az * kRadToDeg)};
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  double ax = axis.x, ay = axis.y, az = axis.z;
  double len = std::sqrt(ax * ax + ay * ay + az * az);
  if (!(len > 1e-30)) return identity();
  double half = double(degrees) * kDegToRad * 0.5;
  double s = std::sin(half) / len;
  return ToFloat({ax * s, ay * s, az * s, std::cos(half)});
}

void Quaternion::ToAngleAxis(float& outAngle, Vector3& outAxis) const {
  Quaternion q = normalized();
  double s = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
  if (s < 1e-8) {
    outAngle = 0.0f;
    outAxis = Vector3::right();
    return;
  }
  outAngle = float(2.0 * std::atan2(s, double(q.w)) * kRadToDeg);
  outAxis = {float(q.x / s), float(q.y / s), float(q.z / s)};
}

Quaternion Quaternion::FromAxes(const Vector3& r, const Vector3& u, const Vector3& f) {
  // Matrix columns are the axes: m[row][col].
  double m00 = r.x, m10 = r.y, m20 = r.z;
  double m01 = u.x, m11 = u.y, m21 = u.z;
  double m02 = f.x, m12 = f.y, m22 = f.z;
  double trace = m00 + m11 + m22;
  DQuat q;
  // Divide by the largest of the four candidates to stay well conditioned.
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s};
  } else if (m00 > m11 && m00 > m22) {
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
  }
  return ToFloat(q);
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.normalized();
  if (f == Vector3::zero()) return identity();
  Vector3 r = Vector3::Cross(up.normalized(), f);
  // Up along forward (or zero) gives no right axis; the plain turn from +z is the least surprising.
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
  // Nearly parallel inputs leave rounding in r that normalising would magnify; project it out.
  r -= f * Vector3::Dot(r, f);
  r /= r.magnitude();  // not Normalize(): r may be shorter than its zero cut-off
  Vector3 u = Vector3::Cross(f, r);
  return FromAxes(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  Vector3 a = from.normalized();
  Vector3 b = to.normalized();
  if (a == Vector3::zero() || b == Vector3::zero()) return identity();
  double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  double d = ax * bx + ay * by + az * bz;
  if (d < -1.0 + 1e-6) {
    // Opposite: any perpendicular axis works; prefer one from right, then up.
    Vector3 axis = Vector3::Cross(a, Vector3::right());
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::up());
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  // Half-way quaternion: (a x b, 1 + a.b) normalised is the turn by the full angle.
  return ToFloat({ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 1.0 + d});
}

// [SECTION] Algebra

Quaternion Quaternion::Inverse(const Quaternion& q) {
  double n = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  if (!(n > 1e-30)) return identity();
  return {float(-q.x / n), float(-q.y / n), float(-q.z / n), float(q.w / n)};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  double d = std::fabs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
  if (d > 0.999999) return 0.0f;
  return float(std::acos(std::min(d, 1.0)) * 2.0 * kRadToDeg);
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
  return ToFloat({double(q.x), double(q.y), double(q.z), double(q.w)});
}

// [SECTION] Interpolation

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  DQuat p{a.x, a.y, a.z, a.w};
  DQuat q{b.x, b.y, b.z, b.w};
  double d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  if (d < 0.0) {  // shorter arc
    q = {-q.x, -q.y, -q.z, -q.w};
    d = -d;
  }
  double wa, wb;
  if (d > 1.0 - 1e-10) {
    // Practically the same rotation: sin(theta) would vanish.
    wa = 1.0 - t;
    wb = t;
  } else {
    double theta = std::acos(std::min(d, 1.0));
    double s = std::sin(theta);
    wa = std::sin((1.0 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return ToFloat({wa * p.x + wb * q.x, wa * p.y + wb * q.y, wa * p.z + wb * q.z, wa * p.w + wb * q.w});
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  double s = Dot(a, b) < 0.0f ? -1.0 : 1.0;
  double u = 1.0 - t;
  return ToFloat({u * a.x + t * s * b.x, u * a.y + t * s * b.y, u * a.z + t * s * b.z, u * a.w + t * s * b.w});
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  if (angle == 0.0f || maxDegreesDelta >= angle) return to;
  return SlerpUnclamped(from, to, maxDegreesDelta / angle);
}

}  // namespace engine
