#pragma once
// Stand-in for the behaviours' own transition handles until the poke and idle behaviours
// exist: each follow-up the behaviour would choose (face-poke, tummy-poke, photo reaction)
// returns to the companion's idle instead, and says so once in the log.

#include "companion/animation/CompanionAnimations.h"

namespace quom {

struct BehaviourHandleStandIns {
  static void Reset();  // the once-per-process log lines may come again
};

class PokeBehavior {
public:
  class TransitionToPostFacePokeAnim : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPostFacePokeAnim() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };
  class TransitionToPostTummyPokeAnim : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPostTummyPokeAnim() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };
};

class IdleBehavior {
public:
  class TransitionToPolaroidFrameReact : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPolaroidFrameReact() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };
};

}  // namespace quom
