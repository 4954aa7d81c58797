#pragma once
// Her reaction to the player holding her hands. Her arm itself is held through the ragdoll limb
// grab of her hand body parts; this adds the rest: she turns toward the pulling hand and plays
// a pulling animation, and when the player walks forward at a steady pace with her hand in his
// hand of the other side, she falls into step beside him (the match walk).
//
// The counts follow the real grabs: a count whose hand part is no longer held by anyone (its
// holder gone, a grab that ended without a drop) is dropped with a line, so that her walking,
// which waits while a hand is held, cannot be stopped for good.

#include "behaviours/jobs/PassiveBehaviors.h"
#include "core/foundations/Tools.h"
#include "engine/math/Math.h"

namespace quom {

class CompanionHandState;
class OccupyState;

class HandholdBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HandholdBehavior(Companion& self) : PassiveTask(self, 0) {}

  int              rightLimbGrabs    = 0;  // current grabs of her right hand
  int              leftLimbGrabs     = 0;
  float            slowHandholdTimer = 0;  // 0..1: how long the pace has suited a match walk
  Tools::EaseBlend matchWalkEase;          // 0..1 weight of the match walk
  float            matchWalkSide     = 1;  // +1 or -1

  // For her summary.
  int handholds = 0, matchWalks = 0;

  bool anyHandBeingHeld() const { return rightLimbGrabs > 0 || leftLimbGrabs > 0; }
  int  grabCount(bool rightSide) const { return rightSide ? rightLimbGrabs : leftLimbGrabs; }

  // Her hand of that side was just taken: the embarrassed animation, her walk stopped.
  void AddHandhold(bool rightSide);
  // Her arm of that side is about to be let go; the last one returns her to idle.
  void RemoveHandHold(bool rightHand);
  void PlayHandholdAnimation(bool rightSide);
  // One step of the pace check of a match walk beside the player, side +1 or -1: the player's
  // body velocity, whether it points ahead of his head, and her animator's "speed".
  void UpdateMatchWalkPace(float side, float dt, const engine::Vector3& playerVelocity, bool forward, float speed);

  void OnFixedUpdate() override;
  void OnLateUpdate() override;

private:
  // The player's hand holding H's own hand item, else none.
  static OccupyState* HolderOf(const CompanionHandState* h);
  void ReleasedAll();
  void UpdateMatchWalkPace(float side, float dt);
  void PullStep(CompanionHandState* h, OccupyState* s);
  bool DropStaleCount(bool rightSide);
};

}  // namespace quom
