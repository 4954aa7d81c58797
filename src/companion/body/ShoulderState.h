#pragma once
// A shoulder holder (slots SHOULDER_RIGHT and SHOULDER_LEFT): where a bag worn over the
// shoulder would hang. Nothing in the game puts an item into one, so it stays unoccupied; code
// reads whether it is occupied and what it holds.

#include "core/items/OccupyState.h"

namespace quom {

class ShoulderState : public OccupyState {
public:
  // The held item's object goes back to the items layer.
  void OnPreDropItem() override;
  // The held item's object goes to the item-detector layer.
  void OnPostPickupItem() override;
  // A body held by the shoulder is driven to no rotation relative to it.
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override {
    targetLocalPos = engine::Vector3::zero();
    targetLocalRot = engine::Quaternion::identity();
  }
};

}  // namespace quom
