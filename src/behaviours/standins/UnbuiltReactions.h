#pragma once
// Stand-in for the passive reaction not built yet, in its slot with its run interval: the
// card-game listener of the games (it pushes its offered-item handler when it is made and
// takes no item, logged).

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

}  // namespace quom
