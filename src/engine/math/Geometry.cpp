/*
 * Plane construction and the ray, point and overlap tests for planes and boxes. The plane setters
 * derive distance from the normalised normal, which lets Raycast treat dot products as lengths.
 * The box tests work on the min and max corners, computed afresh from center and extents, and
 * handle each axis on its own.
 */
#include "engine/math/Geometry.h"

#include <cmath>
#include <utility>

namespace engine {

// [SECTION] Plane

Plane::Plane(const Vector3& inNormal, const Vector3& inPoint) { SetNormalAndPosition(inNormal, inPoint); }

// Only the normal is rescaled, d is stored as given: normal (0, 2, 0) with d = -4 is the plane y =
// 4.
Plane::Plane(const Vector3& inNormal, float d) : normal(inNormal.normalized()), distance(d) {}

Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c) { Set3Points(a, b, c); }

void Plane::SetNormalAndPosition(const Vector3& inNormal, const Vector3& inPoint) {
  normal = inNormal.normalized();
  distance = -Vector3::Dot(normal, inPoint);
}

void Plane::Set3Points(const Vector3& a, const Vector3& b, const Vector3& c) {
  normal = Vector3::Cross(b - a, c - a).normalized();
  distance = -Vector3::Dot(normal, a);
}

bool Plane::Raycast(const Ray& ray, float& outEnter) const {
  float along = Vector3::Dot(ray.direction, normal);
  // For the plane y = 2 (distance -2) and a ray going down from y = 5, along is -1 and toPlane is
  // -5 + 2 = -3, so the hit is at 3.
  float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
  if (Mathf::Approximately(along, 0.0f)) {
    outEnter = 0.0f;
    return false;
  }
  outEnter = toPlane / along;
  return outEnter > 0.0f;
}

// [SECTION] Bounds

bool Bounds::Contains(const Vector3& p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 aLo = min(), aHi = max(), bLo = o.min(), bHi = o.max();
  return aLo.x <= bHi.x && aHi.x >= bLo.x && aLo.y <= bHi.y && aHi.y >= bLo.y && aLo.z <= bHi.z && aHi.z >= bLo.z;
}

Vector3 Bounds::ClosestPoint(const Vector3& p) const {
  return Vector3::Min(Vector3::Max(p, min()), max());
}

float Bounds::SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

bool Bounds::IntersectRay(const Ray& ray, float& outDistance) const {
  // Slabs: the ray is inside the box between its latest entry and earliest exit.
  Vector3 lo = min(), hi = max();
  float tEnter = -Mathf::Infinity, tExit = Mathf::Infinity;
  for (int axis = 0; axis < 3; ++axis) {
    float o = ray.origin[axis], d = ray.direction[axis];
    if (std::fabs(d) < 1e-12f) {
      // Parallel to this slab: in it or never.
      if (o < lo[axis] || o > hi[axis]) {
        outDistance = 0.0f;
        return false;
      }
      continue;
    }
    float t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
    // A ray running towards negative coordinates meets the max face first, so the two are put in
    // order.
    if (t0 > t1) std::swap(t0, t1);
    tEnter = Mathf::Max(tEnter, t0);
    tExit = Mathf::Min(tExit, t1);
  }
  // For a box from -1 to 1 and a ray along +x, starting at x = -3 gives 2..4, a hit at 2; starting
  // at x = 3 gives -4..-2, all behind.
  if (tEnter > tExit || tExit < 0.0f) {
    outDistance = 0.0f;
    return false;
  }
  outDistance = Mathf::Max(tEnter, 0.0f);
  return true;
}

}  // namespace engine
