#pragma once
// Stand-in for the companion's own hand holders until her hands land: a hand holder with no
// arm, hold forms or grab of its own. It only answers what it holds, so her arm parts can ask
// whether her hand is busy.

#include "core/items/HandState.h"

namespace quom {

class PlainHandState : public HandState {
public:
  void Awake() override;
  void OnPreApplyHoldingTransform(Item*) override {}
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override {
    targetLocalPos = engine::Vector3::zero();
    targetLocalRot = engine::Quaternion::identity();
  }
};

}  // namespace quom
