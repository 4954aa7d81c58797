/*
 * Walks her to a moving target in two halves that take turns. Progress reads the target and
 * decides whether she has arrived. OnFixedUpdate spends that read once, looks for a door in the
 * way, then lets MoveToTargetPosition choose posture, gait and path. A search answers later
 * through OnFindPath, which hands the path to the locomotion and records the standing point in
 * nearbyTargetPos. Clearing lastPathTargetPos is how the other steps ask for a new search, and
 * setting forceFailed is how the steps outside Progress report failure.
 */
#include "behaviours/tasks/AutonomyMoveTo.h"

#include <algorithm>
#include <cmath>

#include "behaviours/navigation/NavSearch.h"
#include "behaviours/tasks/AutonomyOpenSlidingDoor.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "behaviours/tasks/AutonomyEnforceBodyState.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "companion/Companion.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "props/fixtures/SlidingDoor.h"

namespace quom {

using engine::Vector3;

namespace {
constexpr float kGiddySqDistance = 20;  // squared metres (about 4.47 m): she runs beyond, idles within
}  // namespace

AutonomyMoveTo::AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation,
                               float distance, BodyState preferredBodyState,
                               TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos)
    : Task(autonomy, std::move(name)),
      overrideFinalCornerLookAtPos(std::move(overrideFinalCornerLookAtPos)),
      distance(distance),
      actualTargetPos(this->autonomy.self),
      readTargetLocation(std::move(readTargetLocation)),
      ignoreSlidingDoors(std::make_shared<std::vector<const SlidingDoor*>>()),
      preferredBodyState(preferredBodyState) {
  enforceBodyState = autonomy->Make<AutonomyEnforceBodyState>(this->name + " body state", preferredBodyState);
  AddPassive(enforceBodyState);
  faceDirection = autonomy->Make<AutonomyFaceDirection>(
      this->name + " face dir", [this](TaskTarget& target) { DefaultReadPathLookAtTarget(target); }, 1.0f, 10.0f);
  AddPassive(faceDirection);
  onFixedUpdate.Add([this] { OnFixedUpdate(); });
  onRegistered.Add([this] { OnRegistered(); });
  onFail.Add([this] {
    if (LocomotionBehaviors* walk = self().locomotion()) walk->movesFailed += 1;
  });
}

// Without a remembered target the next refresh searches even if the target has not moved since an
// earlier run. The first door check comes doorCheckInterval after this moment.
void AutonomyMoveTo::OnRegistered() {
  lastPathTargetPos.reset();
  Reset();
  lastRaycastCheck = engine::Time::time();
}

std::optional<bool> AutonomyMoveTo::Progress() {
  // m_counted is never cleared here, so a task that is registered again still counts as one move.
  if (!m_counted) {
    m_counted = true;
    if (LocomotionBehaviors* walk = self().locomotion()) walk->moves += 1;
  }
  actualTargetPos.Read(readTargetLocation);
  m_readThisStep = actualTargetPos.lastReadPos.has_value();
  if (!m_readThisStep) {
    // An unreadable IN_HIERARCHY target ends the task as done. Other targets may stay unreadable
    // for readFailTimeout, counted from the first failed read in a row, since a good read clears
    // readFailStartTime.
    if (actualTargetPos.type() == TaskTarget::TargetType::IN_HIERARCHY) return true;
    const double now = engine::Time::time();
    if (!readFailStartTime) readFailStartTime = now;
    if (now - *readFailStartTime > readFailTimeout) return false;
    return std::nullopt;
  }
  Vector3 target = *actualTargetPos.lastReadPos;
  // With custom candidates the chosen standing point stands in for the target, so the reach test
  // further down compares that point with itself and passes.
  if (onGeneratePathRequest && nearbyTargetPos) target = *nearbyTargetPos;
  readFailStartTime.reset();
  const Vector3 floor = self().floorPos();
  // Until a search has given a standing point, only being practically on the target itself counts
  // as arrival.
  if (!nearbyTargetPos) {
    if (GetFlatSqDist(floor, target) < LocomotionBehaviors::minSqCornerDist()) return true;
    return std::nullopt;
  }
  targetDistance = GetFlatSqDist(floor, *nearbyTargetPos);
  // Two radii keep her from flickering between near and far: she becomes near inside 0.75 x
  // minCornerDist and stops being near only at 1.25 x. holdNear can widen the second radius but
  // never makes her near in the first place.
  float reach = LocomotionBehaviors::minCornerDist * (nearTarget ? nearLeave : nearEnter);
  if (nearTarget && holdNear && holdNear()) reach = std::max(reach, holdNearRadius());
  nearTarget = targetDistance < reach * reach;
  if (!nearTarget) {
    nearSince.reset();
    closeEnoughPassed = false;
    return std::nullopt;
  }
  // Being at the standing point is not enough: the target must still lie within `distance` plus
  // one corner distance of that point, or she would succeed beside a place the target has left.
  const float within = LocomotionBehaviors::minCornerDist + distance;
  if (GetFlatSqDist(target, *nearbyTargetPos) <= within * within) {
    // Once passed it stays passed while she stays near: her floor point sways as she turns and
    // reaches, and walking again would cut the reach off.
    if (closeEnough && !closeEnoughPassed && !closeEnough()) {
      const double now = engine::Time::time();
      if (!nearSince) nearSince = now;
      // No verdict yet keeps the task running, so the near step in MoveToTargetPosition can go on
      // bringing her closer.
      if (now - *nearSince < closeEnoughWait) return std::nullopt;
    }
    nearSince.reset();
    closeEnoughPassed = true;
    return true;
  }
  // The target has moved away from the point she stands at: search again.
  nearTarget = false;
  // All three resets are needed: MoveToTargetPosition skips its search while nearTarget is set,
  // and also while the target is close to lastPathTargetPos.
  nearbyTargetPos.reset();
  lastPathTargetPos.reset();
  return std::nullopt;
}

// Moves her only after a Progress that read the target. Clearing the flag first means that a
// second fixed step without a new read does nothing.
void AutonomyMoveTo::OnFixedUpdate() {
  if (!m_readThisStep) return;
  m_readThisStep = false;
  if (IsDoorInTheWay()) return;
  LocomotionBehaviors* walk = self().locomotion();
  if (!walk || !actualTargetPos.lastReadPos) return;
  MoveToTargetPosition(*actualTargetPos.lastReadPos);
  // The argument is true only when this task is neither a passive nor a requirement of another.
  walk->ApplyMovement(!isAPassive() && !isARequirement());
}

void AutonomyMoveTo::MoveToTargetPosition(const Vector3& targetPos) {
  Companion&           her  = self();
  LocomotionBehaviors* walk = her.locomotion();
  // Leaving before the clock is stamped lets the first step after the search ends refresh at once,
  // if the interval has already run out.
  if (!walk || walk->IsSearchingNav()) return;
  const double now = engine::Time::time();
  if (now - lastRefreshTime < refreshMoveToInterval) return;
  lastRefreshTime = now;

  // The posture has hysteresis too, in squared metres: she takes the preferred one below 3 (about
  // 1.73 m) and keeps it until 4 (2 m). Between the two she stays as she is, so a small sway does
  // not make her rise and crouch by turns. targetDistance keeps its last value while there is no
  // standing point.
  const BodyState held   = enforceBodyState->targetBodyState();
  const float     within = held == preferredBodyState ? 4.0f : 3.0f;
  const BodyState wanted = targetDistance < within ? preferredBodyState : BodyState::STAND;
  if (wanted != held) enforceBodyState->SetTargetBodyState(wanted);

  // Whether she runs is read from her current animation, not from a flag of this task. At 5 m
  // targetDistance is 25, above 20, so she may start to run; at 4 m it is 16 and a run gives way
  // to an idle animation.
  const bool running = her.currentAnim() == Animation::STAND_GIDDY_LOCOMOTION;
  if (running && targetDistance <= kGiddySqDistance) {
    const BodyStateAnimationSet* set = her.bodyStateAnimationSet(her.bodyState());
    if (set && her.Tired) {
      const Animation tired = set->GetRandomAnimationSet(AnimationSet::IDLE_TIRED);
      if (tired != Animation::NONE) her.SetTargetAnimation(tired);
    }
    const Animation idle = set ? set->GetRandomAnimationSet(her.IsHappy() ? AnimationSet::IDLE_HAPPY : AnimationSet::IDLE_ANGRY)
                               : Animation::NONE;
    if (idle != Animation::NONE) her.SetTargetAnimation(idle);
  } else if (!running && targetDistance > kGiddySqDistance && allowRunning && !her.Tired) {
    her.SetTargetAnimation(Animation::STAND_GIDDY_LOCOMOTION);
  }

  if (nearTarget) {
    const float within2 = LocomotionBehaviors::minCornerDist + distance;
    // Without keepDistance she is left alone once she is within `distance` plus one corner
    // distance of her standing point.
    if (!keepDistance && targetDistance < within2 * within2) return;
    // Near already: step straight to the point `distance` from the target on her side.
    const Vector3 floor = her.floorPos();
    // u is the flat unit direction from the target to her. With the target at the origin, her at
    // (3, 0, 0) and `distance` 0.5, the floor probe starts at (0.5, 0, 0). If she stands right on
    // the target, u is zero, which avoids dividing by zero and probes at the target itself.
    Vector3       u(floor.x - targetPos.x, 0, floor.z - targetPos.z);
    const float   length = u.magnitude();
    u = length > 1e-5f ? u / length : Vector3();
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(targetPos + u * distance, Vector3::down(), hit, 2.0f, Instance::wallsMask,
                                  engine::QueryTriggerInteraction::Ignore))
      return;
    // The point is lifted 0.1 off the surface along its normal before the walkable test.
    const Vector3 point = hit.point + hit.normal * 0.1f;
    if (!LocomotionBehaviors::isOnWalkableFloor(point)) return;
    // OnFindPath replaces nearbyTargetPos with this small step, or clears it if the walk is
    // refused. Progress has to keep measuring against the point the search chose, so that one is
    // put back.
    const std::optional<Vector3> keep = nearbyTargetPos;
    OnFindPath(LocomotionBehaviors::Corners{point}, point);
    nearbyTargetPos = keep;
    return;
  }

  // The comparison is with the target of the latest search, not with the last refresh, so slow
  // drift adds up until it is worth a new search.
  if (lastPathTargetPos && GetFlatSqDist(targetPos, *lastPathTargetPos) <= LocomotionBehaviors::minSqCornerDist()) return;
  lastPathTargetPos = targetPos;
  LocomotionBehaviors::Requests requests =
      onGeneratePathRequest ? onGeneratePathRequest(targetPos) : DefaultPathRequest(targetPos);
  if (!requests.empty()) {
    // The search gets only a weak reference: it does not keep the task alive, and an answer that
    // comes after the task is gone finds null and is dropped.
    std::weak_ptr<Task> weak = weak_from_this();
    auto mine = [weak]() -> AutonomyMoveTo* { return static_cast<AutonomyMoveTo*>(weak.lock().get()); };
    const bool started = walk->AttemptContinuousNavSearch(
        std::move(requests),
        [mine](std::optional<LocomotionBehaviors::Corners> path, Vector3 point, Vector3) {
          if (AutonomyMoveTo* task = mine()) task->OnFindPath(std::move(path), point);
        },
        std::nullopt,
        // A task that has left her tree's registration has no use for the answer.
        [mine] {
          const AutonomyMoveTo* task = mine();
          return task && task->registered();
        });
    if (started) return;
  }
  // Reached when there are no candidates as well as when the search was not started.
  engine::LogError("[MoveTo] Could not begin nav search!");
  forceFailed = true;
}

void AutonomyMoveTo::OnFindPath(std::optional<LocomotionBehaviors::Corners> path, const Vector3& navSearchPoint) {
  if (!path) {
    if (fallbackDistance > distance) {
      // No standing point that near: the next re-plan looks at the usual distance.
      engine::Log("[MoveTo] " + name + ": no standing point that near, the usual one then");
      // `distance` is raised for good, so the condition above is false next time and a second
      // empty search fails the task. Setting lastRefreshTime far back lets the next refresh run
      // without waiting out the interval.
      distance = fallbackDistance;
      lastPathTargetPos.reset();
      lastRefreshTime = -1e9;
      return;
    }
    engine::Log("[MoveTo] No Path for " + name);
    forceFailed = true;
    return;
  }
  LocomotionBehaviors* walk = self().locomotion();
  if (!walk) return;
  // FollowPath's acceptance is read from pathID: a changed id means that the walk was taken on.
  const int before = pathID.id;
  std::weak_ptr<Task> weak = weak_from_this();
  // The callback restarts the refresh interval, and does nothing if the task is gone by then.
  walk->FollowPath(std::move(path),
                   [weak] {
                     if (auto task = weak.lock()) static_cast<AutonomyMoveTo*>(task.get())->lastRefreshTime = engine::Time::time();
                   },
                   &pathID);
  if (pathID.id != before) {
    nearbyTargetPos = navSearchPoint;
    return;
  }
  // The walking job refused the path (a hand held, constrained, frozen): no standing point, so
  // the next refresh searches again instead of waiting for a walk that never started.
  nearbyTargetPos.reset();
  lastPathTargetPos.reset();
}

// The count grows with the square of the distance: 0.1 gives 0 + 1 = 1, 0.2 gives 1 + 1 = 2 and is
// raised to 3, 0.4 gives 4 + 1 = 5, and 1.0 gives 26, cut to 8.
int AutonomyMoveTo::DefaultSearchDirections(float distance) {
  const float ratio = distance / 0.2f;
  int n = int(std::floor(ratio * ratio)) + 1;
  n = std::clamp(n, 1, 8);
  return n == 2 ? 3 : n;
}

// The circle stands a little above the target: a target on the floor (a spot she is sent to)
// would otherwise have that floor block every direction of the circle and start its ground
// probes on the surface they look for.
LocomotionBehaviors::Requests AutonomyMoveTo::DefaultPathRequest(const Vector3& targetPos) const {
  return {std::make_shared<LocomotionBehaviors::NavSearchCircle>(targetPos + Vector3(0, kCircleLift, 0), distance,
                                                                 2.0f + kCircleLift, DefaultSearchDirections(distance),
                                                                 Instance::wallsMask)};
}

// She looks at the corner she is walking to, and on the last one at the override or the target.
// With three corners, currCorner 0 and 1 look at the path and 2 at the target. Without a path or a
// valid corner the look target is left as it was.
void AutonomyMoveTo::DefaultReadPathLookAtTarget(TaskTarget& target) const {
  const LocomotionBehaviors* walk = self().locomotion();
  if (!walk || !walk->path()) return;
  const LocomotionBehaviors::Corners& corners = *walk->path();
  if (walk->currCorner < 0 || walk->currCorner >= int(corners.size())) return;
  if (walk->currCorner + 1 < int(corners.size())) {
    target.SetTargetPosition(corners[size_t(walk->currCorner)]);
    return;
  }
  if (overrideFinalCornerLookAtPos) overrideFinalCornerLookAtPos(target);
  else if (readTargetLocation) readTargetLocation(target);
}

// The doors in the list are compared by address only, so an entry may outlive its door.
bool AutonomyMoveTo::IgnoresDoor(const SlidingDoor* door) const {
  return std::find(ignoreSlidingDoors->begin(), ignoreSlidingDoors->end(), door) != ignoreSlidingDoors->end();
}

// Looks at most every doorCheckInterval and answers false in between. True means that a passage
// has been queued and she must not be moved in this step.
bool AutonomyMoveTo::IsDoorInTheWay() {
  const double now = engine::Time::time();
  if (now - lastRaycastCheck < doorCheckInterval) return false;
  lastRaycastCheck = now;
  Companion&                 her  = self();
  const LocomotionBehaviors* walk = her.locomotion();
  // The next line uses the path and currCorner unchecked, so it depends on isMoveToActive being
  // true only when both are valid.
  if (!walk || !walk->isMoveToActive()) return false;
  const Vector3 corner = (*walk->path())[size_t(walk->currCorner)];
  const engine::Rigidbody* spine = her.spine1RigidBody();
  const Vector3 from = spine ? spine->position() : (her.spine1() ? her.spine1()->position() : her.floorPos());
  const Vector3 d    = corner - from;
  const float   length = d.magnitude();
  if (length <= 0) return false;
  const Vector3 dir  = d / length;
  // The cast starts 0.2 behind her spine to cover a door she is already close to. With the corner
  // 5 m away its length is cut to 2, reaching 1.8 past the spine.
  const int     hits = engine::Physics::SphereCastNonAlloc(from - dir * 0.2f, 0.1f, dir, m_raycastResults.data(),
                                                           int(m_raycastResults.size()), std::min(length, 2.0f),
                                                           Instance::itemsOnlyMask, engine::QueryTriggerInteraction::Ignore);
  SlidingDoor* door    = nullptr;
  float        nearest = 0;
  const Vector3 floor  = her.floorPos();
  for (int i = 0; i < hits; ++i) {
    const engine::RaycastHit& hit = m_raycastResults[size_t(i)];
    if (!dynamic_cast<engine::BoxCollider*>(hit.collider)) continue;
    SlidingDoor* candidate = hit.collider->GetComponent<SlidingDoor>();
    if (!candidate || IgnoresDoor(candidate)) continue;
    // A door matters only if it separates her from the corner; one she merely walks alongside has
    // both on the same side.
    if (Tools::GetSide(corner, candidate->transform()) == Tools::GetSide(floor, candidate->transform())) continue;
    // The hits are not taken to be sorted, so the nearest is picked by distance.
    if (!door || hit.distance < nearest) {
      door    = candidate;
      nearest = hit.distance;
    }
  }
  if (!door) return false;
  engine::Log("[MoveTo] " + name + " finds " + door->gameObject()->name() + " closed in its way");
  autonomy.Interrupt(autonomy.Make<AutonomyWaitForIdle>("wait to idle in"));
  // Constructing the passage also puts the door on this task's ignore list, so the next check does
  // not queue it again. Handing over `this` lets a failed passage fail this move-to.
  autonomy.Interrupt(autonomy.Make<AutonomyOpenSlidingDoor>(name + " sliding door", corner, door, this));
  autonomy.Interrupt(autonomy.Make<AutonomyWaitForIdle>("wait to idle out"));
  return true;
}

// Pieces collect until a call with `send`, and an empty msg just flushes. "a" and then "b" with
// send logs "MTT: a, b"; the same pair again logs nothing but still empties the buffer.
void AutonomyMoveTo::SpecialLog(const std::string& msg, bool send) {
  if (!msg.empty()) logBuffer += (logBuffer.empty() ? "" : ", ") + msg;
  if (!send || logBuffer.empty()) return;
  if (logBuffer != lastLogLine) engine::Log("MTT: " + logBuffer);
  lastLogLine = logBuffer;
  logBuffer.clear();
}

}  // namespace quom
