#pragma once
// Stand-in for the walking job (slot 0) until walking over the navigation mesh is built: it
// follows no paths (the straight-walk move-to carries her instead, AutonomyMoveTo.h), and its
// walkable test asks the walls below the spot instead of the mesh; each test is logged.

#include "behaviours/jobs/Job.h"
#include "engine/math/Math.h"

namespace quom {

class LocomotionBehaviors : public Job {
public:
  explicit LocomotionBehaviors(Companion& self) : Job(self, JobType::LOCOMOTION) {}

  // Whether she walks a path with a corner still ahead; she walks none here.
  bool HasPathCornerLeft() const { return false; }
  // Walls' floor under the spot (within 0.25 m), facing up.
  static bool isOnWalkableFloor(const engine::Vector3& position);
};

}  // namespace quom
