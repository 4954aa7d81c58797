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
  v.Visit("m_hair", m_hair);
  v.Visit("m_speechBubbleDisplay", m_speechBubbleDisplay);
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

namespace {

// The animator states of the poses the stand-in knows (legs, torso, face, torso sync parameter).
struct PoseStates {
  const char* legs;
  const char* torso;
  const char* face;
  const char* sync;
};

const PoseStates* StatesOf(Companion::Animation animation) {
  static const PoseStates idle1{"stand_happy_loop", "stand_happy_loop", "stand_happy_idle", "sync_locomotion_happy"};
  static const PoseStates idle2{"stand_locomotion_spine_stable", "stand_idle2_happy", "stand_idle2_happy", nullptr};
  static const PoseStates photo{"stand_happy_take_photo_loop", "stand_happy_take_photo_loop",
                                "stand_happy_take_photo_loop", nullptr};
  switch (animation) {
    case Companion::Animation::STAND_HAPPY_IDLE1: return &idle1;
    case Companion::Animation::STAND_HAPPY_IDLE2: return &idle2;
    case Companion::Animation::STAND_HAPPY_TAKE_PHOTO_LOOP: return &photo;
    default: return nullptr;
  }
}

}  // namespace

engine::Animator* Companion::animator() const { return gameObject()->GetComponent<engine::Animator>(); }

void Companion::OnCharacterAwake() {
  if (CompanionHair* hair = m_hair.Get()) hair->SetUp(this);
  GameDirector::characters().Add(engine::Ref<Character>(this));
  if (animator() && currentPose == Animation::NONE) {
    engine::Log("[Companion] Stand-in: she plays her idle through the animator; no animation table or behaviours yet");
    ForceImmediatePose(Animation::STAND_HAPPY_IDLE1);
  }
}

void Companion::OnCharacterFixedUpdate() {
  ++fixedTicks;
  if (engine::Animator* a = animator()) {
    if (m_syncParameter) a->SetFloat(m_syncParameter, a->GetCurrentAnimatorStateInfo(0).normalizedTime);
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
  const PoseStates* states = StatesOf(animation);
  if (!states) return;
  if (engine::Animator* a = animator()) {
    a->CrossFade(states->legs, 0, 0);
    a->CrossFade(states->torso, 0, 1);
    a->CrossFade(states->face, 0, 2);
    m_syncParameter = states->sync ? engine::Animator::StringToHash(states->sync) : 0;
    if (m_syncParameter) a->SetFloat(m_syncParameter, 0);
    a->Update(0);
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
