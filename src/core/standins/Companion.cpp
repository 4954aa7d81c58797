// The companion stand-in's operations.
#include "core/standins/Companion.h"

#include <cmath>

#include "companion/CompanionHair.h"
#include "companion/SpeechBubbleDisplay.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(Companion);

void Companion::Fields(engine::FieldVisitor& v) {
  Character::Fields(v);
  v.Visit("m_headBone", m_headBone);
  v.Visit("m_rightArm", m_rightArm);
  v.Visit("m_leftArm", m_leftArm);
  v.Visit("m_eyes", m_eyes);
  v.Visit("m_hair", m_hair);
  v.Visit("m_speechBubbleDisplay", m_speechBubbleDisplay);
}

void Companion::OnCharacterAwake() {
  if (CompanionHair* hair = m_hair.Get()) hair->SetUp(this);
  GameDirector::characters().Add(engine::Ref<Character>(this));
}

void Companion::OnCharacterFixedUpdate() {
  ++fixedTicks;
  UpdateLevelOfDetail();
}

void Companion::UpdateLevelOfDetail() {
  CompanionHair* hair = m_hair.Get();
  if (!hair) return;
  GameDirector* director = GameDirector::instance.Get();
  engine::Camera* camera = director ? director->mainCamera.Get() : nullptr;
  // Without a camera she counts as near: nothing tells otherwise.
  const float d2 = camera ? (camera->transform()->position() - transform()->position()).sqrMagnitude() : 0;
  hair->SetChainsRegistered(d2 < kNearestDetailSqrDistance);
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
