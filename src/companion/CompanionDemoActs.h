#pragma once
// An act of the companion demo, a stand-in until the developer console exists: a key that drops
// the nearest companion as the console's "ragdoll 0.5" would. (A throw at her head is a player's
// act: content/input/throw.json.)

#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"

namespace quom {

struct CompanionDemoRagdollKey {
  engine::KeyCode key = engine::KeyCode::K;
  void Fields(engine::FieldVisitor& v);
  // In the window: the key drops the companion nearest to the main camera.
  void Update();
};

}  // namespace quom
