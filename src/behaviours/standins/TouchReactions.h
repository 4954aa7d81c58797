#pragma once
// Stand-ins for the headpat and poke reactions until they are built: they sit in the HEADPAT
// and POKE slots, count every attempt and start nothing; the first touch each of them declines
// is logged. A tummy poke is taken while `accept` is set (the player's pointing hand then plays
// its poke), every other attempt is declined. The poke's transition handles return her to idle
// (BehaviourHandles.h).

#include "behaviours/jobs/PassiveBehaviors.h"
#include "companion/animation/CompanionAnimations.h"

namespace quom {

class HeadpatBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HeadpatBehavior(Companion& self) : PassiveTask(self, 0) {}
  int attempts = 0;
  // Declined.
  bool AttemptBeginHeadpat(Item* source);
  bool IsHeadpatActive() const { return false; }

private:
  bool m_logged = false;
};

class PokeBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit PokeBehavior(Companion& self) : PassiveTask(self, 0) {}
  int  facePokeAttempts  = 0;
  int  footPokeAttempts  = 0;
  int  tummyPokeAttempts = 0;
  bool accept            = true;  // the tummy poke's answer
  bool AttemptFacePoke(Item* source);
  bool AttemptFootPoke(Item* source);
  bool AttemptTummyPoke(Item* source);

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

private:
  bool m_logged = false;
};

}  // namespace quom
