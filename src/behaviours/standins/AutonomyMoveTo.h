#pragma once
// Stand-in for the move-to task until walking over the navigation mesh is built: while it is
// in progress it carries her straight toward its target, 1 m/s over the ground with no path
// and no walking animation, and succeeds when she stands `distance` from the target on the
// flat, turning then toward overrideFinalCornerLookAtPos. A target that stays unreadable for
// 1 s fails it; an item already in her hands counts as reached. Arrival is logged.

#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"
#include "companion/animation/BodyState.h"

namespace quom {

class AutonomyMoveTo : public Autonomy::Task {
public:
  static constexpr float  kWalkSpeed      = 1;      // metres per second
  static constexpr float  kArrival        = 0.02f;  // metres of slack at the standing distance
  static constexpr double readFailTimeout = 1.0;    // seconds

  AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation, float distance,
                 BodyState preferredBodyState = BodyState::STAND,
                 TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos = {});

  TaskTarget::ReadTargetCallback readTargetLocation;
  TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos;  // none: she keeps her heading
  float                          distance;                      // metres from the target
  BodyState                      preferredBodyState;            // not taken here
  TaskTarget                     actualTargetPos;               // as read in the latest validation

  std::optional<bool> Progress() override;

private:
  void WalkStep();  // each simulated step while it is in progress
  void FaceFinalLookAt();

  std::optional<double> m_readFailStartTime;
};

}  // namespace quom
