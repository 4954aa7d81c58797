/*
 * Holds the vector maths that needs roots, trigonometry or several steps: angles, stepping toward
 * a target, turning, damping and building perpendicular axes. The turning functions split a vector
 * into length and unit direction, measure the angle in double, rotate the direction about a
 * perpendicular axis and scale the result back. Inputs too short to have a direction leave those
 * functions before any division by their length. The only state carried between calls is the
 * velocity a caller passes to SmoothDamp by reference.
 */
#include "engine/math/Vector.h"

#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Angle between two vectors in radians, 0 if either is zero. atan2 of |a x b| and a.b in
// double stays exact for nearly parallel vectors, where acos of the dot would not.
double AngleRadians(const Vector3& a, const Vector3& b) {
  double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  double dot = ax * bx + ay * by + az * bz;
  // The root is never negative, so the angle lies in 0..pi and says nothing about the sense of the
  // turn; SignedAngle takes that from a cross product.
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot);
}

// Rotates unit v by angle (radians) about unit axis k perpendicular to v.
Vector3 RotatePerpendicular(const Vector3& v, const Vector3& k, double angle) {
  float c = float(std::cos(angle)), s = float(std::sin(angle));
  // The general rotation formula has a third term, k * Dot(k, v) * (1 - cos); it vanishes here
  // because k is perpendicular to v.
  return v * c + Vector3::Cross(k, v) * s;
}

// Some unit vector perpendicular to unit v.
Vector3 AnyPerpendicular(const Vector3& v) {
  Vector3 p = Vector3::Cross(v, Vector3::up());
  // For v close to up or down the first cross product vanishes, but such a v is far from parallel
  // to right.
  if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(v, Vector3::right());
  return p.normalized();
}

}  // namespace

// [SECTION] Vector2

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
  Vector2 delta = target - current;
  float sqr = delta.sqrMagnitude();
  // Squaring loses the sign, so a negative step is ruled out first: it moves away from the target
  // instead of arriving. Equal points return before the division. From (0, 0) to (3, 4) with a
  // step of 2, sqr is 25 and the result is (1.2, 1.6).
  if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
  return current + delta / std::sqrt(sqr) * maxDistanceDelta;
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
  double cross = double(from.x) * to.y - double(from.y) * to.x;
  double dot = double(from.x) * to.x + double(from.y) * to.y;
  return float(std::atan2(std::fabs(cross), dot) * kRadToDeg);
}

float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
  float cross = from.x * to.y - from.y * to.x;
  return Angle(from, to) * Mathf::Sign(cross);
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
  float sqr = v.sqrMagnitude();
  // The zero vector leaves here, so it never reaches the division. (3, 4) capped at 2.5 becomes
  // (1.5, 2).
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * Mathf::Max(maxLength, 0.0f);
}

Vector2 Vector2::SmoothDamp(const Vector2& current, const Vector2& target, Vector2& velocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
  // Runs the 3D spring in the z = 0 plane, where z stays 0; velocity must be copied back for the
  // next call.
  Vector3 v3{velocity.x, velocity.y, 0.0f};
  Vector3 r = Vector3::SmoothDamp(Vector3(current), Vector3(target), v3, smoothTime, maxSpeed, deltaTime);
  velocity = Vector2(v3);
  return Vector2(r);
}

// [SECTION] Vector3

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  return float(AngleRadians(from, to) * kRadToDeg);
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  // Only the sign of the dot counts, so axis need not be unit length.
  return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
  float lenA = a.magnitude(), lenB = b.magnitude();
  if (lenA < kNormalizeEpsilon || lenB < kNormalizeEpsilon) return LerpUnclamped(a, b, t);
  Vector3 da = a / lenA, db = b / lenB;
  double angle = AngleRadians(da, db);
  float length = Mathf::LerpUnclamped(lenA, lenB, t);
  if (angle < 1e-6) return da * length;
  Vector3 axis = Cross(da, db);
  // Opposite directions: every great circle works, pick one.
  axis = axis.sqrMagnitude() < 1e-12f ? AnyPerpendicular(da) : axis / axis.magnitude();
  // (2, 0, 0) to (0, 4, 0) at t = 0.5 gives length 3 turned by 45 degrees, about (2.12, 2.12, 0).
  return RotatePerpendicular(da, axis, angle * t) * length;
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
  Vector3 delta = target - current;
  float sqr = delta.sqrMagnitude();
  if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
  return current + delta / std::sqrt(sqr) * maxDistanceDelta;
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
  float sqr = onNormal.sqrMagnitude();
  // Dividing by the squared length is what lets onNormal have any length: (3, 4, 0) onto (2, 0, 0)
  // is 6 / 4 = 1.5 times the normal, (3, 0, 0).
  if (sqr < 1e-30f) return zero();
  return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
  float sqr = v.sqrMagnitude();
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * Mathf::Max(maxLength, 0.0f);
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& targetIn, Vector3& velocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
  // Written as a negation so that NaN returns here as well as zero and negative steps; velocity
  // stays untouched.
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates exp(-x) without calling it: for x = 1 it gives 1 / 2.715 = 0.368.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

  // Capping the offset moves the spring's goal closer, which limits the speed: with maxSpeed 3 and
  // smoothTime 1, a goal 10 units away pulls as if it were 3 away.
  Vector3 change = ClampMagnitude(current - targetIn, maxSpeed * smoothTime);
  Vector3 target = current - change;

  Vector3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  Vector3 output = target + (change + temp) * decay;

  // Past the target along the approach direction: stop on it.
  if (Dot(targetIn - current, output - targetIn) > 0.0f) {
    // The test uses the real target, not the capped one. Without clearing velocity the next step
    // would carry on past it.
    output = targetIn;
    velocity = zero();
  }
  return output;
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float maxSpeed) {
  return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, Time::deltaTime());
}

Vector3 Vector3::RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
  float lenA = current.magnitude(), lenB = target.magnitude();
  if (lenA < kNormalizeEpsilon || lenB < kNormalizeEpsilon) return MoveTowards(current, target, maxMagnitudeDelta);
  Vector3 da = current / lenA, db = target / lenB;
  float length = Mathf::MoveTowards(lenA, lenB, maxMagnitudeDelta);
  double angle = AngleRadians(da, db);
  // Landing on db itself avoids both overshoot and rounding from the rotation.
  if (angle <= maxRadiansDelta) return db * length;
  Vector3 axis = Cross(da, db);
  axis = axis.sqrMagnitude() < 1e-12f ? AnyPerpendicular(da) : axis / axis.magnitude();
  return RotatePerpendicular(da, axis, maxRadiansDelta) * length;
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
  normal.Normalize();
  if (normal == zero()) normal = up();
  // Needs the finished normal, so the order matters. A tangent parallel to normal projects to
  // about zero and gets replaced below.
  tangent = ProjectOnPlane(tangent, normal);
  tangent.Normalize();
  if (tangent == zero()) tangent = AnyPerpendicular(normal);
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal) {
  OrthoNormalize(normal, tangent);
  // Removing both components keeps the side binormal was on, so the three axes may form either
  // handedness; the cross product is just the fallback.
  binormal = ProjectOnPlane(ProjectOnPlane(binormal, normal), tangent);
  binormal.Normalize();
  if (binormal == zero()) binormal = Cross(normal, tangent);
}

}  // namespace engine
