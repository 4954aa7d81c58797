// The companion stand-in's operations.
#include "core/standins/Companion.h"

#include <cmath>

#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(Companion);

void Companion::Fields(engine::FieldVisitor& v) {
  Character::Fields(v);
  v.Visit("m_headBone", m_headBone);
  v.Visit("m_rightArm", m_rightArm);
  v.Visit("m_leftArm", m_leftArm);
  v.Visit("m_eyes", m_eyes);
  v.Visit("m_voices", m_voices);
}

void Companion::OnCharacterAwake() {
  m_loadedVoices.clear();
  for (const std::string& name : m_voices) m_loadedVoices.push_back(Voice::Load(name));
}

bool Companion::IgnorePersistance() {
  return !gameObject()->activeInHierarchy() || disablePersistance;
}

engine::Transform* Companion::headBone() const {
  if (engine::Transform* head = m_headBone.Get()) return head;
  return transform();
}

void Companion::Teleport(const engine::Vector3& position, const engine::Quaternion& rotation) {
  transform()->SetPositionAndRotation(position, rotation);
  m_marionel.ClearVelocities();
}

void Companion::ForceImmediatePose(Animation animation) {
  // Arm swing per pose (Euler degrees of the right arm; the left one mirrors it).
  engine::Vector3 arm;
  switch (animation) {
    case Animation::STAND_HAPPY_IDLE1: arm = {0, 0, 8}; break;
    case Animation::STAND_HAPPY_IDLE2: arm = {0, 0, 35}; break;
    case Animation::STAND_HAPPY_TAKE_PHOTO_LOOP: arm = {-75, 0, -12}; break;
    default: return;
  }
  if (engine::Transform* r = m_rightArm.Get()) r->SetLocalEulerAngles(arm);
  if (engine::Transform* l = m_leftArm.Get()) l->SetLocalEulerAngles({arm.x, -arm.y, -arm.z});
  currentPose = animation;
}

void Companion::ResetEyeUniforms() {
  ++resetEyeCalls;
  for (const auto& eye : m_eyes) {
    engine::Renderer* r = eye.Get();
    if (!r) continue;
    auto m = r->material();
    if (!m) continue;
    m->SetFloat(Instance::pupilShrinkID, 1);
    m->SetFloat(Instance::pupilRightID, 0);
    m->SetFloat(Instance::pupilUpID, 0);
  }
}

bool Companion::CanSeePoint(const engine::Vector3& point) {
  engine::Transform* head = headBone();
  if (std::fabs(Tools::Bearing(head, point)) > 60) return false;
  const engine::Vector3 from  = head->position();
  const engine::Vector3 delta = point - from;
  const float           dist  = delta.magnitude();
  if (dist <= 0) return true;
  engine::RaycastHit hit;
  return !engine::Physics::Raycast(from, delta / dist, hit, dist, Instance::wallsMask,
                                   engine::QueryTriggerInteraction::Ignore);
}

}  // namespace quom
