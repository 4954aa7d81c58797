#pragma once
// The colliders a spring-bone chain lists. A chain asks each of its colliders about every
// particle after the rest-shape pull; the collider may move the particle. The first argument
// is the index of the particle's parent (the hair grab pulls by it). Colliders are separate
// components: a chain references them, and one collider may serve several chains.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace quom {

class FlexaColliderBase : public engine::Component {
public:
#define QUOM_FLEXA_DIRECTION_LIST(M) M(X, 0) M(Y, 1) M(Z, 2)
  ENGINE_ENUM_NESTED(Direction, int32_t, QUOM_FLEXA_DIRECTION_LIST)
#undef QUOM_FLEXA_DIRECTION_LIST
#define QUOM_FLEXA_BOUND_LIST(M) M(Outside, 0) M(Inside, 1)
  ENGINE_ENUM_NESTED(Bound, int32_t, QUOM_FLEXA_BOUND_LIST)
#undef QUOM_FLEXA_BOUND_LIST

  // [Content]
  Direction       m_Direction = Direction::Y;
  engine::Vector3 m_Center;  // in the collider's own frame
  Bound           m_Bound = Bound::Outside;

  void Fields(engine::FieldVisitor& v) override;

  // May move particlePosition; the base leaves it alone.
  virtual void Collide(int parentIndex, engine::Vector3& particlePosition, float particleRadius);

protected:
  // The collider's right, up or forward axis in the world.
  engine::Vector3 WorldAxis() const;
};

// A sphere, or a capsule along m_Direction when the height leaves room for a middle part.
class FlexaCollider : public FlexaColliderBase {
public:
  float m_Radius = 0.5f;
  float m_Height = 0;

  void Fields(engine::FieldVisitor& v) override;
  void Collide(int parentIndex, engine::Vector3& particlePosition, float particleRadius) override;

private:
  // The shape in the world, read again whenever the pose or the shape's values change (every
  // particle of every chain asks, mostly within one unchanged pose).
  struct WorldShape {
    uint64_t        version       = 0;
    uint64_t        atPoseCounter = 0;  // the counters it was last checked at (none reads 0)
    uint64_t        atHierarchy   = 0;
    engine::Vector3 center, radiusHeight;  // the values it was read for
    Direction       direction = Direction::Y;
    float           radius    = 0;
    bool            capsule   = false;
    engine::Vector3 end0, end1;
  };
  const WorldShape& Shape();
  WorldShape m_shape;
};

// A plane through m_Center with the collider's axis as normal; particles stay on one side.
class FlexaPlaneCollider : public FlexaColliderBase {
public:
  void Collide(int parentIndex, engine::Vector3& particlePosition, float particleRadius) override;
};

}  // namespace quom
