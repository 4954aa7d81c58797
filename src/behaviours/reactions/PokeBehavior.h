#pragma once
// Her reaction to pokes of her face, tummy and feet. Face pokes play a reaction by posture and
// side; when they come too often (more than four counted, one forgiven per 4 s of quiet) she
// turns toward the poker and may block and get angry. Tummy and foot pokes make a standing
// companion giggle: a startle, a laughing loop that leans toward the poking side, a recovery.
// The two transition handles let her animation table continue each reaction with the follow-up
// chosen here.

#include <limits>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "companion/animation/CompanionAnimations.h"
#include "core/foundations/Tools.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Transform;
}

namespace quom {

class Item;

class PokeBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit PokeBehavior(Companion& self) : PassiveTask(self, 0) {}

  double    lastPokeTime               = 0;  // game time of the last counted face poke or block
  int       pokeCount                  = 0;  // recent face pokes; above 4 she is fed up
  Animation postFacePokeAnimation      = Animation::NONE;
  Animation postTummyPokeAnim          = Animation::NONE;
  Animation newFacePokedAnimation      = Animation::NONE;  // the reaction last asked for
  double    lastPokeCheekWipeReactTime = -std::numeric_limits<double>::infinity();
  double    lastPokeBlockReactTime     = -std::numeric_limits<double>::infinity();
  engine::Ref<engine::Transform> lastPokeSource;
  Tools::EaseBlend tummyPokeXBlend;                 // sideways lean of the laughing loop, -1..1
  float            pokeLaughTimer              = 0;  // seconds left in the laughing loop
  float            poleLaughRandomLookAtTimer  = 1;  // seconds to the next glance while laughing

  // For her summary: reactions that played, blocks among them, tummy pokes taken.
  int facePokes = 0, blocks = 0, tummyPokes = 0;

  // True when a reaction was played.
  bool AttemptFacePoke(Item* sourceItem);
  bool AttemptTummyPoke(Item* sourceItem);
  bool AttemptFootPoke(Item* sourceItem);
  // False when the item's velocity points away from center, else whether its squared speed
  // exceeds minSqSpeed.
  static bool IsApproachingPointQuickly(const engine::Vector3& center, Item* item, float minSqSpeed);
  void UpdateTummyPokeX();
  void LookAtLastPokeSource();
  // pokeSideIsLeft: 0 right, 1 left (added to a _RIGHT member it gives the _LEFT twin).
  Animation GetFacePokedAnimation(int pokeSideIsLeft);
  Animation GetBlockFacePokeAnimation(int pokeSideIsLeft);
  Animation GetPostFacePokeAnimation(int pokeSideIsLeft);

  void OnUpdate() override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

  // Continue a face-poke reaction with postFacePokeAnimation of that companion's poke reaction.
  class TransitionToPostFacePokeAnim : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPostFacePokeAnim() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };
  // Continue STAND_POKED_TUMMY_IN with postTummyPokeAnim.
  class TransitionToPostTummyPokeAnim : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPostTummyPokeAnim() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };

private:
  // The current-animation cases shared by tummy and foot pokes; false when none applied.
  bool ContinueTummySequence();
  void StartTummySequence();
  // She turns toward the point between the player and the poke source.
  void FaceBetweenPlayerAndPoker();
};

}  // namespace quom
