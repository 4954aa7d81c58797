#pragma once
// Stand-in for the move-to task until its own work lands: it plans over the navigation mesh
// with one candidate, a point request to the spread-out search on her side of the target
// (`distance` less the corner reach from it), walks the path with the walking job (FollowPath,
// then ApplyMovement each simulated step) and plans again when the target has moved 0.2 m and
// 0.7 s have passed. What it fakes: with no facing task, it turns her root toward where she
// walks and, once there, toward overrideFinalCornerLookAtPos; it keeps her posture
// (preferredBodyState is not taken) and knows no sliding doors. Each plan and the arrival are
// logged. It succeeds once she stands within `distance` + 0.2 m of the target on the flat with
// no corner left, facing the look-at point; a target that stays unreadable for 1 s fails it,
// and so does a search that finds no path; an item already in her hands counts as reached.

#include <optional>
#include <string>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"
#include "companion/animation/BodyState.h"

namespace quom {

class AutonomyMoveTo : public Autonomy::Task {
public:
  static constexpr double readFailTimeout       = 1.0;   // seconds
  static constexpr double refreshMoveToInterval = 0.7;   // seconds between two plans
  static constexpr float  kTurnSpeed            = 180;   // degrees per second of her root's turn
  static constexpr float  kFacedDegrees         = 10;    // she faces the final look-at point within this

  AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation, float distance,
                 BodyState preferredBodyState = BodyState::STAND,
                 TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos = {});

  TaskTarget::ReadTargetCallback readTargetLocation;
  TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos;  // none: she keeps her heading
  float                          distance;                      // metres from the target
  BodyState                      preferredBodyState;            // not taken here
  TaskTarget                     actualTargetPos;               // as read in the latest validation
  LocomotionBehaviors::PathCache pathID;                        // the path this task started

  std::optional<bool> Progress() override;

private:
  void OnFixedUpdate();  // each simulated step while it is in progress
  void MoveToTargetPosition(const engine::Vector3& target);
  void OnFindPath(std::optional<LocomotionBehaviors::Corners> path);
  bool WalksItsPath() const;
  void TurnToward(const engine::Vector3& direction, float maxDegrees);
  std::optional<engine::Vector3> FinalLookAt() const;
  bool FacesFinalLookAt() const;

  std::optional<double>          m_readFailStartTime;
  std::optional<engine::Vector3> m_lastPathTargetPos;  // the target the latest plan was for
  double                         m_lastRefreshTime = -1e9;
  bool                           m_leftQueue       = false;
  bool                           m_arrived         = false;  // within reach, turning to the look-at
};

}  // namespace quom
