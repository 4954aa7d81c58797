/*
 * Runs a beg as a chain of queued actions in which the callbacks of one action start the next. An
 * accepted offer stores targetItem and makes this task current; PreBeg reaches Beg directly or
 * through a startle, and the pickup queued there leads to OnPickedUp or ConfusedEnd. The steps
 * share only targetItem and read it anew each time, because the item can vanish between two
 * callbacks. The closing steps hand the task table back to IDLE.
 */
#include "behaviours/behaviours/BegBehavior.h"

#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyEnforceBodyState.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "companion/Companion.h"
#include "companion/CompanionUtility.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/DevTools.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace quom {

using A = Companion::Animation;

namespace {
std::string Text(const Item* item) { return item ? item->gameObject()->name() : std::string("nothing"); }
bool Holds(const OccupyState* holder) { return holder && holder->occupied() && holder->heldItem; }
}  // namespace

// The callback list keeps a pointer to this task, so the destructor has to take it out again.
BegBehavior::BegBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::BEG) {
  self.onBegItemCallstack().AddCallback(this, &BegBehavior::OnItemBeg);
}

BegBehavior::~BegBehavior() { self.onBegItemCallstack().RemoveCallback(this, &BegBehavior::OnItemBeg); }

// A refused offer returns before targetItem, the count or the current task is touched, so a beg
// already running keeps its item.
bool BegBehavior::OnItemBeg(Item* item) {
  DevTools::LogExtended("Begging for Item " + Text(item), true);
  ActiveBehaviors* table = self.active();
  if (!item || !table || table->IsTaskActive(this)) return false;
  if (!item->mainOwner()) {
    engine::LogError("Cannot beg for item without an owner");
    return false;
  }
  if (Holds(self.rightHandState()) && Holds(self.leftHandState())) return false;
  // Must be stored before PreBeg, which takes the item from here and not as an argument.
  targetItem = item;
  ++table->counts.begs;
  table->SetTask(this);
  PreBeg();
  return true;
}

void BegBehavior::PreBeg() {
  Companion& her  = self;
  Item*      item = targetItem.Get();
  Autonomy*  tree = her.autonomy();
  if (!tree) return;
  if (item) her.gaze.SetLookAtTarget(item->transform(), kLookSpeed);
  // This half skips the startle and goes straight to the pickup.
  if (engine::Random::value() <= 0.5f) {
    Beg();
    return;
  }
  auto startle = tree->Make<AutonomyPlayAnimation>("startle before pickup", A::STAND_GIDDY_SURPRISE);
  startle->AddRequirement(tree->Make<AutonomyEnforceBodyState>("enforce stand", BodyState::STAND));
  // The face callback can outlive the item, so it holds a Ref and looks the item up on each call.
  engine::Ref<Item> target(item);
  startle->AddPassive(tree->Make<AutonomyFaceDirection>(
      "face beg item", [target](TaskTarget& t) { t.SetTargetItem(target.Get()); }, 1.0f, 10.0f));
  startle->onSuccess.Add([this] { Beg(); });
  tree->SetAutonomy(startle);
}

void BegBehavior::Beg() {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  Item*      item = targetItem.Get();
  if (!tree) return;
  if (!item) {
    ConfusedEnd();
    return;
  }
  auto pickup = tree->Make<AutonomyPickup>("beg pickup", item, her.GetPreferredHandState(item), true);
  pickup->onSuccess.Add([this] { OnPickedUp(); });
  pickup->onFail.Add([this] { ConfusedEnd(); });
  tree->SetAutonomy(pickup);
}

// The pickup counts as taken only if the item still exists.
void BegBehavior::OnPickedUp() {
  Companion&       her   = self;
  Autonomy*        tree  = her.autonomy();
  ActiveBehaviors* table = her.active();
  Item*            item  = targetItem.Get();
  DevTools::LogExtended("Pickup successful, targetItem: " + Text(item), true);
  if (!tree || !table) return;
  if (!item) {
    // Gone after the pickup: nothing to show for it, but the beg is over all the same.
    table->SetTask(table->GetTask(Behavior::IDLE));
    return;
  }
  ++table->counts.begsTaken;
  engine::LogError("PICKED UP");
  her.gaze.SetLookAtTarget(nullptr, 1);
  // The table returns to IDLE as soon as this animation is queued, not when it ends, so the
  // callbacks below can run while idle is already the current task.
  auto end = tree->Make<AutonomyPlayAnimation>("end beg anim", A::STAND_HAPPY_BEG_END);
  end->onSuccess.Add([tree] { tree->SetAutonomy(tree->Make<AutonomyPlayAnimation>("end beg anim", A::NONE)); });
  end->onFail.Add([this] { ConfusedEnd(); });
  tree->SetAutonomy(end);
  table->SetTask(table->GetTask(Behavior::IDLE));
}

// Reached when the item is gone before the pickup, when the pickup fails or when the end animation
// fails. Here IDLE waits until the confused animation has succeeded, and the table is looked up
// again at that moment.
void BegBehavior::ConfusedEnd() {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  if (!tree) return;
  auto confused = CompanionUtility::CreateSpeechAnimation(her, AnimationSet::CONFUSED, SpeechBubble::INTERROGATION);
  confused->onSuccess.Add([this] {
    if (ActiveBehaviors* table = self.active()) table->SetTask(table->GetTask(Behavior::IDLE));
  });
  tree->SetAutonomy(confused);
}

}  // namespace quom
