#pragma once
// Ray, Plane and axis-aligned Bounds.

#include "engine/math/Vector.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward();  // unit length (zero if built from a zero vector)

  constexpr Ray() = default;
  Ray(const Vector3& origin_, const Vector3& direction_) : origin(origin_), direction(direction_.normalized()) {}

  constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Points p with Dot(normal, p) + distance == 0. normal is unit length.
struct Plane {
  Vector3 normal = Vector3::up();
  float distance = 0.0f;

  constexpr Plane() = default;
  Plane(const Vector3& inNormal, const Vector3& inPoint);  // through inPoint
  Plane(const Vector3& inNormal, float d);
  // Through three points; the normal follows Cross(b - a, c - a).
  Plane(const Vector3& a, const Vector3& b, const Vector3& c);

  void SetNormalAndPosition(const Vector3& inNormal, const Vector3& inPoint);
  void Set3Points(const Vector3& a, const Vector3& b, const Vector3& c);

  // Signed: positive on the side the normal points to.
  constexpr float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
  constexpr bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0.0f; }
  constexpr bool SameSide(const Vector3& a, const Vector3& b) const { return GetSide(a) == GetSide(b); }
  constexpr Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }
  // True when the ray meets the plane ahead of its origin; outEnter is the distance along the
  // ray (negative when the plane is behind, 0 when the ray runs parallel).
  bool Raycast(const Ray& ray, float& outEnter) const;
  void Flip() {
    normal = -normal;
    distance = -distance;
  }
  Plane flipped() const {
    Plane p = *this;
    p.Flip();
    return p;
  }
  void Translate(const Vector3& translation) { distance -= Vector3::Dot(normal, translation); }
};

struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size, >= 0

  constexpr Bounds() = default;
  constexpr Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr void SetSize(const Vector3& size) { extents = size * 0.5f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  constexpr void SetMinMax(const Vector3& min, const Vector3& max) {
    extents = (max - min) * 0.5f;
    center = min + extents;
  }

  void Encapsulate(const Vector3& point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }
  void Encapsulate(const Bounds& b) {
    Encapsulate(b.min());
    Encapsulate(b.max());
  }
  void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }  // size grows by amount
  void Expand(const Vector3& amount) { extents += amount * 0.5f; }

  // Faces count as inside.
  bool Contains(const Vector3& point) const;
  bool Intersects(const Bounds& other) const;
  Vector3 ClosestPoint(const Vector3& point) const;  // the point itself when inside
  float SqrDistance(const Vector3& point) const;      // 0 inside
  // Distance along the ray to the first face hit; a ray starting inside hits at 0.
  bool IntersectRay(const Ray& ray, float& outDistance) const;
  bool IntersectRay(const Ray& ray) const {
    float d;
    return IntersectRay(ray, d);
  }

  friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
  }
};

}  // namespace engine
