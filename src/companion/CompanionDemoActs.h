#pragma once
// An act of the companion demo, a stand-in until the behaviours exist: a hard throw at a
// companion's head at a set time.

#include "engine/core/Fields.h"
#include "engine/core/Object.h"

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

}  // namespace quom
