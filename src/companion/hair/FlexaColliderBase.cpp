#include "companion/hair/FlexaColliderBase.h"

#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(FlexaColliderBase);
REGISTER_COMPONENT(FlexaCollider);
REGISTER_COMPONENT(FlexaPlaneCollider);

void FlexaColliderBase::Fields(engine::FieldVisitor& v) {
  v.Visit("m_Direction", m_Direction);
  v.Visit("m_Center", m_Center);
  v.Visit("m_Bound", m_Bound);
}

void FlexaColliderBase::Collide(int, Vector3&, float) {}

Vector3 FlexaColliderBase::WorldAxis() const {
  switch (m_Direction) {
    case Direction::X: return transform()->right();
    case Direction::Y: return transform()->up();
    case Direction::Z: return transform()->forward();
  }
  return Vector3::up();
}

namespace {

Vector3 LocalAxis(FlexaColliderBase::Direction direction) {
  switch (direction) {
    case FlexaColliderBase::Direction::X: return Vector3::right();
    case FlexaColliderBase::Direction::Z: return Vector3::forward();
    default: return Vector3::up();
  }
}

// Pushes the particle out to distance r from the centre. A particle exactly at the centre has
// no direction to go and stays.
void OutsideSphere(Vector3& position, const Vector3& centre, float r) {
  const Vector3 d    = position - centre;
  const float   len2 = d.sqrMagnitude();
  if (len2 > 0 && len2 < r * r) position = centre + d * (r / std::sqrt(len2));
}

// Pulls the particle back to distance r. A room no larger than the particle (r <= 0) holds it
// at the centre rather than throwing it through to the far side.
void InsideSphere(Vector3& position, const Vector3& centre, float r) {
  if (r <= 0) {
    position = centre;
    return;
  }
  const Vector3 d    = position - centre;
  const float   len2 = d.sqrMagnitude();
  if (len2 > r * r) position = centre + d * (r / std::sqrt(len2));
}

void Capsule(Vector3& position, const Vector3& end0, const Vector3& end1, float r, bool inside) {
  const Vector3 e = end1 - end0;
  float         t = Vector3::Dot(position - end0, e);
  const float  el = e.sqrMagnitude();
  if (t <= 0 || t >= el) {
    const Vector3& end = t <= 0 ? end0 : end1;
    if (inside) InsideSphere(position, end, r);
    else OutsideSphere(position, end, r);
    return;
  }
  const Vector3 q    = end0 + e * (t / el);
  const Vector3 d    = position - q;
  const float   len2 = d.sqrMagnitude();
  if (inside) {
    if (r <= 0) position = q;
    else if (len2 > r * r) {
      const float len = std::sqrt(len2);
      position += d * ((r - len) / len);
    }
  } else if (len2 > 0 && len2 < r * r) {
    const float len = std::sqrt(len2);
    position += d * ((r - len) / len);
  }
}

}  // namespace

void FlexaCollider::Fields(engine::FieldVisitor& v) {
  FlexaColliderBase::Fields(v);
  v.Visit("m_Radius", m_Radius);
  v.Visit("m_Height", m_Height);
}

const FlexaCollider::WorldShape& FlexaCollider::Shape() {
  const Vector3 values(m_Radius, m_Height, 0);
  WorldShape&   w = m_shape;
  const bool same = w.center == m_Center && w.radiusHeight == values && w.direction == m_Direction;
  // No pose and no parent changed anywhere since the shape was read: its own cannot have.
  const uint64_t counter = engine::Transform::poseCounter(), hierarchy = engine::Transform::hierarchyVersion();
  if (same && w.atPoseCounter == counter && w.atHierarchy == hierarchy) return w;
  const engine::Transform* t = transform();
  const uint64_t version = t->version();
  w.atPoseCounter = counter;
  w.atHierarchy   = hierarchy;
  if (same && w.version == version) return w;
  w.version      = version;
  w.center       = m_Center;
  w.radiusHeight = values;
  w.direction    = m_Direction;
  w.radius       = m_Radius * std::fabs(t->lossyScale().x);
  const float h  = m_Height * 0.5f - m_Radius;
  w.capsule      = h > 0;
  if (w.capsule) {
    const Vector3 axis = LocalAxis(m_Direction) * h;
    w.end0 = t->TransformPoint(m_Center - axis);
    w.end1 = t->TransformPoint(m_Center + axis);
  } else {
    w.end0 = w.end1 = t->TransformPoint(m_Center);
  }
  return w;
}

void FlexaCollider::Collide(int, Vector3& position, float particleRadius) {
  const WorldShape& w = Shape();
  const bool  inside = m_Bound == Bound::Inside;
  const float r      = inside ? w.radius - particleRadius : w.radius + particleRadius;
  if (!w.capsule) {
    if (inside) InsideSphere(position, w.end0, r);
    else OutsideSphere(position, w.end0, r);
    return;
  }
  Capsule(position, w.end0, w.end1, r, inside);
}

void FlexaPlaneCollider::Collide(int, Vector3& position, float) {
  const Vector3 normal = WorldAxis();
  const Vector3 point  = transform()->TransformPoint(m_Center);
  const float   dist   = Vector3::Dot(position - point, normal);
  const bool    wrongSide = m_Bound == Bound::Outside ? dist < 0 : dist > 0;
  if (wrongSide) position -= normal * dist;
}

}  // namespace quom
