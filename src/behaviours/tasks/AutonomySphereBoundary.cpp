#include "behaviours/tasks/AutonomySphereBoundary.h"


namespace quom {

namespace {
constexpr float kMinCornerDist = 0.2f;  // the walking job's reach radius
}  // namespace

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
  if (!source.lastReadPos || !target.lastReadPos) return false;
  const float r  = radius + (inside ? kMinCornerDist : 0.0f);
  const float dx = target.lastReadPos->x - source.lastReadPos->x;
  const float dz = target.lastReadPos->z - source.lastReadPos->z;
  inside         = dx * dx + dz * dz < r * r;
  if (inside) return true;
  return std::nullopt;
}

}  // namespace quom
