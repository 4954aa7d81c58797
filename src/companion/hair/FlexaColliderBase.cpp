/*
 * Works out where the colliders lie in the world and moves particles that are on the wrong side of
 * them. The sphere or capsule keeps its world shape between calls, so a chain can fetch it through
 * SimpleShape every update at little cost; Collide makes the same push for a single particle. The
 * plane keeps nothing and reads its transform at each call.
 */
#include "companion/hair/FlexaColliderBase.h"

#include <cmath>

#include "companion/hair/FlexaSimd.h"
#include "engine/core/GameObject.h"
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

// Y and any value outside the list both give up, the same fallback WorldAxis has.
Vector3 LocalAxis(FlexaColliderBase::Direction direction) {
  switch (direction) {
    case FlexaColliderBase::Direction::X: return Vector3::right();
    case FlexaColliderBase::Direction::Z: return Vector3::forward();
    default: return Vector3::up();
  }
}

}  // namespace

void FlexaCollider::Fields(engine::FieldVisitor& v) {
  FlexaColliderBase::Fields(v);
  v.Visit("m_Radius", m_Radius);
  v.Visit("m_Height", m_Height);
}

// Three checks run from the cheapest up: the global counters, the kept walk, then this transform's
// own version. The bound is not compared, as SimpleShape sets it on its copy.
const FlexaCollider::WorldShape& FlexaCollider::Shape() {
  const Vector3 values(m_Radius, m_Height, 0);
  WorldShape&   w = m_shape;
  const bool same = w.center == m_Center && w.radiusHeight == values && w.direction == m_Direction;
  // No pose and no parent changed anywhere since the shape was read: its own cannot have.
  const uint64_t counter = engine::Transform::poseCounter(), hierarchy = engine::Transform::hierarchyVersion();
  if (same && w.atPoseCounter == counter && w.atHierarchy == hierarchy) return w;
  const engine::GameObject* go = gameObject();  // transform() without the call
  const engine::Transform*  t  = go ? go->transform() : nullptr;
  // Noted before the later checks, so a shape they find unchanged passes the first check next
  // time.
  w.atPoseCounter = counter;
  w.atHierarchy   = hierarchy;
  // A chain stepped just now may have walked through this transform; if not, the shape is
  // read again only when the transform moved.
  const uint64_t walk = FlexaPoses::Walk();
  if (same && walk && w.walk == walk) return w;
  FlexaPose pose;
  if (walk && FlexaPoses::FindInWalk(t, pose)) {
    w.version = 0;  // not known: the next look without a kept pose reads the shape again
    w.walk    = walk;
  } else {
    const uint64_t version = t->version();
    w.walk = 0;
    if (same && w.version == version) return w;
    w.version = version;
    pose      = FlexaPoses::Of(t);
  }
  w.center       = m_Center;
  w.radiusHeight = values;
  w.direction    = m_Direction;
  FlexaShape& s  = w.shape;
  s.radius       = m_Radius * std::fabs(pose.scale.x);
  // m_Height takes in both round ends, so h is half the middle part: height 2 and radius 0.5 give
  // 0.5, a capsule; height 0 gives -0.5, a sphere.
  const float h  = m_Height * 0.5f - m_Radius;
  s.capsule      = h > 0;
  if (s.capsule) {
    const Vector3 axis = LocalAxis(m_Direction) * h;
    s.end0 = flexa_simd::Place(pose, m_Center - axis);
    s.end1 = flexa_simd::Place(pose, m_Center + axis);
  } else {
    s.end0 = s.end1 = flexa_simd::Place(pose, m_Center);
  }
  return w;
}

bool FlexaCollider::SimpleShape(FlexaShape& shape) {
  shape        = Shape().shape;
  shape.inside = m_Bound == Bound::Inside;
  return true;
}

void FlexaCollider::Collide(int, Vector3& position, float particleRadius) {
  FlexaShape shape;
  SimpleShape(shape);
  shape.Push(position, particleRadius);
}

void FlexaPlaneCollider::Collide(int, Vector3& position, float) {
  const Vector3 normal = WorldAxis();
  const Vector3 point  = transform()->TransformPoint(m_Center);
  // Signed distance along the normal. With the normal up, the plane at height 1 and a particle at
  // 0.7 it is -0.3, and taking away normal * -0.3 lifts the particle to 1. The particle's radius
  // is not counted, so its centre ends on the plane.
  const float   dist   = Vector3::Dot(position - point, normal);
  const bool    wrongSide = m_Bound == Bound::Outside ? dist < 0 : dist > 0;
  if (wrongSide) position -= normal * dist;
}

}  // namespace quom
