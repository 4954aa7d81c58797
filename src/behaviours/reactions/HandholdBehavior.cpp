// Hand holding.
#include "behaviours/reactions/HandholdBehavior.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"

namespace quom {

using engine::Transform;
using engine::Vector3;
using A = Companion::Animation;

namespace {
// Handed to OverrideClearAnimationPriority right before an animation request.
constexpr int32_t kPriorityNone = -1;

const char* SideName(bool right) { return right ? "right" : "left"; }
CompanionHandState* HandOf(Companion& her, bool right) {
  return right ? her.rightCompanionHandState() : her.leftCompanionHandState();
}
// Prefers the physics body's position, falls back to the transform for an item without a body, and
// gives zero for no item at all.
Vector3 BodyPosition(const Item* item) {
  const engine::Rigidbody* body = item ? item->rigidBody() : nullptr;
  return body ? body->position() : item ? item->transform()->position() : Vector3::zero();
}
}  // namespace

// Null when the hand, its item or a holder is missing; DropStaleCount takes that as a hand nobody
// holds.
OccupyState* HandholdBehavior::HolderOf(const CompanionHandState* h) {
  const Item* part = h ? h->selfItem() : nullptr;
  return part ? part->mainOccupyState() : nullptr;
}

void HandholdBehavior::AddHandhold(bool rightSide) {
  self.SetTargetAnimation(rightSide ? A::STAND_HANDHOLD_HAPPY_EMBARRASSED_RIGHT : A::STAND_HANDHOLD_HAPPY_EMBARRASSED_LEFT);
  int& count = rightSide ? rightLimbGrabs : leftLimbGrabs;
  ++count;
  ++handholds;
  // A new grab makes the pace check build up from nothing again, even if the other hand had nearly
  // reached a match walk.
  slowHandholdTimer = 0;
  if (LocomotionBehaviors* walk = self.locomotion()) walk->StopMoveTo();
  engine::Log(std::string("[Companion] ") + self.gameObject()->name() + "'s " + SideName(rightSide) + " hand is held (" +
              std::to_string(count) + " on that side)");
}

void HandholdBehavior::RemoveHandHold(bool rightHand) {
  int& count = rightHand ? rightLimbGrabs : leftLimbGrabs;
  // DropStaleCount may have cleared the count before the drop arrives. Going to -1 here would make
  // the next real grab count as 0, and anyHandBeingHeld would miss it.
  if (count == 0) return;  // never counted as a hand hold
  --count;
  engine::Log(std::string("[Companion] ") + self.gameObject()->name() + "'s " + SideName(rightHand) + " hand is let go (" +
              std::to_string(count) + " left on that side)");
  if (!anyHandBeingHeld()) ReleasedAll();
}

void HandholdBehavior::ReleasedAll() {
  slowHandholdTimer = 0;
  // Set to zero at once instead of faded: OnLateUpdate skips hands that are not held, so no later
  // frame would carry a fade to its end.
  matchWalkEase.reset(0);
  if (!self.hasBalance) return;
  // Mid posture change (getting up, sitting down) she has no idle to return to: the change
  // ends in one of its own.
  const A idle = self.GetLastReturnableIdleAnimation();
  if (idle == A::NONE) return;
  self.OverrideClearAnimationPriority(kPriorityNone);
  self.SetTargetAnimation(idle);
}

void HandholdBehavior::PlayHandholdAnimation(bool rightSide) {
  if (self.Tired) self.SetTargetAnimation(rightSide ? A::STAND_TIRED_HANDHOLD_PULL_RIGHT : A::STAND_TIRED_HANDHOLD_PULL_LEFT);
  else self.SetTargetAnimation(rightSide ? A::STAND_HANDHOLD_HAPPY_PULL_RIGHT : A::STAND_HANDHOLD_HAPPY_PULL_LEFT);
}

// Returns true when it cleared a count, so that the caller skips that hand for the step. The whole
// count goes at once, since one missing holder means none of its grabs is left.
bool HandholdBehavior::DropStaleCount(bool rightSide) {
  int& count = rightSide ? rightLimbGrabs : leftLimbGrabs;
  if (count == 0 || HolderOf(HandOf(self, rightSide))) return false;
  engine::Log(std::string("[Companion] ") + self.gameObject()->name() + "'s " + SideName(rightSide) +
              " hand is counted as held but nobody holds it: the count of " + std::to_string(count) + " is dropped");
  count = 0;
  if (!anyHandBeingHeld()) ReleasedAll();
  return true;
}

void HandholdBehavior::OnFixedUpdate() {
  for (bool right : {true, false}) {
    // The stale check comes before any use of the holder, and a hand whose count was just dropped
    // gets neither facing nor the integrity test.
    if (grabCount(right) == 0 || DropStaleCount(right)) continue;
    CompanionHandState* h = HandOf(self, right);
    // A holder that is not a HandState gives null here, and the distance and wall test below is
    // then skipped.
    auto*               s = dynamic_cast<HandState*>(HolderOf(h));
    Player*             player = GameDirector::player.Get();
    const engine::Rigidbody* body = player ? player->rigidBody() : nullptr;
    // 0.2 is a squared speed, so the player must move faster than about 0.45 m/s before she is
    // turned to walk beside him.
    if (body && body->velocity().sqrMagnitude() > 0.2f && matchWalkEase.value() != 0 && self.bodyState() == BodyState::STAND) {
      // A Ref instead of a raw pointer, because the facing can outlive the player; the target then
      // becomes nullopt.
      engine::Ref<Player> who(player);
      AutonomyFaceDirection::InterruptFacing(self, [this, who]() -> std::optional<Vector3> {
        const Player* p = who.Get();
        if (!p) return std::nullopt;
        const Vector3 floor = self.floorPos();
        Vector3 d = p->transform()->position() - floor;
        d = d.magnitude() <= 0.00001f ? Vector3::zero() : d.normalized();
        const Vector3 side = Vector3::Cross(d, Vector3::up());
        // A point at right angles to the line between them, so she faces along the walk and not at
        // him. With him at +x and her right hand held, matchWalkSide is -1, d is (1,0,0), side is
        // (0,0,1) and the target lies toward +z. The cross product with up also removes any height
        // difference.
        return floor - side * (matchWalkEase.value() * matchWalkSide);
      }, 2);
    }
    // Integrity: the hands come apart or a wall comes between them; the hold itself stays.
    // Measured between the two hands' bodies: at the physics step a keyboard hand's bone still
    // stands where its animation puts it, short of the hand it holds.
    const Item* hers   = h ? h->selfItem() : nullptr;
    const Item* theirs = s ? s->selfItem() : nullptr;
    if (!s || !s->finishedBlending() || !hers || !theirs) continue;
    const Vector3 from = BodyPosition(theirs);
    const Vector3 gap  = BodyPosition(hers) - from;
    const float   dist = gap.magnitude();
    const bool apart = dist > 0.5f;
    // The distance test comes first, as it guards the division that gives the ray its direction.
    const bool wall  = dist > 0.00001f && engine::Physics::Raycast(from, gap / dist, dist, Instance::wallsMask,
                                                                   engine::QueryTriggerInteraction::Ignore);
    // The hands may stay apart for many steps; testing the target lets the fade start once instead
    // of starting over on each of them.
    if ((apart || wall) && matchWalkEase.getTarget() != 0) matchWalkEase.StartBlend(0, 0.2f);
  }
}

void HandholdBehavior::OnLateUpdate() {
  const bool both = rightLimbGrabs > 0 && leftLimbGrabs > 0;
  for (bool right : {true, false}) {
    if (grabCount(right) == 0) continue;
    CompanionHandState* h = HandOf(self, right);
    OccupyState*        s = HolderOf(h);
    if (!h || !s) continue;  // dropped at the next simulated step
    // Needs a single held hand joined to his opposite one, her right in his left for example, so
    // the pace check runs at most once a frame.
    if (!both && h->rightSide() != s->rightSide()) UpdateMatchWalkPace(right ? -1.0f : 1.0f, engine::Time::deltaTime());
    // Read after the pace check: pulling applies as long as the match walk has no weight, and
    // gives way as soon as it has some.
    if (matchWalkEase.value() == 0) PullStep(h, s);
  }
}

// Gathers the live values for the check below. A missing player counts as standing still and not
// going forward, a missing animator as speed 0.
void HandholdBehavior::UpdateMatchWalkPace(float side, float dt) {
  const engine::Animator*  animator = self.animator();
  Player*                  player   = GameDirector::player.Get();
  const engine::Rigidbody* body     = player ? player->rigidBody() : nullptr;
  const Vector3            v        = body ? body->velocity() : Vector3::zero();
  const Transform*         head     = player ? player->head() : nullptr;
  UpdateMatchWalkPace(side, dt, v, head && head->InverseTransformDirection(v).z > 0,
                      animator ? animator->GetFloat(Instance::speedID) : 0);
}

void HandholdBehavior::UpdateMatchWalkPace(float side, float dt, const Vector3& v, bool forward, float speed) {
  // Too fast for a match walk: a player above 2 m/s (squared, 4) or her own speed above 4. The
  // timer test lets the fade start once, since the timer is zero from then on.
  if (v.sqrMagnitude() > 4 || speed > 4) {
    if (slowHandholdTimer != 0) {
      slowHandholdTimer = 0;
      matchWalkEase.StartBlend(0, 0.3f);
    }
  } else if (speed > 1.5f && speed < 3.5f) {
    if (forward) {
      // Fills in about 1.33 s of steady forward walking. At a fitting pace that is not forward,
      // the timer holds its value.
      slowHandholdTimer = std::min(slowHandholdTimer + 0.75f * dt, 1.0f);
      // Both value and target must be zero, so a match walk that is running or still fading is not
      // started a second time.
      if (slowHandholdTimer >= 1 && matchWalkEase.value() == 0 && matchWalkEase.getTarget() == 0) {
        if (Player* player = GameDirector::player.Get()) player->CompleteAchievement(Player::ObjectiveType::HOLD_HANDS_AND_WALK);
        matchWalkEase.StartBlend(1, 0.6f);
        matchWalkSide = side;
        ++matchWalks;
        engine::Log("[Companion] " + self.gameObject()->name() + " falls into step beside the player");
        self.OverrideClearAnimationPriority(kPriorityNone);
        self.SetTargetAnimation(A::STAND_HAPPY_IDLE1);
      }
    }
  } else {
    // Speeds up to 1.5 and from 3.5 to 4 end up here: a full timer drains in about 1.43 s, so a
    // short stumble does not break the match walk.
    slowHandholdTimer = std::max(slowHandholdTimer - 0.7f * dt, 0.0f);
    // Fades out only from full weight, so a blend on its way in is left to finish first.
    if (slowHandholdTimer == 0 && matchWalkEase.value() == 1) matchWalkEase.StartBlend(0, 0.3f);
  }
  // Advanced after the decision, so that OnLateUpdate sees this frame's weight when it chooses
  // whether to pull.
  matchWalkEase.Update(dt);
}

void HandholdBehavior::PullStep(CompanionHandState* h, OccupyState* s) {
  const engine::Animator* animator = self.animator();
  const float speed = animator ? animator->GetFloat(Instance::speedID) : 0;
  auto*       holderHand = dynamic_cast<HandState*>(s);
  const Item* theirItem  = holderHand ? holderHand->selfItem() : nullptr;
  const ArmIK& ik        = h->holdArmIK();
  // Taut means the hands are farther apart than nine tenths of r0 + r1: with a sum of 0.6, beyond
  // 0.54. She then turns toward the pull even while she stands still.
  const bool taut = theirItem && Vector3::Distance(BodyPosition(h->selfItem()), BodyPosition(theirItem)) > 0.9f * (ik.ik.r0 + ik.ik.r1);
  if (!(speed > 1.3f || taut)) return;
  const bool both     = rightLimbGrabs > 0 && leftLimbGrabs > 0;
  const bool standing = self.bodyState() == BodyState::STAND;
  // True in the last fifth of each second (12.85 s yes, 12.5 s no), so her eyes go to the hand or
  // the player in short glances.
  const bool glance   = std::fmod(engine::Time::time(), 1.0) > 0.8;
  if (!both) {
    if (standing && theirItem) {
      // The const is cast away because the Ref holds a plain Item; the lambda only reads its
      // position.
      engine::Ref<Item> pulling(const_cast<Item*>(theirItem));
      AutonomyFaceDirection::InterruptFacing(self, [pulling]() -> std::optional<Vector3> {
        if (const Item* i = pulling.Get()) return BodyPosition(i);
        return std::nullopt;
      }, 4);
    }
    if (glance && theirItem) self.gaze.SetLookAtTarget(theirItem->transform(), 1);
  } else {
    CompanionHandState* right = self.rightCompanionHandState();
    CompanionHandState* left  = self.leftCompanionHandState();
    engine::Ref<Item> r(right ? right->selfItem() : nullptr), l(left ? left->selfItem() : nullptr);
    if (standing)
      AutonomyFaceDirection::InterruptFacing(self, [r, l]() -> std::optional<Vector3> {
        const Item* ri = r.Get();
        const Item* li = l.Get();
        if (!ri || !li) return std::nullopt;
        const Vector3 a = BodyPosition(ri), b = BodyPosition(li);
        // A point ahead of the line between her hands. With the right at (0.5,1,0) and the left at
        // (-0.5,1,0), the middle is (0,1,0), the cross product (0,0,-1) and the target (0,1,1).
        // Swapping the hands would put it behind her.
        return (a + b) * 0.5f - Vector3::Cross(Vector3::up(), a - b);
      }, 4);
    if (glance)
      if (Player* player = GameDirector::player.Get()) self.gaze.SetLookAtTarget(player->head(), 1);
  }
  self.view.SetViewAwarenessTimeout(1);
  // A taut arm or a speed between 1.3 and 1.5 turns her but plays no pulling animation.
  if (speed <= 1.5f) return;
  if (both) {
    self.OverrideClearAnimationPriority(kPriorityNone);
    self.SetTargetAnimation(A::STAND_GIDDY_LOCOMOTION);
  } else {
    PlayHandholdAnimation(h == self.rightCompanionHandState());
  }
}

}  // namespace quom
