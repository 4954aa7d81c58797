#pragma once
// Stand-in for the poke reaction's own transition handles until the poke chooses its
// follow-ups: each handle (PokeBehavior's face-poke and tummy-poke, declared with that
// stand-in) returns the companion to idle instead, and says so once in the log.

namespace quom {

class Companion;

struct BehaviourHandleStandIns {
  enum Handle { FACE_POKE, TUMMY_POKE, COUNT };
  static void Reset();  // the once-per-process log lines may come again
  // Back to her last returnable idle; the first time for this handle, one line.
  static void ReturnToIdle(Companion& companion, Handle handle);
};

}  // namespace quom
