#pragma once
// Walks her to a target read afresh at every validation: the spread-out search finds a
// reachable standing point `distance` from it, the walking job follows the path, a target that
// moved re-plans (at most every 0.7 s, only past 0.2 m), her posture switches to the preferred
// one near the point, a passive keeps her facing the current corner, and a closed sliding door
// between her and that corner queues its passage in front of her tree. Succeeds once she
// stands at the point while the target is still within reach of it. As a passive it never
// ends and keeps her following.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"
#include "companion/animation/BodyState.h"
#include "engine/physics/Physics.h"

namespace quom {

class AutonomyEnforceBodyState;
class AutonomyFaceDirection;
class SlidingDoor;

class AutonomyMoveTo : public Autonomy::Task {
public:
  using NavSearchCallback = std::function<LocomotionBehaviors::Requests(const engine::Vector3& targetPos)>;

  static constexpr double refreshMoveToInterval = 0.7;  // seconds between two re-plans
  static constexpr double readFailTimeout       = 1.0;  // seconds the target may stay unreadable
  static constexpr double doorCheckInterval     = 0.25;
  static constexpr float  nearEnter             = 0.75f;  // x minCornerDist: she is near inside this
  static constexpr float  nearLeave             = 1.25f;  // ... and stays near until beyond this
  static constexpr float  kCircleLift           = 0.1f;   // metres the default search circle stands above the target

  AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation, float distance,
                 BodyState preferredBodyState = BodyState::STAND,
                 TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos = {});

  std::optional<double>          readFailStartTime;
  TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos;  // none: the target itself
  float                          distance;                      // metres from the target
  LocomotionBehaviors::PathCache pathID;                        // the latest path this task started
  std::optional<engine::Vector3> nearbyTargetPos;               // the standing point the path leads to
  std::optional<engine::Vector3> lastPathTargetPos;             // the target the latest search was for
  TaskTarget                     actualTargetPos;               // as read in the latest validation
  TaskTarget::ReadTargetCallback readTargetLocation;
  double                         lastRefreshTime  = -1e9;
  double                         lastRaycastCheck = 0;
  // Candidates of a search; none: DefaultPathRequest. Custom candidates walk to the point the
  // search chose rather than to the target.
  NavSearchCallback              onGeneratePathRequest;
  bool                           nearTarget     = false;
  float                          targetDistance = 0;  // squared flat metres to nearbyTargetPos
  // Doors not to react to (those being passed); the passage task shares its parent's list.
  std::shared_ptr<std::vector<const SlidingDoor*>> ignoreSlidingDoors;
  BodyState                      preferredBodyState;
  std::shared_ptr<AutonomyEnforceBodyState> enforceBodyState;
  std::shared_ptr<AutonomyFaceDirection>    faceDirection;
  bool                           keepDistance = true;   // near: keep exactly `distance` away
  // Above `distance`: a search that finds no standing point that near tries again at this one
  // instead of failing.
  float                          fallbackDistance = 0;
  // While it answers false, a move-to that has brought her near her standing point keeps her
  // walking (the near step takes her to `distance` from the target), for closeEnoughWait at
  // most: then it passes where she stands.
  std::function<bool()>          closeEnough;
  static constexpr double        closeEnoughWait = 1.5;  // seconds
  std::optional<double>          nearSince;              // game time she came near, waiting on closeEnough
  bool                           closeEnoughPassed = false;  // passed near; kept until she leaves
  // While it answers true, a move-to that has passed stays passed until her floor point is more
  // than holdNearRadius() from her standing point: what she does there (a reach bending her
  // down) moves her feet, which is no reason to walk again. A step farther still walks.
  std::function<bool()>          holdNear;
  float holdNearRadius() const { return LocomotionBehaviors::minCornerDist * nearLeave + distance; }
  bool                           allowRunning = false;  // far: she may run
  std::string                    lastLogLine, logBuffer;

  std::optional<bool> Progress() override;

  void MoveToTargetPosition(const engine::Vector3& targetPos);
  void OnFindPath(std::optional<LocomotionBehaviors::Corners> path, const engine::Vector3& navSearchPoint);
  LocomotionBehaviors::Requests DefaultPathRequest(const engine::Vector3& targetPos) const;
  void DefaultReadPathLookAtTarget(TaskTarget& target) const;
  bool IsDoorInTheWay();
  static float GetFlatSqDist(const engine::Vector3& a, const engine::Vector3& b) {
    return (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z);
  }
  // Buffered debug log: pieces joined with ", ", sent once unless it repeats the last line.
  void SpecialLog(const std::string& msg, bool send);
  // Circle directions of DefaultPathRequest for a distance: 1 to 8, never 2.
  static int DefaultSearchDirections(float distance);

private:
  void OnFixedUpdate();
  void OnRegistered();
  bool IgnoresDoor(const SlidingDoor* door) const;

  std::array<engine::RaycastHit, 8> m_raycastResults{};
  bool m_readThisStep = false;  // the target was read in this step's validation
  bool m_counted      = false;  // counted in her summary
};

}  // namespace quom
