#pragma once
// A character that does nothing: someone else who holds a queue, a bed or a door.

#include "core/items/Character.h"
#include "engine/core/Transform.h"

namespace quom::test {

class IdleCharacter : public Character {
public:
  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override {}
  void OnCharacterFixedUpdate() override {}
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}
};

}  // namespace quom::test
