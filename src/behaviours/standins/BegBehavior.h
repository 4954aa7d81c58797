#pragma once
// Stand-in for the begging behaviour until it is built: it sits in the BEG slot and pushes her
// offered-item handler when the table makes it. An item held out within 1 m of her chest goes
// straight into her preferred free hand (no walking or reaching, and she stays in her current
// behaviour); farther off, or with both hands full, she plays the confused speech animation in
// her task tree and the offer counts as handled. Each offer is logged.

#include "behaviours/jobs/ActiveBehaviors.h"

namespace quom {

class BegBehavior : public ActiveBehaviors::ActiveTask {
public:
  static constexpr float kReachDistance = 1;  // metres from her chest

  explicit BegBehavior(Companion& self);
  ~BegBehavior() override;

  // Her offered-item handler: true (handled) for every item.
  bool OnOfferedItem(Item* item);
};

}  // namespace quom
