#pragma once
// Stand-in for the headpat and poke reactions and the passive reactions' trigger handlers
// until the companion's behaviours exist: every attempt declines and is counted, and the
// first one of a companion is logged.

#include <string_view>

namespace quom {

class Item;

class TouchReactions {
public:
  int headpatAttempts   = 0;
  int facePokeAttempts  = 0;
  int footPokeAttempts  = 0;
  int tummyPokeAttempts = 0;
  int proximityEnters   = 0;
  int proximityExits    = 0;

  int attempts() const { return headpatAttempts + facePokeAttempts + footPokeAttempts + tummyPokeAttempts; }

  // Each answers false: the reaction declined.
  bool AttemptBeginHeadpat(Item& source) { return Decline(headpatAttempts, source); }
  bool AttemptFacePoke(Item& source) { return Decline(facePokeAttempts, source); }
  bool AttemptFootPoke(Item& source) { return Decline(footPokeAttempts, source); }
  bool AttemptTummyPoke(Item& source) { return Decline(tummyPokeAttempts, source); }
  void OnItemTriggerEnter(Item&) { ++proximityEnters; }
  void OnItemTriggerExit(Item&) { ++proximityExits; }

private:
  bool Decline(int& counter, Item& source);
  bool m_logged = false;
};

}  // namespace quom
