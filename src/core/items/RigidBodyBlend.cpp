#include "core/items/RigidBodyBlend.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::ConfigurableJoint;
using engine::Quaternion;
using engine::Rigidbody;

REGISTER_COMPONENT(RigidBodyBlend);
REGISTER_COMPONENT(RigidBodyPickupEvent);

bool RigidBodyBlend::Begin(Rigidbody* target, Rigidbody* connectedBody, bool useFixedJoint,
                           OnJointBreakCallback onBreakCallback, float /*connectedMassScale*/) {
  if (!engine::IsAlive(target) || !engine::IsAlive(connectedBody)) return false;
  targetBody = target;
  if (IsValid()) return true;

  if (auto* events = target->gameObject()->GetComponent<RigidBodyPickupEvent>();
      events && events->onPickup.HasListeners()) {
    const engine::Ref<RigidBodyBlend> self(this);
    const engine::Ref<Rigidbody>      holder(connectedBody);
    events->onPickup.Invoke();
    // Content ran: a listener may have destroyed either body or this grab, and a joint added
    // to a destroyed object would not exist.
    if (!self || !targetBody || !holder) return false;
  }
  engine::GameObject* grabbed = target->gameObject();

  if (useFixedJoint) {
    auto* fixed = grabbed->AddComponent<engine::FixedJoint>();
    fixed->SetConnectedBody(connectedBody);
    joint = fixed;
  } else {
    auto* cj = grabbed->AddComponent<ConfigurableJoint>();
    cj->SetAutoConfigureConnectedAnchor(false);
    cj->SetConnectedBody(connectedBody);
    cj->SetAnchor(engine::Vector3::zero());
    cj->SetConnectedAnchor(engine::Vector3::zero());
    cj->SetXMotion(engine::ConfigurableJointMotion::LOCKED);
    cj->SetYMotion(engine::ConfigurableJointMotion::LIMITED);
    cj->SetZMotion(engine::ConfigurableJointMotion::LIMITED);
    engine::JointDrive drive = cj->xDrive();
    drive.positionSpring = kDriveSpring;
    drive.positionDamper = kDriveDamper;
    cj->SetXDrive(drive);
    cj->SetYDrive(drive);
    cj->SetZDrive(drive);
    engine::SoftJointLimit limit = cj->linearLimit();
    limit.limit = kLinearLimit;
    cj->SetLinearLimit(limit);
    cj->SetSlerpDrive(drive);
    cj->SetRotationDriveMode(engine::RotationDriveMode::SLERP);
    joint = cj;
  }
  onJointBreakCallback = std::move(onBreakCallback);
  startLocalRotation   = grabbed->transform()->rotation();
  jointOffset          = connectedBody->transform()->rotation();
  return true;
}

bool RigidBodyBlend::IsValid() const {
  engine::Joint* j = joint.Get();
  return j && j->connectedBody() != nullptr;
}

void RigidBodyBlend::Blend(float blendValue, const engine::Vector3& /*targetLocalPos*/,
                           const Quaternion& targetLocalRot, float additionalConnectedMassScale) {
  if (!IsValid()) {
    BreakPath();
    return;
  }
  engine::Joint* j = joint.Get();
  if (j->kind() == engine::JointKind::CONFIGURABLE) {
    // With the joint's default axes the local-space conversion is inverse(wanted) * start.
    const Quaternion wanted = jointOffset * targetLocalRot;
    const Quaternion target = Quaternion::Inverse(wanted) * startLocalRotation;
    static_cast<ConfigurableJoint*>(j)->SetTargetRotation(target);
  }
  // Each change of mass scale rebuilds the library joint, so an unchanged value is left alone.
  const float scale = 1.0f + blendValue * additionalConnectedMassScale;
  if (std::fabs(j->massScale() - scale) > 1e-6f) j->SetMassScale(scale);
}

void RigidBodyBlend::Break() { BreakPath(); }

void RigidBodyBlend::OnJointBreak(float) { BreakPath(); }

void RigidBodyBlend::BreakPath() {
  if (!onJointBreakCallback) return;
  // Cleared before it runs: the holder's release breaks this grab again from inside the
  // callback, and that nested call must find nothing to do.
  OnJointBreakCallback callback = std::move(onJointBreakCallback);
  onJointBreakCallback          = nullptr;
  callback();
  if (engine::Joint* j = joint.Get()) {
    engine::Destroy(j);
    joint = nullptr;
    if (Rigidbody* body = targetBody.Get()) {
      auto* events = body->gameObject()->GetComponent<RigidBodyPickupEvent>();
      if (events && events->onDrop.HasListeners()) events->onDrop.Invoke();
    }
  }
  engine::Destroy(this);
}

}  // namespace quom
