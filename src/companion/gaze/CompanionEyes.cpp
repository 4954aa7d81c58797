// Eyes and eyelids: binding, eye flags, and the eye step (saccades, pupils, lids, blink, size).
//
// [SECTION] Binding
// [SECTION] Flags and blend shapes
// [SECTION] Eye step
// [SECTION] Pupil values
// [SECTION] Lids and blink
//
// The face layer writes all seven eye shapes at every evaluation, so the adjustments made here
// start again from the animated weights each simulated step and never pile up.
#include <algorithm>
#include <string_view>

#include "companion/animation/CompanionAnimations.h"
#include "companion/gaze/CompanionGaze.h"
#include "core/foundations/Instance.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using Flags = CompanionAnimations::EyeLogicFlags;

// [SECTION] Binding

void CompanionGaze::BindEyes(const Binding& binding) {
  pupilSpanRadius = binding.pupilSpanRadius;
  pupilOffset     = binding.pupilOffset;
  m_headMesh      = binding.headMesh;
  auto bindEye    = [](Eye& eye, Transform* pupil, Transform* eyeball) {
    eye.lookAt        = LookAtBone(pupil);
    eye.animationBone = eyeball;
    // Clearing the material means a rebind that finds no matching one leaves the eye invalid
    // instead of driving the previous model's pupil.
    eye.material      = nullptr;
    // How the pupil sits on its eyeball: the step puts it back there before aiming it.
    eye.pupilRest = (pupil && eyeball) ? Quaternion::Inverse(eyeball->rotation()) * pupil->rotation() : Quaternion();
  };
  bindEye(m_rightEye, binding.pupilR, binding.eyeballR);
  bindEye(m_leftEye, binding.pupilL, binding.eyeballL);

  engine::SkinnedMeshRenderer* smr  = m_headMesh.Get();
  const engine::Mesh*          mesh = smr ? smr->sharedMesh().get() : nullptr;
  // A missing mesh gives -1 for each shape, which the two Safe functions read as weight 0 and
  // ignore on writes.
  auto index = [mesh](std::string_view name) { return mesh ? mesh->GetBlendShapeIndex(name) : -1; };
  pupilShrinkBS      = index("pupilShrink");
  upperEyelidRightBS = index("upperEyelid_r");
  upperEyelidLeftBS  = index("upperEyelid_l");
  lowerEyelidRightBS = index("lowerEyelid_r");
  lowerEyelidLeftBS  = index("lowerEyelid_l");
  madEyelidRightBS   = index("madEye_r");
  madEyelidLeftBS    = index("madEye_l");
  // Without a full pair of lower lids, the upper lids take 0.7 of the follow shift.
  upperEyelidRate = (lowerEyelidRightBS == -1 || lowerEyelidLeftBS == -1) ? 0.7f : 1.0f;
  // The shape indices are already resolved here, so lids and blinks work without pupils. Returning
  // before ValidateEyes also keeps its error out of the log while the pupils wait.
  if (!binding.pupils) {
    m_rightEye.valid = m_leftEye.valid = false;
    return;
  }
  if (smr) {
    for (const std::shared_ptr<engine::Material>& m : smr->materials()) {
      if (!m) continue;
      // Matching is by prefix, so a longer name also counts; with several matches the last in the
      // list wins.
      if (m->name.starts_with("pupil_r")) m_rightEye.material = m;
      if (m->name.starts_with("pupil_l")) m_leftEye.material = m;
    }
  }
  ValidateEyes();
}

bool CompanionGaze::ValidateEye(Eye& eye, float side) {
  if (eye.material) eye.material->SetFloat(Instance::sideMultiplierID, side);
  eye.valid = eye.lookAt.bone() && eye.material && eye.material->mainTexture() && eye.animationBone.Get();
  return eye.valid;
}

bool CompanionGaze::ValidateEyes() {
  // Both results are taken before the test, so an invalid right eye does not keep the left from
  // being validated.
  const bool right = ValidateEye(m_rightEye, -1);
  const bool left  = ValidateEye(m_leftEye, 1);
  if (!right || !left) engine::LogError("ERROR One or more eyes are not valid!");
  return right && left;
}

void CompanionGaze::ResetEyeUniforms() {
  for (Eye* eye : {&m_rightEye, &m_leftEye}) {
    if (!eye->material) continue;
    eye->material->SetFloat(Instance::pupilShrinkID, 1);
    eye->material->SetFloat(Instance::pupilRightID, 0);
    eye->material->SetFloat(Instance::pupilUpID, 0);
  }
}

// [SECTION] Flags and blend shapes

void CompanionGaze::SetEyeVariables(int flags, float transitionTime, const std::string& animationNames) {
  eyeFlagSpeedMult = transitionTime;
  const int invalid = int(Flags::EYELID_PUPIL_CLAMP) | int(Flags::EYELID_FOLLOW);
  // Both bits must be set to trigger the message. The combination is only logged; the flags still
  // take effect below.
  if ((flags & invalid) == invalid)
    engine::Log("Invalid PUPIL behavior [EYELID_PUPIL_CLAMP+EYELID_FOLLOW] at " + animationNames + " = " +
                std::to_string(flags));
  eyeFlags            = flags;
  const float follow  = (flags & int(Flags::PUPIL_FOLLOW)) ? 1.0f : 0.0f;
  m_rightEye.lookAt.easeBlend.StartBlend(follow, transitionTime);
  m_leftEye.lookAt.easeBlend.StartBlend(follow, transitionTime);
  randomEyeTimer          = 0;
  // Sets the goal alone; UpdateFollowEyelids eases the real blend toward it step by step.
  eyelidFollowTargetBlend = (flags & int(Flags::EYELID_FOLLOW)) ? 1.0f : 0.0f;
}

float CompanionGaze::SafeGetBlendShapeWeight(int id) const {
  engine::SkinnedMeshRenderer* smr = m_headMesh.Get();
  return (id == -1 || !smr) ? 0.0f : smr->GetBlendShapeWeight(id);
}

void CompanionGaze::SafeSetBlendShapeWeight(int id, float amount) {
  engine::SkinnedMeshRenderer* smr = m_headMesh.Get();
  if (id != -1 && smr) smr->SetBlendShapeWeight(id, amount);
}

void CompanionGaze::RandomChanceBlink() {
  if (blink < 0.1f && engine::Random::value() < 0.15f) {
    blink = 1;
    ++blinkCount;
  }
}

// [SECTION] Eye step

void CompanionGaze::UpdateEyes() {
  Transform* head = m_head.Get();
  if (!head) return;
  const float dt = engine::Time::fixedDeltaTime();
  // Runs before the pupil values are computed, since those add the saccade offset advanced here.
  UpdateRandomEyeMovements(dt);
  // Each call advances the target transition by a step, so the point is computed once and shared
  // by both eyes.
  const Vector3 q = CalculateRealTargetLookAtPos(lookAtTargetPos);
  for (Eye* eye : {&m_rightEye, &m_leftEye}) {
    if (!eye->valid) continue;
    Transform* pupil   = eye->lookAt.bone();
    Transform* eyeball = eye->animationBone.Get();
    if (!pupil || !eyeball) continue;
    pupil->SetRotation(eyeball->rotation() * eye->pupilRest);
    eye->lookAt.LookAtEyeball(q, -head->up(), dt);
  }
  // The two heights are averaged, so both eyes must be valid; otherwise currAvgPupilDown keeps its
  // last value for the lids.
  if (m_rightEye.valid && m_leftEye.valid) UpdatePupilTargetLookAt();
  // Must come after the pupil values, which supply the height and read the lids before this shift.
  // It must also precede the blink: a raised pupil lowers the upper-lid weight and would reopen a
  // shut lid.
  UpdateFollowEyelids(dt);
  if (eyeFlags & int(Flags::BLINK)) {
    UpdateBlinkEyes(dt);
  } else {
    // Without the flag the blink fades per step, leaving the lids alone: from 1 it drops below 0.1
    // after seven steps.
    blink *= 0.7f;
  }
  // Weights 0 to 100 become 1 to 1.5, replacing the value SetEyeRotations wrote earlier in the
  // step.
  const float shrink = 1 + SafeGetBlendShapeWeight(pupilShrinkBS) / 200;
  for (Eye* eye : {&m_rightEye, &m_leftEye})
    if (eye->material) eye->material->SetFloat(Instance::pupilShrinkID, shrink);
}

void CompanionGaze::UpdateRandomEyeMovements(float dt) {
  randomEyeTimer += dt;
  if (randomEyeTimer > randomEyeTimerWait) {
    randomEyeTimer     = 0;
    // With a multiplier of 1 the wait is 0.4 to 1.65 s. A larger multiplier shortens the wait and
    // widens the jump.
    randomEyeTimerWait = (1.25f * engine::Random::value() + 0.15f) / randomEyeOffsetMult + 0.25f;
    // Eases back to 1 once per saccade, not once per step.
    randomEyeOffsetMult += (1 - randomEyeOffsetMult) * dt * 15;
    const float r1        = engine::Random::value();
    const float r2        = engine::Random::value();
    // With a multiplier of 1, each axis lands within 0.0625 of centre.
    targetRandomEyeoffset = Vector2((r1 - 0.5f) * 0.125f, (r2 - 0.5f) * 0.125f) * randomEyeOffsetMult;
    RandomChanceBlink();
  }
  randomEyeOffset += (targetRandomEyeoffset - randomEyeOffset) * (dt * 15);
}

// [SECTION] Pupil values

void CompanionGaze::UpdatePupilTargetLookAt() {
  Transform* head = m_head.Get();
  Transform* pr   = m_rightEye.lookAt.bone();
  Transform* pl   = m_leftEye.lookAt.bone();
  if (!head || !pr || !pl) return;
  // The saccade shifts only the values sent to the materials; the pupil bones keep their aim.
  const Vector3 saccade(randomEyeOffset.x, randomEyeOffset.y, 0);
  SetEyeRotations(head->InverseTransformDirection(pr->up()) + saccade,
                  head->InverseTransformDirection(pl->up()) + saccade);
}

void CompanionGaze::SetEyeRotations(const Vector3& rightEyeDir, const Vector3& leftEyeDir) {
  const float mad = (SafeGetBlendShapeWeight(madEyelidRightBS) + SafeGetBlendShapeWeight(madEyelidLeftBS)) / 200;
  // The yaws are replaced or kept as a pair. A unit direction stays within 1 and passes.
  if (rightEyeDir.x < 2 && leftEyeDir.x > -2) {
    lastRightPupilNormYaw = rightEyeDir.x;
    lastLeftPupilNormYaw  = leftEyeDir.x;
  }
  const Vector2 right = GetPupilShaderLookAt(lastRightPupilNormYaw, rightEyeDir.y, 1);
  const Vector2 left  = GetPupilShaderLookAt(lastLeftPupilNormYaw, leftEyeDir.y, -1);
  const float   pR    = GetClampedPupilPitch(right.y, mad);
  const float   pL    = GetClampedPupilPitch(left.y, mad);
  // One shared height keeps the pupils level. Positive is up, despite the name:
  // UpdateFollowEyelids then lifts the upper lids.
  currAvgPupilDown    = (pR + pL) / 2 + 0.05f;
  const float shrink  = SafeGetBlendShapeWeight(pupilShrinkBS) + 1;  // the eye step rescales it
  if (m_rightEye.material) {
    m_rightEye.material->SetFloat(Instance::pupilShrinkID, shrink);
    // Each horizontal value is the yaw times the side ValidateEye gave that material: -1 right, 1
    // left.
    m_rightEye.material->SetFloat(Instance::pupilRightID, -right.x);
    m_rightEye.material->SetFloat(Instance::pupilUpID, currAvgPupilDown);
  }
  if (m_leftEye.material) {
    m_leftEye.material->SetFloat(Instance::pupilShrinkID, shrink);
    m_leftEye.material->SetFloat(Instance::pupilRightID, left.x);
    m_leftEye.material->SetFloat(Instance::pupilUpID, currAvgPupilDown);
  }
}

Vector2 CompanionGaze::GetPupilShaderLookAt(float normYaw, float normalizedPitch, float side) const {
  // The circle's centre is mirrored in x between the eyes.
  const Vector2 c(pupilOffset.x * side, -pupilOffset.y);
  Vector2       u   = Vector2(normYaw, normalizedPitch) - c;
  const float   len = u.magnitude();
  // Pulls an outside point back to the rim along its own direction: with no offset and radius
  // 0.35, (0.3, 0.4) becomes (0.21, 0.28).
  if (len > pupilSpanRadius) u = u * (pupilSpanRadius / len);
  return c + u;
}

float CompanionGaze::GetClampedPupilPitch(float normalizedPitch, float madEyelid) const {
  // The range narrows from -0.6..1 with no squint to -0.4..0.2 at full squint. The inner max keeps
  // the upper bound from falling below the lower one, which std::clamp requires.
  const float p = std::clamp(normalizedPitch, 0.2f * madEyelid - 0.6f, std::max(0.2f * madEyelid - 0.6f, 1 - 0.8f * madEyelid));
  const float U = (SafeGetBlendShapeWeight(upperEyelidRightBS) + SafeGetBlendShapeWeight(upperEyelidLeftBS)) / 200;
  const float L = (SafeGetBlendShapeWeight(lowerEyelidRightBS) + SafeGetBlendShapeWeight(lowerEyelidLeftBS)) / 200;
  // A full squint or a shut blink makes this 0, which takes the lid weights out of both limits and
  // leaves -0.4 and 0.6.
  const float k = (1 - madEyelid) * (1 - blink);
  const float lower = 0.25f * L * L * k - 0.4f;
  const float upper = 0.6f - 0.85f * std::min(U * k, 1.0f);
  // The upper limit is applied last and wins when the limits cross: with U, L and k all 1 they are
  // -0.25 and -0.15, giving -0.25.
  return std::min(upper, std::max(lower, p));
}

// [SECTION] Lids and blink

void CompanionGaze::UpdateFollowEyelids(float dt) {
  eyelidFollowRealBlend += (eyelidFollowTargetBlend - eyelidFollowRealBlend) * dt * 3;
  if (eyelidFollowRealBlend == 0) return;
  const float x   = eyelidFollowRealBlend * currAvgPupilDown;
  // A raised pupil limits the squint to make room: x of 0.3 caps it at 70, and 0.6 or more at 40.
  const float cap = x >= 0 ? 100 * (1 - std::min(x, 0.6f)) : 100;
  const float madR = std::min(SafeGetBlendShapeWeight(madEyelidRightBS), cap);
  const float madL = std::min(SafeGetBlendShapeWeight(madEyelidLeftBS), cap);
  SafeSetBlendShapeWeight(madEyelidRightBS, madR);
  SafeSetBlendShapeWeight(madEyelidLeftBS, madL);
  const float k     = 1 - std::max(madR, madL) / 100;
  // At full blend, height 0.2 and no squint, the shift is 40: the upper lids lose 40 (28 at rate
  // 0.7) and the lower lids gain 40.
  const float shift = 200 * eyelidFollowRealBlend * currAvgPupilDown * k;
  for (int id : {upperEyelidRightBS, upperEyelidLeftBS})
    SafeSetBlendShapeWeight(id, std::clamp(SafeGetBlendShapeWeight(id) - upperEyelidRate * shift, 0.0f, 100.0f));
  for (int id : {lowerEyelidRightBS, lowerEyelidLeftBS})
    SafeSetBlendShapeWeight(id, std::clamp(SafeGetBlendShapeWeight(id) + shift, 0.0f, 100.0f));
}

void CompanionGaze::UpdateBlinkEyes(float dt) {
  for (int id : {upperEyelidRightBS, upperEyelidLeftBS, lowerEyelidRightBS, lowerEyelidLeftBS}) {
    // Closes the remaining gap by the blink fraction: weight 30 at blink 0.5 becomes 65.
    const float w = SafeGetBlendShapeWeight(id);
    SafeSetBlendShapeWeight(id, w + (100 - w) * blink);
  }
  // The squint fades as the lids close, reaching 0 at a full blink.
  for (int id : {madEyelidRightBS, madEyelidLeftBS}) SafeSetBlendShapeWeight(id, SafeGetBlendShapeWeight(id) * (1 - blink));
  // Decays after use, so a new blink shows fully shut for one step. At 0.02 s steps the factor is
  // 0.84, and after 14 steps another blink may start; the max stops long steps from going
  // negative.
  blink = std::max(blink * (1 - 8 * dt), 0.0f);
}

}  // namespace quom
