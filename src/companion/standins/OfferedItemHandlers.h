#pragma once
// Stand-ins for the two handlers of a companion's offered-item stack until the behaviour and
// card-game systems land. The begging stand-in takes an item offered within 1 m of her chest
// straight into her preferred hand (no walking or reaching); otherwise, or with both hands
// full, she is confused (a question-mark speech animation) and the offer counts as handled.
// The card-game stand-in declines everything. Both log what they do.

#include "engine/core/Object.h"

namespace quom {

class Companion;
class Item;

class BegItemStandIn {
public:
  static constexpr float kReachDistance = 1;  // metres from her chest

  explicit BegItemStandIn(Companion& companion) : m_companion(&companion) {}
  bool OnOfferedItem(Item* item);

private:
  engine::Ref<Companion> m_companion;
};

class CardGameListenerStandIn {
public:
  bool OnOfferedItem(Item* item);
};

}  // namespace quom
