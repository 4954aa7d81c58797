/*
 * Walks a companion to within a given distance of a target that may move, then turns her toward an
 * optional look-at point. Progress reads the target and decides whether the task is done, failed
 * or still running; the fixed step uses the position last read to plan, move and turn her, so
 * nothing moves before the first successful read. Planning starts a search in LocomotionBehaviors,
 * whose result returns through OnFindPath and becomes the path she follows. The pathID kept from
 * there tells this task's walk from one started by another.
 */
#include "behaviours/standins/AutonomyMoveTo.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "behaviours/navigation/NavSearch.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace quom {

using engine::Vector3;

namespace {
Vector3 Flat(Vector3 v) {
  v.y = 0;
  return v;
}
std::string Where(const Vector3& p) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", double(p.x), double(p.y), double(p.z));
  return text;
}
}  // namespace

AutonomyMoveTo::AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation,
                               float distance, BodyState preferredBodyState,
                               TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos)
    : Task(autonomy, std::move(name)),
      readTargetLocation(std::move(readTargetLocation)),
      overrideFinalCornerLookAtPos(std::move(overrideFinalCornerLookAtPos)),
      distance(distance),
      preferredBodyState(preferredBodyState),
      actualTargetPos(this->autonomy.self) {
  onFixedUpdate.Add([this] { OnFixedUpdate(); });
  // A new registration plans afresh.
  onRegistered.Add([this] {
    // With no last target and a refresh time far in the past, the first fixed step after a
    // successful read can plan at once, without waiting for the interval.
    m_lastPathTargetPos.reset();
    m_lastRefreshTime = -1e9;
    m_leftQueue       = false;
  });
  onRemovedFromQueue.Add([this] { m_leftQueue = true; });
}

// Her locomotion is shared, so an active walk alone proves nothing; the ID must also be the one
// this task was given.
bool AutonomyMoveTo::WalksItsPath() const {
  const LocomotionBehaviors* walk = self().locomotion();
  return walk && walk->isMoveToActive() && walk->lastPathID == pathID.id;
}

// True means reached, false failed, and nullopt still under way.
std::optional<bool> AutonomyMoveTo::Progress() {
  actualTargetPos.Read(readTargetLocation);
  if (!actualTargetPos.lastReadPos) {
    // An IN_HIERARCHY target without a position counts as reached, with no walking.
    if (actualTargetPos.type() == TaskTarget::TargetType::IN_HIERARCHY) return true;
    const double now = engine::Time::time();
    // Only an unbroken run of failed reads counts toward the timeout, since one good read clears
    // the start time.
    if (!m_readFailStartTime) m_readFailStartTime = now;
    if (now - *m_readFailStartTime > readFailTimeout) return false;
    return std::nullopt;
  }
  m_readFailStartTime.reset();
  const LocomotionBehaviors* walk = self().locomotion();
  if (!walk) return false;
  // Arrival is not judged during a search or her own walk, so merely passing within reach of the
  // target does not end the task early.
  if (walk->IsSearchingNav() || WalksItsPath()) return std::nullopt;
  const float left = Flat(*actualTargetPos.lastReadPos - self().floorPos()).magnitude();
  m_arrived = left <= distance + LocomotionBehaviors::minCornerDist;
  // Near enough but facing elsewhere, she stays in the task while the fixed steps turn her.
  if (!m_arrived || !FacesFinalLookAt()) return std::nullopt;
  engine::Log("[Behaviour stand-in] " + name + " reached, " + Where(self().floorPos()) + " (" +
              std::to_string(walk->lastPathCorners) + " path corners)");
  return true;
}

void AutonomyMoveTo::OnFixedUpdate() {
  if (!actualTargetPos.lastReadPos) return;
  LocomotionBehaviors* walk = self().locomotion();
  if (!walk) return;
  MoveToTargetPosition(*actualTargetPos.lastReadPos);
  walk->ApplyMovement(!isAPassive() && !isARequirement());
  const float turn = kTurnSpeed * engine::Time::fixedDeltaTime() * self().lastPhysicsStepMult();
  // On the path she faces the way she moves; the final look-at point gets its turn only after
  // arrival, so the two never pull against each other.
  if (WalksItsPath()) TurnToward(walk->targetVelocity, turn);
  else if (m_arrived && FinalLookAt()) TurnToward(*FinalLookAt() - self().anchor()->position(), turn);
}

void AutonomyMoveTo::MoveToTargetPosition(const Vector3& target) {
  LocomotionBehaviors* walk = self().locomotion();
  if (walk->IsSearchingNav()) return;
  const double now = engine::Time::time();
  if (now - m_lastRefreshTime < refreshMoveToInterval) return;
  // Compared with the target of the last plan, not the last read, so a slow drift adds up until it
  // is large enough for a new path.
  const bool moved = !m_lastPathTargetPos ||
                     Flat(target - *m_lastPathTargetPos).sqrMagnitude() > LocomotionBehaviors::minSqCornerDist();
  if (!moved && WalksItsPath()) return;
  // An unmoved target needs no search while she is within reach. If she is out of reach and no
  // longer walking, a new one is started.
  if (!moved && Flat(target - self().floorPos()).magnitude() <= distance + LocomotionBehaviors::minCornerDist) return;
  m_lastRefreshTime   = now;
  m_lastPathTargetPos = target;
  // She stops within reach of the point, so the point lies that much nearer than `distance`.
  const Vector3 toHer = Flat(self().floorPos() - target).normalized();
  // The point is moved from the target toward her. With a distance of 1 and a minCornerDist of 0.1
  // it lies 0.9 from the target, so stopping 0.1 short still leaves her within 1. The maximum with
  // zero keeps small distances from placing it beyond the target.
  const Vector3 point = target + toHer * std::max(0.0f, distance - LocomotionBehaviors::minCornerDist);
  // A search can outlast the task, so its callbacks hold it weakly and get null once it is gone.
  std::weak_ptr<Task> weak = weak_from_this();
  auto mine = [weak]() -> AutonomyMoveTo* { return static_cast<AutonomyMoveTo*>(weak.lock().get()); };
  const bool started = walk->AttemptContinuousNavSearch(
      {std::make_shared<LocomotionBehaviors::NavSearchPoint>(point, toHer)},
      [mine](std::optional<LocomotionBehaviors::Corners> path, Vector3, Vector3) {
        if (AutonomyMoveTo* task = mine()) task->OnFindPath(std::move(path));
      },
      std::nullopt,
      [mine] {
        // Tells the search whether its result is still wanted: not after the task was destroyed,
        // unregistered or taken from the queue.
        const AutonomyMoveTo* task = mine();
        return task && task->registered() && !task->m_leftQueue;
      });
  if (!started) {
    engine::LogError("[MoveTo] Could not begin nav search!");
    FlagForFailure();
    return;
  }
  engine::Log("[Behaviour stand-in] " + name + " searches a path to " + Where(point));
}

void AutonomyMoveTo::OnFindPath(std::optional<LocomotionBehaviors::Corners> path) {
  // No path fails the task at once; it does not try again from here.
  if (!path) {
    engine::Log("[MoveTo] No Path for " + name);
    FlagForFailure();
    return;
  }
  LocomotionBehaviors* walk = self().locomotion();
  if (!walk) return;
  std::weak_ptr<Task> weak = weak_from_this();
  walk->FollowPath(std::move(path),
                   [weak] {
                     // Restarts the refresh interval, so the next plan waits a full interval from
                     // this moment.
                     if (auto task = weak.lock()) static_cast<AutonomyMoveTo*>(task.get())->m_lastRefreshTime = engine::Time::time();
                   },
                   &pathID);
  // Logged only if the path was really taken up, which the matching ID shows.
  if (WalksItsPath())
    engine::Log("[Behaviour stand-in] " + name + " walks " + std::to_string(walk->lastPathCorners) + " path corners");
}

// Her root turns about her pelvis: her root follows her pelvis body, so a turn about the root's
// own origin would swing the pelvis (far from it when she sits) across the floor.
void AutonomyMoveTo::TurnToward(const Vector3& direction, float maxDegrees) {
  const Vector3 flat = Flat(direction);
  // A direction without horizontal length gives no heading to turn to.
  if (flat.sqrMagnitude() < 1e-8f || self().anchors.anchorActive) return;  // an anchor holds her root
  engine::Transform* root   = self().anchor();
  const Marionel*    body   = self().marionel();
  const engine::Transform* pelvis = body && !body->muscles.empty() ? body->muscles[0].target.Get() : nullptr;
  const Vector3      pivot  = pelvis ? pelvis->position() : root->position();
  const engine::Quaternion from = root->rotation();
  const engine::Quaternion to   = engine::Quaternion::RotateTowards(from, engine::Quaternion::LookRotation(flat), maxDegrees);
  const engine::Quaternion turn = to * engine::Quaternion::Inverse(from);
  // The turn is a world rotation applied to the root's offset from the pivot: after a quarter
  // turn, a root 1 m behind the pelvis stands 1 m beside it and the pelvis has not moved. Without
  // a pelvis the offset is zero and the root turns in place.
  root->SetPositionAndRotation(pivot + turn * (root->position() - pivot), to);
}

std::optional<Vector3> AutonomyMoveTo::FinalLookAt() const {
  if (!overrideFinalCornerLookAtPos) return std::nullopt;
  // Read afresh on each call, so the look-at point may move while she turns. A failed read gives
  // nullopt, as if no point had been asked for.
  TaskTarget look(self());
  look.Read(overrideFinalCornerLookAtPos);
  return look.lastReadPos;
}

bool AutonomyMoveTo::FacesFinalLookAt() const {
  const std::optional<Vector3> look = FinalLookAt();
  // Without a point to face, or when she stands on it, this is true; otherwise the task could
  // never finish.
  if (!look) return true;
  const Vector3 facing = Flat(*look - self().anchor()->position());
  if (facing.sqrMagnitude() < 1e-6f) return true;
  return Vector3::Angle(Flat(self().anchor()->forward()), facing) <= kFacedDegrees;
}

}  // namespace quom
