#pragma once
// Stand-ins for the passive reactions not built yet, each in its slot with its run interval:
// the card-game listener of the games (it pushes its offered-item handler when it is made and
// takes no item, logged) and this subsystem's later reactions (environment,
// tiredness, hug, fright, proximity), which do nothing.

#include "behaviours/jobs/PassiveBehaviors.h"

namespace quom {

class PokerListenerBehavior : public PassiveBehaviors::PassiveTask {
public:
  static constexpr double kRunInterval = 0.3;  // seconds
  explicit PokerListenerBehavior(Companion& self);
  ~PokerListenerBehavior() override;
  // Her offered-item handler: false, every item is left to the older handlers.
  bool OnOfferedItem(Item* item);
};

class EnvironmentBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit EnvironmentBehavior(Companion& self) : PassiveTask(self, PassiveBehaviors::kNever) {}
};
class TiredBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit TiredBehavior(Companion& self) : PassiveTask(self, 0) {}
};
class HugListenerBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HugListenerBehavior(Companion& self) : PassiveTask(self, PassiveBehaviors::kNever) {}
};
class ScaredBehaviour : public PassiveBehaviors::PassiveTask {
public:
  explicit ScaredBehaviour(Companion& self) : PassiveTask(self, 0) {}
};
class ProximityBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit ProximityBehavior(Companion& self) : PassiveTask(self, 0) {}
};

}  // namespace quom
