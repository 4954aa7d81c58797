/*
 * Counts and logs what the hand animations ask of a bag or a card, and does the storing for real.
 * StoreItem asks Takes, makes the holders let go, then lists the item and deactivates it. Taking
 * out only counts, so the list keeps its items.
 */
#include "player/standins/Bag.h"

#include <algorithm>
#include <string>

#include "core/items/OccupyState.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(Bag);
REGISTER_COMPONENT(PokerCard);

void Bag::PlayOpenBagShapeKeyAnimation() {
  ++openAnimations;
  engine::Log("[Bag stand-in] opens (no shape animation)");
}

bool Bag::Takes(const Item* item) const {
  if (!item || item == this || !item->settings() || !item->settings()->allowChangeOwner) return false;
  if (std::find(stored.begin(), stored.end(), item) != stored.end()) return false;
  using T = Item::Type;
  for (T kind : {T::TOWEL, T::BAG, T::PESTLE, T::MORTAR, T::LID, T::MIXING_BOWL, T::POT, T::MIXING_SPOON, T::KNIFE})
    if (item->settings()->itemType == kind) return false;
  return true;
}

void Bag::StoreItem(Item* item) {
  if (!Takes(item)) {
    if (item) engine::Log("[Bag stand-in] refuses " + item->gameObject()->name());
    return;
  }
  // Several holders may have the item, so the main one is asked again until none is left. The
  // break keeps a holder that refuses from looping this forever.
  while (OccupyState* holder = item->mainOccupyState())
    if (!holder->AttemptDrop()) break;
  stored.push_back(item);
  item->gameObject()->SetActive(false);
  engine::Log("[Bag stand-in] stores " + item->gameObject()->name() + " (no icon, sound or fullness yet)");
}

void Bag::TakeOutNextItem() {
  ++takeOuts;
  engine::Log("[Bag stand-in] takes out its next item (none to give)");
}

std::vector<PokerCard*> PokerCard::DropAllFanGroupCards() {
  std::vector<PokerCard*> out;
  // The swap hands over the cards and leaves fan empty in one step.
  out.swap(fan);
  return out;
}

void PokerCard::AddToFanGroup(const std::vector<PokerCard*>& cards) {
  fan.insert(fan.end(), cards.begin(), cards.end());
  engine::Log("[PokerCard stand-in] fans " + std::to_string(cards.size()) + " more cards (not laid out)");
}

}  // namespace quom
