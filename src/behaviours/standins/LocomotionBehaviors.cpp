/*
 * Judges whether a spot is walkable with a short downward ray against the walls mask.
 */
#include "behaviours/standins/LocomotionBehaviors.h"

#include <string>

#include "core/foundations/Instance.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace quom {

bool LocomotionBehaviors::isOnWalkableFloor(const engine::Vector3& position) {
  engine::RaycastHit hit;
  // The ray covers 0.25 m above to 0.25 m below the spot. A normal.y above 0.7 accepts slopes up
  // to about 45 degrees.
  const bool walkable = engine::Physics::Raycast(position + engine::Vector3(0, 0.25f, 0), engine::Vector3(0, -1, 0), hit,
                                                 0.5f, Instance::wallsMask, engine::QueryTriggerInteraction::Ignore) &&
                        hit.normal.y > 0.7f;
  engine::Log(std::string("[Behaviour stand-in] LocomotionBehaviors.isOnWalkableFloor: ") + (walkable ? "yes" : "no"));
  return walkable;
}

}  // namespace quom
