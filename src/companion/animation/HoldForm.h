#pragma once
// One authored hand pose for holding an item: finger rotations, the hand's size and aim, and
// its arm target. Content data only; the companion holds items through the hold-form states
// of her hand layers instead.

#include <array>

#include "engine/math/Math.h"

namespace quom {

struct HoldForm {
  static constexpr int kFingerJoints = 15;  // 5 fingers x 3 joints, thumb first

  bool                                         rightHandOnly = false;
  float                                        handSize      = 1;
  engine::Vector3                              normal;
  std::array<engine::Quaternion, kFingerJoints> fingers = ZeroRotations();  // zero until authored
  engine::Vector3                              targetBoneLocalPos;
  engine::Quaternion                           targetBoneLocalRotation{0, 0, 0, 0};
  float                                        handPitch = 0;
  float                                        handYaw   = 0;
  float                                        handRoll  = 0;
  engine::Vector3                              localHandTarget;
  engine::Vector3                              localHandPole;
  bool                                         keepYawOffset = false;

private:
  static constexpr std::array<engine::Quaternion, kFingerJoints> ZeroRotations() {
    std::array<engine::Quaternion, kFingerJoints> zero{};
    for (auto& q : zero) q = engine::Quaternion(0, 0, 0, 0);
    return zero;
  }
};

}  // namespace quom
