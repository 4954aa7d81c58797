#pragma once
// The companion's balance: when she loses it and becomes a ragdoll (no ground under her, a
// hard hit, a scare, a console command), what ragdoll mode switches on her body, how she lies
// on the floor, and how she gets up again (she waits until she lies still, picks a get-up from
// how she lies, turns the animation onto her body and ramps the body back to full pin).
//
// The companion derives from CompanionBalance and gives it what it needs of her through the
// [Host] operations below; her physics step calls FixedUpdateBalanceCheck on every step. The
// get-up and curl routines run on the game director, one physics step at a time, and end when
// she is gone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "companion/animation/CompanionAnimations.h"
#include "engine/audio/Audio.h"
#include "engine/core/Callback.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class Object;
class Rigidbody;
class Transform;
}  // namespace engine

namespace quom {

class Marionel;
class Muscle;

class CompanionBalance {
public:
  // Written out in full: the companion also inherits these names from CompanionAnimations.
  using BalanceAnimation = CompanionAnimations::Animation;
  using BalanceVoiceLine = CompanionAnimations::VoiceLine;
  using OnRagdollCallback = engine::Callback<void()>;
  using BalanceRoutine = engine::Routine (*)(engine::Ref<engine::Object> owner, CompanionBalance* self);

  static constexpr int   kMaxBalanceCredit   = 20;
  static constexpr int   kStartBalanceCredit = 15;
  static constexpr float kStillSqrSpeed      = 0.05f;  // (m/s)^2 of the pelvis body: lying still
  static constexpr float kGetUpRampSeconds   = 0.2f;
  static constexpr float kCurlSeconds        = 0.5f;
  static constexpr float kCurlMuscleWeight   = 0.8f;

  CompanionBalance() = default;
  CompanionBalance(const CompanionBalance&) = delete;
  CompanionBalance& operator=(const CompanionBalance&) = delete;
  virtual ~CompanionBalance() = default;

  // [Content] tuning of the ground push (the companion's step runs it).
  float balanceRadius    = 0.1f;  // metres, horizontal radius of the random ground probe
  float standingForce    = 10;    // base gain of the ground push
  float maxStandingForce = 0.1f;  // metres, the largest height error pushed at once

  // [Run time]
  int                      balanceCheckCount    = kStartBalanceCredit;  // credit, 1..20 once she lay still
  float                    regainBalanceTimeout = 1;  // seconds still, at full credit, before getting up
  engine::RoutineHandle    regainBalanceRoutine;      // the get-up or curl routine
  bool                     hasBalance           = true;   // false while an OFFBALANCE animation plays
  std::optional<BalanceAnimation> getUpAnimation;            // set while she gets up
  double                   floorHitAnimSetTime  = 0;  // game time a lying animation was last asked for
  bool                     checkBalance                 = true;  // the current animation allows checks
  bool                     checkBalanceDuringTransition = true;  // ... and the transition into it
  engine::Vector3          lastAnimatedSpineForward;  // minus the animated pelvis up at the last turn
  int                      standUpFrameWait     = 0;  // balance checks since the get-up began
  OnRagdollCallback        onRagdollModeBegin;
  std::optional<float>     groundHeight;              // world height under the pelvis; none: no ground
  int                      disableFallingCount  = 0;  // sources that switched the checks off
  int                      activeConstraints    = 0;  // constraints holding her body
  bool                     enableStandOnGround  = true;

  // What happened to her balance since she was made (for her summary line): falls from standing
  // or from a get-up, and finished get-ups.
  int ragdollCount = 0;
  int getUpCount   = 0;
  // "ragdolls N, get-ups M"
  std::string BalanceSummary() const;

  bool isRegainingBalance() const { return getUpAnimation.has_value(); }
  bool isConstrained() const { return activeConstraints > 0; }

  // [Balance] (CompanionBalance.cpp)
  // Every physics step, simulated or skipped.
  void FixedUpdateBalanceCheck();
  bool ShouldCheckBalance() const;
  void LoseBalance();
  // Ragdoll mode: no pin, the given muscle weight, the pelvis falls with gravity, and the
  // animation (an OFFBALANCE one) replaces anything pending.
  void BeginRagdollMode(float muscleWeight, BalanceAnimation animation);
  void CheckCanStandUp();
  // Constrained: false and the credit untouched; otherwise the credit goes up one per still
  // check and down one per moving check (1..20).
  bool AllowedToStandUp();
  void BeginStandingUp();
  // From the pelvis body's axes: back, right side, left side or belly up.
  BalanceAnimation CalculateGetUpAnimation() const;
  void EndRagdollMode();
  // Turns the animation root about its vertical axis onto the body's heading; the body stays.
  void AlignAnimationTransformToPhysics();

  // Stops the running balance routine and starts the given one on the game director.
  void PlayBalanceRoutine(BalanceRoutine routine);
  void StopRebalanceRoutine();
  static engine::Routine CurlOnFloor(engine::Ref<engine::Object> owner, CompanionBalance* self);
  static engine::Routine RegainBalance(engine::Ref<engine::Object> owner, CompanionBalance* self);

  // Every muscle's angular limits, except where the props keep them always on.
  void SetEnableCharacterAngularLimits(bool enable);

  void RegisterConstraint() { ++activeConstraints; }
  // The last one released while she is off balance drops her (curled on the ground, else falling).
  void UnregisterConstraint();

  // A caller-owned flag per source; repeated calls of one source count once.
  void ApplyDisableBalanceLogic(bool& source);
  void RemoveDisableBalanceLogic(bool& source);

  // Never listed twice: removed first, then added at the end.
  template <class C>
  void AddOnRagdollModeBeginCallback(C* obj, void (C::*method)()) {
    onRagdollModeBegin.Remove(obj, method);
    onRagdollModeBegin.Add(obj, method);
  }
  template <class C>
  void RemoveOnRagdollModeBeginCallback(C* obj, void (C::*method)()) { onRagdollModeBegin.Remove(obj, method); }
  void AddOnRagdollModeBeginCallback(const engine::CallbackKey& key, std::function<void()> fn) {
    onRagdollModeBegin.Remove(key);
    onRagdollModeBegin.Add(key, std::move(fn));
  }
  void RemoveOnRagdollModeBeginCallback(const engine::CallbackKey& key) { onRagdollModeBegin.Remove(key); }

  // One-shot: the animation anchor's world rotation back to identity (queued by the anchors
  // when one stops; it takes itself off the chain).
  void ResetAnchorRotationAfter();

  // [Body] accessors; none while the body is missing or not set up.
  Marionel*          marionel() { return BalanceBody(); }
  engine::Rigidbody* spine1RigidBody() { return MuscleBody(0); }
  engine::Rigidbody* spine2RigidBody() { return MuscleBody(1); }
  engine::Rigidbody* spine3RigidBody() { return MuscleBody(2); }
  engine::Rigidbody* leftFootRigidBody() { return MuscleBody(12); }
  engine::Rigidbody* rightFootRigidBody() { return MuscleBody(15); }
  Muscle* spine1Muscle() { return MuscleAt(0); }
  Muscle* spine2Muscle() { return MuscleAt(1); }
  Muscle* spine3Muscle() { return MuscleAt(2); }
  Muscle* headMuscle() { return MuscleAt(3); }
  Muscle* leftArmMuscle() { return MuscleAt(4); }
  Muscle* leftForearmMuscle() { return MuscleAt(5); }
  Muscle* leftHandMuscle() { return MuscleAt(6); }
  Muscle* rightArmMuscle() { return MuscleAt(7); }
  Muscle* rightForearmMuscle() { return MuscleAt(8); }
  Muscle* rightHandMuscle() { return MuscleAt(9); }

  // [Host] what her balance needs of the companion.
  // The companion as an engine object: routines hold it and end when it is gone.
  virtual engine::Object* BalanceOwner() = 0;
  // Her physical body; none when missing or not set up (the balance then does nothing to it).
  virtual Marionel* BalanceBody() = 0;
  // Her own transform, the animation root anchor and the animated pelvis bone.
  virtual engine::Transform* BalanceRoot() = 0;
  virtual engine::Transform* AnimationAnchor() = 0;
  virtual engine::Transform* AnimatedPelvis() = 0;
  virtual BalanceAnimation BalanceCurrentAnimation() const = 0;
  virtual BodyState BalanceBodyState() const = 0;
  // A plain animation request (priorities apply).
  virtual void RequestBalanceAnimation(BalanceAnimation animation) = 0;
  // The current and the highest target priority back to NONE, so the next request wins.
  virtual void ResetAnimationPriorities() = 0;
  // Body state OFFBALANCE (with the body-state callback) and no pending end-of-clip state;
  // nothing when already off balance.
  virtual void EnterOffBalanceBodyState() = 0;
  virtual bool IsPreviewCompanion() const = 0;
  virtual bool LegsLayerInTransition() const = 0;
  virtual void SetAnimationSpeed(float speed) = 0;
  // Stops the active anchor and forgets the spine anchor.
  virtual void StopAnchorsForRagdoll() = 0;
  virtual void SpeakBalanceLineAtRandomIntervals(BalanceVoiceLine line, float interval, float randomness) = 0;
  // Where her sounds play: her floor position.
  virtual engine::Vector3 BalanceSoundPosition() = 0;
  // Takes the one-shot anchor reset off her modify-animation chain.
  virtual void RemoveResetAnchorRotationAfter() {}

protected:
  enum class BodySound { GET_UP, IMPACT_SOFT, IMPACT_HARD };
  // A random clip of the companion settings' set of that kind; none (logged once per kind)
  // for missing settings or an empty set.
  engine::AudioClipPtr PickBodySound(BodySound kind);
  // Once through the sound pool at her floor position; a none clip is silent.
  void PlayAtFloor(const engine::AudioClipPtr& clip);

private:
  engine::Rigidbody* MuscleBody(int index);
  Muscle*            MuscleAt(int index);
  uint32_t           m_loggedSilence = 0;  // one bit per sound kind that was logged silent
};

}  // namespace quom
