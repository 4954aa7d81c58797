#pragma once
// Her fright: Scare(duration) frightens her for that many seconds (a firework bursting close,
// a ghost). Lying, squatting or relaxing she curls up on the floor; standing she startles. While
// scared every standing idle she picks is a scared walk-in-place, and a sleep will not start.
// The fright is a timer task in her queue, so replacing her queue ends it too; either way her
// standing idles are put back exactly once.

#include <optional>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "companion/animation/CompanionBodyStates.h"

namespace engine {
class Transform;
}

namespace quom {

class ScaredBehaviour : public PassiveBehaviors::PassiveTask {
public:
  using IdleList = BodyStateAnimationSet::List;

  explicit ScaredBehaviour(Companion& self) : PassiveTask(self, 0) {}

  // Read by others (the sleeping behaviour refuses while it is true).
  bool scared() const { return m_scared; }
  // Frights that started (for her summary).
  int scares = 0;

  // Ignored while she is scared already: the first duration stands. Seconds.
  void Scare(float duration);
  // Runs when the fright's timer leaves her queue; nothing when she is not scared.
  void FinishScared();

  // STAND's idle sets as they were before the fright; none: the set did not exist.
  std::optional<IdleList> oldHappyIdleAnimationSetList, oldTiredIdleAnimationSetList, oldAngryIdleAnimationSetList;

private:
  bool m_scared = false;
};

// A burst in the sky at `burst` alerts every companion: within about 7.1 m (flat) she is
// frightened for 4 s; farther, up to 250 m, a companion standing, sitting on the floor,
// squatting or relaxing with no wall within 8 m toward it turns to it and watches, impressed.
// The burst object is what she looks at; none: nothing happens.
void AlertCompanionsOfBurst(engine::Transform* burst);

}  // namespace quom
