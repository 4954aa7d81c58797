#pragma once
// Stand-in for the player avatar until its own code lands: a registered character with the
// two hands and the reflection refresher the core reaches.

#include <cstdint>

#include "core/Character.h"
#include "core/standins/RealtimeReflectionController.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace quom {

// A player hand as the settings' VR preset sees it.
class PlayerHandState {
public:
  void SetAbsoluteVROffsets(const engine::Vector3& position, const engine::Vector3& eulerDegrees, bool save) {
    absoluteVRPositionOffset      = position;
    absoluteVRRotationEulerOffset = eulerDegrees;
    saved                         = save;
    ++calls;
  }
  engine::Vector3 absoluteVRPositionOffset;
  engine::Vector3 absoluteVRRotationEulerOffset;
  bool            saved = false;
  int             calls = 0;
};

class Player : public Character {
public:
#define QUOM_PLAYER_ANIMATION_LIST(X) X(NONE, 0) X(IDLE, 1)
  ENGINE_ENUM_NESTED(Animation, int32_t, QUOM_PLAYER_ANIMATION_LIST)
#undef QUOM_PLAYER_ANIMATION_LIST
#define QUOM_VR_CONTROL_TYPE_LIST(X) X(TRACKPAD, 0) X(TELEPORT, 1)
  ENGINE_ENUM_NESTED(VRControlType, int32_t, QUOM_VR_CONTROL_TYPE_LIST)
#undef QUOM_VR_CONTROL_TYPE_LIST

  // [Content]
  engine::Ref<RealtimeReflectionController> m_reflectionController;

  engine::Ref<RealtimeReflectionController> reflectionController() const { return m_reflectionController; }
  PlayerHandState& rightHandState() { return m_rightHand; }
  PlayerHandState& leftHandState() { return m_leftHand; }

  void Fields(engine::FieldVisitor& v) override {
    Character::Fields(v);
    v.Visit("m_reflectionController", m_reflectionController);
  }

  engine::Vector3 CalculateFloorPosition() override;
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override {}
  void OnCharacterFixedUpdate() override {}
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}

private:
  PlayerHandState m_rightHand;
  PlayerHandState m_leftHand;
};

}  // namespace quom
