// The reach base and the pickup.
//
// [SECTION] Reach base
// [SECTION] Pickup: target, animation, outcome
// [SECTION] Pickup: grabbing and retrying
// [SECTION] Pickup: begging
// [SECTION] Pickup: arm IK
#include "behaviours/tasks/AutonomyItemMove.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "companion/hands/BlendController.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/save/CompanionSettings.h"
#include "core/foundations/DevTools.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Vector3;
using A = Companion::Animation;

namespace {
// Animator layer whose normalized time shapes the reach weight in SetupReachIKControl.
constexpr int kTorsoLayer = 1;
}  // namespace

// [SECTION] Reach base

AutonomyItemMove::AutonomyItemMove(Autonomy* autonomy, const std::string& name)
    : Task(autonomy, name), m_guard(std::make_shared<AutonomyItemMove*>(this)) {
  Companion& her = self();
  // One lambda serves both the walk and the turn. It goes through the virtual ReadTargetLocation,
  // so a derived task decides the place once for both.
  auto read      = Guarded<AutonomyItemMove>([](AutonomyItemMove& t, TaskTarget& target) { t.ReadTargetLocation(target); });
  waitForIdle    = autonomy->Make<AutonomyWaitForIdle>(name + " wait for idle");
  moveTo         = autonomy->Make<AutonomyMoveTo>(name + " move to", read, her.GetBodyStatePropertyValue(PropertyValue::PICKUP_DISTANCE),
                                                  BodyState::STAND);
  faceTarget     = autonomy->Make<AutonomyFaceDirection>(name + " item face dir", read, 1.0f, 10.0f);
  playTargetAnim = autonomy->Make<AutonomyPlayAnimation>(name + " play anim", A::NONE);
  AddRequirement(waitForIdle);
  AddRequirement(moveTo);
  AddRequirement(faceTarget);
  AddRequirement(playTargetAnim);

  // Worked out at each registration, since her posture's distance and the target's place can
  // change between walks. With a PICKUP_DISTANCE of 0.6 and an item on a table she aims for 0.53
  // and falls back to 0.6; for an item on the floor both are 0.6.
  moveTo->onRegistered.Add(Guarded<AutonomyItemMove>([](AutonomyItemMove& t) {
    t.moveTo->fallbackDistance = t.PickupDistance();
    t.moveTo->distance         = t.PickupDistance() - (t.SurfaceTarget() ? kSurfaceStandCloser : 0);
  }));
  // Once the task is gone this answers true, so a walk that outlives it is not held back by the
  // reach test.
  moveTo->closeEnough = [guard = Guard()] {
    const auto g = guard.lock();
    return !g || (**g).CloseEnoughToReach();
  };
  playTargetAnim->onRegistered.Add(Guarded<AutonomyItemMove>([](AutonomyItemMove& t) { t.CheckIfShouldPlayAgain(); }));
  // Once the reach has begun she stays where she is for it: crouching for a low item slides her
  // floor point back past the walk's own tolerance, and walking again would cut the reach off.
  playTargetAnim->onAnimationEnter.Add(Guarded<AutonomyItemMove>([](AutonomyItemMove& t) { t.m_reaching = true; }));
  playTargetAnim->onUnregistered.Add(Guarded<AutonomyItemMove>([](AutonomyItemMove& t) { t.m_reaching = false; }));
  // m_reaching is set when the reach animation enters and drops here as soon as another animation
  // plays. After that the walk may move her again until the next reach begins.
  moveTo->holdNear = [guard = Guard()] {
    const auto g = guard.lock();
    if (!g) return false;
    AutonomyItemMove& t = **g;
    if (!t.m_reaching) return false;
    const Animation now = t.self().currentAnim();
    t.m_reaching = now == t.playTargetAnim->entryAnimation() || now == t.playTargetAnim->exitAnimation();
    return t.m_reaching;
  };
  // Success of the whole task lets its four requirements through too, so none goes on by itself.
  // Clearing checkPlayAgain keeps a later registration of the play task from re-arming the reach.
  onFlagForSuccess.Add([this] {
    DevTools::LogExtended("running onFlagForSuccess");
    waitForIdle->FlagForSuccess();
    moveTo->FlagForSuccess();
    faceTarget->FlagForSuccess();
    playTargetAnim->FlagForSuccess();
    checkPlayAgain = false;
  });
  // The target can vanish while a requirement runs; this task's own check would come too late.
  for (const auto& r : {std::static_pointer_cast<Task>(waitForIdle), std::static_pointer_cast<Task>(moveTo),
                        std::static_pointer_cast<Task>(faceTarget), std::static_pointer_cast<Task>(playTargetAnim)}) {
    r->onFixedUpdate.Add(Guarded<AutonomyItemMove>([](AutonomyItemMove& t) {
      if (!t.TargetStillThere()) t.FailAtNextValidation("its item is gone");
    }));
  }
}

AutonomyItemMove::~AutonomyItemMove() = default;

// Looks the distance up by the posture the walk prefers, not by the one she is in now, so the
// result stays the same while she crouches or rises.
float AutonomyItemMove::PickupDistance() {
  if (const BodyStateAnimationSet* record = self().bodyStateAnimationSet(moveTo->preferredBodyState)) {
    const auto it = record->propertyValues.find(PropertyValue::PICKUP_DISTANCE);
    if (it != record->propertyValues.end()) return it->second;
  }
  return 0;
}

// Height counts from her own floor point, not from the world's zero. With her floor at 0.2, an
// item at 0.9 lies 0.7 up and is on a surface; one exactly 0.5 up still counts as on the floor.
std::optional<Vector3> AutonomyItemMove::SurfaceTarget() {
  TaskTarget target(self());
  ReadTargetLocation(target);
  if (!target.lastReadPos || target.lastReadPos->y - self().floorPos().y <= kSurfaceHeight) return std::nullopt;
  return target.lastReadPos;
}

// Stopped by the walk's usual tolerance short of a standing point PICKUP_DISTANCE away, she stood
// up to 0.57 m from an item lying back on a table and her reaches passed above it.
bool AutonomyItemMove::CloseEnoughToReach() {
  const std::optional<Vector3> at = SurfaceTarget();
  if (!at) return true;
  const float reach = PickupDistance();
  // Both sides are squared: a reach of 0.6 allows a flat squared distance of up to 0.36.
  return AutonomyMoveTo::GetFlatSqDist(self().floorPos(), *at) <= reach * reach;
}

// Read from the settings at each call, so a changed limit applies to a task already under way.
int AutonomyItemMove::maxReachAttempts() const {
  const CompanionSettings* settings = CompanionSettings::InUse();
  return settings ? settings->maxReachAttempts : kDefaultMaxReachAttempts;
}

// Runs both when the play task registers and after a reach that ended undone. The animation is
// chosen again each time because her posture, or who holds the item, may have changed since the
// last reach.
void AutonomyItemMove::CheckIfShouldPlayAgain() {
  if (!checkPlayAgain) return;
  const Animation a = GetTargetAnimation();
  playTargetAnim->OverrideAnimations(a, a);
  playTargetAnim->Reset();
}

// The pole lies at floor height, 0.4 to the arm's own side and 0.5 behind. Standing at the origin
// and facing +z, the right arm gets (0.4, 0, -0.5). Without an anchor the world axes stand in for
// hers.
Vector3 AutonomyItemMove::CalculatePickupPole(float sign, Companion& self) {
  const engine::Transform* root = self.anchor();
  const Vector3 right   = root ? root->right() : Vector3(1, 0, 0);
  const Vector3 forward = root ? root->forward() : Vector3(0, 0, 1);
  return self.floorPos() + right * (sign * 0.4f) - forward * 0.5f;
}

// The count runs over the whole task and a new reach does not reset it. With the default limit of
// 3, the first two ends play the reach again and the third fails the task.
void AutonomyItemMove::ReachEndedUndone(const std::string& what) {
  ++reachesEnded;
  if (reachesEnded >= maxReachAttempts()) {
    FailAtNextValidation("gave up after " + std::to_string(reachesEnded) + " reaches without " + what);
    return;
  }
  CheckIfShouldPlayAgain();
}

void AutonomyItemMove::FailAtNextValidation(const std::string& why) {
  // Several chains can report the same loss in one step; only the first report is logged and acted
  // on.
  if (m_failing || finished()) return;
  m_failing = true;
  engine::Log("[Task] " + name + " fails: " + why);
  // Must be cleared before the requirements are let through: a success of the play task runs
  // CheckIfPickedupItem, which would otherwise count one more reach and arm it again.
  checkPlayAgain = false;
  FlagForFailure();
  // The requirements are flagged as succeeded, not failed, so that validation gets past them and
  // reaches this task's own failure flag.
  for (int i = 0; i < requirementCount(); ++i) GetRequirement(i)->FlagForSuccess();
  autonomy.RestartValidationHierarchy();
}

bool AutonomyItemMove::IsRequirementNow(const std::shared_ptr<Autonomy::Task>& task) const {
  for (int i = 0; i < requirementCount(); ++i)
    if (GetRequirement(i) == task.get()) return true;
  return false;
}

// Begging and normal mode swap the same requirements back and forth. The membership test keeps a
// repeated switch from adding a task twice, and a null task is ignored.
void AutonomyItemMove::AddRequirementIfMissing(const std::shared_ptr<Autonomy::Task>& task) {
  if (task && !IsRequirementNow(task)) AddRequirement(task);
}

void AutonomyItemMove::RemoveRequirementIfThere(const std::shared_ptr<Autonomy::Task>& task) {
  if (task && IsRequirementNow(task)) RemoveRequirement(task);
}

// [SECTION] Pickup: target, animation, outcome

AutonomyPickup::AutonomyPickup(Autonomy* autonomy, const std::string& name, Item* item, CompanionHandState* hand,
                               bool allowBeggingMode)
    : AutonomyItemMove(autonomy, name), targetItem(item), allowBegging(allowBeggingMode) {
  // Goes through the setter so that maintainItem is also worked out: an item already in this hand
  // turns the task from fetching into keeping.
  SetTargetHandState(hand);
  playTargetAnim->onAnimationEnter.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) {
    // A resting body meets no trigger: her palm would pass through an item asleep on a table.
    if (Item* item = t.targetItem.Get())
      if (engine::Rigidbody* body = item->rigidBody()) body->WakeUp();
    // A fresh controller is made each time the reach animation enters, tied to the hand targeted
    // at that moment; the member's previous one is let go.
    t.m_reachController = std::make_shared<BlendController>(
        t.targetHandState.Get(), t.playTargetAnim->entryAnimation(),
        [&t](BlendController& c) { return t.OnAnimationIKControl(c); }, kReachEase);
  }));
  playTargetAnim->onSuccess.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) { t.CheckIfPickedupItem(); }));
  // After the base's own hook, which sets the walk-up distance afresh.
  moveTo->onRegistered.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) {
    // With a PICKUP_DISTANCE of 0.6 and two passes ended empty, 0.6 - 0.3 leaves 0.3. The distance
    // never goes below kBegClosest.
    if (t.begging && t.m_begCloser > 0) t.moveTo->distance = std::max(t.moveTo->distance - t.m_begCloser, kBegClosest);
  }));
  // The turn listens for contact as well as the reach, so an item that meets her palm while she is
  // still facing it is taken at once.
  auto contact = Guarded<AutonomyPickup>([](AutonomyPickup& t, CharacterTriggerCallback* c, engine::Collider* k) { t.HandleItemCollision(c, k); });
  playTargetAnim->onCharacterTriggerEnter.Add(contact);
  faceTarget->onCharacterTriggerEnter.Add(contact);
  if (Item* i = targetItem.Get()) {
    i->onMainOccupyStateChanged.Add(this, &AutonomyPickup::OnTargetItemOccupyStateChanged);
    m_subscribed = true;
  }
  onRemovedFromQueue.Add([this] { Unsubscribe(); });
  onSuccess.Add([this] {
    if (ActiveBehaviors* table = self().active()) ++table->counts.pickups;
  });
  onFail.Add([this] {
    if (ActiveBehaviors* table = self().active()) ++table->counts.pickupsFailed;
  });
  // The event reports only changes, so the present holder is fed in by hand: an item someone else
  // already holds starts the task in begging mode. It comes last because the switch rearranges
  // requirements and hooks set up above.
  OnTargetItemOccupyStateChanged(nullptr, item ? item->mainOccupyState() : nullptr);
}

// Covers a task destroyed without leaving the queue; after an earlier Unsubscribe the flag makes
// this a no-op.
AutonomyPickup::~AutonomyPickup() { Unsubscribe(); }

void AutonomyPickup::Unsubscribe() {
  if (!m_subscribed) return;
  m_subscribed = false;
  if (Item* i = targetItem.Get()) i->onMainOccupyStateChanged.Remove(this, &AutonomyPickup::OnTargetItemOccupyStateChanged);
}

void AutonomyPickup::SetTargetHandState(CompanionHandState* hand) {
  targetHandState = hand;
  Item* item      = targetItem.Get();
  // True only if the item sits in this very hand; an item in her other hand still has to be moved
  // over.
  maintainItem    = item && hand && item->mainOccupyState() == hand;
}

void AutonomyPickup::ReadTargetLocation(TaskTarget& target) { target.SetTargetItem(targetItem.Get()); }

bool AutonomyPickup::TargetStillThere() const { return targetItem && targetHandState; }

// With no surface reported for a held item, the walk aims for the full PICKUP_DISTANCE and
// CloseEnoughToReach does not hold it back.
std::optional<Vector3> AutonomyPickup::SurfaceTarget() {
  Item* item = targetItem.Get();
  if (!item || item->mainOccupyState()) return std::nullopt;
  return AutonomyItemMove::SurfaceTarget();
}

// The task's own sets come first, but a NONE from them falls through to her usual sets, so an
// override need not cover every set.
Companion::Animation AutonomyPickup::GetFirstValidAnimationSet(AnimationSet animSet) {
  if (overrideAnimationSets) {
    const Animation a = overrideAnimationSets->GetRandomAnimationSet(animSet);
    if (a != A::NONE) return a;
  }
  return self().GetAnimationFromSet(animSet);
}

Companion::Animation AutonomyPickup::GetTargetAnimation() {
  Item*               item = targetItem.Get();
  CompanionHandState* hand = targetHandState.Get();
  if (!item || !hand) return A::NONE;
  Companion& her = self();
  // An item she does not own is picked up with the animation of her current posture, index 0 for
  // the right hand and 1 for the left. One she already owns, in the other hand for instance, calls
  // for a swap.
  if (item->mainOwner() != &her) {
    const BodyStateAnimationSet* record = her.bodyStateAnimationSet(her.bodyState());
    return record ? record->GetAnimationSet(AnimationSet::PICKUP_RIGHT_LEFT, hand->rightSide() ? 0 : 1) : A::NONE;
  }
  return GetFirstValidAnimationSet(AnimationSet::SWAP);
}

// True is done, false is failed, and no value means keep going.
std::optional<bool> AutonomyPickup::Progress() {
  Item*               item = targetItem.Get();
  CompanionHandState* hand = targetHandState.Get();
  if (!item || !hand) return false;
  // When keeping an item, losing it from this hand is a failure, not a reason to fetch it again.
  if (maintainItem) return item->mainOccupyState() == hand;
  // Must precede the next test, which fails for a hand that holds anything: here the item held is
  // the one wanted.
  if (hand->heldItem.Get() == item) return true;
  if (hand->heldItem) return false;
  if (!item->CanBePickedUp(hand)) return false;
  return std::nullopt;
}

// [SECTION] Pickup: grabbing and retrying

void AutonomyPickup::HandleItemCollision(CharacterTriggerCallback* ccc, engine::Collider* collider) {
  Item*               item = targetItem.Get();
  CompanionHandState* hand = targetHandState.Get();
  if (!item || !hand || maintainItem || !ccc || !collider) return;
  // The touching collider may sit on a child object, so the item is looked for up the transform's
  // ancestors.
  Item* touched = Tools::SearchTransformAncestors<Item>(collider->transform());
  if (!touched) return;
  using T = CharacterTriggerCallback::Type;
  const T palm = hand->rightSide() ? T::RIGHT_PALM : T::LEFT_PALM;
  if (touched != item) return;
  const T part = ccc->collisionPart();
  if (part != palm) {
    // Begging, she holds out both empty hands: the giver's item may land in the other one.
    const bool right = part == T::RIGHT_PALM;
    CompanionHandState* other = right ? self().rightCompanionHandState() : self().leftCompanionHandState();
    // A blend controller exists only for a hand that was empty when begging was first set up, so
    // it tells which hands are held out. The hand must also still be empty now.
    const bool heldOut = begging && (right ? lastRightBlendController : lastLeftBlendController) != nullptr;
    if ((part != T::RIGHT_PALM && part != T::LEFT_PALM) || !heldOut || !other || other->heldItem) return;
    // Retargeting comes before the grab so that Progress looks for the item in the hand that takes
    // it. If the right hand was the target and the item meets the left palm, the left becomes the
    // target.
    SetTargetHandState(other);
    hand = other;
  }
  hand->GrabItemRigidBody(item);
  // A refused grab leaves her hand empty: the reach goes on (and counts when it ends).
  if (!targetItem || hand->heldItem.Get() != targetItem.Get()) {
    engine::Log("[Task] " + name + ": the grab of " + (targetItem ? targetItem->gameObject()->name() : std::string("a gone item")) +
                " was refused");
    return;
  }
  DevTools::LogExtended("begging successful, flagging for success");
  FlagForSuccess();
  playTargetAnim->FlagForSuccess();
  if (setBegLocomotion) setBegLocomotion->FlagForSuccess();
  // From here Progress asks whether she still holds the item, and further contacts are ignored at
  // the top of this method.
  maintainItem = true;
}

// Runs whenever the reach animation succeeds, including when it is flagged through after a grab or
// a failure. In those cases checkPlayAgain is already false and the reach is not counted.
void AutonomyPickup::CheckIfPickedupItem() {
  Item*               item = targetItem.Get();
  CompanionHandState* hand = targetHandState.Get();
  if (!item || !hand || !checkPlayAgain) return;
  if (item->mainOccupyState() == hand) return;
  ReachEndedUndone("the item in her hand");
}

// [SECTION] Pickup: begging

void AutonomyPickup::OnTargetItemOccupyStateChanged(OccupyState*, OccupyState* newOccupyState) {
  if (!newOccupyState) {
    SwitchToNormalMode();
    return;
  }
  // A change to one of her own hands, such as her own grab, switches no mode: only another holder
  // makes her beg.
  if (newOccupyState->owner() != &self()) SwitchToBegMode();
}

void AutonomyPickup::SwitchToBegMode() {
  // Without permission to beg she keeps to the normal reach, and Progress decides through
  // CanBePickedUp whether that can go on.
  if (begging || !allowBegging) return;
  begging        = true;
  Companion& her = self();
  // The start animation and the arm controllers are made once per task. If the item is let go and
  // then held out again, she goes straight to the begging walk.
  if (!playBegStartAnim) {
    playBegStartAnim = autonomy.Make<AutonomyPlayAnimation>("play beg start anim", A::STAND_HAPPY_BEG_START);
    auto readItem    = Guarded<AutonomyPickup>([](AutonomyPickup& t, TaskTarget& target) { t.ReadTargetLocation(target); });
    playBegStartAnim->AddPassive(autonomy.Make<AutonomyFaceDirection>("face beg item", readItem, 1.0f, 10.0f));
    playBegStartAnim->onSuccess.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) { t.BeginBegLogic(); }));
    playBegStartAnim->onCharacterTriggerEnter.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t, CharacterTriggerCallback* c, engine::Collider* k) { t.HandleItemCollision(c, k); }));
    auto begReach = [this](BlendController& c) { return OnBegIKControl(c); };
    if (auto* right = static_cast<CompanionHandState*>(her.rightHandState()); right && !right->heldItem)
      lastRightBlendController = std::make_shared<BlendController>(right, A::STAND_HAPPY_BEG_LOCOMOTION, begReach, kBegReachEase);
    if (auto* left = static_cast<CompanionHandState*>(her.leftHandState()); left && !left->heldItem)
      lastLeftBlendController = std::make_shared<BlendController>(left, A::STAND_HAPPY_BEG_LOCOMOTION, begReach, kBegReachEase);
    // Put in front of the walk, so she shows the begging start before she follows the item.
    PrependRequirement(playBegStartAnim);
  } else {
    BeginBegLogic();
  }
  // Starts the smoothed target 0.1 below the item; ValidateItemDistance then draws it towards the
  // item step by step.
  if (Item* item = targetItem.Get()) begTargetPos = item->transform()->position() - Vector3(0, 0.1f, 0);
  const engine::CallbackKey key = engine::CallbackKey::Tag(this, 1);
  auto validate = Guarded<AutonomyPickup>([](AutonomyPickup& t) { t.ValidateItemDistance(); });
  // The distance check hangs on the walk and on this task, so it runs during either. The shared
  // key, tested first, keeps a second switch to begging from adding it twice.
  if (!moveTo->onFixedUpdate.Contains(key)) moveTo->onFixedUpdate.Add(key, validate);
  if (!onFixedUpdate.Contains(key)) onFixedUpdate.Add(key, validate);
  // Waiting and reaching are dropped, while the walk and the turn stay, so she keeps following the
  // holder. SwitchToNormalMode puts the two back.
  RemoveRequirementIfThere(waitForIdle);
  RemoveRequirementIfThere(playTargetAnim);
}

void AutonomyPickup::BeginBegLogic() {
  // Made once and kept, since its hooks, and the one on this task's own chain, must not be added
  // again when begging resumes.
  if (!setBegLocomotion) {
    setBegLocomotion = autonomy.Make<AutonomyPlayAnimation>("proximity beg anim", GetBegLocomotionAnimation());
    auto check = Guarded<AutonomyPickup>([](AutonomyPickup& t) {
      if (t.setBegLocomotion) t.ValidateBegProximityAnimation(*t.setBegLocomotion);
    });
    setBegLocomotion->onRegistered.Add(check);
    onFixedUpdate.Add(check);
    setBegLocomotion->onCharacterTriggerEnter.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t, CharacterTriggerCallback* c, engine::Collider* k) { t.HandleItemCollision(c, k); }));
    setBegLocomotion->onFixedUpdate.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) { t.ValidateItemDistance(); }));
    // The same controllers serve every begging pass, so they are restored each time the animation
    // registers.
    setBegLocomotion->onRegistered.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) {
      if (t.lastRightBlendController) t.lastRightBlendController->Restore();
      if (t.lastLeftBlendController) t.lastLeftBlendController->Restore();
    }));
    setBegLocomotion->onSuccess.Add(Guarded<AutonomyPickup>([](AutonomyPickup& t) { t.BegPassEndedUndone(); }));
  }
  // The start animation leaves the requirements before the begging walk joins them, so a later
  // validation does not play it again.
  RemoveRequirementIfThere(playBegStartAnim);
  AddRequirementIfMissing(setBegLocomotion);
}

// The walk-up distance suits a free item; one held out at arm's length can stay just beyond
// her wavering reach from there, and begging on the spot would never end.
void AutonomyPickup::BegPassEndedUndone() {
  Item*               item = targetItem.Get();
  CompanionHandState* hand = targetHandState.Get();
  // An animation flagged through by success or failure also ends here. These tests keep such an
  // end from starting another pass.
  if (!item || !hand || maintainItem || !begging || m_gaveUpBegging || finished() || forceSucceeded || forceFailed) return;
  if (hand->heldItem.Get() == item) return;
  const float full   = PickupDistance();
  // Before and after are compared once clamped, so a step that brings her no nearer does not
  // restart the walk. From 0.6 the distances run 0.45, 0.30, 0.15 and then stay at 0.15.
  const float before = std::max(full - m_begCloser, kBegClosest);
  m_begCloser += kBegStepCloser;
  const float after = std::max(full - m_begCloser, kBegClosest);
  if (after < before) {
    char metres[16];
    std::snprintf(metres, sizeof metres, "%.2f", double(after));
    engine::Log("[Task] " + name + ": begs again from " + metres + " m");
    // The walk's memory of having arrived and of its last path belongs to the old distance;
    // without clearing it she could stay where she stands.
    moveTo->nearTarget = false;
    moveTo->nearbyTargetPos.reset();
    moveTo->lastPathTargetPos.reset();
  }
  // Runs even at the closest distance: she begs again from the same spot until she gets the item
  // or it is carried away.
  setBegLocomotion->Reset();
}

Companion::Animation AutonomyPickup::GetBegLocomotionAnimation() {
  Item* item = targetItem.Get();
  if (!item) return A::STAND_HAPPY_BEG_LOCOMOTION;
  // Measured from her floor point to the item itself, so height counts too. An item 2 m away and 1
  // m up gives 4 + 1 = 5, below the limit of 6; at 3 m away it gives 10 and she idles.
  const float d2 = (self().floorPos() - item->transform()->position()).sqrMagnitude();
  return d2 < kBegWalkDistanceSqr ? A::STAND_HAPPY_BEG_LOCOMOTION : A::STAND_HAPPY_IDLE1;
}

void AutonomyPickup::ValidateBegProximityAnimation(AutonomyPlayAnimation& begAnim) {
  const Animation choice = GetBegLocomotionAnimation();
  // Called every step, so an unchanged choice must return here, or the animation would start over
  // each time.
  if (choice == begAnim.entryAnimation()) return;
  begAnim.Reset();
  begAnim.OverrideAnimations(choice, choice);
}

void AutonomyPickup::ValidateItemDistance() {
  if (m_gaveUpBegging) return;
  Item* item = targetItem.Get();
  if (!item) {
    FailAtNextValidation("its item is gone");
    return;
  }
  const Vector3 p = item->transform()->position();
  // Covers a share of the remaining gap per call: at a step of 0.02 s that is 2.5 * 0.02, or 5
  // percent. Her hands trail a moving item smoothly instead of snapping to it.
  begTargetPos    = Vector3::LerpUnclamped(begTargetPos, p, 2.5f * engine::Time::deltaTime());
  Companion&               her  = self();
  const engine::Transform* head = her.head();
  // Squared metres from her head: 24 is a little under 4.9 m. Without a head transform she does
  // not give up.
  if (!head || (head->position() - p).sqrMagnitude() <= kBegGiveUpSqr) return;
  // Set before the tree is replaced, so that neither this check nor BegPassEndedUndone acts again
  // for a task on its way out.
  m_gaveUpBegging = true;
  // The new queue lets go of this task: keep it alive to the end of this step.
  const std::shared_ptr<Task> keep = shared_from_this();
  Autonomy& tree = autonomy;
  tree.SetAutonomy(tree.Make<AutonomyPlayAnimation>("fail beg distance", A::STAND_HAPPY_DISAPPOINTMENT));
  tree.RestartValidationHierarchy();
  // Her active behaviour goes back to the idle task as well, so the table no longer points at the
  // pickup she gave up.
  if (ActiveBehaviors* table = her.active()) table->SetTask(table->GetTask(ActiveBehaviors::Behavior::IDLE));
}

void AutonomyPickup::SwitchToNormalMode() {
  if (!begging) return;
  begging = false;
  if (!setBegLocomotion) return;
  RemoveRequirementIfThere(setBegLocomotion);
  AddRequirementIfMissing(waitForIdle);
  AddRequirementIfMissing(playTargetAnim);
}

// [SECTION] Pickup: arm IK

float AutonomyPickup::sinPos(float t) { return 0.5f + 0.5f * std::sin(t); }
// Shifts the cosine from -1..1 to 0..1: 1 at t = 0 and 0 at t = pi.
float AutonomyPickup::cosPos(float t) { return 0.5f + 0.5f * std::cos(t); }

// A triangle: 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5 again. The clamp turns times outside
// 0..1 into 0, so 1.2 gives 0 and not -0.4.
float AutonomyPickup::ReachWeight(float t) { return std::clamp((0.5f - std::fabs(0.5f - t)) * 2, 0.0f, 1.0f); }

float AutonomyPickup::SetupReachIKControl(BlendController& blendController, const Vector3& targetPos, Companion& self) {
  if (engine::Animator* animator = self.animator()) {
    // The height above her floor is limited to 0..1: an item 0.4 up gives 0.4, while one at 1.3 or
    // below her feet gives 1 or 0.
    animator->SetFloat(Instance::pickupHeightID, std::clamp(targetPos.y - self.floorPos().y, 0.0f, 1.0f));
    animator->SetFloat(Instance::pickupReachID, 0);
  }
  const float weight = ReachWeight(self.GetLayerAnimNormTime(kTorsoLayer));
  // The goal lies 0.1 above the target. Only goal and pole are set here; the weight goes back to
  // the caller.
  blendController.armIK.OverrideWorldRetargetingTransform(blendController.retargetingInfo, targetPos + Vector3(0, 0.1f, 0),
                                                          CalculatePickupPole(blendController.armIK.sign, self), std::nullopt);
  return weight;
}

float AutonomyPickup::OnAnimationIKControl(BlendController& blendController) {
  Item* item = targetItem.Get();
  // A weight of 0 takes the arm off the goal once the item is gone or the task has succeeded.
  if (!item || succeeded() || forceSucceeded) return 0;
  return SetupReachIKControl(blendController, item->transform()->position(), self());
}

// A target 2 m from the sphere's centre is pulled in to 0.5 m along the same line, while one 0.3 m
// away comes back unchanged. Begging hands thus stay in front of her however far off the item is.
Vector3 AutonomyPickup::ClampInFrontSphere(const Vector3& c) {
  Companion&               her    = self();
  const engine::Transform* chest  = her.spine3();
  const engine::Transform* anchor = her.anchor();
  const Vector3 m = (chest ? chest->position() : her.transform()->position()) +
                    (anchor ? anchor->forward() : Vector3(0, 0, 1)) * 0.4f;
  // The lower bound avoids a division by zero when the target lies on the centre; the result is
  // then the centre itself.
  const float L = std::max((c - m).magnitude(), 0.001f);
  return m + (c - m) / L * std::min(L, 0.5f);
}

float AutonomyPickup::OnBegIKControl(BlendController& blendController) {
  CompanionHandState* hand = blendController.targetHandState.Get();
  // A hand that has received an item stops begging, while the other may go on.
  if (!hand || hand->heldItem) return 0;
  Companion&               her  = self();
  const engine::Transform* root = her.anchor();
  const Vector3 right = root ? root->right() : Vector3(1, 0, 0);
  const float   sign  = blendController.armIK.sign;
  // The sign shifts each hand 0.05 across the item: the right hand aims to her left of it and the
  // left hand to her right.
  const Vector3 p     = ClampInFrontSphere(begTargetPos - right * (0.05f * sign));
  blendController.armIK.OverrideWorldRetargetingTransform(blendController.retargetingInfo, p + Vector3(0, 0.1f, 0),
                                                          CalculatePickupPole(sign, her), std::nullopt);
  const float tau = float(engine::Time::time());
  // Three waves of different rates make the reach waver without a short, visible repeat. The sum
  // lies between -0.3 and 1.5; at time 0 it is 0.5 + 0.25 - 0.15 = 0.6.
  const float w   = sinPos(2.3f * tau) + 0.5f * sinPos(1.3f * tau) - 0.3f * sinPos(1.7f * tau);
  // Clamped and scaled, the weight stays within 0..0.65, so the arms never reach fully for the
  // goal; the 0.6 above becomes 0.39.
  return std::clamp(w, 0.0f, 1.0f) * 0.65f;
}

}  // namespace quom
