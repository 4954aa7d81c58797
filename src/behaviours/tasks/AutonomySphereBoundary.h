#pragma once
// A check that two positions are close on the ground plane: running while they are apart,
// true while within `radius`. It never moves her; as a requirement it holds its parent up
// while she is outside. Once inside, 0.2 m more is allowed, so she does not flicker out at
// the edge.

#include <memory>
#include <optional>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"

namespace quom {

class AutonomySphereBoundary : public Autonomy::Task {
public:
  AutonomySphereBoundary(Autonomy* autonomy, TaskTarget::ReadTargetCallback readSourceLocation,
                         TaskTarget::ReadTargetCallback readTargetLocation, float radius);

  TaskTarget::ReadTargetCallback readSourceLocation, readTargetLocation;
  TaskTarget                     source, target;
  float                          radius;  // metres
  bool                           inside = false;

  // False when either position cannot be read.
  std::optional<bool> Progress() override;
};

}  // namespace quom
