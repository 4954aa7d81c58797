#pragma once
// The canyon's first start as most scene tests and input scripts are written for it: she stands
// at her first-start spot turned toward the player's start, and the donut does not draw her (the
// scene turns her toward it, and she fetches and eats it first). A test sets this stage right
// after loading the scene.

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"
#include "companion/save/FirstLoad.h"
#include "core/director/GameDirector.h"
#include "engine/math/Math.h"

namespace quom::test {

inline constexpr float kHeadingToThePlayer = 200;  // degrees: from her first-start spot toward his start
inline constexpr float kHeadingToTheDonut  = 42;   // degrees: from there toward the donut

// Highly desirable items no longer draw her, and a walk to one already begun is dropped.
inline void LeaveTheDonut(Companion& her) {
  if (IdleBehavior* idle = her.active() ? her.active()->idle() : nullptr) idle->IgnoreDesirableItems(1e9f);
  if (Autonomy* tree = her.autonomy()) tree->RemoveFromQueue("pickup interest");
}

// Turns her first-start spot to heading (degrees) before she comes; false without a first start.
inline bool TurnHerFirstStart(float heading) {
  GameDirector* director = GameDirector::instance.Get();
  if (!director || !director->firstLoad) return false;
  director->firstLoad->transform()->SetRotation(engine::Quaternion::Euler(0, heading, 0));
  return true;
}

// Call right after loading the scene: her first start turns her toward the player's start (she
// comes facing him), steps with step() until she has come (at most 60 steps) and leaves the
// donut (LeaveTheDonut). Returns her, or nullptr when she did not come.
template <class Step>
Companion* FaceThePlayerAtTheFirstStart(Step step) {
  const engine::Quaternion heading = engine::Quaternion::Euler(0, kHeadingToThePlayer, 0);
  TurnHerFirstStart(kHeadingToThePlayer);
  Companion* already = GameDirector::FirstRegisteredCompanion();
  Companion* her     = already;
  for (int i = 0; i < 60 && !her; ++i) {
    step();
    her = GameDirector::FirstRegisteredCompanion();
  }
  if (!her) return nullptr;
  if (already) her->Teleport(her->anchor()->position(), heading);  // too late for her first start
  LeaveTheDonut(*her);
  return her;
}

}  // namespace quom::test
