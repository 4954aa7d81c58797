#pragma once
// Stand-in for the idle behaviour until it is built: the default behaviour every other one
// returns to, with only her refusal, the facing-countdown switch her preview turns off, and a
// gesture answer that declines (logged). Its photo-reaction transition handle returns her to
// idle (BehaviourHandles.h).

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/animation/CompanionAnimations.h"

namespace quom {

class IdleBehavior : public ActiveBehaviors::ActiveTask {
public:
  explicit IdleBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::IDLE) {}

  // STAND_TIRED_REFUSE when she is tired, else STAND_REFUSE; logged.
  void PlayAvailableRefuseAnimation();
  // Her preview switches it off; no facing countdown reads it yet.
  bool enableFaceTargetTimer = true;

  // Declines every gesture (logged): waving back is not built yet.
  bool OnGesture(Item* source, Gesture gesture) override;

  class TransitionToPolaroidFrameReact : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPolaroidFrameReact() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };
};

}  // namespace quom
