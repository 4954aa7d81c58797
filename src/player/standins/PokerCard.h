#pragma once
// Stand-in for the playing card until its own item lands: the hand-animation events that fan
// cards reach it; it keeps the fan it is given and logs what it does not lay out.

#include <vector>

#include "core/items/Item.h"

namespace quom {

class PokerCard : public Item {
public:
  std::vector<PokerCard*> fan;  // the cards this one fans out

  // The fan, emptied.
  std::vector<PokerCard*> DropAllFanGroupCards();
  void AddToFanGroup(const std::vector<PokerCard*>& cards);
};

}  // namespace quom
