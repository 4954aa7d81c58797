/*
 * Turns one emitted splash into a water reaction for each companion near it. It walks the
 * director's characters, drops those that don't qualify, logs each hit and passes her on with the
 * splash position to the environment behaviour's spill handling.
 */
#include "behaviours/standins/WaterSplashParticleCallback.h"

#include <cstdio>
#include <string>
#include <vector>

#include "behaviours/reactions/EnvironmentBehavior.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/Log.h"

namespace quom {

void WaterSplashParticleCallback::OnWaterSplashEmitted(const engine::Vector3& position, const Character* madeBy) {
  // A copy: a reaction may change the set.
  const std::vector<engine::Ref<Character>> characters = GameDirector::characters().objects;
  for (const engine::Ref<Character>& ref : characters) {
    Character* c = ref.Get();
    // The type check is what makes the static cast below valid.
    if (!c || c == madeBy || c->characterType() != Character::Type::COMPANION) continue;
    auto& her = static_cast<Companion&>(*c);
    // Measured in three dimensions, height included; a distance of exactly 1.5 still counts as a
    // hit.
    if (engine::Vector3::Distance(her.floorPos(), position) > kReach) continue;
    char at[64];
    std::snprintf(at, sizeof(at), "(%.2f, %.2f, %.2f)", double(position.x), double(position.y), double(position.z));
    engine::Log("[Behaviour stand-in] the water splash at " + std::string(at) + " reaches " + her.sessionReferenceName() +
                " (within 1.5 m; its particles do not collide yet)");
    OnWaterCollision(her, position);
  }
}

void WaterSplashParticleCallback::OnWaterCollision(Companion& her, const engine::Vector3& sourcePosition) {
  EnvironmentBehavior::AttemptReactToSubstanceSpill(her, SubstanceSpill::Substance::WATER, sourcePosition);
}

}  // namespace quom
