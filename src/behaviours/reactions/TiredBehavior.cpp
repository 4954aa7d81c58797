// Tiredness.
#include "behaviours/reactions/TiredBehavior.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace quom {

using A = Companion::Animation;

bool TiredBehavior::tired() const { return self.Tired; }

bool TiredBehavior::IsTiringSunPitch(float pitch) {
  return pitch > tiredSunPitchRadianStart && pitch < tiredSunPitchRadianEnd;
}

void TiredBehavior::BecomeTired() {
  // Repeated calls must stop here, or each would add another 4 happiness and make her show the
  // transition again.
  if (self.Tired) return;
  self.Tired = true;
  self.ShiftHappiness(4);
  hasShownTired = false;
  ++timesTired;
  engine::Log("[Companion] " + self.gameObject()->name() + " is tired");
}

void TiredBehavior::UpdateTired() {
  // The countdown runs only while she stands idle; at other times it pauses and keeps its value.
  if (!self.IsCurrentAnimationIdle() || self.bodyState() != BodyState::STAND) return;
  rubEyesTimer -= engine::Time::deltaTime();
  if (rubEyesTimer >= 0) return;
  const HandState* right = self.rightHandState();
  // The timer is not refilled here but when the rub starts, in OnAnimationChange. Until then it
  // stays below zero and the request is repeated.
  self.SetTargetAnimation(right && right->heldItem ? A::STAND_TIRED_RUB_EYES_RIGHT : A::STAND_TIRED_RUB_EYES_LEFT);
}

void TiredBehavior::OnUpdate() {
  if (!self.Tired) {
    const SkyDirector* sky = GameDirector::skyDirector.Get();
    if (sky && IsTiringSunPitch(sky->sunPitchRadian())) BecomeTired();
  }
  if (!self.Tired) return;
  if (hasShownTired) {
    UpdateTired();
  } else if (self.IsCurrentAnimationIdle()) {
    // Asked for on each idle update until STAND_TIRED_LOCOMOTION begins and sets hasShownTired, so
    // a request that is not taken up is not lost.
    self.SetTargetAnimation(A::STAND_TO_STAND_TIRED);
  }
}

void TiredBehavior::OnAnimationChange(Animation, Animation newAnim) {
  if (newAnim == A::STAND_TIRED_LOCOMOTION) hasShownTired = true;
  // The next rub comes after 45 to 60 s of idle standing.
  if (newAnim == A::STAND_TIRED_RUB_EYES_RIGHT || newAnim == A::STAND_TIRED_RUB_EYES_LEFT)
    rubEyesTimer = 45 + 15 * engine::Random::value();
}

}  // namespace quom
