#pragma once
// One hand's bones: fifteen finger joints (finger f has entries 3f, 3f+1, 3f+2), the wrist,
// and the grab target where held things sit.

#include <array>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace quom {

class FingerAnimator : public engine::Component {
public:
  static constexpr int kFingerCount = 5;
  static constexpr int kJointCount  = 15;

  // [Content]
  engine::Ref<engine::Transform>              wrist;
  engine::Ref<engine::Transform>              targetBone;
  std::vector<engine::Ref<engine::Transform>> fingers = std::vector<engine::Ref<engine::Transform>>(kJointCount);

  engine::Transform* hand() const { return transform(); }

  void Fields(engine::FieldVisitor& v) override;

  // Every joint: unclamped normalised lerp from its local rotation to the target at blend.
  void ApplyBlendedFingerPose(std::span<const engine::Quaternion> targetLocalRotations, float blend);
  // Finger f's three joints blend by blendArray[blendArrayOffset + f].
  void ApplyFingerTargetBlend(std::span<const engine::Quaternion> targetLocalRotations,
                              std::span<const float> blendArray, int blendArrayOffset);

private:
  void BlendJoint(int joint, const engine::Quaternion& target, float blend);
};

}  // namespace quom
