// Look-at: the target, its eased transition, and the spine, head and eyeball drivers.
//
// [SECTION] LookAtBone
// [SECTION] Target and transition
// [SECTION] Step and body flags
#include <algorithm>
#include <cmath>

#include "companion/animation/CompanionAnimations.h"
#include "companion/gaze/CompanionGaze.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace quom {

using engine::Mathf;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {
// Below this squared distance a target counts as sitting on the head bone (no direction).
constexpr float kOnHeadSqr = 1e-10f;
constexpr float kHeadCone  = 40;   // degrees around the rest pose
constexpr float kSpineMax  = 20;   // degrees of upper-spine yaw

float Heading(const Vector3& v) { return std::atan2(v.x, v.z) * Mathf::Rad2Deg; }
}  // namespace

// [SECTION] LookAtBone

LookAtBone::LookAtBone(Transform* bone) : m_bone(bone) {
  if (!bone) engine::LogError("[LOOKATBONE] LookAt Bone is null!");
}

Transform* LookAtBone::Advance(float dt, float& outWeight) {
  Transform* b = bone();
  if (!b) return nullptr;
  easeBlend.Update(dt);
  outWeight = easeBlend.value();
  return outWeight == 0 ? nullptr : b;  // at weight 0 the bone keeps its animated pose
}

void LookAtBone::lookAtSpine2(const Vector3& targetPos, float maxAngle, float dt) {
  float      weight = 0;
  Transform* b      = Advance(dt, weight);
  if (!b) return;
  const float boneYaw = Heading(b->forward());
  cachedQuaternion    = b->rotation();
  const float targetYaw = Heading(targetPos - b->position());
  const float delta     = std::clamp(Mathf::DeltaAngle(boneYaw, targetYaw), -maxAngle, maxAngle);
  lastAngle += Mathf::Clamp01(2.5f * dt) * Mathf::DeltaAngle(lastAngle, delta);
  b->SetRotation(Quaternion::LerpUnclamped(cachedQuaternion, cachedQuaternion * Quaternion::Euler(0, lastAngle, 0),
                                           Tools::EaseInOutCubic(weight)));
}

void LookAtBone::lookAtHead(const Vector3& targetPos, float dt, float restPitch) {
  float      weight = 0;
  Transform* b      = Advance(dt, weight);
  if (!b) return;
  const Vector3 pivot = b->position() + b->up() * 0.05f;
  const Vector3 v     = targetPos - pivot;
  const float   w     = Tools::EaseInOutCubic(weight);
  // The neck above pitches a quarter of the elevation.
  if (Transform* neck = b->parent()) {
    const float elevation = std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z)) * Mathf::Rad2Deg;
    const float d         = std::clamp(elevation * 0.25f, -20.0f, 20.0f);
    Vector3     e         = neck->localEulerAngles();
    e.x += w * d;
    neck->SetLocalEulerAngles(e);
  }
  const Vector3 animated = b->localEulerAngles();
  cachedQuaternion       = b->rotation();
  Quaternion look        = Quaternion::LookRotation(v, Vector3::up());
  b->SetLocalRotation(Quaternion::Euler(restPitch, 0, 0));
  const Quaternion rest  = b->rotation();
  const float      angle = Quaternion::Angle(look, rest);
  if (angle > kHeadCone) look = Quaternion::SlerpUnclamped(rest, look, kHeadCone / angle);
  // The animation's own local yaw and roll stay on top of the look.
  const Quaternion target = look * Quaternion::Euler(0, animated.y, animated.z);
  lastQuaternion          = Quaternion::LerpUnclamped(lastQuaternion, target, Mathf::Clamp01(8 * dt));
  b->SetRotation(Quaternion::LerpUnclamped(cachedQuaternion, lastQuaternion, 0.7f * w));
}

void LookAtBone::LookAtEyeball(const Vector3& targetPos, const Vector3& headUp, float dt) {
  float      weight = 0;
  Transform* b      = Advance(dt, weight);
  if (!b) return;
  // Looking along +z with the turn below puts the bone's up on the look direction.
  const Quaternion upToForward = Quaternion::Euler(90, 0, 0);
  cachedQuaternion             = Quaternion::LookRotation(b->up(), -headUp) * upToForward;
  const Quaternion aimed       = Quaternion::LookRotation(targetPos - b->position(), -headUp) * upToForward;
  b->SetRotation(Quaternion::LerpUnclamped(cachedQuaternion, aimed, weight));
}

// [SECTION] Target and transition

Vector3 CompanionGaze::HeadForwardPoint() const {
  Transform* head = m_head.Get();
  return head ? head->position() + head->forward() : Vector3::zero();
}

void CompanionGaze::SetLookAtTarget(Transform* newLookAtTransform, float speedMult) {
  Transform* current = m_currentLookAtTransform.Get();
  if (newLookAtTransform == current) return;
  lastLookAtTransform      = current;
  m_currentLookAtTransform = newLookAtTransform;
  currentLookAtItem        = newLookAtTransform ? newLookAtTransform->gameObject()->GetComponent<Item>() : nullptr;
  Transform* head          = m_head.Get();
  if (!head) {  // nothing bound to turn: the target is only recorded
    changeLookAtTargetBlend = 1;
    return;
  }
  const Vector3 headPos = head->position();
  oldLookAtTargetDiffNorm = head->forward();
  oldLookAtTargetRadius   = 1;
  if (current) {
    const Vector3 d = current->position() - headPos;
    // An old target on the head itself (a worn hat) has no direction: start from straight ahead.
    if (d.sqrMagnitude() >= kOnHeadSqr) {
      oldLookAtTargetRadius   = d.magnitude();
      oldLookAtTargetDiffNorm = d / oldLookAtTargetRadius;
    }
  }
  if (newLookAtTransform) {
    lookAtTargetPos = newLookAtTransform->position();
  } else {
    Transform* root = m_root.Get();
    lookAtTargetPos = headPos + (root ? root->forward() : head->forward());
  }
  if ((lookAtTargetPos - headPos).sqrMagnitude() < kOnHeadSqr) lookAtTargetPos = HeadForwardPoint();
  randomEyeOffsetMult = 1 + 3 * engine::Random::value();
  const float a = Quaternion::Angle(Quaternion::LookRotation(oldLookAtTargetDiffNorm, Vector3::up()),
                                    Quaternion::LookRotation(lookAtTargetPos - headPos, Vector3::up()));
  changeLookAtSpeed       = (a > 0 ? std::min(90 / a, 7.0f) : 7.0f) * speedMult;
  changeLookAtTargetBlend = 0;
  RandomChanceBlink();
}

Vector3 CompanionGaze::CalculateRealTargetLookAtPos(const Vector3& targetLookAtPos) {
  Transform* head = m_head.Get();
  if (!head) return targetLookAtPos;
  changeLookAtTargetBlend = std::min(changeLookAtTargetBlend + engine::Time::fixedDeltaTime() * changeLookAtSpeed, 1.0f);
  const float   e       = Tools::EaseInOutCubic(changeLookAtTargetBlend);
  const Vector3 headPos = head->position();
  Vector3       d       = targetLookAtPos - headPos;
  float         r       = d.magnitude();
  // A point on the head (a hand at her face) has no direction: look one metre ahead instead.
  if (r < 1e-5f) {
    d = head->forward();
    r = 1;
  }
  const Vector3 n      = (oldLookAtTargetDiffNorm + (d / r - oldLookAtTargetDiffNorm) * e).normalized();
  const float   radius = oldLookAtTargetRadius + e * (r - oldLookAtTargetRadius);
  return headPos + n * radius;
}

// [SECTION] Step and body flags

void CompanionGaze::FixedUpdateLookAtLogic() {
  Transform* head = m_head.Get();
  if (!head) return;
  Vector3 p = HeadForwardPoint();
  if (Transform* target = m_currentLookAtTransform.Get()) {
    if (target->gameObject()->activeSelf()) {
      p = target->position();
    } else {
      SetLookAtTarget(nullptr, 1);
    }
  }
  lookAtTargetPos = p;
  const Vector3 q = CalculateRealTargetLookAtPos(p);
  const float   dt = engine::Time::fixedDeltaTime();
  spine2LookAt.lookAtSpine2(q, kSpineMax, dt);
  headLookAt.lookAtHead(q + lookAtHeadOffset, dt, m_headRestPitch);
}

void CompanionGaze::setBodyVariables(int flags, float percent, float transitionTime) {
  bodyFlagPercent   = percent;
  bodyFlagSpeedMult = transitionTime;
  using Flags       = CompanionAnimations::BodyLogicFlags;
  headLookAt.easeBlend.StartBlend(std::min(percent, (flags & int(Flags::HEAD_FOLLOW)) ? 1.0f : 0.0f), transitionTime);
  spine2LookAt.easeBlend.StartBlend(std::min(percent, (flags & int(Flags::SPINE2_FOLLOW)) ? 2.0f : 0.0f),
                                    1.4f * transitionTime);
}

void CompanionGaze::RebindLookAtLogic(const Binding& binding) {
  m_root          = binding.root;
  m_head          = binding.head;
  m_headRestPitch = binding.headRestPitch;
  headLookAt      = LookAtBone(binding.head);
  spine2LookAt    = LookAtBone(binding.spine2);
  BindEyes(binding);
}

}  // namespace quom
