/*
 * Hooks a handler into her offered-item callbacks for as long as the listener lives; the handler
 * logs each item and declines it.
 */
#include "behaviours/standins/UnbuiltReactions.h"

#include <string>

#include "companion/Companion.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

PokerListenerBehavior::PokerListenerBehavior(Companion& self) : PassiveTask(self, kRunInterval) {
  self.onBegItemCallstack().AddCallback(this, &PokerListenerBehavior::OnOfferedItem);
}

PokerListenerBehavior::~PokerListenerBehavior() {
  // Needs the same object and method pair as the constructor's call, and her companion object
  // still alive.
  self.onBegItemCallstack().RemoveCallback(this, &PokerListenerBehavior::OnOfferedItem);
}

bool PokerListenerBehavior::OnOfferedItem(Item* item) {
  engine::Log("[Behaviour stand-in] POKER_LISTENER: the card game is not built yet; " +
              (item ? item->gameObject()->name() : std::string("nothing")) + " goes to the other handlers");
  return false;
}

}  // namespace quom
