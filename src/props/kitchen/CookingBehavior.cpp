// Her cooking, and the kitchen fixture that starts it.
//
// [SECTION] The kitchen
// [SECTION] Starting and stopping
// [SECTION] Walking and searching
// [SECTION] Working steps

#include "props/kitchen/CookingBehavior.h"

#include <algorithm>
#include <string>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/AutonomyDrop.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/KitchenFacilities.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Mortar.h"

namespace quom {

using engine::Vector3;
using A     = Companion::Animation;
using Phase = CookingBehavior::Phase;
using T     = Item::Type;

REGISTER_COMPONENT(KitchenFacilities);

namespace {
Item::Type KindOf(const Item* item) { return item && item->settings() ? item->settings()->itemType : Item::Type::NONE; }
Item* Held(const CompanionHandState* hand) { return hand && hand->occupied() ? hand->heldItem.Get() : nullptr; }
std::string NameOf(const Companion& her) { return her.gameObject()->name(); }
float FlatDistance(Vector3 a, Vector3 b) {
  a.y = b.y = 0;
  return (a - b).magnitude();
}
}  // namespace

// [SECTION] The kitchen

Vector3 KitchenFacilities::center() const { return transform()->TransformPoint(centerLocalPos); }

bool KitchenFacilities::AttemptCommandUse(Companion* targetCompanion, Player*) {
  if (!targetCompanion) return false;
  CookingBehavior* cooking = targetCompanion->active() ? targetCompanion->active()->cooking() : nullptr;
  return cooking && cooking->AttemptBeginCooking(this);
}

// [SECTION] Starting and stopping

bool CookingBehavior::AttemptBeginCooking(KitchenFacilities* newFacilities) {
  Companion&       her   = self;
  ActiveBehaviors* table = her.active();
  Autonomy*        tree  = her.autonomy();
  if (!newFacilities || !table || !tree) return false;
  if (FlatDistance(newFacilities->center(), her.floorPos()) > kMaxStartDistance) {
    engine::Log("[COOKING] " + NameOf(her) + ": the kitchen is too far");
    return false;
  }
  // She turns toward the kitchen even when she then refuses.
  const engine::Ref<KitchenFacilities> kitchen(newFacilities);
  tree->SetAutonomy(tree->Make<AutonomyFaceDirection>(
      "look kitchen",
      [kitchen](TaskTarget& t) {
        if (KitchenFacilities* k = kitchen.Get()) t.SetTargetPosition(k->transform()->position());
      },
      2.0f, 10.0f));
  const ActiveTask* current = table->currentTask();
  if (!current || (current->type() != Behavior::IDLE && current->type() != Behavior::FOLLOW)) {
    engine::Log("[COOKING] " + NameOf(her) + " is busy");
    return false;
  }
  if (!her.IsHappy() || her.IsTired()) {
    if (IdleBehavior* idle = table->idle()) idle->PlayAvailableRefuseAnimation();
    return false;
  }
  facilities = newFacilities;
  table->SetTask(this);
  if (!table->IsTaskActive(this)) return false;  // a listener took the switch for itself
  phase       = Phase::GO_TO_KITCHEN;
  searchTimer = 0;
  engine::Log("[COOKING] phase " + std::string(engine::EnumName(phase)));
  targetMixingBowl = nullptr;
  return true;
}

void CookingBehavior::SetCookingPhase(Phase newPhase) {
  if (newPhase != phase) engine::Log("[COOKING] phase " + std::string(engine::EnumName(newPhase)));
  phase       = newPhase;
  searchTimer = 0;
}

bool CookingBehavior::IsCurrent() const { return self.active() && self.active()->IsTaskActive(this); }

void CookingBehavior::OnActivate() {
  Companion& her = self;
  Player* player = GameDirector::player.Get();
  if (ObjectFingerPointer* pointer = player ? player->objectFingerPointer() : nullptr)
    std::erase_if(pointer->selectedCompanions, [&](const engine::Ref<Companion>& c) { return c.Get() == &her; });
  if (CharacterSelectionTarget* ring = her.characterSelectionTarget()) ring->OnUnselected();
  searchTimer = 0;
  searches    = 0;
  m_itemTask.reset();
}

void CookingBehavior::OnDeactivate() {
  // The working loops stop with her cooking (a loop left playing would keep her from idling).
  if (phase == Phase::GRIND_WHEAT || phase == Phase::MIX_BATTER)
    self.SetTargetAnimation(self.GetLastReturnableIdleAnimation());
  m_itemTask.reset();
}

void CookingBehavior::StopCooking(bool succeeded) {
  engine::Log(succeeded ? "[COOKING] done" : "[COOKING] stopped");
  if (ActiveBehaviors* table = self.active()) table->SetTask(table->idle(), succeeded);
}

bool CookingBehavior::OnReturnPollTaskResult(ActiveTask*, bool) {
  if (phase != Phase::WAIT_TO_DROP_ITEM && phase != Phase::WAIT_TO_PICKUP_ITEM) return false;
  SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
  return true;
}

void CookingBehavior::OnUpdate() {
  if (!facilities) {
    // The kitchen is not saved: restored while cooking, she idles.
    StopCooking(false);
    return;
  }
  switch (phase) {
    case Phase::GO_TO_KITCHEN: WalkingStep(); break;
    case Phase::SEARCH_COOKING_INGREDIENTS:
      if (!targetMixingBowl) BowlSearch();
      else IngredientSearch();
      break;
    case Phase::GRIND_WHEAT: GrindingStep(); break;
    case Phase::DROP_WHEAT_INTO_MORTAR: WheatStep(); break;
    case Phase::MIX_BATTER: MixingStep(); break;
    case Phase::DROP_FLOUR_INTO_BATTER: PouringStep(); break;
    default: break;
  }
}

void CookingBehavior::OnLateUpdatePostIK() {
  if (!facilities) {
    StopCooking(false);
    return;
  }
  if (phase == Phase::DROP_EGG_INTO_BATTER) EggStep();
}

// [SECTION] Walking and searching

void CookingBehavior::WalkingStep() {
  Companion&         her     = self;
  Autonomy*          tree    = her.autonomy();
  KitchenFacilities* kitchen = facilities.Get();
  if (!tree || !kitchen) return;
  // A walk already heading there keeps going, near or far: started over every frame it would
  // never leave its first corner. Her walking job's path alone does not count: a walk taken off
  // her queue (the idle's interest, replaced by the look at the kitchen) leaves its path behind,
  // and waiting on it would keep her standing for good.
  for (const auto& queued : tree->queue())
    if (queued->name == "go to kitchen" && !queued->finished()) return;
  const engine::Ref<KitchenFacilities> ref(kitchen);
  auto go = tree->Make<AutonomyMoveTo>(
      "go to kitchen",
      [ref](TaskTarget& t) {
        if (KitchenFacilities* k = ref.Get()) t.SetTargetPosition(k->center());
      },
      1.0f, BodyState::STAND);
  go->onSuccess.Add([this] {
    if (!IsCurrent() || phase != Phase::GO_TO_KITCHEN) return;
    engine::Log("[COOKING] phase " + std::string(engine::EnumName(Phase::SEARCH_COOKING_INGREDIENTS)));
    phase = Phase::SEARCH_COOKING_INGREDIENTS;  // the timer keeps its value
  });
  go->onFail.Add([this] {
    if (!IsCurrent() || phase != Phase::GO_TO_KITCHEN) return;
    engine::Log("[COOKING] " + NameOf(self) + " cannot reach the kitchen");
    StopCooking(false);
  });
  tree->SetAutonomy(go);
}

void CookingBehavior::UpdateSearchAroundTimer(float timer) {
  Companion& her = self;
  searchTimer += engine::Time::deltaTime();
  if (searchTimer <= timer) return;
  searchTimer = 0;
  if (Autonomy* tree = her.autonomy()) {
    // The point behind her is taken now: read afresh as she turns, it would stay behind her and
    // the turn would never end.
    const Vector3 behind = her.floorPos() - her.transform()->forward();
    tree->Interrupt(tree->Make<AutonomyFaceDirection>(
        "face direction search cooking", [behind](TaskTarget& t) { t.SetTargetPosition(behind); }, 2.0f, 10.0f));
  }
  her.SetTargetAnimation(A::STAND_SEARCH_RIGHT);
  ++searches;
}

Item* CookingBehavior::FindHeldItem(ItemType type) const {
  for (CompanionHandState* hand : {self.rightCompanionHandState(), self.leftCompanionHandState()})
    if (Item* held = Held(hand); held && KindOf(held) == type) return held;
  return nullptr;
}

MixingBowl* CookingBehavior::FindMixingBowl() const {
  Companion& her = self;
  if (auto* held = dynamic_cast<MixingBowl*>(FindHeldItem(T::MIXING_BOWL))) return held;
  MixingBowl*   best    = nullptr;
  float         bestSqr = 0;
  const Vector3 head    = her.head() ? her.head()->position() : her.transform()->position();
  for (int i = 0; i < her.view.GetViewResultCount(); ++i) {
    auto* bowl = dynamic_cast<MixingBowl*>(her.view.GetViewResult(i));
    if (!bowl || bowl->mainOwner()) continue;
    const float d = (bowl->transform()->position() - head).sqrMagnitude();
    if (!best || d < bestSqr) {
      best    = bowl;
      bestSqr = d;
    }
  }
  return best;
}

void CookingBehavior::BowlSearch() {
  targetMixingBowl = FindMixingBowl();
  if (targetMixingBowl) return;
  if (searches >= kBowlSearchLimit) {
    engine::Log("[COOKING] Could not find target mixing bowl");
    StopCooking(false);
    return;
  }
  UpdateSearchAroundTimer(kBowlLookAround);
}

bool CookingBehavior::HasItemCombo(ItemType typeA, ItemType typeB, Item*& mainItem,
                                   std::optional<ItemType>& missingMainItemCompliment) {
  Item* a = FindHeldItem(typeA);
  Item* b = FindHeldItem(typeB);
  if (a && b) return true;
  auto want = [&](ItemType t) {
    if (std::find(priorityPickup.begin(), priorityPickup.end(), t) == priorityPickup.end()) priorityPickup.push_back(t);
  };
  if (b || a) {
    if (!mainItem) {
      mainItem                  = b ? b : a;
      missingMainItemCompliment = b ? typeA : typeB;
    }
    want(b ? typeA : typeB);
  } else {
    want(typeA);
    want(typeB);
  }
  return false;
}

void CookingBehavior::IngredientSearch() {
  Companion&  her  = self;
  MixingBowl* bowl = targetMixingBowl.Get();
  if (!bowl) return;
  priorityPickup.clear();
  Item*                   mainItem = nullptr;
  std::optional<ItemType> missing;
  const bool enoughFlour = bowl->HasFlour(currentRecipe.minimumFlour);
  auto*      mortar      = dynamic_cast<Mortar*>(FindHeldItem(T::MORTAR));
  if (enoughFlour && bowl->eggCount() >= currentRecipe.minimumEggs) {
    if (HasItemCombo(T::MIXING_BOWL, T::MIXING_SPOON, mainItem, missing)) return SetCookingPhase(Phase::MIX_BATTER);
  } else if (enoughFlour) {
    if (HasItemCombo(T::MIXING_BOWL, T::EGG, mainItem, missing)) return SetCookingPhase(Phase::DROP_EGG_INTO_BATTER);
  } else if (mortar && mortar->hasGrain()) {
    if (HasItemCombo(T::MORTAR, T::PESTLE, mainItem, missing)) return SetCookingPhase(Phase::GRIND_WHEAT);
  } else if (mortar && mortar->substanceAmount() > 0) {
    if (HasItemCombo(T::MORTAR, T::MIXING_BOWL, mainItem, missing)) return SetCookingPhase(Phase::DROP_FLOUR_INTO_BATTER);
  } else if (mortar) {
    if (HasItemCombo(T::MORTAR, T::WHEAT_SPIKE, mainItem, missing)) return SetCookingPhase(Phase::DROP_WHEAT_INTO_MORTAR);
  } else {
    priorityPickup.push_back(T::MORTAR);
  }

  CompanionHandState* right  = her.rightCompanionHandState();
  CompanionHandState* left   = her.leftCompanionHandState();
  CompanionHandState* hand   = nullptr;
  Item*               chosen = nullptr;
  for (int i = 0; i < her.view.GetViewResultCount() && !hand; ++i) {
    Item* item = her.view.GetViewResult(i);
    if (!item || item->mainOwner() || her.view.ShouldIgnore(item)) continue;
    const ItemType kind = KindOf(item);
    if (std::find(priorityPickup.begin(), priorityPickup.end(), kind) == priorityPickup.end()) continue;
    if (!mainItem || kind != *missing) {
      hand = engine::Random::value() > 0.5f ? right : left;
    } else {
      // The missing half goes into the hand that does not hold the main item.
      const ItemType mainKind = KindOf(mainItem);
      if (KindOf(Held(right)) == mainKind) hand = left;
      else if (KindOf(Held(left)) == mainKind) hand = right;
      else {
        engine::LogError("ERROR");
        continue;
      }
    }
    chosen = item;
  }
  if (hand && chosen) FetchOrPutDown(hand, chosen);
  // A look-around in the middle of a walk up or a reach would cut the reach off (its hand
  // springing back through what stands near) and start it over: she looks around only while she
  // has nothing to fetch or put down.
  if (!ItemTaskRunning()) UpdateSearchAroundTimer(kItemLookAround);
}

void CookingBehavior::FetchOrPutDown(CompanionHandState* hand, Item* chosen) {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  if (!tree) return;
  // The choice is made again every frame, with a hand drawn at random (and a preferred hand
  // drawn at random too): a running pickup of the chosen item, or a running drop of what she
  // still holds, keeps running instead of starting over or flipping to the other hand's task.
  if (ItemTaskRunning())
    if (Item* moving = m_itemTaskFor.Get(); moving && (moving == chosen || moving->mainOwner() == &her)) return;
  Item*               inHand   = Held(hand);
  Item*               moved    = inHand ? inHand : chosen;
  CompanionHandState* taskHand = inHand ? nullptr : her.GetPreferredHandState(chosen);
  std::shared_ptr<Autonomy::Task> task;
  Phase waiting = Phase::WAIT_TO_PICKUP_ITEM;
  if (inHand) {
    task    = tree->Make<AutonomyDrop>("item drop", inHand, facilities ? facilities->center() : her.floorPos());
    waiting = Phase::WAIT_TO_DROP_ITEM;
  } else {
    task = tree->Make<AutonomyPickup>("item pickup", chosen, taskHand, true);
  }
  // Put down or taken, she listens for a result as the table's poll listener and goes back to
  // the search at once: nothing else would answer her.
  task->onSuccess.Add([this, waiting] {
    // Her frame may have seen the item arrive first and moved on to the work it completes.
    if (!IsCurrent() || phase != Phase::SEARCH_COOKING_INGREDIENTS) return;
    if (ActiveBehaviors* table = self.active()) table->PollNextTaskResult(this);
    SetCookingPhase(waiting);
    SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
  });
  // A pickup she gave up on (no path to the item, or reaches that end without it) leaves her
  // queue; chosen again at once it would fail the same way for good. She leaves that item be
  // for a while and takes another of its kind, or looks around.
  if (!inHand)
    task->onRemovedFromQueue.Add([this, weak = std::weak_ptr<Autonomy::Task>(task), item = engine::Ref<Item>(chosen)] {
      const std::shared_ptr<Autonomy::Task> gone = weak.lock();
      if (m_replacingItemTask || !gone || gone->succeeded() || !IsCurrent() || phase != Phase::SEARCH_COOKING_INGREDIENTS ||
          !item || item->mainOwner() == &self)
        return;
      engine::Log("[COOKING] " + NameOf(self) + " leaves " + item->gameObject()->name() + " for now");
      self.view.IgnoreItem(item.Get(), kLeaveAfterFailedPickup);
    });
  m_replacingItemTask = true;
  tree->SetAutonomy(task);
  m_replacingItemTask = false;
  m_itemTask    = task;
  m_itemTaskFor = moved;
}

bool CookingBehavior::ItemTaskRunning() const {
  const std::shared_ptr<Autonomy::Task> running = m_itemTask.lock();
  const Autonomy*                       tree    = self.autonomy();
  return running && tree && !running->finished() &&
         std::find(tree->queue().begin(), tree->queue().end(), running) != tree->queue().end();
}

// [SECTION] Working steps

bool CookingBehavior::IsIdleAnimation() const { return self.currentAnim() == self.GetLastReturnableIdleAnimation(); }

void CookingBehavior::Hum() {
  if (!self.IsSpeakingAtAll()) self.SpeakAtRandomIntervals(int32_t(CompanionAnimations::VoiceLine::HUMMING), 3, 3);
}

void CookingBehavior::GrindingStep() {
  Companion& her    = self;
  auto*      mortar = dynamic_cast<Mortar*>(FindHeldItem(T::MORTAR));
  if (!mortar || !FindHeldItem(T::PESTLE)) return StopCooking(false);
  if (mortar->hasGrain()) {
    if (IsIdleAnimation()) {
      const bool pestleRight = KindOf(Held(her.rightCompanionHandState())) == T::PESTLE;
      her.SetTargetAnimation(pestleRight ? A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_LEFT : A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_RIGHT);
      her.gaze.SetLookAtTarget(mortar->transform(), 1);
    }
    Hum();
    return;
  }
  SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
  her.SetTargetAnimation(her.GetLastReturnableIdleAnimation());
  searchTimer = kAfterGrinding;  // the first look-around comes 0.6 s later
}

void CookingBehavior::WheatStep() {
  Companion& her    = self;
  Item*      mortar = FindHeldItem(T::MORTAR);
  if (!mortar) return StopCooking(false);
  if (!FindHeldItem(T::WHEAT_SPIKE)) {
    if (IsIdleAnimation()) SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
    return;
  }
  if (IsIdleAnimation()) {
    const bool mortarRight = Held(her.rightCompanionHandState()) == mortar;
    her.SetTargetAnimation(mortarRight ? A::STAND_WHEAT_INTO_MORTAR_RIGHT : A::STAND_WHEAT_INTO_MORTAR_LEFT);
  }
}

void CookingBehavior::PouringStep() {
  Companion& her    = self;
  Item*      bowl   = FindHeldItem(T::MIXING_BOWL);
  auto*      mortar = dynamic_cast<Mortar*>(FindHeldItem(T::MORTAR));
  if (!bowl || !mortar) return StopCooking(false);
  if (mortar->substanceAmount() <= 0) return SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
  if (IsIdleAnimation()) {
    const bool bowlLeft = Held(her.leftCompanionHandState()) == bowl;
    her.SetTargetAnimation(bowlLeft ? A::STAND_POUR_MORTAR_INTO_MIXING_BOWL_RIGHT : A::STAND_POUR_MORTAR_INTO_MIXING_BOWL_LEFT);
  }
}

void CookingBehavior::EggStep() {
  Companion& her  = self;
  auto*      bowl = dynamic_cast<MixingBowl*>(FindHeldItem(T::MIXING_BOWL));
  if (!bowl) return StopCooking(false);
  auto* egg = dynamic_cast<Egg*>(FindHeldItem(T::EGG));
  if (!egg || bowl->eggCount() >= currentRecipe.minimumEggs) return SetCookingPhase(Phase::SEARCH_COOKING_INGREDIENTS);
  const bool bowlLeft = Held(her.leftCompanionHandState()) == bowl;
  const A    eggAnim  = bowlLeft ? A::STAND_EGG_INTO_MIXING_BOWL_RIGHT : A::STAND_EGG_INTO_MIXING_BOWL_LEFT;
  if (her.currentAnim() == eggAnim && her.GetLayerAnimNormTime(1) > kEggCrackTime) egg->Crack();
  else if (IsIdleAnimation()) her.SetTargetAnimation(eggAnim);
  her.gaze.SetLookAtTarget(bowl->transform(), 1);
}

void CookingBehavior::MixingStep() {
  Companion& her  = self;
  auto*      bowl = dynamic_cast<MixingBowl*>(FindHeldItem(T::MIXING_BOWL));
  if (!bowl || !FindHeldItem(T::MIXING_SPOON)) return StopCooking(false);
  if (bowl->eggCount() >= currentRecipe.minimumEggs && bowl->HasFlour(currentRecipe.minimumFlour)) {
    if (IsIdleAnimation()) {
      const bool bowlRight = Held(her.rightCompanionHandState()) == bowl;
      her.SetTargetAnimation(bowlRight ? A::STAND_MIXING_BOWL_MIX_LOOP_RIGHT : A::STAND_MIXING_BOWL_MIX_LOOP_LEFT);
      her.gaze.SetLookAtTarget(bowl->transform(), 1);
    }
    Hum();
    return;
  }
  // The batter became dough, which emptied the bowl: done.
  StopCooking(true);
  her.SetTargetAnimation(her.GetLastReturnableIdleAnimation());
}

}  // namespace quom
