#pragma once
// Sleeping: the player points at a bed with her selected. She takes the bed's shared-use
// queue, walks onto a random spot of it, lies down with a yawn (and, unless her voice is
// WENDREL's, a good night), sleeps half a radian of world time (less when the day boundary
// comes sooner: she wakes 0.1 rad after it), wakes and idles again, no longer tired. Pushed or
// carried more than 0.5 m off her spot she walks back and starts lying down again. The bed is
// hers from the command until the behaviour ends, whatever ends it. Nothing is saved: a
// SLEEPING restored from a save idles instead.

#include "behaviours/jobs/ActiveBehaviors.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <memory>

namespace quom {

class AutonomyMoveTo;
class AutonomySphereBoundary;
class Bed;

class SleepingBehavior : public ActiveBehaviors::ActiveTask {
public:
  static constexpr float kNearBedRadius = 0.5f;  // metres from her spot before she walks back
  static constexpr float kSleepLength   = 0.5f;  // radians of world time
  static constexpr float kWakeAfterDay  = 0.1f;  // radians past the day boundary at the latest

  explicit SleepingBehavior(Companion& self);

  engine::Ref<Bed> bed;       // the bed in use; none when not sleeping
  engine::Vector3  sleepPos;  // the chosen spot, world space

  // What her nights were, for her summary.
  int sleeps = 0;  // times she fell asleep
  int wakes  = 0;  // times she woke at the end of a sleep

  // A bed's command (this bed or a free one of its group). False for none, for the bed she
  // already uses, when she is scared (she refuses) and when the bed is taken (a full bubble).
  bool AttemptBeginSleeping(Bed* bed);

  // The phases, each installing the next task tree.
  void GoToBed();
  void LayDownOnBed();
  void FallAsleep();
  void WakeUp();
  void EndSleeping();
  // The failure exit: a question mark, then idle (which releases the bed).
  void ConfuseAndEnd();

  std::shared_ptr<AutonomyMoveTo>         GenerateMoveOnBed();
  std::shared_ptr<AutonomySphereBoundary> GenerateEnsureNearBed();

  // The sleep a fall asleep at this sun pitch lasts (radians of world time).
  static float SleepLengthAt(float sunPitch);

  // [Active hooks]
  // No facing turns and no impulse animations; everything else (headpats, hands) stays allowed.
  bool RequestPermission(Permission permission) override;
  bool OnGesture(Item*, Gesture) override { return false; }
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;
  // Out of the player's selection, her ring hidden.
  void OnActivate() override;
  // Leaves the bed's queue.
  void OnDeactivate() override;
  // A bed destroyed under her ends the sleep.
  void OnFixedUpdate() override;

private:
  bool IsScared() const;
  void ReleaseBed();
  // The bed's spring-bone plane on (lying down) or off (crawling out, the end) her chains.
  void SetBedPlaneOnChains(bool on);

  bool m_hasBed        = false;  // a bed was set: one reading none was destroyed under her
  bool m_planeOnChains = false;
};

}  // namespace quom
