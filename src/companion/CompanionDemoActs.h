#pragma once
// Two acts of the companion demo, stand-ins until the behaviours and the developer console
// exist: a hard throw at a companion's head at a set time, and a key that drops the nearest
// companion as the console's "ragdoll 0.5" would.

#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"

namespace engine {
class Rigidbody;
}

namespace quom {

class Companion;

struct CompanionDemoThrow {
  engine::Ref<engine::Rigidbody> item;       // what is thrown; none: no throw
  float                          at    = 0;  // game seconds since the start
  float                          speed = 8;  // m/s when it leaves
  bool                           done  = false;

  void Fields(engine::FieldVisitor& v);
  // Once, at its time: the item is put 1.2 m in front of the first companion's head and sent at it.
  void Step(double now);
};

struct CompanionDemoRagdollKey {
  engine::KeyCode key = engine::KeyCode::K;
  void Fields(engine::FieldVisitor& v);
  // In the window: the key drops the companion nearest to the main camera.
  void Update();
};

}  // namespace quom
