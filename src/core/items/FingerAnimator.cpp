/*
 * Blends one hand's finger joints from their current local rotations towards a target pose, with
 * one weight for the whole hand or one per finger. Both entry points check the sizes first, then
 * pass the joints through BlendJoint.
 */
#include "core/items/FingerAnimator.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(FingerAnimator);

void FingerAnimator::Fields(engine::FieldVisitor& v) {
  v.Visit("wrist", wrist);
  v.Visit("targetBone", targetBone);
  v.Visit("fingers", fingers);
  if (v.reading() && fingers.size() != size_t(kJointCount)) {
    engine::LogError("[FingerAnimator] " + name() + " lists " + std::to_string(fingers.size()) +
                     " finger joints instead of 15");
    fingers.resize(size_t(kJointCount));
  }
}

void FingerAnimator::BlendJoint(int joint, const engine::Quaternion& target, float blend) {
  if (size_t(joint) >= fingers.size()) return;
  engine::Transform* t = fingers[size_t(joint)].Get();
  if (!t) return;
  // Starts from the present rotation, so repeated calls at 0.5 keep closing the gap instead of
  // holding a half-way pose.
  t->SetLocalRotation(engine::Quaternion::LerpUnclamped(t->localRotation(), target, blend));
}

void FingerAnimator::ApplyBlendedFingerPose(std::span<const engine::Quaternion> targets, float blend) {
  if (targets.size() < size_t(kJointCount)) {
    engine::LogError("[FingerAnimator] ApplyBlendedFingerPose needs 15 rotations");
    return;
  }
  for (int i = 0; i < kJointCount; ++i) BlendJoint(i, targets[size_t(i)], blend);
}

void FingerAnimator::ApplyFingerTargetBlend(std::span<const engine::Quaternion> targets,
                                            std::span<const float> blendArray, int blendArrayOffset) {
  // The negative test is needed: -5 cast to size_t plus 5 wraps to 0, and the size test alone
  // would pass.
  if (targets.size() < size_t(kJointCount) || blendArrayOffset < 0 ||
      blendArray.size() < size_t(blendArrayOffset) + kFingerCount) {
    engine::LogError("[FingerAnimator] ApplyFingerTargetBlend: too few rotations or blends");
    return;
  }
  for (int f = 0; f < kFingerCount; ++f) {
    // With offset 5, finger 2 takes blendArray[7] for joints 6, 7 and 8.
    float blend = blendArray[size_t(blendArrayOffset + f)];
    for (int j = 0; j < 3; ++j) BlendJoint(3 * f + j, targets[size_t(3 * f + j)], blend);
  }
}

}  // namespace quom
