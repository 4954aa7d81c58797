/*
 * Passes a sliding door in stages, each started by the success of the one before: her turn at the
 * door, the walk to the panel, then the slide. Meanwhile Progress judges the passage by her side
 * of the door and the panel's position, while the fixed update pushes the panel and watches for it
 * to stall. The door sits on an ignore list shared with the move-to that found it, and success,
 * failure and removal from the queue each take it off again. A failure is also passed on to that
 * move-to.
 */
#include "behaviours/tasks/AutonomyOpenSlidingDoor.h"

#include <algorithm>
#include <cmath>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/AutonomyFilterUse.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "props/fixtures/FilterUse.h"
#include "props/fixtures/SlidingDoor.h"

namespace quom {

using engine::Vector3;

namespace {
constexpr float kPanelStill = 0.01f;  // units: less than this is no move of the panel
}  // namespace

float AutonomyOpenSlidingDoor::CalculateStartingDoorUnit(float unit, float unitsMin, float unitsMax) {
  const float rounded = std::nearbyint(unit);  // halves to even
  // With ends 0 and 2, 1.9 rounds to 2 and is snapped, while 1.4 rounds to 1, which is no end, and
  // stays 1.4. The exact comparison can match only an end that is a whole number.
  return rounded == unitsMin || rounded == unitsMax ? rounded : unit;
}

// unitsMin is the room to the left as a positive number, hence the minus sign. From 0 with
// unitsMin 0 and unitsMax 1, up is 1 and down is 0, so the target is 1; with unitsMin 1 and
// unitsMax 0 it is -1.
float AutonomyOpenSlidingDoor::CalculateTargetDoorUnit(float start, float unitsMin, float unitsMax) {
  const float up   = std::min(start + 1, unitsMax);
  const float down = std::max(start - 1, -unitsMin);
  return up - start > start - down ? up : down;
}

AutonomyOpenSlidingDoor::AutonomyOpenSlidingDoor(Autonomy* autonomy, std::string name, const Vector3& targetSidePos,
                                                 SlidingDoor* door, AutonomyMoveTo* parentMoveTo)
    : Task(autonomy, std::move(name)), slidingDoor(door) {
  // The subtasks stay null in this case, and none of the callbacks that use them has been added
  // yet.
  if (!door) return;
  Companion& her   = self();
  // Units and sides are taken once, before she has her turn. The later steps measure the moving
  // panel and her own position against these values.
  startingDoorUnit = CalculateStartingDoorUnit(door->GetUnitDistanceFromStart(), door->maxUnitsLeft(), door->maxUnitsRight());
  startingDoorSide = float(Tools::GetSide(her.floorPos(), door->transform()));
  targetDoorUnit   = CalculateTargetDoorUnit(startingDoorUnit, door->maxUnitsLeft(), door->maxUnitsRight());
  targetDoorSide   = float(Tools::GetSide(targetSidePos, door->transform()));

  // NONE holds the place: the real animations depend on which hand is free, which is asked only
  // when this task is registered.
  openDoor = autonomy->Make<AutonomyPlayAnimation>(this->name + " play anim ", Animation::NONE);
  openDoor->onRegistered.Add([this] { SetupSlidingDoorAnimation(); });
  // The stall watch starts with the animation. Until then m_stillSince is empty and WatchPanel
  // does nothing.
  openDoor->onAnimationEnter.Add([this] {
    m_stillSince  = engine::Time::time();
    m_watchedUnit = slidingDoor ? slidingDoor->GetUnitDistanceFromStart() : 0;
  });

  // She aims 0.35 in front of the panel's starting place, and the gap shrinks to 0.2 as
  // slidingComplete goes from 0 to 1. Her look target is 1 behind the panel where it is now, so
  // she faces the door.
  goToAndOpenDoor = autonomy->Make<AutonomyMoveTo>(
      this->name + " move to",
      [this](TaskTarget& t) { t.SetTargetPosition(GetFrontCenterDoorPos(startingDoorUnit, 0.35f - 0.15f * slidingComplete)); },
      0.0f, BodyState::STAND, [this](TaskTarget& t) {
        if (SlidingDoor* d = slidingDoor.Get()) t.SetTargetPosition(GetFrontCenterDoorPos(d->GetUnitDistanceFromStart(), -1));
      });

  // Neither the move-to that found the door nor the ones of this passage react to it meanwhile.
  m_ignoreList = parentMoveTo ? parentMoveTo->ignoreSlidingDoors : goToAndOpenDoor->ignoreSlidingDoors;
  // The raw pointer is kept as a key because slidingDoor no longer gives the address once the door
  // is destroyed, and the entry must still be found.
  m_doorKey = door;
  m_ignoreList->push_back(door);
  // All the move-tos share one list, not copies, so a door added or removed is seen by each of
  // them at once.
  goToAndOpenDoor->ignoreSlidingDoors = m_ignoreList;
  if (parentMoveTo) m_parentMoveTo = parentMoveTo->weak_from_this();
  onSuccess.Add([this] {
    Forget();
    if (LocomotionBehaviors* walk = self().locomotion()) walk->doorPassages += 1;
  });
  onFail.Add([this] {
    Forget();
    // Otherwise the move-to would find the same door on its next check, without end.
    if (auto parent = m_parentMoveTo.lock()) {
      engine::Log("[MoveTo] " + parent->name + " fails: the passage of " +
                  (slidingDoor ? slidingDoor->gameObject()->name() : std::string("a destroyed door")) + " failed");
      parent->forceFailed = true;
    }
  });
  onRemovedFromQueue.Add([this] { Forget(); });

  goToAndOpenDoor->onSuccess.Add([this] {
    // The check keeps a repeated success from adding the slide a second time.
    if (!openDoor->isAPassive()) AddPassive(openDoor);
  });

  filterUse = autonomy->Make<AutonomyFilterUse>(this->name + " filter use", door->filterUse(), 0.0f, false);
  waitAwayFromDoor = autonomy->Make<AutonomyMoveTo>(
      this->name + " wait away from door",
      [this](TaskTarget& t) {
        SlidingDoor* d = slidingDoor.Get();
        if (!d) return;
        const engine::Transform* frame = d->transform();
        Vector3 local = frame->InverseTransformPoint(self().floorPos());
        const float z = local.z;
        local.z = local.y = 0;
        // Only her position along the door is kept, so she waits level with where she is. The 0.5
        // taken off cancels the one GetFrontCenterDoorPos adds. She stays at least 1 away: z 0.4
        // becomes 1, z 2.5 stays 2.5.
        const float unit = d->GetUnitDistanceFromStart(frame->TransformPoint(local)) - 0.5f;
        t.SetTargetPosition(GetFrontCenterDoorPos(unit, std::max(z, 1.0f)));
      },
      0.0f, BodyState::STAND, [this](TaskTarget& t) {
        if (SlidingDoor* d = slidingDoor.Get()) t.SetTargetPosition(d->transform()->position());
      });
  waitAwayFromDoor->ignoreSlidingDoors = m_ignoreList;
  // As a passive of filterUse the waiting walk belongs to her wait for a turn, and the walk to the
  // panel is added only when filterUse succeeds.
  filterUse->AddPassive(waitAwayFromDoor);
  PrependRequirement(filterUse);
  filterUse->onSuccess.Add([this] {
    if (!goToAndOpenDoor->isAPassive()) AddPassive(goToAndOpenDoor);
  });
  onFixedUpdate.Add([this] {
    PushPanel();
    WatchPanel();
  });
}

// Her hand's push while she slides it, and only while it is her turn at the door.
void AutonomyOpenSlidingDoor::PushPanel() {
  SlidingDoor* door = slidingDoor.Get();
  if (!door || !openDoor->registered() || !door->filterUse() || door->filterUse()->owner() != &self()) return;
  m_push.Step(*door, self());
}

// Several endings can lead here for one passage, so finding no entry is normal and does nothing.
void AutonomyOpenSlidingDoor::Forget() {
  if (!m_ignoreList) return;
  auto it = std::find(m_ignoreList->begin(), m_ignoreList->end(), m_doorKey);
  if (it != m_ignoreList->end()) m_ignoreList->erase(it);
}

// The added 0.5 goes from the panel's edge to its middle. startingDoorSide turns the door's
// forward to her side, so a negative zForward lies beyond the door. A destroyed door gives the
// zero vector, and Progress fails the task in that case.
Vector3 AutonomyOpenSlidingDoor::GetFrontCenterDoorPos(float unit, float zForward) const {
  const SlidingDoor* d = slidingDoor.Get();
  if (!d) return Vector3();
  return d->GetUnitPosition(unit + 0.5f) + d->transform()->forward() * (startingDoorSide * zForward) + Vector3(0, 0.2f, 0);
}

void AutonomyOpenSlidingDoor::SetupSlidingDoorAnimation() {
  Companion& her = self();
  targetHandState = her.GetPreferredHandState(nullptr);
  // This runs as a callback without a result, so the failure goes through forceFailed.
  if (!targetHandState) {
    engine::Log("[Task] " + name + ": no free hand to slide the door");
    forceFailed = true;
    return;
  }
  const bool right = targetHandState->rightSide();
  if (right) openDoor->OverrideAnimations(Animation::STAND_SLIDINGDOOR_RIGHT, Animation::STAND_SLIDINGDOOR_IDLE_LOOP_RIGHT);
  else openDoor->OverrideAnimations(Animation::STAND_SLIDINGDOOR_LEFT, Animation::STAND_SLIDINGDOOR_IDLE_LOOP_LEFT);
  // The sign combines hand, slide direction and side. Right hand, target above start and side 1
  // give -1; the left hand gives 1. A target at or below the start flips the sign, and side -1
  // flips it again.
  float m = right ? -1.0f : 1.0f;
  if (!(targetDoorUnit > startingDoorUnit)) m = -m;
  if (engine::Animator* animator = her.animator()) animator->SetFloat(Instance::pickupReverseID, startingDoorSide * m);
}

std::optional<bool> AutonomyOpenSlidingDoor::Progress() {
  SlidingDoor* door = slidingDoor.Get();
  if (!door) return false;
  // Being on the far side ends the passage whatever the panel's position, so it is tested before
  // the slide.
  if (float(Tools::GetSide(self().floorPos(), door->transform())) == targetDoorSide) return true;
  // This is 1 minus the distance left, which is capped at 1. With target 1, a panel at 0.3 gives
  // 0.3, and at 0.75 it reaches the mark below. m_flagged makes sure success is flagged once.
  slidingComplete = 1 - std::min(std::fabs(door->GetUnitDistanceFromStart() - targetDoorUnit), 1.0f);
  if (slidingComplete >= 0.75f && !m_flagged) {
    m_flagged = true;
    FlagForSuccess();
  }
  return std::nullopt;
}

// A panel that does not move while she slides it (jammed, held) fails the passage.
void AutonomyOpenSlidingDoor::WatchPanel() {
  SlidingDoor* door = slidingDoor.Get();
  if (!door || !m_stillSince || !openDoor->registered()) return;
  const float  unit = door->GetUnitDistanceFromStart();
  const double now  = engine::Time::time();
  // The comparison is with the last recorded place, not the previous step, so slow movement adds
  // up: at 0.004 a step, the third step makes 0.012 and restarts the clock.
  if (std::fabs(unit - m_watchedUnit) > kPanelStill) {
    m_watchedUnit = unit;
    m_stillSince  = now;
    return;
  }
  // Testing forceFailed as well keeps the message from being logged again on later steps.
  if (now - *m_stillSince <= door->m_stuckSeconds || forceFailed) return;
  engine::Log("[Task] " + name + ": the panel has not moved for " + std::to_string(int(door->m_stuckSeconds)) + " s");
  forceFailed = true;
}

}  // namespace quom
