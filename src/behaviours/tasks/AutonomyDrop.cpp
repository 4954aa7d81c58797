// The drop and the give.
//
// [SECTION] Drop
// [SECTION] Give
#include "behaviours/tasks/AutonomyDrop.h"

#include <algorithm>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "companion/hands/BlendController.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

using engine::Vector3;
using A = Companion::Animation;

// [SECTION] Drop

AutonomyDrop::AutonomyDrop(Autonomy* autonomy, const std::string& name, Item* item, const Vector3& pos)
    : AutonomyItemMove(autonomy, name), targetPos(pos) {
  // If the reach plays to its end with the item still held, no release took effect, and
  // CheckIfDroppedItem handles that case.
  playTargetAnim->onSuccess.Add(Guarded<AutonomyDrop>([](AutonomyDrop& t) { t.CheckIfDroppedItem(); }));
  SetItem(item);
  // This is the later of two ways to let go. OnAnimationIKControl may already have released the
  // item near the spot, and DropTargetItem then does nothing.
  playTargetAnim->SetupAnimationEvents(
      {CallbackAnimationEvent(kReleaseTime, 0, Guarded<AutonomyDrop>([](AutonomyDrop& t) { t.DropTargetItem(); }))});
  // The holding hand is looked up again at each registration, since the item may have changed
  // hands since the last one. The old controller is dropped before the check, so with no holding
  // hand none is left.
  playTargetAnim->onRegistered.Add(Guarded<AutonomyDrop>([](AutonomyDrop& t) {
    CompanionHandState* hand = t.HoldingHand();
    t.m_reachController.reset();
    if (!hand) return;
    t.m_reachController = std::make_shared<BlendController>(
        hand, t.playTargetAnim->entryAnimation(), [&t](BlendController& c) { return t.OnAnimationIKControl(c); }, kReachEase);
  }));
  onRemovedFromQueue.Add([this] { Unsubscribe(); });
  onSuccess.Add([this] {
    if (ActiveBehaviors* table = self().active()) ++table->counts.drops;
  });
}

AutonomyDrop::~AutonomyDrop() { Unsubscribe(); }

// Works from m_subscribedItem rather than targetItem, which is public and may have been reassigned
// since the listener was added. Clearing it makes a second call harmless, as when the removal
// callback is followed by the destructor.
void AutonomyDrop::Unsubscribe() {
  if (Item* i = m_subscribedItem.Get()) i->onMainOccupyStateChanged.Remove(this, &AutonomyDrop::OnItemOccupyStateChanged);
  m_subscribedItem = nullptr;
}

void AutonomyDrop::SetItem(Item* newItem) {
  Unsubscribe();
  targetItem = newItem;
  if (newItem) {
    newItem->onMainOccupyStateChanged.Add(this, &AutonomyDrop::OnItemOccupyStateChanged);
    m_subscribedItem = newItem;
  }
}

void AutonomyDrop::ReadTargetLocation(TaskTarget& target) { target.SetTargetPosition(targetPos); }

// Null when the item is gone, is unheld, is held by something other than a companion hand, or is
// in a hand that isn't hers.
CompanionHandState* AutonomyDrop::HoldingHand() const {
  Item* item = targetItem.Get();
  auto* hand = item ? dynamic_cast<CompanionHandState*>(item->mainOccupyState()) : nullptr;
  return hand && hand->owner() == &self() ? hand : nullptr;
}

Companion::Animation AutonomyDrop::GetTargetAnimation() {
  Item* item = targetItem.Get();
  auto* hand = item ? dynamic_cast<CompanionHandState*>(item->mainOccupyState()) : nullptr;
  if (!hand) return A::NONE;
  const bool right = hand->rightSide();
  switch (self().bodyState()) {
    case BodyState::STAND: return right ? A::STAND_PICKUP_RIGHT : A::STAND_PICKUP_LEFT;
    case BodyState::FLOOR_SIT: return right ? A::FLOOR_SIT_REACH_RIGHT : A::FLOOR_SIT_REACH_LEFT;
    default: return A::NONE;
  }
}

// Treats an unheld item as success without asking who let go. That distinction is made in
// OnItemOccupyStateChanged, which requests a failure when the item left her hand any other way.
std::optional<bool> AutonomyDrop::Progress() {
  Item* item = targetItem.Get();
  if (!item) return false;
  if (!item->mainOccupyState()) return true;
  return std::nullopt;
}

// m_releasing is set only around AttemptDrop, so that OnItemOccupyStateChanged, when called during
// it, can tell her own letting go from a knock. That listener sets releasedByHer, which is why the
// flag is tested after the attempt and onDropped fires only once the release is confirmed.
void AutonomyDrop::Release(OccupyState* holder) {
  m_releasing = true;
  const bool let = holder->AttemptDrop();
  m_releasing = false;
  if (!let || !releasedByHer) return;
  onDropped.Invoke();
}

void AutonomyDrop::DropTargetItem() {
  Item* item = targetItem.Get();
  OccupyState* holder = item ? item->mainOccupyState() : nullptr;
  // The releasedByHer test, made here and in OnAnimationIKControl, keeps the two release paths
  // from invoking onDropped twice.
  if (!holder || holder->owner() != &self() || releasedByHer) return;
  Release(holder);
}

// A new holder that is also hers, such as her other hand, changes nothing. Another owner fails the
// drop. No new holder counts as her release only while Release is running and the old holder was
// hers.
void AutonomyDrop::OnItemOccupyStateChanged(OccupyState* oldOccupyState, OccupyState* newOccupyState) {
  if (newOccupyState) {
    // Someone else took it out of her hand.
    if (newOccupyState->owner() != &self()) FailAtNextValidation("its item was taken from her");
    return;
  }
  if (!m_releasing || !oldOccupyState || oldOccupyState->owner() != &self()) {
    FailAtNextValidation("its item left her hand without her letting go");
    return;
  }
  releasedByHer = true;
  // With the remaining requirements gone, the next validation need not wait for the reach to
  // finish: it can go straight to Progress, which finds no holder and succeeds.
  RemoveRequirementIfThere(waitForIdle);
  RemoveRequirementIfThere(moveTo);
  RemoveRequirementIfThere(faceTarget);
  RemoveRequirementIfThere(playTargetAnim);
}

void AutonomyDrop::CheckIfDroppedItem() {
  Item* item = targetItem.Get();
  if (!item || !item->mainOccupyState() || !checkPlayAgain) return;
  ReachEndedUndone("letting the item go");
}

// Lets go as soon as the item is near enough, then keeps steering the hand to the spot for the
// rest of this call. The distance is compared squared: at 0.08 m it is 0.0064, under 0.01, so she
// releases; at 0.12 m it is 0.0144 and she holds on.
float AutonomyDrop::OnAnimationIKControl(BlendController& blendController) {
  Item* item = targetItem.Get();
  if (!item || !dynamic_cast<CompanionHandState*>(item->mainOccupyState())) return 0;
  Companion& her = self();
  if ((item->transform()->position() - targetPos).sqrMagnitude() < kReleaseDistSqr && !releasedByHer)
    if (OccupyState* holder = item->mainOccupyState(); holder->owner() == &her) Release(holder);
  // The height is the spot's rise above her floor position, limited to 0 to 1: a spot 0.7 m up
  // gives 0.7, one 1.4 m up gives 1.
  if (engine::Animator* animator = her.animator())
    animator->SetFloat(Instance::pickupHeightID, std::clamp(targetPos.y - her.floorPos().y, 0.0f, 1.0f));
  // The hand keeps the turn her hold gave it (run just before) as the reach moves the arm: turned
  // with the arm instead, a bowl of flour tipped past its spill angle on the way down.
  std::optional<engine::Quaternion> keepTurn;
  if (const engine::Transform* hand = blendController.armIK.hand.Get()) keepTurn = hand->rotation();
  // The hand is aimed 0.05 m above the spot, not at the spot itself.
  blendController.armIK.OverrideWorldRetargetingTransform(blendController.retargetingInfo, targetPos + Vector3(0, 0.05f, 0),
                                                          CalculatePickupPole(blendController.armIK.sign, her), keepTurn);
  return 1;
}

// [SECTION] Give

AutonomyGive::AutonomyGive(Autonomy* autonomy, const std::string& name, Character* receiver, Item* item)
    : Task(autonomy, name), targetCharacter(receiver), targetItem(item), m_guard(std::make_shared<AutonomyGive*>(this)) {
  OccupyState* holder = item ? item->mainOccupyState() : nullptr;
  // When she isn't holding the item, the give gets no requirements and no listener, and its
  // subtasks stay null. Progress then settles it at once: success if the receiver already has the
  // item, otherwise failure.
  if (!holder || holder->owner() != &self()) return;
  itemIsOnRight = holder->rightSide();
  // The subtasks are shared and may outlive the give, so their callbacks hold only a weak guard.
  // m_guard dies with the give, after which lock fails and the callback does nothing.
  const std::weak_ptr<AutonomyGive*> guard = m_guard;
  auto guarded = [guard](auto fn) {
    return [guard, fn](auto&&... args) {
      if (auto g = guard.lock()) fn(**g, args...);
    };
  };
  auto read  = guarded([](AutonomyGive& t, TaskTarget& target) { t.ReadTargetCharacterPos(target); });
  chase      = autonomy->Make<AutonomyMoveTo>(name + " move to", read, 1.0f, BodyState::STAND);
  faceTarget = autonomy->Make<AutonomyFaceDirection>(name + " give", read, 1.0f, 25.0f);
  playGive   = autonomy->Make<AutonomyPlayAnimation>(name + " play anim", GetGiveAnimation());
  AddRequirement(chase);
  AddRequirement(faceTarget);
  AddRequirement(playGive);
  // The item must change hands before the reach-out exits. A give that is already finished keeps
  // its result.
  playGive->onAnimationExit.Add(guarded([](AutonomyGive& t) {
    if (!t.finished()) {
      engine::Log("[Task] " + t.name + ": nobody took the item");
      t.FlagForFailure();
    }
  }));
  playGive->onRegistered.Add(guarded([](AutonomyGive& t) {
    auto* hand = t.targetItem ? dynamic_cast<CompanionHandState*>(t.targetItem->mainOccupyState()) : nullptr;
    t.m_giveController.reset();
    if (!hand) return;
    t.m_giveController = std::make_shared<BlendController>(
        hand, t.playGive->entryAnimation(), [&t](BlendController& c) { return t.ModifyArmGiveTo(c); }, kReachEase);
  }));
  // Covers a reach-out that stops without a handover. After a handover the end animation already
  // exists, so this adds nothing.
  playGive->onUnregistered.Add(guarded([](AutonomyGive& t) { t.PlayReachEndAnimation(); }));
  item->onMainOccupyStateChanged.Add(this, &AutonomyGive::OnItemOccupyStateChanged);
  m_subscribed = true;
  onRemovedFromQueue.Add([this] { Unsubscribe(); });
  onSuccess.Add([this] {
    if (ActiveBehaviors* table = self().active()) ++table->counts.gives;
  });
  // Requirements must succeed before the give itself runs, so a forced success is passed on to
  // them. The end animation is deliberately absent from this list, so it still plays out first.
  onFlagForSuccess.Add([this] {
    chase->FlagForSuccess();
    faceTarget->FlagForSuccess();
    playGive->FlagForSuccess();
  });
}

AutonomyGive::~AutonomyGive() { Unsubscribe(); }

// The flag is cleared first, so removal from the queue and later destruction take the listener off
// just once.
void AutonomyGive::Unsubscribe() {
  if (!m_subscribed) return;
  m_subscribed = false;
  if (Item* i = targetItem.Get()) i->onMainOccupyStateChanged.Remove(this, &AutonomyGive::OnItemOccupyStateChanged);
}

void AutonomyGive::ReadTargetCharacterPos(TaskTarget& target) {
  if (Character* c = targetCharacter.Get()) target.SetTargetItem(c->headItem());
}

Companion::Animation AutonomyGive::GetGiveAnimation() {
  if (self().bodyState() != BodyState::STAND) return A::NONE;
  return itemIsOnRight ? A::STAND_REACH_OUT_RIGHT : A::STAND_REACH_OUT_LEFT;
}

Companion::Animation AutonomyGive::GetGiveEndAnimation() {
  if (self().bodyState() != BodyState::STAND) return A::NONE;
  return itemIsOnRight ? A::STAND_REACH_OUT_END_RIGHT : A::STAND_REACH_OUT_END_LEFT;
}

// Any change that doesn't put the item with the receiver, including a drop to no holder, ends the
// give as failed. If the receiver is gone, the failure is left to Progress.
void AutonomyGive::OnItemOccupyStateChanged(OccupyState*, OccupyState* newOccupyState) {
  Character* receiver = targetCharacter.Get();
  if (!receiver) return;
  EndGive(newOccupyState && newOccupyState->owner() == receiver, true);
}

void AutonomyGive::EndGive(bool accepted, bool playExitAnim) {
  if (finished()) return;
  // The end animation must be added before the flags are set: finished() counts the force flags,
  // and PlayReachEndAnimation does nothing on a finished give.
  if (playExitAnim) PlayReachEndAnimation();
  if (accepted) FlagForSuccess();
  else FlagForFailure();
}

// Adds one end animation at most in the life of the task, since m_exitAnim is never cleared. It
// goes in front so that it runs before the other requirements.
void AutonomyGive::PlayReachEndAnimation() {
  if (finished() || m_exitAnim) return;
  m_exitAnim = autonomy.Make<AutonomyPlayAnimation>(name + " play exit anim", GetGiveEndAnimation());
  PrependRequirement(m_exitAnim);
}

// Ownership decides: with the receiver it succeeds, still with her it keeps running, and with
// anyone else or nobody it fails.
std::optional<bool> AutonomyGive::Progress() {
  Item*      item     = targetItem.Get();
  Character* receiver = targetCharacter.Get();
  if (!item || !receiver) return false;
  if (item->mainOwner() == receiver) return true;
  if (item->mainOwner() != &self()) return false;
  return std::nullopt;
}

}  // namespace quom
