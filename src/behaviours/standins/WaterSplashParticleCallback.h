#pragma once
// Stand-in for the world's water splash particles hitting characters, until the world builds
// them: when the water splash effect is emitted, every companion within 1.5 m of it is hit,
// from the splash's position, as the particles' collision would report it. Logged at each hit.
// The particles themselves still collide with nothing, and a player in reach gets no splash on
// his screen.

#include "engine/math/Math.h"

namespace quom {

class Character;
class Companion;

class WaterSplashParticleCallback {
public:
  static constexpr float kReach = 1.5f;  // metres from her floor position

  // The splash effect was emitted at `position`; `madeBy` (none: nobody) is the character whose
  // own footsteps made it, who is not splashed by it.
  static void OnWaterSplashEmitted(const engine::Vector3& position, const Character* madeBy);
  // A splash from `sourcePosition` hit her: her splash reaction with water.
  static void OnWaterCollision(Companion& her, const engine::Vector3& sourcePosition);
};

}  // namespace quom
