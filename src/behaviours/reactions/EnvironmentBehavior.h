#pragma once
// Her flinch from a spill or a splash that hits her: standing, she throws up a splashed
// animation toward the side it came from (a splash during the flinch keeps her flinching), is
// pushed a little away from it and turns to face it. Flour on her counts for the player's
// objective; a flinch that starts may sour her mood.

#include "behaviours/jobs/PassiveBehaviors.h"
#include "engine/math/Math.h"
#include "props/substances/SubstanceSpill.h"

namespace quom {

class EnvironmentBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit EnvironmentBehavior(Companion& self) : PassiveTask(self, PassiveBehaviors::kNever) {}

  Animation initiateListenEntryAnim = Animation::NONE;  // the splashed animation last asked for

  // For her summary: the spills and splashes she reacted to.
  int splashes = 0;

  // True when she reacted; particlePosition is where the splash came from (world).
  bool AttemptReactToSubstanceSpill(SubstanceSpill::Substance substanceType, const engine::Vector3& particlePosition);
  // sourceSide: true for her right. NONE unless she stands.
  Animation GetAvailableSplashedReactAnim(bool sourceSide);
  // The same for a companion (false without her passive table).
  static bool AttemptReactToSubstanceSpill(Companion& her, SubstanceSpill::Substance substanceType,
                                           const engine::Vector3& particlePosition);

  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;
};

}  // namespace quom
