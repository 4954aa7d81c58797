/*
 * Compares the ground distance between two freshly read positions with a radius, widening the
 * limit when the previous answer, kept in `inside`, was yes.
 */
#include "behaviours/tasks/AutonomySphereBoundary.h"

#include "behaviours/navigation/LocomotionBehaviors.h"

namespace quom {

AutonomySphereBoundary::AutonomySphereBoundary(Autonomy* autonomy, TaskTarget::ReadTargetCallback readSourceLocation,
                                               TaskTarget::ReadTargetCallback readTargetLocation, float radius)
    : Task(autonomy, "sphere bound"),
      readSourceLocation(std::move(readSourceLocation)),
      readTargetLocation(std::move(readTargetLocation)),
      source(this->autonomy.self),
      target(this->autonomy.self),
      radius(radius) {}

std::optional<bool> AutonomySphereBoundary::Progress() {
  source.Read(readSourceLocation);
  target.Read(readTargetLocation);
  // A failed read leaves `inside` alone, so the wider limit still applies at the next successful
  // one.
  if (!source.lastReadPos || !target.lastReadPos) return false;
  // With radius 1 and the 0.2 margin, she enters below 1.0 but leaves only at 1.2.
  const float r  = radius + (inside ? LocomotionBehaviors::minCornerDist : 0.0f);
  const float dx = target.lastReadPos->x - source.lastReadPos->x;
  const float dz = target.lastReadPos->z - source.lastReadPos->z;
  inside         = dx * dx + dz * dz < r * r;
  if (inside) return true;
  return std::nullopt;
}

}  // namespace quom
