/*
 * Logs that she likes the outfit, then asks her companion for STAND_OUTFIT_LIKE; it keeps no state
 * between calls.
 */
#include "behaviours/reactions/ClothingBehavior.h"

#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

void ClothingBehavior::AttemptReactToOutfitChange() {
  engine::Log("[Clothing] " + self.gameObject()->name() + " likes her outfit");
  self.SetTargetAnimation(CompanionAnimations::Animation::STAND_OUTFIT_LIKE);
}

}  // namespace quom
