#pragma once
// Stand-ins for the bag and the playing card until their own items land: the hand-animation
// events reach them; they log and count what they are asked to do. The bag keeps what it
// takes (no icons, sounds or fullness shape, not saved).

#include <vector>

#include "core/items/Item.h"

namespace quom {

class Bag : public Item {
public:
  int                openAnimations = 0;
  std::vector<Item*> stored;  // what StoreItem was given, oldest first
  int                takeOuts = 0;

  void PlayOpenBagShapeKeyAnimation();
  // Takes an item whose settings allow a change of owner, not of the kinds a bag never holds,
  // not itself and not one inside already: released by its holders and taken out of the world.
  bool Takes(const Item* item) const;
  void StoreItem(Item* item);
  void TakeOutNextItem();
};

class PokerCard : public Item {
public:
  std::vector<PokerCard*> fan;  // the cards this one fans out

  // The fan, emptied.
  std::vector<PokerCard*> DropAllFanGroupCards();
  void AddToFanGroup(const std::vector<PokerCard*>& cards);
};

}  // namespace quom
