#include "player/standins/Bag.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(Bag);
REGISTER_COMPONENT(PokerCard);

void Bag::PlayOpenBagShapeKeyAnimation() {
  ++openAnimations;
  engine::Log("[Bag stand-in] opens (no shape animation)");
}

void Bag::StoreItem(Item* item) {
  if (!item) return;
  stored.push_back(item);
  engine::Log("[Bag stand-in] stores " + item->gameObject()->name() + " (it stays where it is)");
}

void Bag::TakeOutNextItem() {
  ++takeOuts;
  engine::Log("[Bag stand-in] takes out its next item (none to give)");
}

std::vector<PokerCard*> PokerCard::DropAllFanGroupCards() {
  std::vector<PokerCard*> out;
  out.swap(fan);
  return out;
}

void PokerCard::AddToFanGroup(const std::vector<PokerCard*>& cards) {
  fan.insert(fan.end(), cards.begin(), cards.end());
  engine::Log("[PokerCard stand-in] fans " + std::to_string(cards.size()) + " more cards (not laid out)");
}

}  // namespace quom
