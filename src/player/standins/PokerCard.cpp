/*
 * Keeps a card's fan as a plain list: new cards are appended in the order given, duplicates
 * included, and dropping empties it.
 */
#include "player/standins/PokerCard.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(PokerCard);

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
