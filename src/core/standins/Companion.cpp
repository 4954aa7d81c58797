// The companion stand-in's operations.
#include "core/standins/Companion.h"

#include <cmath>

#include "companion/CompanionHair.h"
#include "companion/SpeechBubbleDisplay.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(Companion);

void Companion::Fields(engine::FieldVisitor& v) {
  Character::Fields(v);
  v.Visit("m_headBone", m_headBone);
  v.Visit("m_eyes", m_eyes);
  v.Visit("m_voices", m_voices);
  v.Visit("m_animationScript", m_animationScript);
  v.Visit("m_hair", m_hair);
  v.Visit("m_speechBubbleDisplay", m_speechBubbleDisplay);
  calls.Fields(v);  // stand-in calls of the player's hands and pointer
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

engine::Animator* Companion::animator() const { return gameObject()->GetComponent<engine::Animator>(); }

void Companion::OnCharacterAwake() {
  if (CompanionHair* hair = m_hair.Get()) hair->SetUp(this);
  GameDirector::characters().Add(engine::Ref<Character>(this));
  m_loadedVoices.clear();
  for (const std::string& name : m_voices) m_loadedVoices.push_back(Voice::Load(name));
  if (animator())
    engine::Log("[Companion] Stand-in: she plays the animation table's records through her animator; "
                "no look-at, events, moods or behaviours yet");
}

void Companion::OnCharacterFixedUpdate() {
  ++fixedTicks;
  if (engine::Animator* a = animator()) {
    FixedUpdateAnimationGraph();
    a->Update(engine::Time::deltaTime());
  }
  // Last in her step, as her level of detail is.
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

void Companion::ForceImmediatePose(Animation animation) {
  const AnimationInfoPtr info = FindAnimationInfo(animation);
  if (!info) return;
  if (engine::Animator* a = animator()) {
    a->CrossFade(info->legsStateID, 0, 0);
    if (info->faceStateName) a->CrossFade(info->faceStateID, 0, 2);
    a->CrossFade(info->torsoStateID, 0, 1);
    if (info->torsoSyncFloatID) a->SetFloat(info->torsoSyncFloatID, 0);
    a->Update(0);
    m_layerStarted[0] = info->legsStateID;
    m_layerStarted[1] = info->torsoStateID;
    if (info->faceStateName) m_layerStarted[2] = info->faceStateID;
  }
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
