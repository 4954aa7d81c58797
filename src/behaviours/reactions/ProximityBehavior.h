#pragma once
// Her reaction to a character's body part coming close to her face while she looks at it: a
// fast approach startles her back with a surprised face, a hand that lingers half a second
// while she idles gets a curious (or wary) loop toward it, and 0.6 s after it has gone she
// relaxes. Holding an object, being headpatted or being hugged keeps her from watching.

#include "behaviours/jobs/PassiveBehaviors.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class Item;

class ProximityBehavior : public PassiveBehaviors::PassiveTask {
public:
  static constexpr float kNearDistance  = 0.5f;   // metres from her head
  static constexpr float kBehindFace    = -0.2f;  // metres along her head's forward; at or below: behind
  static constexpr float kLingerSeconds = 0.5f;
  static constexpr float kHangSeconds   = 0.6f;

  explicit ProximityBehavior(Companion& self) : PassiveTask(self, 0) {}

  float              proximityStartTimer = 0;  // seconds the item lingered while she idled
  float              proximityHangTimer  = 0;  // seconds left before the reaction ends
  engine::Vector3    lastCheckedHeadPos;       // the item in her root frame at the last check
  float              lastHeadDist        = 0;  // metres from her head at the last check
  float              waitToFaceTimer     = 0;  // seconds to the next glance during the happy loop
  engine::Ref<Item>  lastCheckedItem;
  bool               proximityActive     = false;

  // For her summary: fast startles and slow lingers that started.
  int fastStarts = 0, slowStarts = 0;

  void checkStartleProximity();
  void StartProximityBehaviorFast(Item* item);
  void StartProximityBehaviorSlow(Item* item);
  void endStartleProximity(bool returnToIdle);

  void OnUpdate() override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

private:
  // Holding an object, a headpat or a hug: nothing is watched.
  bool Suspended() const;
};

}  // namespace quom
