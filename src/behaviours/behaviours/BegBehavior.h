#pragma once
// Begging: she takes an item the player holds out to her. Her offered-item handler accepts an
// offer when she is not begging already, the item has an owner and one of her hands is free;
// she looks at the item, is startled by it half of the time, then walks over and takes it
// (begging for it while someone holds it). Taken: the begging end
// animation plays while she is idle again. Lost: a confused question mark, then idle. An item
// that vanishes after she took it ends the beg quietly.

#include "behaviours/jobs/ActiveBehaviors.h"
#include "engine/core/Object.h"

namespace quom {

class BegBehavior : public ActiveBehaviors::ActiveTask {
public:
  static constexpr float kLookSpeed = 2.4f;

  explicit BegBehavior(Companion& self);
  ~BegBehavior() override;

  engine::Ref<Item> targetItem;

  // Her offered-item handler: true when she takes the offer.
  bool OnItemBeg(Item* item);

private:
  void PreBeg();
  void Beg();
  void OnPickedUp();
  void ConfusedEnd();
};

}  // namespace quom
