// The behaviour transition handles' stand-ins: back to idle, logged once per handle.
#include "behaviours/standins/BehaviourHandles.h"

#include <string>

#include "behaviours/standins/TouchReactions.h"
#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
bool s_logged[BehaviourHandleStandIns::COUNT] = {};
// Indexed by Handle, so the order must follow the enum. A handle added there without a name here
// would leave a null pointer, which the log line below would append to a string.
const char* const kFollowUps[BehaviourHandleStandIns::COUNT] = {"face-poke", "tummy-poke"};
}  // namespace

void BehaviourHandleStandIns::Reset() {
  for (bool& b : s_logged) b = false;
}

// The flag limits only the log line; the transition to idle runs on each call. Reset clears the
// flags and has no effect on her animation.
void BehaviourHandleStandIns::ReturnToIdle(Companion& companion, Handle handle) {
  if (!s_logged[handle]) {
    s_logged[handle] = true;
    engine::Log(std::string("[Behaviour stand-in] no behaviour chooses the ") + kFollowUps[handle] +
                " follow-up yet; she returns to idle");
  }
  companion.UpdateAnimationTransition(companion.GetLastReturnableIdleAnimation());
}

void PokeBehavior::TransitionToPostFacePokeAnim::Transition(Companion& companion) {
  BehaviourHandleStandIns::ReturnToIdle(companion, BehaviourHandleStandIns::FACE_POKE);
}

// Uses its own flag, so a face poke logged earlier does not silence this one.
void PokeBehavior::TransitionToPostTummyPokeAnim::Transition(Companion& companion) {
  BehaviourHandleStandIns::ReturnToIdle(companion, BehaviourHandleStandIns::TUMMY_POKE);
}

}  // namespace quom
