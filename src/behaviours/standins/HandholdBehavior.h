#pragma once
// Stand-in for the hand-holding reaction until it is built: it sits in the HANDHOLD slot and
// keeps the per-side grab counts her hand body parts report. A new hold asks for the
// embarrassed hand-hold animation of that side; when the last hold ends she returns to her
// idle. She walks nowhere with the holder; each change is logged.

#include "behaviours/jobs/PassiveBehaviors.h"

namespace quom {

class HandholdBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HandholdBehavior(Companion& self) : PassiveTask(self, 0) {}

  // Her hand of that side was taken: the embarrassed hand-hold and one more on the count.
  void AddHandhold(bool rightSide);
  // Nothing when the side's count is 0; otherwise it falls, and once no hand of hers is held
  // she goes back to her returnable idle, if her posture has one.
  void RemoveHandHold(bool rightSide);
  int  grabCount(bool rightSide) const { return rightSide ? m_right : m_left; }
  bool anyHandBeingHeld() const { return m_right > 0 || m_left > 0; }

private:
  int m_right = 0;
  int m_left  = 0;
};

}  // namespace quom
