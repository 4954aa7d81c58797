// The behaviour transition handles' stand-ins: back to idle, logged once per handle.
#include "companion/standins/BehaviourHandles.h"

#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom {

namespace {

// One flag per handle, indexed by the number its Transition passes: 0 face poke, 1 tummy poke, 2
// photo reaction.
bool s_logged[3] = {false, false, false};

// The index must stay below the size of s_logged, so a further handle needs a larger array as well
// as its own number.
void ReturnToIdle(Companion& companion, int which, const char* followUp) {
  if (!s_logged[which]) {
    s_logged[which] = true;
    engine::Log(std::string("[Companion] stand-in: no behaviour chooses the ") + followUp +
                " follow-up yet; she returns to idle");
  }
  // This runs on every call; only the log line above is limited to once.
  companion.UpdateAnimationTransition(companion.GetLastReturnableIdleAnimation());
}

}  // namespace

void BehaviourHandleStandIns::Reset() {
  for (bool& b : s_logged) b = false;
}

void PokeBehavior::TransitionToPostFacePokeAnim::Transition(Companion& companion) {
  ReturnToIdle(companion, 0, "face-poke");
}

void PokeBehavior::TransitionToPostTummyPokeAnim::Transition(Companion& companion) {
  ReturnToIdle(companion, 1, "tummy-poke");
}

void IdleBehavior::TransitionToPolaroidFrameReact::Transition(Companion& companion) {
  ReturnToIdle(companion, 2, "photo reaction");
}

}  // namespace quom
