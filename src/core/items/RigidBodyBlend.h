#pragma once
// The grab joint: joins a grabbed body to a holder's body with a fixed joint (hands) or a
// driven configurable joint (the head), eased by the holder each physics step, and reports a
// break back to the holder exactly once. One component per grab, added to the grabbed body's
// object; it destroys itself (with its joint) when the grab ends.

#include <functional>

#include "core/items/RigidBodyPickupEvent.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Joint;
class Rigidbody;
}  // namespace engine

namespace quom {

class RigidBodyBlend : public engine::Component {
public:
  using OnJointBreakCallback = std::function<void()>;

  // The grip of a driven (configurable) grab; stiff enough to carry a hat through a head turn.
  static constexpr float kDriveSpring = 100000.0f;
  static constexpr float kDriveDamper = 10.0f;
  static constexpr float kLinearLimit = 10.0f;

  engine::Ref<engine::Joint>     joint;
  OnJointBreakCallback           onJointBreakCallback;  // cleared once it has fired
  engine::Quaternion             startLocalRotation = engine::Quaternion::identity();  // grabbed body, world
  engine::Quaternion             jointOffset        = engine::Quaternion::identity();  // holder body, world
  engine::Ref<engine::Rigidbody> targetBody;

  // Makes the joint; true when one exists afterwards. A missing body makes nothing, and a
  // second call while a joint exists is ignored. False, without a joint, when an onPickup
  // listener destroyed either body or this component. connectedMassScale is not used.
  bool Begin(engine::Rigidbody* targetBody, engine::Rigidbody* connectedBody, bool useFixedJoint,
             OnJointBreakCallback onBreakCallback, float connectedMassScale = 1.0f);
  // The joint exists and still has its holder body.
  bool IsValid() const;
  // One easing step: the target rotation (configurable joints) and 1 + blend * extra mass scale.
  void Blend(float blendValue, const engine::Vector3& targetLocalPos, const engine::Quaternion& targetLocalRot,
             float additionalConnectedMassScale);
  // The break path, the same as a physical break.
  void Break();
  // Also what the physics engine's break notice of the object runs.
  void OnJointBreak(float breakForce) override;
  void OnJointBreak() { BreakPath(); }

private:
  void BreakPath();
};

}  // namespace quom
