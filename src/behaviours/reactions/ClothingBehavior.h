#pragma once
// The outfit reaction: she shows that she likes a newly applied outfit. The wardrobe calls it
// after it has dressed her; it runs on no hook of its own.

#include "behaviours/jobs/PassiveBehaviors.h"

namespace quom {

class ClothingBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit ClothingBehavior(Companion& self) : PassiveTask(self, PassiveBehaviors::kNever) {}

  // Asks for STAND_OUTFIT_LIKE (dropped unless she stands).
  void AttemptReactToOutfitChange();
};

}  // namespace quom
