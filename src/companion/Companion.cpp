// The companion's class: fields, creation order, the physics step with its level of detail,
// the frame and post-animation pumps, root follow, floor point, teleports and dirt.
//
// [SECTION] Fields and hooks
// [SECTION] Creation and the pumps
// [SECTION] Physics step and level of detail
// [SECTION] Root, floor, teleport, dirt
// [SECTION] Collisions and readings
#include "companion/Companion.h"

#include <algorithm>
#include <cmath>

#include "companion/look/CompanionAppearance.h"
#include "companion/look/CompanionVoice.h"
#include "companion/body/Marionel.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Footsteps.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"

namespace quom {

REGISTER_COMPONENT(Companion);

namespace {
const int kDirtID          = engine::Shader::PropertyToID("_Dirt");
const int kGlobalDirtTexID = engine::Shader::PropertyToID("_GlobalDirtTex");
}  // namespace

// [SECTION] Fields and hooks

Companion::Companion() : animationEventContext([this](const FloatAnimationEvent& e) { HandleAnimationEvent(e); }) {}
Companion::~Companion() = default;

void Companion::Fields(engine::FieldVisitor& v) {
  Character::Fields(v);
  v.Visit("m_anchor", m_anchor);
  v.Visit("m_spine1", m_spine1);
  v.Visit("m_spine2", m_spine2);
  v.Visit("m_spine3", m_spine3);
  v.Visit("m_foot_r", m_foot_r);
  v.Visit("m_foot_l", m_foot_l);
  v.Visit("m_shoulder_r", m_shoulder_r);
  v.Visit("m_shoulder_l", m_shoulder_l);
  v.Visit("m_bodyArmature", m_bodyArmature);
  v.Visit("m_marionel", m_marionel);
  v.Visit("m_headBone", m_headBone);
  v.Visit("m_eyes", m_eyes);
  v.Visit("m_pupil_r", m_pupil_r);
  v.Visit("m_pupil_l", m_pupil_l);
  v.Visit("eyeball_r", eyeball_r);
  v.Visit("eyeball_l", eyeball_l);
  v.Visit("m_headRestPitch", m_headRestPitch);
  v.Visit("rootAnimationOffsets", anchors.rootAnimationOffsets);
  v.Visit("m_voices", m_voices);
  v.Visit("voiceSource", voiceSource);
  v.Visit("m_clapping", m_clapping);
  v.Visit("m_flexaItemSettings", m_flexaItemSettings);
  v.Visit("legCC", legCC);
  v.Visit("handSC", handSC);
  v.Visit("nametagMR", nametagMR);
  v.Visit("m_speechBubbleDisplay", m_speechBubbleDisplay);
  v.Visit("m_characterSelectionTarget", m_characterSelectionTarget);
  v.Visit("m_bodySMRs", m_bodySMRs);
  v.Visit("colliderBodyParts", colliderBodyParts);
  v.Visit("m_dirt", m_dirt);
  v.Visit("balanceRadius", balanceRadius);
  v.Visit("standingForce", standingForce);
  v.Visit("maxStandingForce", maxStandingForce);
  v.Visit("passiveBehaviorSettings", passiveBehaviorSettings);
  v.Visit("ikAnimationTargets", ikAnimationTargets);
}

bool Companion::IgnorePersistance() { return !gameObject()->activeInHierarchy() || disablePersistance; }

void Companion::ResetClassState() { companionIDCounter = 0; }

// [SECTION] Creation and the pumps

void Companion::OnCharacterAwake() {
  // The load runs creation again when it restores her; what exists stays.
  if (m_created) return;
  if (animationInfos.empty()) GenerateAnimations();
  InitOutfit();  // her voices too
  InitializeHandIK();
  InitAnimationVariables();
  InitTaskManager();
  BindGaze();
  // Her body joins the simulation at her first step (its colliders exist only after her
  // awakening), so InitPuppet runs there.
  SetSessionObjectName();
  m_companionID = companionIDCounter++;
  worldMask     = Instance::wallsMask | Instance::wallsStaticForCharactersMask | Instance::wallsStaticForCompanionOnlyMask;
  lastFloorPos  = CalculateCurrentFloorPosition();
  m_created     = true;
  // She is ticked from now on. Registered at creation, not only at the end of a restore: companions
  // made straight from the template (tests, benchmarks) must tick too.
  GameDirector::characters().Add(engine::Ref<Character>(this));
}

void Companion::SetSessionObjectName() {
  if (!sessionReferenceName().empty()) gameObject()->SetName(sessionReferenceName());
}

void Companion::InitAnimationVariables() {
  m_bodyStateAnimationSets = GenerateBodyStateAnimationSets();
  if (engine::Animator* a = animator()) {
    // Her animator may wake after her: its controller is loaded here then (that waking is idempotent).
    if (!a->controller()) a->Awake();
    a->Update(0.1f);
  }
  lastPos    = floorPos();
  m_targetAnim = GetLastReturnableIdleAnimation();
  AddModifyAnimationCallback(this, &Companion::ApplyAnimationIK);
  InitializeBodyStateFunctions();
}

void Companion::InitTaskManager() {
  m_jobs[0]  = std::make_unique<LocomotionBehaviors>(*this);
  m_jobs[1]  = std::make_unique<ActiveBehaviors>(*this);
  m_jobs[2]  = std::make_unique<PassiveBehaviors>(*this, passiveBehaviorSettings);
  m_autonomy = std::make_unique<Autonomy>(*this);
  DebugValidateAnimationInfos();
  if (!passiveBehaviorSettings.globalDirtTexture.empty()) {
    if (auto texture = engine::Image::LoadSprite(passiveBehaviorSettings.globalDirtTexture))
      engine::Shader::SetGlobalTexture(kGlobalDirtTexID, texture);
    else engine::LogError("[Companion] No dirt texture " + passiveBehaviorSettings.globalDirtTexture);
  }
}

void Companion::OnCharacterUpdate() { UpdateTasks(); }
void Companion::OnCharacterLateUpdatePostIK() { LateUpdatePostIKTasks(); }

Job* Companion::job(int slot) const { return slot >= 0 && slot < 3 ? m_jobs[size_t(slot)].get() : nullptr; }
LocomotionBehaviors* Companion::locomotion() const { return dynamic_cast<LocomotionBehaviors*>(job(0)); }
ActiveBehaviors* Companion::active() const { return dynamic_cast<ActiveBehaviors*>(job(1)); }
PassiveBehaviors* Companion::passive() const { return dynamic_cast<PassiveBehaviors*>(job(2)); }

void Companion::UpdateTasks() {
  for (auto& j : m_jobs)
    if (j) j->OnUpdate();
  onUpdate.Invoke();
}

void Companion::LateUpdatePostIKTasks() {
  for (auto& j : m_jobs)
    if (j) j->OnLateUpdatePostIK();
  onLateUpdatePostIK.Invoke();
}

void Companion::FixedUpdateTasks() {
  if (m_autonomy) m_autonomy->Progress();
  onFixedUpdate.Invoke();
  for (auto& j : m_jobs)
    if (j) j->OnFixedUpdate();
}

void Companion::LateUpdateTasks() {
  for (auto& j : m_jobs)
    if (j) j->OnLateUpdate();
  onLateUpdate.Invoke();
}

void Companion::HandleJobAnimationChange(Animation oldAnim, Animation newAnim) {
  for (auto& j : m_jobs)
    if (j) j->OnAnimationChange(oldAnim, newAnim);
  onAnimationChange.Invoke(oldAnim, newAnim);
}

// [SECTION] Physics step and level of detail

void Companion::OnCharacterFixedUpdate() {
  if (!m_puppetSetUp) InitPuppet();
  FixedUpdateAnimation();
  FixedUpdateViewAwareness();
  FixedUpdateLOD();
}

int Companion::StepMultiplier(int lodLevel, bool hasBalance) {
  const int l = hasBalance ? lodLevel : 0;
  return std::min(l * l + 1, 4);
}

int Companion::LevelForSqrDistance(float d2) {
  if (d2 < kLod1SqrDistance) return 0;
  if (d2 < kLod2SqrDistance) return 1;
  return 2;
}

// The stages run in this order; a skipped step (far, balanced companions) catches up its
// animation time at the next simulated one.
void Companion::FixedUpdateAnimation() {
  const int m = StepMultiplier(m_lodLevel, hasBalance);
  const int s = lowLODstep++;
  const bool simulated = (int64_t(s) + m_companionID) % m == 0;
  m_lastPhysicsStepMult = simulated ? float(m) : 0.0f;
  ++(simulated ? m_stepsSimulated : m_stepsSkipped);
  lastFloorPos          = CalculateCurrentFloorPosition();
  Marionel* body        = marionel();
  if (simulated) {
    m_animationDelta = engine::Time::fixedDeltaTime() * m_lastPhysicsStepMult * animationSpeed;
    FixedUpdateAnimationGraph();
    if (engine::Animator* a = animator()) a->Update(m_animationDelta);
    FixedUpdateAnimationEvents();
    UpdateRootTransform();
    RunModifyAnimations();      // hand IK first, then anchors and blend controllers
    FixedUpdateLookAtLogic();   // gaze
    RecalculateGroundHeight();
    if (body) body->SimulatePhysics(m_lastPhysicsStepMult);
    FixedUpdateBalanceCheck();  // balance
    if (body) body->ApplyCurrentPose();
    FixedUpdateTasks();
    UpdateEyes();               // gaze
  } else {
    UpdateRootTransform();
    FixedUpdateAnimationGraph();
    FixedUpdateAnimationEvents();
    FixedUpdateBalanceCheck();
  }
  LateUpdateTasks();
  if (anchors.anchorActive) {
    if (body)
      for (Muscle& muscle : body->muscles) muscle.PinPosition(body->pinWeight);
  } else if (enableStandOnGround) {
    StandOnGround(groundHeight);
  }
}

void Companion::FixedUpdateLOD() {
  float d2 = 0;  // without a camera she counts as near
  if (const GameDirector* director = GameDirector::instance.Get())
    if (const engine::Camera* camera = director->mainCamera.Get())
      d2 = (camera->transform()->position() - floorPos()).sqrMagnitude() * (previewMode ? 0.0f : 1.0f);
  const int level = LevelForSqrDistance(d2);
  if (level == m_lodLevel) return;
  m_lodLevel = level;
  // Far away, her cloth only deforms and her hair chains are not stepped.
  ApplyLookLevelOfDetail(level);
}

// [SECTION] Root, floor, teleport, dirt

engine::Transform* Companion::anchor() const {
  if (engine::Transform* a = m_anchor.Get()) return a;
  return transform();
}

void Companion::UpdateRootTransform() {
  if (previewMode || anchors.anchorActive) return;
  engine::Rigidbody* pelvis = spine1RigidBody();
  Marionel*          body   = marionel();
  engine::Transform* bone   = body ? body->muscles[0].target.Get() : nullptr;
  if (!pelvis || !bone) return;
  engine::Transform* root = anchor();
  root->SetPosition(pelvis->position() - (bone->position() - root->position()));
}

engine::Vector3 Companion::CalculateCurrentFloorPosition() {
  const engine::Vector3 a = anchor()->position();
  Marionel* body = readyBody();
  if (!body || body->muscles.size() < 16 || !body->muscles[12].rigidbody || !body->muscles[15].rigidbody) return a;
  const engine::Vector3 l = body->muscles[12].rigidbody->position();
  const engine::Vector3 r = body->muscles[15].rigidbody->position();
  return {(l.x + r.x + a.x) / 3, (l.y + r.y) / 2, (l.z + r.z + a.z) / 3};
}

// The whole body is laid onto her bones at the new place: moving the pelvis alone would tear
// the other muscles along their joints.
void Companion::Teleport(const engine::Vector3& position, const engine::Quaternion& rotation) {
  Marionel* body = marionel();
  anchor()->SetPositionAndRotation(position, rotation);
  if (!body) return;
  body->FixMusclePositionsAndRotations();
  body->ClearVelocities();
  lastFloorPos = CalculateCurrentFloorPosition();
}

void Companion::TeleportToSpawn(const engine::Vector3& position, const engine::Quaternion& rotation) {
  Marionel* body = marionel();
  engine::Transform* root = anchor();
  engine::Transform* bone = body ? body->muscles[0].target.Get() : nullptr;
  root->SetRotation(rotation);
  // Her pelvis lands exactly on the spawn point.
  root->SetPosition(bone ? position - (bone->position() - root->position()) : position);
  if (!body) return;
  body->FixMusclePositionsAndRotations();
  body->ClearVelocities();
  lastFloorPos = CalculateCurrentFloorPosition();
}

void Companion::IncreaseDirt(float amount) {
  m_dirt = std::clamp(m_dirt + amount, 0.0f, 1.0f);
  SetFloatParameter(kDirtID, m_dirt * 0.05f);
}

void Companion::SetFloatParameter(int propertyId, float value) {
  auto apply = [&](engine::Renderer* r) {
    if (!r) return;
    for (const auto& m : r->materials())
      if (m) m->SetFloat(propertyId, value);
  };
  if (m_bodySMRs.empty()) apply(gameObject()->GetComponent<engine::SkinnedMeshRenderer>());
  for (const auto& smr : m_bodySMRs) apply(smr.Get());
  SetLookFloatParameter(propertyId, value);
}

void Companion::OnFootstep() {
  const FootstepInfo* steps = footstepInfo();
  if (!steps) return;
  const auto type = steps->currentType();
  if (type == FootstepInfo::Type::DIRT || type == FootstepInfo::Type::WATER) IncreaseDirt(0.0001f);
}

// [SECTION] Collisions and readings

std::string Companion::Summary() const {
  return "[Companion] summary " + sessionReferenceName() + ": body " + std::string(engine::EnumName(m_bodyState)) +
         ", animation " + std::string(engine::EnumName(m_currentAnim)) + ", lod " + std::to_string(m_lodLevel) +
         ", happiness " + std::string(engine::EnumName(Happiness(happiness))) + ", steps simulated " +
         std::to_string(m_stepsSimulated) + "/skipped " + std::to_string(m_stepsSkipped) + ", " + GazeSummary() + ", " +
         HandsSummary() + ", " + BalanceSummary() + ", " + LookSummary();
}

engine::Transform* Companion::headBone() const {
  if (engine::Transform* bone = m_headBone.Get()) return bone;
  if (engine::Transform* h = head()) return h;
  return transform();
}

engine::Animator* Companion::animator() const { return gameObject()->GetComponent<engine::Animator>(); }
SpeechBubbleDisplay* Companion::speechBubbleDisplay() const { return m_speechBubbleDisplay.Get(); }

}  // namespace quom
