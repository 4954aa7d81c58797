// The face-proximity reaction.
#include "behaviours/reactions/ProximityBehavior.h"

#include <functional>
#include <optional>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "player/Player.h"

namespace quom {

using engine::Transform;
using engine::Vector3;
using A = Companion::Animation;

namespace {
bool HoldsObject(const HandState* hand) { return hand && hand->holdType == HoldType::OBJECT; }
bool IsBodyPart(const Item* item) { return item->settings() && item->settings()->itemType == Item::Type::CHARACTER; }

// The item's position read afresh each step; a destroyed item leaves the target unread.
std::function<std::optional<Vector3>()> PositionOf(Item* item) {
  // The closure holds a Ref rather than the pointer, since the facing task goes on calling it
  // after the reaction has started and the item may be gone by then.
  engine::Ref<Item> ref(item);
  return [ref]() -> std::optional<Vector3> {
    if (const Item* i = ref.Get()) return i->transform()->position();
    return std::nullopt;
  };
}
}  // namespace

// The hands are checked before the table, so a held object suspends her even when she has no
// table. Without a table neither a headpat nor a hug can be detected, and she keeps watching.
bool ProximityBehavior::Suspended() const {
  if (HoldsObject(self.rightHandState()) || HoldsObject(self.leftHandState())) return true;
  const PassiveBehaviors* table = self.passive();
  if (!table) return false;
  const HeadpatBehavior* pat = table->headpat();
  if (pat && pat->IsHeadpatActive()) return true;
  const HugListenerBehavior* hug = table->hugListener();
  return hug && hug->IsHugging();
}

void ProximityBehavior::checkStartleProximity() {
  if (Suspended()) {
    // The state is cleared here without endStartleProximity, so no idle is requested over the
    // animation of whatever suspended the watch.
    proximityActive = false;
    lastCheckedItem = nullptr;
    return;
  }
  Item* item = self.gaze.GetCurrentLookAtItem();
  if (!item || !IsBodyPart(item)) {
    // Looking away ends the reaction at once, without the hang time. This runs on each update
    // without a body part in her gaze, which endStartleProximity tolerates.
    endStartleProximity(true);
    return;
  }
  const Transform* head = self.head() ? self.head() : self.transform();
  const Vector3    at   = item->transform()->position();
  const float      dist = Vector3::Distance(head->position(), at);
  const Vector3    local = self.anchor()->InverseTransformPoint(at);
  // A new item is seeded with its present values, so both differences below are zero on its first
  // check. Otherwise the jump from one item's position to the next would count as a fast approach.
  if (lastCheckedItem.Get() != item) {
    lastCheckedItem    = item;
    lastCheckedHeadPos = local;
    lastHeadDist       = dist;
  }
  const float dt = engine::Time::deltaTime();
  const bool near = dist < kNearDistance && head->InverseTransformPoint(at).z > kBehindFace;
  if (near) {
    // Startles when the item moved more than 0.1 in her root frame since the last check (0.1
    // squared is 0.01) without receding by 4 mm or more. A sideways sweep of 0.12 gives 0.0144 and
    // startles her; the same move while backing off by 0.05 does not. The limits are per check,
    // not per second.
    if (dist - lastHeadDist < 0.004f && (local - lastCheckedHeadPos).sqrMagnitude() > 0.01f) {
      StartProximityBehaviorFast(item);
    } else if (self.IsCurrentAnimationIdle() && !proximityActive) {
      // The linger time pauses while she is not idle and falls back to zero only once the item is
      // away or the slow reaction starts.
      proximityStartTimer += dt;
      if (proximityStartTimer > kLingerSeconds) StartProximityBehaviorSlow(item);
    }
    // Refilled on each near check, so the hang time counts from the last moment the item was near.
    proximityHangTimer = kHangSeconds;
  } else if (proximityActive) {
    proximityHangTimer -= dt;
    if (proximityHangTimer <= 0) endStartleProximity(true);
  } else {
    proximityStartTimer = 0;
  }
  lastCheckedHeadPos = local;
  lastHeadDist       = dist;
}

void ProximityBehavior::StartProximityBehaviorFast(Item* item) {
  // The fast reaction can repeat, or take over from a slow one, while proximityActive is set. Only
  // a start from rest is counted and logged.
  if (!proximityActive) {
    ++fastStarts;
    engine::Log("[Companion] " + self.gameObject()->name() + " startles at " + item->gameObject()->name() + " coming close");
  }
  proximityActive = true;
  self.SetTargetAnimation(self.happiness < 0 ? A::STAND_FACE_PROX_ANGRY_SURPRISE : A::STAND_FACE_PROX_HAPPY_SURPRISE);
  AutonomyFaceDirection::InterruptFacing(self, PositionOf(item), 2);
  if (LocomotionBehaviors* walk = self.locomotion()) {
    // The push points from the item to her root. Its height is dropped before normalizing, so it
    // stays horizontal and equally strong at any distance.
    Vector3 away = self.anchor()->position() - item->transform()->position();
    away.y       = 0;
    walk->PlayForce(away.normalized() * 1.5f, 0.3f);
  }
}

void ProximityBehavior::StartProximityBehaviorSlow(Item* item) {
  proximityStartTimer = 0;
  // Set here so that the linger branch cannot start the loop again while the item stays near.
  proximityActive     = true;
  ++slowStarts;
  engine::Log("[Companion] " + self.gameObject()->name() + " turns to " + item->gameObject()->name() + " near her face");
  self.SetTargetAnimation(self.happiness < 0 ? A::STAND_FACE_PROX_ANGRY_LOOP : A::STAND_FACE_PROX_HAPPY_LOOP);
  AutonomyFaceDirection::InterruptFacing(self, PositionOf(item), 1);
}

void ProximityBehavior::endStartleProximity(bool returnToIdle) {
  proximityActive = false;
  lastCheckedItem = nullptr;
  if (!returnToIdle) return;
  // Only the two endless loops are replaced by an idle; a surprise still playing is left to
  // finish.
  const A now = self.currentAnim();
  if (now == A::STAND_FACE_PROX_ANGRY_LOOP || now == A::STAND_FACE_PROX_HAPPY_LOOP)
    self.SetTargetAnimation(self.GetLastReturnableIdleAnimation());
}

void ProximityBehavior::OnUpdate() {
  checkStartleProximity();
  if (self.currentAnim() != A::STAND_FACE_PROX_HAPPY_LOOP) return;
  waitToFaceTimer -= engine::Time::deltaTime();
  if (waitToFaceTimer >= 0) return;
  // The timer starts at zero, so her first happy loop brings a glance almost at once and later
  // ones follow after 10 s of looping. It is refilled even when there is no player to look at.
  waitToFaceTimer = 10;
  if (const Player* player = GameDirector::player.Get()) self.gaze.SetLookAtTarget(player->head(), 1);
}

void ProximityBehavior::OnAnimationChange(Animation, Animation newAnim) {
  if (newAnim == A::STAND_FACE_PROX_ANGRY_SURPRISE || newAnim == A::STAND_FACE_PROX_HAPPY_SURPRISE)
    self.view.SetViewAwarenessTimeout(2);
}

}  // namespace quom
