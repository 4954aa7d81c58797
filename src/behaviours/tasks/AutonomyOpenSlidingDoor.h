#pragma once
// Passes a closed sliding door that stands between her and her next path corner: she takes
// her turn in the door's shared-use queue while waiting a little away from it, walks up in
// front of the panel, plays the sliding-door animation with her free hand, and succeeds once
// she is on the far side or the panel has slid most of the way to its target. The move-to that
// found the door queues it in front of her tree; a passage that fails fails that move-to too.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/standins/SlidingDoorHandPush.h"
#include "behaviours/tasks/Autonomy.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class AutonomyFilterUse;
class AutonomyMoveTo;
class AutonomyPlayAnimation;
class CompanionHandState;
class SlidingDoor;

class AutonomyOpenSlidingDoor : public Autonomy::Task {
public:
  // targetSidePos: the corner behind the door. Without a door nothing more is made and the
  // task fails at its first validation.
  AutonomyOpenSlidingDoor(Autonomy* autonomy, std::string name, const engine::Vector3& targetSidePos,
                          SlidingDoor* slidingDoor, AutonomyMoveTo* parentMoveTo);

  engine::Ref<SlidingDoor>               slidingDoor;
  std::shared_ptr<AutonomyPlayAnimation> openDoor;         // the slide, once she stands at the panel
  std::shared_ptr<AutonomyMoveTo>        goToAndOpenDoor;  // to the front of the panel
  std::shared_ptr<AutonomyFilterUse>     filterUse;        // her turn at the door
  std::shared_ptr<AutonomyMoveTo>        waitAwayFromDoor; // while it is not her turn
  CompanionHandState*                    targetHandState = nullptr;
  float targetDoorUnit   = 0;
  float slidingComplete  = 0;  // 0..1 of the way to targetDoorUnit
  float startingDoorUnit = 0;
  float startingDoorSide = 1;
  float targetDoorSide   = 1;

  std::optional<bool> Progress() override;

  // The door's unit, snapped to a whole one only at the ends of its travel.
  static float CalculateStartingDoorUnit(float unit, float unitsMin, float unitsMax);
  // One unit (or to the end) the way that has more room; down on a tie.
  static float CalculateTargetDoorUnit(float start, float unitsMin, float unitsMax);
  void SetupSlidingDoorAnimation();
  // The middle of the panel at `unit`, zForward metres out on her starting side, 0.2 m up.
  engine::Vector3 GetFrontCenterDoorPos(float unit, float zForward) const;

private:
  void Forget();  // the door leaves the ignore list
  void WatchPanel();
  void PushPanel();

  std::weak_ptr<Task>                              m_parentMoveTo;
  std::shared_ptr<std::vector<const SlidingDoor*>> m_ignoreList;
  const SlidingDoor*                               m_doorKey = nullptr;  // its entry there, even once destroyed
  bool                                             m_flagged = false;
  std::optional<double>                            m_stillSince;  // the panel's last move while she slides it
  float                                            m_watchedUnit = 0;
  SlidingDoorHandPush                              m_push;
};

}  // namespace quom
