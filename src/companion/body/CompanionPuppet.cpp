// Her physical body: set-up, the ground probe under the pelvis, the push that keeps the pelvis
// at its animated height above the ground, and the body following her object's activation.
#include <algorithm>

#include "behaviours/tasks/Autonomy.h"
#include "companion/body/BodyPartItem.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "companion/body/OwnTriggerPairs.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"

namespace quom {

Marionel* Companion::marionel() {
  if (!m_puppetSetUp && m_created && gameObject()->activeInHierarchy()) InitPuppet();
  return readyBody();
}

Marionel* Companion::readyBody() const {
  Marionel* body = m_marionel.Get();
  return m_puppetSetUp && body && body->initiated() && body->muscles.size() >= 16 ? body : nullptr;
}

engine::Rigidbody* Companion::spine1RigidBody() {
  Marionel* body = marionel();
  return body ? body->muscles[0].rigidbody : nullptr;
}

engine::Rigidbody* Companion::headRigidBody() {
  Marionel* body = marionel();
  return body ? body->muscles[3].rigidbody : nullptr;
}

// At her first step or first use, once her body's colliders are in the simulation.
void Companion::InitPuppet() {
  m_puppetSetUp = true;
  Marionel* body = m_marionel.Get();
  if (!body) {
    for (engine::Transform* child : transform()->children())
      if ((body = child->gameObject()->GetComponent<Marionel>())) break;
    if (!body) return;
    m_marionel = engine::Ref<Marionel>(body);
  }
  body->transform()->SetPositionAndRotation(transform()->position(), transform()->rotation());
  body->FixMusclePositionsAndRotations();
  if (!body->Initiate()) return;
  if (body->muscles.size() < 16) {
    engine::LogError("[Companion] " + gameObject()->name() + ": her body has " + std::to_string(body->muscles.size()) +
                     " muscles, 16 are needed; she stays without one");
    return;
  }
  for (Muscle& muscle : body->muscles) muscle.SetEnableAngularLimits(muscle.props.alwaysOnAngularLimits);
  body->transform()->SetParent(nullptr, true);
  body->SetEnableInternalCollisions(false);
  if (engine::Rigidbody* pelvis = body->muscles[0].rigidbody) pelvis->SetUseGravity(false);
  BodyPartItem::ClaimParts(*this, *body);
  IgnoreOwnTriggerPairs(*this, *body);
}

void Companion::RecalculateGroundHeight() {
  engine::Rigidbody* pelvis = spine1RigidBody();
  engine::Transform* bone   = pelvis ? marionel()->muscles[0].target.Get() : nullptr;
  if (!pelvis || !bone) return;
  const engine::Vector3 r = engine::Random::insideUnitSphere();
  const engine::Vector3 origin = pelvis->position() + engine::Vector3(r.x, 0, r.z) * balanceRadius;
  const engine::Vector3 v = pelvis->velocity();
  // The pelvis bone's height in the armature is along the rig's own up axis (y here); faster
  // movement reaches further down.
  const float length = bone->localPosition().y + 0.2f + std::min(0.07f * (v.x * v.x + v.z * v.z), 0.4f);
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(origin, engine::Vector3::down(), hit, length, worldMask,
                                engine::QueryTriggerInteraction::Ignore)) {
    groundHeight.reset();
    return;
  }
  // The hit is not padded along the normal: her armature root stands on the floor itself.
  const float h = hit.point.y;
  groundHeight  = groundHeight ? (*groundHeight + h) / 2 : h;
}

void Companion::StandOnGround(std::optional<float> ground) {
  engine::Rigidbody* pelvis = spine1RigidBody();
  if (!ground || !pelvis) return;
  Marionel*     body  = marionel();
  const Muscle& hips  = body->muscles[0];
  const float   error = (hips.targetAnimatedY() - anchor()->position().y) - (pelvis->worldCenterOfMass().y - *ground);
  const float   k     = body->pinWeight * hips.props.pinWeight();
  const engine::Vector3 v = pelvis->velocity();
  const float horizontal  = engine::Vector2(v.x, v.z).magnitude();
  float lift = std::min(4 * horizontal + standingForce, 12.0f) * std::clamp(error, 0.0f, maxStandingForce) * k;
  // Risen to the animation's height, her rise stops there: her pelvis has no gravity, and stood
  // up fast from a crouch (an idle asked for at the bottom of a reach) it kept the speed the
  // push and her straightening legs gave it, flew off the floor and she fell with no ground
  // under her.
  if (error < 0 && v.y > 0) lift = -v.y * k;
  pelvis->AddForce(engine::Vector3(-v.x * body->pinWeight * k, lift, -v.z * body->pinWeight * k), engine::ForceMode::VelocityChange);
}

// Her body is detached from her at set-up, so it follows her object's state by hand.
void Companion::OnEnable() {
  Character::OnEnable();
  if (Marionel* body = m_marionel.Get(); body && body->transform()->parent() != transform())
    body->gameObject()->SetActive(true);
}

void Companion::OnDisable() {
  // Her chains stay quiet while she is off; the queue waits for her next step.
  if (m_autonomy) m_autonomy->UnregisterInProgress();
  if (Marionel* body = m_marionel.Get(); body && body->transform()->parent() != transform())
    body->gameObject()->SetActive(false);
  Character::OnDisable();
}

void Companion::OnEngineDetach() {
  // Her tasks' unhooking may still reach all of her: here, not when her members are going.
  if (m_autonomy) m_autonomy->UnregisterInProgress();
  if (Marionel* body = m_marionel.Get(); body && body->transform()->parent() != transform())
    engine::Destroy(body->gameObject());
  Character::OnEngineDetach();
}

}  // namespace quom
