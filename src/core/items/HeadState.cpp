/*
 * Hangs an item on the head body: WearOnHead places it, starts a driven grab and then registers
 * the pickup, while GetRigidBodyBlendConnectedAnchor gives the pose the grab aims for, with no
 * offset and no turn.
 */
#include "core/items/HeadState.h"

#include "core/items/Item.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(HeadState);

void HeadState::Fields(engine::FieldVisitor& v) {
  OccupyState::Fields(v);
  v.Visit("headRigidBody", headRigidBody);
}

void HeadState::WearOnHead(Item* item, const engine::Vector4& localPosAndPitch, HoldType, float blendDuration) {
  if (!engine::IsAlive(item)) return;
  engine::Rigidbody* body = item->rigidBody();
  // An attached item has no body to joint, so it is left as it was, neither moved nor picked up.
  if (!body) return;
  item->transform()->SetLocalPosition(engine::Vector3(localPosAndPitch.x, localPosAndPitch.y, localPosAndPitch.z));
  BeginRigidBodyGrab(body, headRigidBody.Get(), /*useFixedJoint=*/false, HoldType::OBJECT, blendDuration);
  Pickup(item);
}

void HeadState::GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) {
  targetLocalPos = engine::Vector3::zero();
  targetLocalRot = engine::Quaternion::identity();
}

}  // namespace quom
