// The companion's balance check, ragdoll mode and the get-up and curl routines.
//
// [SECTION] Balance check
// [SECTION] Ragdoll mode
// [SECTION] Lying and getting up
// [SECTION] Routines
// [SECTION] Constraints, switches and the body
#include "companion/body/CompanionBalance.h"

#include <algorithm>
#include <cmath>

#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "companion/save/CompanionSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Quaternion;
using engine::Vector3;

std::string CompanionBalance::BalanceSummary() const {
  return "ragdolls " + std::to_string(ragdollCount) + ", get-ups " + std::to_string(getUpCount);
}

// [SECTION] Balance check

bool CompanionBalance::ShouldCheckBalance() const {
  // The count covers several sources at once, so the check stays off until the last of them is
  // removed.
  if (IsPreviewCompanion() || disableFallingCount > 0) return false;
  return LegsLayerInTransition() ? checkBalanceDuringTransition : checkBalance;
}

// With ground below, a body without balance looks for a chance to get up or advances a get-up
// already begun. Without ground it spends its credit until it falls.
void CompanionBalance::FixedUpdateBalanceCheck() {
  if (!ShouldCheckBalance()) return;
  if (groundHeight) {
    if (hasBalance) return;
    if (!isRegainingBalance()) CheckCanStandUp();
    // The get-up routine starts on the check after the one that began the get-up, once the
    // get-up animation has been asked for.
    if (standUpFrameWait > 0) {
      const int old = standUpFrameWait++;
      // BeginStandingUp sets the counter to 1. The same pass reads 1 and leaves 2, the next reads
      // 2 and starts the routine, and higher values match nothing, so one get-up starts it once.
      // BeginRagdollMode cancels the wait by setting 0.
      if (old == 2) PlayBalanceRoutine(&CompanionBalance::RegainBalance);
    }
    return;
  }
  // The credit keeps falling while there is no ground; only lying still raises it again.
  if (balanceCheckCount-- == 1) LoseBalance();
}

void CompanionBalance::LoseBalance() {
  // Tested before ragdoll mode requests its own animation, so the scream depends on what was
  // already playing.
  if (BalanceCurrentAnimation() == BalanceAnimation::FALLING_LOOP)
    SpeakBalanceLineAtRandomIntervals(BalanceVoiceLine::SCREAMING, 4, 1);
  if (isConstrained())
    BeginRagdollMode(0.05f, BalanceAnimation::PICKED_UP);
  else
    BeginRagdollMode(0.3f, BalanceAnimation::FALLING_LOOP);
}

// [SECTION] Ragdoll mode

void CompanionBalance::BeginRagdollMode(float muscleWeight, BalanceAnimation animation) {
  // A fall counts once, however often she is knocked while down.
  if (hasBalance || isRegainingBalance()) ++ragdollCount;
  engine::Transform* root   = BalanceRoot();
  engine::Transform* anchor = AnimationAnchor();
  // Keeping the world position stops the anchor from jumping when its parent changes.
  if (anchor && root && anchor != root && anchor->parent() != root) anchor->SetParent(root, /*worldPositionStays=*/true);
  EnterOffBalanceBodyState();

  // CheckCanStandUp counts this second down in fixed time, and only on checks where she lies still
  // with full credit. Clearing the two fields below drops a get-up that was chosen but whose
  // routine has not started.
  regainBalanceTimeout = 1;
  getUpAnimation.reset();
  standUpFrameWait = 0;
  // A get-up stopped during its ramp froze the animation; ragdoll mode lets it play again.
  SetAnimationSpeed(1);
  if (Marionel* body = BalanceBody()) {
    // RegainBalance later brings both weights back to 1, the pin weight along a steeper curve.
    body->pinWeight    = 0;
    body->muscleWeight = muscleWeight;
    if (engine::Rigidbody* pelvis = spine1RigidBody()) pelvis->SetUseGravity(true);
    SetEnableCharacterAngularLimits(true);
    body->SetEnableInternalCollisions(true);
  }

  ResetAnimationPriorities();
  RequestBalanceAnimation(animation);
  // A RegainBalance still running would keep overwriting the weights set above.
  StopRebalanceRoutine();
  StopAnchorsForRagdoll();
  onRagdollModeBegin.Invoke();
}

void CompanionBalance::EndRagdollMode() {
  if (engine::Rigidbody* pelvis = spine1RigidBody()) pelvis->SetUseGravity(false);
  // The handle is only cleared, not stopped as in StopRebalanceRoutine, because RegainBalance
  // calls this as its own last step.
  regainBalanceRoutine = {};
  getUpAnimation.reset();
  ++getUpCount;
}

// [SECTION] Lying and getting up

void CompanionBalance::CheckCanStandUp() {
  // This call also updates the credit, so it has to come before the comparison with the maximum.
  if (!AllowedToStandUp()) return;
  if (balanceCheckCount == kMaxBalanceCredit) {
    regainBalanceTimeout -= engine::Time::fixedDeltaTime();
    if (regainBalanceTimeout <= 0 && !isRegainingBalance()) BeginStandingUp();
    return;
  }
  const double now = engine::Time::time();
  // While the credit is still filling, the floor pose is chosen again at most once every half
  // second.
  if (now - floorHitAnimSetTime < 0.5f) return;
  floorHitAnimSetTime = now;
  // On the back or the belly she lies flat; otherwise she curls on her side.
  engine::Transform* pelvisBone = AnimatedPelvis();
  // A height above 0.7 means the forward axis is within about 45 degrees of vertical, pointing up
  // or down.
  const bool flat = pelvisBone && std::fabs(pelvisBone->forward().y) > 0.7f;
  RequestBalanceAnimation(flat ? BalanceAnimation::FLOOR_FACE_UP_IDLE : BalanceAnimation::FLOOR_CURL_LOOP);
}

bool CompanionBalance::AllowedToStandUp() {
  if (isConstrained()) return false;
  engine::Rigidbody* pelvis = spine1RigidBody();
  const bool still = pelvis && pelvis->velocity().sqrMagnitude() < kStillSqrSpeed;
  // A still check gains 1 (+2 - 1) and a moving one loses 1; a missing pelvis counts as moving.
  // The lower bound of 1 means that if the ground then vanishes, the very next check loses
  // balance. A constrained body returns earlier and keeps its credit.
  balanceCheckCount = std::clamp(balanceCheckCount + (still ? 2 : 0) - 1, 1, kMaxBalanceCredit);
  return still;
}

CompanionBalance::BalanceAnimation CompanionBalance::CalculateGetUpAnimation() const {
  engine::Rigidbody* pelvis = const_cast<CompanionBalance*>(this)->spine1RigidBody();
  if (!pelvis) return BalanceAnimation::FLOOR_FACE_DOWN_TO_STAND;
  const Quaternion q = pelvis->rotation();
  // 0.707 is the cosine of 45 degrees, so an axis wins when it points within 45 degrees of
  // straight up. A forward height of 0.2 and a right height of -0.9 give the LEFT animation; if no
  // axis qualifies, the face-down one is used.
  if ((q * Vector3::forward()).y > 0.707f) return BalanceAnimation::FLOOR_FACE_UP_TO_STAND;
  const float rightUp = (q * Vector3::right()).y;
  if (rightUp > 0.707f) return BalanceAnimation::FLOOR_FACE_SIDE_TO_STAND_RIGHT;
  if (rightUp < -0.707f) return BalanceAnimation::FLOOR_FACE_SIDE_TO_STAND_LEFT;
  return BalanceAnimation::FLOOR_FACE_DOWN_TO_STAND;
}

void CompanionBalance::BeginStandingUp() {
  getUpAnimation = CalculateGetUpAnimation();
  EnterOffBalanceBodyState();
  ResetAnimationPriorities();
  RequestBalanceAnimation(*getUpAnimation);
  // Only the animation has been requested so far; this counter makes FixedUpdateBalanceCheck start
  // the physical part.
  standUpFrameWait = 1;
}

void CompanionBalance::AlignAnimationTransformToPhysics() {
  engine::Transform* pelvisBone = AnimatedPelvis();
  engine::Transform* anchor     = AnimationAnchor();
  engine::Rigidbody* pelvis     = spine1RigidBody();
  if (!pelvisBone || !anchor || !pelvis) return;
  // The heading is taken from the reversed up axis; the 180 degrees added to the turn below make
  // up for that.
  lastAnimatedSpineForward = -pelvisBone->up();
  const float a = Tools::FlatXZVectorToDegrees(lastAnimatedSpineForward);
  Vector3 up = pelvis->rotation() * Vector3::up();
  // Summing the up axes blends the direction of the spine bodies, so one twisted body does not
  // decide the heading alone. A missing second or third body is left out.
  if (engine::Rigidbody* b = spine2RigidBody()) up = up + b->rotation() * Vector3::up();
  if (engine::Rigidbody* b = spine3RigidBody()) up = up + b->rotation() * Vector3::up();
  const float b = Tools::FlatXZVectorToDegrees(up);
  const float c = engine::Mathf::DeltaAngle(a, b);
  // The body hangs under the anchor's bones only through the animation; it keeps its pose.
  const Vector3    keepPosition = pelvis->position();
  const Quaternion keepRotation = pelvis->rotation();
  // With a = 350 and b = 10, c is 20 and the turn is 200. The animated up axis had heading 170,
  // and 170 + 200 = 370 is the same heading as 10.
  anchor->SetRotation(anchor->rotation() * Quaternion::AngleAxis(c + 180, Vector3::up()));
  pelvis->SetPosition(keepPosition);
  pelvis->SetRotation(keepRotation);
}

engine::AudioClipPtr CompanionBalance::PickBodySound(BodySound kind) {
  // Indexed by the value of kind, so the order must follow the BodySound enum.
  static constexpr const char* kNames[] = {"get-up", "soft impact", "hard impact"};
  const CompanionSettings* settings = CompanionSettings::InUse();
  const SoundSet* set = !settings ? nullptr
                        : kind == BodySound::GET_UP      ? settings->getUpSound()
                        : kind == BodySound::IMPACT_SOFT ? settings->bodyImpactSoftSound()
                                                         : settings->bodyImpactHardSound();
  engine::AudioClipPtr clip = set ? set->GetRandomAudioClip() : nullptr;
  // One bit per kind, so a missing sound is logged once for that kind rather than on every
  // request.
  const uint32_t bit = 1u << uint32_t(kind);
  if (!clip && !(m_loggedSilence & bit)) {
    m_loggedSilence |= bit;
    engine::Log(std::string("[Companion] No ") + kNames[int(kind)] + " sound: " +
                (settings ? "its sound set is missing or empty" : "no companion settings on the game director"));
  }
  return clip;
}

void CompanionBalance::PlayAtFloor(const engine::AudioClipPtr& clip) {
  // Accepts a null clip so that the result of PickBodySound can be passed in directly.
  if (!clip) return;
  if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(BalanceSoundPosition())->PlayOneShot(clip);
}

// [SECTION] Routines

void CompanionBalance::PlayBalanceRoutine(BalanceRoutine routine) {
  // The old routine is stopped first, so two of them never drive the body's weights together. It
  // stays stopped even if no director is found.
  StopRebalanceRoutine();
  GameDirector* director = GameDirector::instance.Get();
  if (!director) {
    engine::LogError("[Companion] No game director to run her balance routine on");
    return;
  }
  regainBalanceRoutine = director->StartRoutine(routine(engine::Ref<engine::Object>(BalanceOwner()), this));
}

void CompanionBalance::StopRebalanceRoutine() {
  regainBalanceRoutine.Stop();
  regainBalanceRoutine = {};
}

engine::Routine CompanionBalance::RegainBalance(engine::Ref<engine::Object> owner, CompanionBalance* self) {
  self->AlignAnimationTransformToPhysics();
  self->PlayAtFloor(self->PickBodySound(BodySound::GET_UP));
  // The animation is held still while the weights ramp up, and plays on once the ramp is done.
  self->SetAnimationSpeed(0);
  float b = 0;
  const float startMuscle = self->BalanceBody() ? self->BalanceBody()->muscleWeight : 1;
  self->SetEnableCharacterAngularLimits(false);
  if (Marionel* body = self->BalanceBody()) body->SetEnableInternalCollisions(false);
  while (b < 1) {
    b = engine::Mathf::Clamp01(b + engine::Time::fixedDeltaTime() / kGetUpRampSeconds);
    if (Marionel* body = self->BalanceBody()) {
      // Halfway, at b = 0.5, the pin weight is only 0.0625, while a muscle weight that began at
      // 0.3 is already 0.65. The pin therefore takes hold mostly near the end of the ramp.
      body->pinWeight    = b * b * b * b;
      body->muscleWeight = startMuscle + b * (1 - startMuscle);
    }
    co_await engine::NextPhysicsStep();
    // self is a plain pointer, so after each wait the owner reference is tested before self is
    // used again.
    if (!owner) co_return;
  }
  self->SetAnimationSpeed(1);
  // The get-up is counted and pelvis gravity switched off only once balance is really back,
  // however long that takes after the ramp.
  while (!self->hasBalance) {
    co_await engine::NextPhysicsStep();
    if (!owner) co_return;
  }
  self->EndRagdollMode();
}

engine::Routine CompanionBalance::CurlOnFloor(engine::Ref<engine::Object> owner, CompanionBalance* self) {
  self->SetEnableCharacterAngularLimits(false);
  float e = 0;
  const float start = self->BalanceBody() ? self->BalanceBody()->muscleWeight : 1;
  while (true) {
    e = engine::Mathf::Clamp01(e + engine::Time::fixedDeltaTime() / kCurlSeconds);
    if (Marionel* body = self->BalanceBody()) body->muscleWeight = start + e * (kCurlMuscleWeight - start);
    // Tested after the weight is written and before waiting, so the last pass leaves the body at
    // kCurlMuscleWeight.
    if (e >= 1) co_return;
    co_await engine::NextPhysicsStep();
    if (!owner) co_return;
  }
}

// [SECTION] Constraints, switches and the body

void CompanionBalance::UnregisterConstraint() {
  if (activeConstraints <= 0) {
    // An extra release would let a later hold leave her unconstrained.
    engine::LogError("ERROR [Companion] UnregisterConstraint without a registered constraint; the count stays at 0");
    return;
  }
  // Only the release that brings the count to 0 goes on; with two constraints the first release
  // changes nothing else.
  if (--activeConstraints > 0) return;
  // If she is balanced or already getting up, letting go must not throw her down.
  if (hasBalance || isRegainingBalance()) return;
  BeginRagdollMode(0.5f, groundHeight ? BalanceAnimation::FLOOR_CURL_LOOP : BalanceAnimation::FALLING_LOOP);
}

// The caller's flag makes repeated calls count once. Two sources bring the count to 2, and after
// one is removed the remaining 1 still blocks the balance check.
void CompanionBalance::ApplyDisableBalanceLogic(bool& source) {
  if (source) return;
  source = true;
  ++disableFallingCount;
}

void CompanionBalance::RemoveDisableBalanceLogic(bool& source) {
  // A source that never applied the block cannot lower the count.
  if (!source) return;
  source = false;
  --disableFallingCount;
}

void CompanionBalance::SetEnableCharacterAngularLimits(bool enable) {
  Marionel* body = BalanceBody();
  if (!body) return;
  // Muscles marked alwaysOnAngularLimits are skipped in both directions, so a call with false
  // leaves their limits as they are.
  for (Muscle& m : body->muscles)
    if (!m.props.alwaysOnAngularLimits) m.SetEnableAngularLimits(enable);
}

void CompanionBalance::ResetAnchorRotationAfter() {
  // Identity also drops the turn that AlignAnimationTransformToPhysics gave the anchor.
  if (engine::Transform* anchor = AnimationAnchor()) anchor->SetRotation(Quaternion::identity());
  RemoveResetAnchorRotationAfter();
}

Muscle* CompanionBalance::MuscleAt(int index) {
  Marionel* body = BalanceBody();
  // A negative index is caught before the cast to size_t, which would turn -1 into a huge number.
  if (!body || index < 0 || size_t(index) >= body->muscles.size()) return nullptr;
  return &body->muscles[size_t(index)];
}

engine::Rigidbody* CompanionBalance::MuscleBody(int index) {
  Muscle* m = MuscleAt(index);
  // Null can mean no body, a bad index or a muscle without a rigidbody; the caller cannot tell
  // which.
  return m ? m->rigidbody : nullptr;
}

}  // namespace quom
