#pragma once
// The colliders a spring-bone chain lists. A chain asks each of its colliders about every
// particle after the rest-shape pull; the collider may move the particle. The first argument
// is the index of the particle's parent (the hair grab pulls by it). Colliders are separate
// components: a chain references them, and one collider may serve several chains.

#include <cmath>
#include <cstdint>

#include "companion/hair/FlexaPoses.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace quom {

// A sphere (both ends at its centre) or a capsule in the world, keeping particles out of it
// or inside it.
struct FlexaShape {
  engine::Vector3 end0, end1;
  float           radius  = 0;
  bool            capsule = false;
  bool            inside  = false;

  void Push(engine::Vector3& position, float particleRadius) const {
    const float r = inside ? radius - particleRadius : radius + particleRadius;
    if (!capsule) return AgainstSphere(position, end0, r);
    const engine::Vector3 e  = end1 - end0;
    const float           t  = engine::Vector3::Dot(position - end0, e);
    const float           el = e.sqrMagnitude();
    if (t <= 0 || t >= el) return AgainstSphere(position, t <= 0 ? end0 : end1, r);
    const engine::Vector3 q    = end0 + e * (t / el);
    const engine::Vector3 d    = position - q;
    const float           len2 = d.sqrMagnitude();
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

private:
  // Outside: pushed out to distance r; a particle exactly at the centre has no direction to go
  // and stays. Inside: pulled back to distance r; a room no larger than the particle (r <= 0)
  // holds it at the centre rather than throwing it through to the far side.
  void AgainstSphere(engine::Vector3& position, const engine::Vector3& centre, float r) const {
    if (inside && r <= 0) {
      position = centre;
      return;
    }
    const engine::Vector3 d    = position - centre;
    const float           len2 = d.sqrMagnitude();
    if (inside ? len2 > r * r : len2 > 0 && len2 < r * r) position = centre + d * (r / std::sqrt(len2));
  }
};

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
  // A collider that is a plain sphere or capsule gives its shape for this update, and the chain
  // pushes every particle against it instead of calling Collide for each.
  virtual bool SimpleShape(FlexaShape&) { return false; }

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
  bool SimpleShape(FlexaShape& shape) override;

private:
  // The shape in the world, read again whenever the pose or the shape's values change.
  struct WorldShape {
    uint64_t        version       = 0;
    uint64_t        atPoseCounter = 0;  // the counters it was last checked at (none reads 0)
    uint64_t        atHierarchy   = 0;
    engine::Vector3 center, radiusHeight;  // the values it was read for
    Direction       direction = Direction::Y;
    uint64_t        walk      = 0;  // the kept poses' walk it was read from, if any
    FlexaShape      shape;  // inside or not is taken at each use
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
