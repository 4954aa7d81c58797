// The companion stand-in's operations.
#include "core/standins/Companion.h"

#include <algorithm>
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

// Sets the ragdoll up on first use while she is active, so callers need not wait for her first
// fixed step. Gives null as long as the body found does not report itself initiated, so each
// caller has to test the result.
Marionel* Companion::marionel() {
  if (!m_ragdollSetUp && gameObject()->activeInHierarchy()) SetUpRagdoll();
  Marionel* m = m_marionel.Get();
  return m && m->initiated() ? m : nullptr;
}

// Muscle 0 is treated as the pelvis throughout. Null covers a missing body, a failed set-up and an
// empty muscle list, so a non-null result also proves that marionel() and muscles[0] can be used.
engine::Rigidbody* Companion::spine1RigidBody() {
  Marionel* m = marionel();
  return m && !m->muscles.empty() ? m->muscles[0].rigidbody : nullptr;
}

// The body is put back onto her bones where she now stands, so nothing is torn apart on the way.
void Companion::Teleport(const engine::Vector3& position, const engine::Quaternion& rotation) {
  Marionel* m = marionel();  // set up where she stood
  transform()->SetPositionAndRotation(position, rotation);
  if (!m) return;
  m->FixMusclePositionsAndRotations();
  // Speed gathered at the old place would otherwise carry on at the new one.
  m->ClearVelocities();
}

engine::Animator* Companion::animator() const { return gameObject()->GetComponent<engine::Animator>(); }

void Companion::OnCharacterAwake() {
  if (CompanionHair* hair = m_hair.Get()) hair->SetUp(this);
  GameDirector::characters().Add(engine::Ref<Character>(this));
  m_loadedVoices.clear();
  // One entry is pushed per name even when Load gives none, so the position in the list stays the
  // voice type.
  for (const std::string& name : m_voices) m_loadedVoices.push_back(Voice::Load(name));
  if (animator())
    engine::Log("[Companion] Stand-in: she plays the animation table's records through her animator; "
                "no look-at, events, moods or behaviours yet");
}

// At her first step or first use: her body's colliders join the simulation only after her own
// awakening.
void Companion::SetUpRagdoll() {
  // Set before any other work: spine1RigidBody() below goes through marionel(), which would enter
  // this method again while the flag is false. It also makes the set-up a single attempt, even
  // when no body is found.
  m_ragdollSetUp = true;
  Marionel* m = nullptr;
  // Looks at direct children only, and the first one with a Marionel wins.
  for (engine::Transform* child : transform()->children()) {
    if ((m = child->gameObject()->GetComponent<Marionel>())) break;
  }
  if (!m) return;
  m_marionel = engine::Ref<Marionel>(m);
  m->transform()->SetPositionAndRotation(transform()->position(), transform()->rotation());
  m->FixMusclePositionsAndRotations();
  if (!m->Initiate()) return;
  for (Muscle& muscle : m->muscles) muscle.SetEnableAngularLimits(muscle.props.alwaysOnAngularLimits);
  // Once detached, the body no longer moves with her root, which UpdateRootTransform shifts every
  // step to follow it. It also leaves her hierarchy, so OnEnable, OnDisable and OnEngineDetach
  // have to pass her state on to it.
  m->transform()->SetParent(nullptr, true);
  m->SetEnableInternalCollisions(false);
  if (engine::Rigidbody* pelvis = spine1RigidBody()) pelvis->SetUseGravity(false);
}

// Her root follows the pelvis body: the animated pelvis is brought onto the physical one.
void Companion::UpdateRootTransform() {
  engine::Rigidbody* pelvis = spine1RigidBody();
  Marionel*          m      = marionel();
  if (!pelvis || !m->muscles[0].target) return;
  const engine::Vector3 bone = m->muscles[0].target->position();
  // The root moves by the gap between body and bone: with the pelvis body at x = 2.1 and the
  // animated bone at x = 2.0, she moves 0.1 along x.
  transform()->SetPosition(transform()->position() + (pelvis->position() - bone));
}

namespace {
// The ground probe sees the world, not her own body nor what hands hold.
constexpr int kGroundMask = ~(LayerBit(Instance::bodyPartItemsLayer) | LayerBit(Instance::heldItemsLayer) |
                              LayerBit(Instance::playerMovementLayer) | LayerBit(Instance::characterMovementLayer));
}  // namespace

void Companion::RecalculateGroundHeight() {
  engine::Rigidbody* pelvis = spine1RigidBody();
  if (!pelvis) return;
  const engine::Vector3 v = pelvis->velocity();
  // The probe reaches the pelvis target's local height plus 0.2, and further with horizontal
  // speed: at speed 2 the extra is 0.07 * 4 = 0.28, and from about 2.4 upward it stays at 0.4.
  const float length = marionel()->muscles[0].target->localPosition().y + 0.2f + std::min(0.07f * (v.x * v.x + v.z * v.z), 0.4f);
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(pelvis->position(), engine::Vector3::down(), hit, length, kGroundMask,
                                engine::QueryTriggerInteraction::Ignore)) {
    // Forgetting the height stops StandOnGround from pushing in the air, and makes the next hit
    // count in full instead of being averaged with an old one.
    m_hasGroundHeight = false;
    return;
  }
  // Averaging softens steps in the ground: going from 0 to 0.2 gives 0.1, then 0.15, and so on.
  m_groundHeight    = m_hasGroundHeight ? (m_groundHeight + hit.point.y) / 2 : hit.point.y;
  m_hasGroundHeight = true;
}

// Lifts the pelvis toward its animated height above the ground and damps its drift; never pulls
// it down, and does nothing while her pin weight is 0.
void Companion::StandOnGround() {
  engine::Rigidbody* pelvis = spine1RigidBody();
  if (!pelvis || !m_hasGroundHeight) return;
  Marionel*     m     = marionel();
  const Muscle& hips  = m->muscles[0];
  // Wanted pelvis height above her root minus the measured height of its centre of mass above the
  // ground; positive means she hangs too low. With 0.95 wanted and 0.90 measured, the error is
  // 0.05, and at rest with standingForce 10 the lift is 10 * 0.05 * k = 0.5 * k.
  const float   error = (hips.targetAnimatedY() - transform()->position().y) - (pelvis->worldCenterOfMass().y - m_groundHeight);
  const float   k     = m->pinWeight * hips.props.pinWeight();
  const engine::Vector3 v = pelvis->velocity();
  const float horizontal = engine::Vector2(v.x, v.z).magnitude();
  // The clamp turns a negative error into no lift and caps a large one at maxStandingForce, so
  // with the default 0.1 a step adds at most 12 * 0.1 * k = 1.2 * k upward. VelocityChange applies
  // this whatever the pelvis mass.
  pelvis->AddForce(engine::Vector3(-v.x * m->pinWeight * k,
                                   std::min(4 * horizontal + standingForce, 12.0f) * std::clamp(error, 0.0f, maxStandingForce) * k,
                                   -v.z * m->pinWeight * k),
                   engine::ForceMode::VelocityChange);
}

// The order matters: the graph chooses states and the animator poses the bones before the root is
// moved onto the pelvis body. The ground is probed next, then the simulation runs and its pose is
// shown, and StandOnGround pushes last, using the ground height found in this same step.
void Companion::OnCharacterFixedUpdate() {
  ++fixedTicks;
  if (!m_ragdollSetUp) SetUpRagdoll();
  if (engine::Animator* a = animator()) {
    FixedUpdateAnimationGraph();
    a->Update(engine::Time::deltaTime());
  }
  if (Marionel* m = marionel()) {
    UpdateRootTransform();
    RecalculateGroundHeight();
    m->SimulatePhysics(1);
    m->ApplyCurrentPose();
    StandOnGround();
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
  // Both sides are squared, so the limit of 200 is a distance of about 14.1.
  hair->SetChainsRegistered(d2 < kNearestDetailSqrDistance);
}

void Companion::OnEnable() {
  Character::OnEnable();
  // A detached body is not reached by her own activation, so it is switched here; while it is
  // still her child, the hierarchy takes care of it.
  if (Marionel* m = m_marionel.Get(); m && m->transform()->parent() != transform()) m->gameObject()->SetActive(true);
}

void Companion::OnDisable() {
  if (Marionel* m = m_marionel.Get(); m && m->transform()->parent() != transform()) m->gameObject()->SetActive(false);
  Character::OnDisable();
}

void Companion::OnEngineDetach() {
  // Outside her hierarchy the body would outlive her, so it is destroyed along with her.
  if (Marionel* m = m_marionel.Get(); m && m->transform()->parent() != transform()) engine::Destroy(m->gameObject());
  Character::OnEngineDetach();
}

void Companion::ForceImmediatePose(Animation animation) {
  const AnimationInfoPtr info = FindAnimationInfo(animation);
  if (!info) return;
  if (engine::Animator* a = animator()) {
    a->CrossFade(info->legsStateID, 0, 0);
    // A record without a face state leaves the face layer, and its entry in m_layerStarted, as
    // they were.
    if (info->faceStateName) a->CrossFade(info->faceStateID, 0, 2);
    a->CrossFade(info->torsoStateID, 0, 1);
    if (info->torsoSyncFloatID) a->SetFloat(info->torsoSyncFloatID, 0);
    // A zero-length update brings the new states into the pose now instead of at the next fixed
    // step.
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
  // At the head itself there is no direction to divide out, so the point counts as seen.
  if (dist <= 0) return true;
  engine::RaycastHit hit;
  // The ray ends at the point, so a wall behind it does not hide it.
  return !engine::Physics::Raycast(from, delta / dist, hit, dist, Instance::wallsMask,
                                   engine::QueryTriggerInteraction::Ignore);
}

}  // namespace quom
