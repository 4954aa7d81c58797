#pragma once
// Bringing her hand to an item or a spot. The base waits until she idles, walks up, faces the
// target and plays a reaching animation, re-armed whenever it registers. The pickup builds on it
// to take one item into one hand: arm IK guides the reach and the palm of that hand grabs the
// item on contact. While someone else holds the item (the player holding it out) she begs for
// it instead: the begging start animation, a begging walk after it with a wavering reach, and
// a disappointed give-up when it is carried too far.
//
// Reaching is bounded: a reach whose animation ends without the item in (or out of) her hand
// is repeated, but after maxReachAttempts such ends the task fails, logged, instead of reaching
// for ever at something beyond her arm. An item destroyed on the way fails the task at its
// next validation. Everything the task keeps of items and hands is a weak reference.

#include <memory>
#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"
#include "companion/animation/CompanionBodyStates.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
}

namespace quom {

class AutonomyFaceDirection;
class AutonomyMoveTo;
class AutonomyPlayAnimation;
class AutonomyWaitForIdle;
class BlendController;
class CharacterTriggerCallback;
class CompanionHandState;
class Item;
class OccupyState;

class AutonomyItemMove : public Autonomy::Task {
public:
  static constexpr int   kDefaultMaxReachAttempts = 3;      // when no companion settings say otherwise
  static constexpr float kSurfaceHeight           = 0.5f;   // metres above her floor: on a table, not the floor
  static constexpr float kSurfaceStandCloser      = 0.07f;  // metres nearer than PICKUP_DISTANCE she aims for it

  AutonomyItemMove(Autonomy* autonomy, const std::string& name);
  ~AutonomyItemMove() override;

  std::shared_ptr<AutonomyWaitForIdle>   waitForIdle;
  std::shared_ptr<AutonomyMoveTo>        moveTo;
  std::shared_ptr<AutonomyFaceDirection> faceTarget;
  std::shared_ptr<AutonomyPlayAnimation> playTargetAnim;
  bool                                   checkPlayAgain = true;  // re-arm the reach whenever it registers

  // [Item-move operations] after those of Autonomy::Task.
  // Where she walks, faces and reaches.
  virtual void ReadTargetLocation(TaskTarget& target) = 0;
  // The reaching animation for her posture and hand now; NONE when there is none.
  virtual Animation GetTargetAnimation() = 0;

  // The play task gets the current reaching animation and plays again.
  void CheckIfShouldPlayAgain();
  // Arm-IK pole of a reach: beside her (sign +1 right arm, -1 left) and behind her.
  static engine::Vector3 CalculatePickupPole(float sign, Companion& self);

  // Her PICKUP_DISTANCE in the move-to's posture (0 when it has none).
  float PickupDistance();
  // Where the target lies when that is on a surface above her knees (a table top, not the
  // floor), else none. With no crouch to lean into, her arm reaches PICKUP_DISTANCE and little
  // more: her walk up to it aims a little nearer (kSurfaceStandCloser; the usual distance where
  // the floor has no standing point that near) and ends once she is within PICKUP_DISTANCE of it
  // on the flat (or has stood near her standing point for the walk's wait: the table keeps her
  // back).
  virtual std::optional<engine::Vector3> SurfaceTarget();
  bool CloseEnoughToReach();  // true for a target that is not on a surface
  int reachesEnded = 0;  // reaching animations that ended without the item where it should be
  int maxReachAttempts() const;

protected:
  // A reaching animation ended without the job done: reach again, or give up at the limit.
  void ReachEndedUndone(const std::string& what);
  // Fails the whole task at the next validation (the requirements are let through, so this
  // task's own failure chain runs).
  void FailAtNextValidation(const std::string& why);
  bool IsRequirementNow(const std::shared_ptr<Autonomy::Task>& task) const;
  void AddRequirementIfMissing(const std::shared_ptr<Autonomy::Task>& task);
  void RemoveRequirementIfThere(const std::shared_ptr<Autonomy::Task>& task);
  // Each step of a running requirement: is what the task works on still there?
  virtual bool TargetStillThere() const = 0;

  // Lambdas on the requirements' chains hold this weakly: a requirement may outlive its parent
  // in the tree's in-progress slot.
  std::weak_ptr<AutonomyItemMove*> Guard() const { return m_guard; }
  // fn(task as T, arguments...) while this task lives.
  template <class T, class Fn>
  auto Guarded(Fn fn) const {
    return [guard = Guard(), fn](auto&&... args) {
      if (auto g = guard.lock()) fn(*static_cast<T*>(*g), args...);
    };
  }

private:
  std::shared_ptr<AutonomyItemMove*> m_guard;
  bool                               m_failing  = false;
  bool                               m_reaching = false;  // her reaching animation has begun and plays on
};

class AutonomyPickup : public AutonomyItemMove {
public:
  static constexpr float kReachEase          = 0.4f;   // seconds
  static constexpr float kBegReachEase       = 0.7f;   // seconds
  static constexpr float kBegWalkDistanceSqr = 6;      // m^2 from her floor: closer she begs on foot
  static constexpr float kBegGiveUpSqr       = 24;     // m^2 from her head: farther she gives up
  static constexpr float kBegStepCloser      = 0.15f;  // metres each begging pass without the item brings her nearer
  static constexpr float kBegClosest         = 0.15f;  // metres: the nearest she walks up to a held-out item

  AutonomyPickup(Autonomy* autonomy, const std::string& name, Item* targetItem, CompanionHandState* targetHandState,
                 bool allowBegging);
  ~AutonomyPickup() override;

  engine::Ref<Item>                      targetItem;
  engine::Ref<CompanionHandState>        targetHandState;
  std::shared_ptr<BlendController>       lastRightBlendController, lastLeftBlendController;
  bool                                   maintainItem = false;
  std::shared_ptr<AutonomyPlayAnimation> playBegStartAnim;
  std::shared_ptr<AutonomyPlayAnimation> setBegLocomotion;
  engine::Vector3                        begTargetPos;
  bool                                   begging      = false;
  bool                                   allowBegging = false;
  std::optional<BodyStateAnimationSet>   overrideAnimationSets;

  void SetTargetHandState(CompanionHandState* newTargetHandState);
  void ReadTargetLocation(TaskTarget& target) override;
  Animation GetTargetAnimation() override;
  Animation GetFirstValidAnimationSet(AnimationSet animSet);
  std::optional<bool> Progress() override;

  void HandleItemCollision(CharacterTriggerCallback* ccc, engine::Collider* collider);
  void OnTargetItemOccupyStateChanged(OccupyState* oldOccupyState, OccupyState* newOccupyState);
  void SwitchToBegMode();
  void SwitchToNormalMode();
  void BeginBegLogic();
  void ValidateItemDistance();
  void ValidateBegProximityAnimation(AutonomyPlayAnimation& begAnim);
  Animation GetBegLocomotionAnimation();
  void CheckIfPickedupItem();
  // A begging pass ended without the item: she steps closer (down to kBegClosest) and begs again.
  void BegPassEndedUndone();

  // Arm-IK weights for the blend controllers.
  float OnAnimationIKControl(BlendController& blendController);
  float OnBegIKControl(BlendController& blendController);
  // Sets her reach parameters and the controller's goal at targetPos; the weight peaks at the
  // middle of her torso animation and is 0 at its ends.
  static float SetupReachIKControl(BlendController& blendController, const engine::Vector3& targetPos, Companion& self);
  // 0 at the start and end of the reach, 1 at its middle.
  static float ReachWeight(float torsoNormTime);
  // The point kept within 0.5 m of a spot 0.4 m before her chest.
  engine::Vector3 ClampInFrontSphere(const engine::Vector3& c);
  static float sinPos(float t);
  static float cosPos(float t);

protected:
  bool TargetStillThere() const override;
  // Only a free item rests there: one held out to her is begged for as before.
  std::optional<engine::Vector3> SurfaceTarget() override;

private:
  void Unsubscribe();

  std::shared_ptr<BlendController> m_reachController;
  bool                             m_gaveUpBegging = false;
  float                            m_begCloser     = 0;  // metres taken off her walk-up distance while begging
  bool                             m_subscribed    = false;
};

}  // namespace quom
