/*
 * Supplies her default behaviour's refusal, with the animation chosen by tiredness, and a gesture
 * handler that logs the gesture and returns false to decline it.
 */
#include "behaviours/standins/IdleBehavior.h"

#include <string>

#include "companion/Companion.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

void IdleBehavior::PlayAvailableRefuseAnimation() {
  engine::Log("[Behaviour stand-in] IdleBehavior.PlayAvailableRefuseAnimation");
  self.SetTargetAnimation(self.IsTired() ? CompanionAnimations::Animation::STAND_TIRED_REFUSE
                                         : CompanionAnimations::Animation::STAND_REFUSE);
}

bool IdleBehavior::OnGesture(Item* source, Gesture gesture) {
  // A null source is accepted and logged as "nothing", so its name is read only when there is one.
  engine::Log("[Behaviour stand-in] IDLE: no answer to the " + std::string(engine::EnumName(gesture)) + " gesture of " +
              (source ? source->gameObject()->name() : std::string("nothing")) + " yet");
  return false;
}

}  // namespace quom
