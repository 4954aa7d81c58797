// The splash reaction.
#include "behaviours/reactions/EnvironmentBehavior.h"

#include <string>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "player/Player.h"

namespace quom {

using engine::Vector3;
using A = Companion::Animation;

// A splash while either start animation is current moves on to the loop. Once the loop is current,
// the next splash asks for a start again, on the side it came from.
A EnvironmentBehavior::GetAvailableSplashedReactAnim(bool right) {
  if (self.bodyState() != BodyState::STAND) return A::NONE;
  const A now = self.currentAnim();
  if (now == A::STAND_SPLASHED_START_RIGHT || now == A::STAND_SPLASHED_START_LEFT) return A::STAND_SPLASHED_LOOP;
  return right ? A::STAND_SPLASHED_START_RIGHT : A::STAND_SPLASHED_START_LEFT;
}

bool EnvironmentBehavior::AttemptReactToSubstanceSpill(SubstanceSpill::Substance substanceType, const Vector3& from) {
  // Within 10 degrees of straight ahead either side may count.
  const float b     = Tools::Bearing(self.anchor(), from);
  // The random term shifts the bearing by -10 to +10 degrees: a bearing of 4 counts as right when
  // value() exceeds 0.3, about 70% of the time, while 15 counts as right at any roll.
  const bool  right = b - 10 + 20 * engine::Random::value() > 0;
  const A anim = GetAvailableSplashedReactAnim(right);
  if (anim == A::NONE) return false;
  if (anim != self.currentAnim() && anim != self.targetAnim()) {
    // Stored before the request, so that OnAnimationChange can match the change even if it is
    // reported during the call.
    initiateListenEntryAnim = anim;
    self.SetTargetAnimation(anim);
  }
  if (substanceType == SubstanceSpill::Substance::FLOUR)
    if (Player* player = GameDirector::player.Get()) player->CompleteAchievement(Player::ObjectiveType::POUR_FLOUR_ON_HEAD);
  if (LocomotionBehaviors* walk = self.locomotion()) {
    // The height is dropped before normalizing, so a splash from overhead still pushes her along
    // the floor.
    Vector3 away = self.floorPos() - from;
    away.y       = 0;
    walk->PlayForce(away.normalized(), 0.8f);
  }
  self.SetTargetAnimation(anim);
  // The position is captured by value, because the facing can ask for it after this call has
  // returned.
  AutonomyFaceDirection::InterruptFacing(self, [from]() -> std::optional<Vector3> { return from; }, 2);
  ++splashes;
  engine::Log("[Companion] " + self.gameObject()->name() + " is splashed with " + std::string(engine::EnumName(substanceType)) +
              " from her " + (right ? "right" : "left") + ": " + std::string(engine::EnumName(anim)));
  return true;
}

bool EnvironmentBehavior::AttemptReactToSubstanceSpill(Companion& her, SubstanceSpill::Substance substanceType,
                                                       const Vector3& particlePosition) {
  EnvironmentBehavior* reaction = her.passive() ? her.passive()->environment() : nullptr;
  return reaction && reaction->AttemptReactToSubstanceSpill(substanceType, particlePosition);
}

// Costs one happiness in about 40% of the matching changes. The NONE test keeps the starting value
// of initiateListenEntryAnim from matching a change to NONE.
void EnvironmentBehavior::OnAnimationChange(Animation, Animation newAnim) {
  if (newAnim == initiateListenEntryAnim && newAnim != A::NONE && engine::Random::value() > 0.6f) self.ShiftHappiness(-1);
}

}  // namespace quom
