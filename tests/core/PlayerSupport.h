#pragma once
// Shared by the suites that need a player with hands: the two hand holders, made the way the
// scene makes them, each on its own object.

#include "core/items/OccupyState.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "core/SpawnSupport.h"

namespace quom::test {

// Call from the player's fill: the hands exist before the player wakes and binds them.
inline void GiveHands(Player& p) {
  p.m_occupyStates.assign(Character::kOccupationSlots, nullptr);
  for (bool right : {true, false}) {
    PlayerHandState* hand = Spawn<PlayerHandState>(right ? "Right Hand" : "Left Hand", [&](PlayerHandState& h) {
      h.m_owner      = &p;
      h.m_occupation = right ? Occupation::HAND_RIGHT : Occupation::HAND_LEFT;
    });
    (right ? p.m_rightPlayerHandState : p.m_leftPlayerHandState) = hand;
    p.m_occupyStates[size_t(hand->occupation())] = hand;
  }
}

}  // namespace quom::test
