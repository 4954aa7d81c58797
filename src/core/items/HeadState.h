#pragma once
// A head holder: wears hats. A worn item hangs on a driven joint that pulls it onto the head
// body and turns it with the head.

#include "core/items/OccupyState.h"

namespace engine {
class Rigidbody;
}  // namespace engine

namespace quom {

class HeadState : public OccupyState {
public:
  // [Content]
  engine::Ref<engine::Rigidbody> headRigidBody;

  void Fields(engine::FieldVisitor& v) override;

  // Puts the item on the head: local position from the first three components (the pitch is
  // not applied), a driven grab of blendDuration seconds, then the pickup. A hat already worn
  // is released by the new grab. The grab is always of hold type OBJECT.
  void WearOnHead(Item* item, const engine::Vector4& localPosAndPitch, HoldType holdType, float blendDuration);

  // A worn item is driven to the head body's own rotation.
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override;
};

}  // namespace quom
