/*
 * Counts a declined touch in whichever counter the caller passes; one log flag serves the four
 * attempt kinds, so later touches stay silent.
 */
#include "companion/standins/TouchReactions.h"

#include <string>

#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

bool TouchReactions::Decline(int& counter, Item& source) {
  ++counter;
  if (!m_logged) {
    m_logged = true;
    engine::Log("[Companion] stand-in: no headpat or poke reaction yet; the touch by " + source.gameObject()->name() +
                " starts nothing");
  }
  return false;
}

}  // namespace quom
