#pragma once
// Her walking job (slot 0): the corner path she walks, the steering toward its current corner,
// her drive speed with its ramp and brake, and the velocity change on her spine1 body that
// moves her; pushes that replace the drive for a while; the walkable-floor test; a synchronous
// path; and the spread-out search for a reachable standing point (NavSearch.h).
//
// The job moves her only through ApplyMovement, which the move-to task calls each simulated
// step while it runs: its own step hook is the empty one of Job. A path given with FollowPath
// alone therefore waits for a move-to task.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "behaviours/jobs/Job.h"
#include "companion/animation/CompanionAnimations.h"
#include "core/foundations/Tools.h"
#include "engine/core/Callback.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/nav/Navigation.h"

namespace quom {

class LocomotionBehaviors : public Job {
public:
  using LocomotionCallback = std::function<void()>;
  using LocomotionInfo     = CompanionAnimations::LocomotionInfo;
  using Corners            = std::vector<engine::Vector3>;
  // A search's answer: the path to follow (none when no candidate was reachable), the chosen
  // candidate and the direction its request gave for it (both zero when nothing was found).
  using OnNavSearchFinish = std::function<void(std::optional<Corners> path, engine::Vector3 navSearchPoint,
                                               engine::Vector3 navPointDir)>;
  // Whether the one who asked for a search still wants its answer; false drops it.
  using StillWanted = std::function<bool()>;

  // Which path a caller started: the id FollowPath gave it and the path's last corner.
  struct PathCache {
    int             id = 0;
    engine::Vector3 destination;
  };

  class PathRequest;     // candidate standing points (NavSearch.h)
  class NavSearchLine;
  class NavSearchPoint;
  class NavSearchCircle;
  using Requests = std::vector<std::shared_ptr<PathRequest>>;

  static inline float minCornerDist = 0.2f;  // metres on the flat: a corner counts as reached
  static float minSqCornerDist() { return minCornerDist * minCornerDist; }
  // The latest walkable-floor test of any companion; read it right after your own test.
  static inline engine::NavMeshHit navTest;

  explicit LocomotionBehaviors(Companion& self);
  ~LocomotionBehaviors() override;

  // [Path]
  const std::optional<Corners>& path() const { return m_path; }
  int                           lastPathID     = 0;  // raised by every accepted FollowPath
  int                           currCorner     = 0;  // index in path of the corner ahead
  engine::Vector3               targetVelocity;      // flat unit direction of the drive
  float                         currSpeed      = 0;  // velocity change per simulated step
  Tools::EaseBlend              brakeBlend;
  LocomotionCallback            onPathComplete;      // once, when the last corner is reached
  const LocomotionInfo          zeroLocomotionInfo{};
  LocomotionInfo                locomotionInfo{};    // leg speeds of her current animation
  engine::Callback<void()>      onFollowPathStart;   // whenever a path is accepted
  engine::RoutineHandle         impulseRoutine;      // the running push
  engine::RoutineHandle         continuousNavSearchRoutine;
  engine::Vector3               lastDrive;  // velocity change the latest ApplyMovement gave her body

  // Follows newPath from its first corner. Ignored while a hand of hers is held or she is
  // constrained; none is an error; an empty path is a corner at her feet; refused while her
  // root anchor is active. pathID (may be null) gets the new id and the last corner.
  void FollowPath(std::optional<Corners> newPath, LocomotionCallback _onPathComplete, PathCache* pathID);
  // One step of steering, speed and drive; finishPath: the last corner can be reached.
  void ApplyMovement(bool finishPath);
  // Drops the path and brakes.
  void StopMoveTo();
  bool isMoveToActive() const { return m_path && currCorner < int(m_path->size()); }
  std::optional<engine::Vector3> GetCurrentDestination() const;
  // Added once however often it is added.
  void AddOnFollowPathStartCallback(const engine::CallbackKey& key, std::function<void()> callback);
  void RemoveOnFollowPathStartCallback(const engine::CallbackKey& key);

  // [Pushes] force as a velocity change on her spine1 body every frame for duration seconds,
  // replacing the drive meanwhile; a new push stops the running one.
  void PlayForce(const engine::Vector3& force, float duration);

  // [Mesh] a walkable point within 2 x minCornerDist of pos (kept in navTest).
  static bool isOnWalkableFloor(const engine::Vector3& pos);
  // Corners from her floor position (or overrideSourcePos) to the walkable ground under the
  // target; none, with the reason logged, when there is no such path.
  std::optional<Corners> GetNavMeshPath(const engine::Vector3& newTargetMoveToPos,
                                        std::optional<engine::Vector3> overrideSourcePos = std::nullopt);

  // [Search] NavSearch.cpp. One at a time; refused while one runs or her root anchor is active.
  // stillWanted (optional) is asked before the answer is given: false drops it.
  bool AttemptContinuousNavSearch(Requests requests, OnNavSearchFinish onFinish,
                                  std::optional<engine::Vector3> toClosestPoint = std::nullopt,
                                  StillWanted stillWanted = {});
  bool IsSearchingNav() const { return continuousNavSearchRoutine.Running(); }
  // Sum of squared 3D distances between neighbouring corners, the last back to the first.
  static float PathSqLength(const Corners& path);

  // [Counters] for her end-of-run summary.
  int searches        = 0;  // searches started
  int searchesNoPath  = 0;  // of them, answered with no path
  int lastPathCorners = 0;  // corners of the latest accepted path
  int moves           = 0;  // move-to tasks that began
  int movesFailed     = 0;  // of them, failures
  int doorPassages    = 0;  // sliding doors passed

  // [Job hooks]
  void OnUpdate() override;  // debug drawing of the path left
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

private:
  void initBrake();
  void updateBrake();

  std::optional<Corners> m_path;
};

}  // namespace quom
