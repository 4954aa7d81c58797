#pragma once
// Her cooking: sent to the kitchen, she walks there, finds a mixing bowl and works the recipe
// with both hands: she fetches and puts down items, drops wheat into the mortar, grinds it with
// the pestle, pours the flour into the bowl, cracks eggs over it and stirs with the spoon until
// the batter turns into dough. The items do the work in their own steps; she moves them with
// her task tree and her animations and reads their states to choose the next step. The kitchen
// and the phase are not saved: restored while cooking, she idles at her first frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "core/items/Item.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"

namespace quom {

class CompanionHandState;
class KitchenFacilities;
class MixingBowl;

class CookingBehavior : public ActiveBehaviors::ActiveTask {
public:
#define QUOM_COOKING_PHASE_LIST(X)                                                                        \
  X(GO_TO_KITCHEN, 0) X(SEARCH_COOKING_INGREDIENTS, 1) X(WAIT_TO_DROP_ITEM, 2) X(WAIT_TO_PICKUP_ITEM, 3) \
  X(GRIND_WHEAT, 4) X(DROP_WHEAT_INTO_MORTAR, 5) X(MIX_BATTER, 6) X(DROP_EGG_INTO_BATTER, 7)              \
  X(DROP_FLOUR_INTO_BATTER, 8)
  ENGINE_ENUM_NESTED(Phase, int32_t, QUOM_COOKING_PHASE_LIST)
#undef QUOM_COOKING_PHASE_LIST
  using ItemType = Item::Type;

  struct Recipe {
    int32_t minimumEggs  = 4;
    float   minimumFlour = 6;
  };

  static constexpr float kMaxStartDistance = 10;    // metres from her floor to the kitchen's centre
  static constexpr float kBowlLookAround   = 1;     // seconds between look-arounds for a bowl
  static constexpr float kItemLookAround   = 4;     // ... for ingredients
  static constexpr int   kBowlSearchLimit  = 10;    // look-arounds without a bowl before she gives up
  static constexpr float kAfterGrinding    = 3.4f;  // search timer after the grain is gone
  static constexpr float kEggCrackTime     = 0.6f;  // torso normalized time of the crack
  static constexpr float kLeaveAfterFailedPickup = 20;  // seconds she leaves an item she could not take

  explicit CookingBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::COOKING) {}

  engine::Ref<KitchenFacilities> facilities;
  Phase                          phase = Phase::GRIND_WHEAT;
  std::vector<ItemType>          priorityPickup;
  float                          searchTimer = 0;  // seconds since the last look-around
  int                            searches    = 0;  // look-arounds since she became active
  Recipe                         currentRecipe;
  engine::Ref<MixingBowl>        targetMixingBowl;

  // The kitchen's command: whether she starts cooking there. She turns toward it unless it is
  // missing or too far, also when she then refuses.
  bool AttemptBeginCooking(KitchenFacilities* newFacilities);
  void SetCookingPhase(Phase newPhase);

  // [Active hooks]
  void OnUpdate() override;
  void OnLateUpdatePostIK() override;
  void OnActivate() override;
  void OnDeactivate() override;
  bool OnReturnPollTaskResult(ActiveTask* returnSource, bool succeeded) override;

  Item* FindHeldItem(ItemType type) const;
  // Whether she holds both kinds; otherwise notes the first combo she holds half of, the kind
  // that completes it, and what she should fetch.
  bool HasItemCombo(ItemType typeA, ItemType typeB, Item*& mainItem, std::optional<ItemType>& missingMainItemCompliment);
  MixingBowl* FindMixingBowl() const;
  void UpdateSearchAroundTimer(float timer);

private:
  void StopCooking(bool succeeded);
  void WalkingStep();
  void BowlSearch();
  void IngredientSearch();
  void FetchOrPutDown(CompanionHandState* hand, Item* chosen);
  bool ItemTaskRunning() const;  // her drop or pickup is queued and unfinished
  void GrindingStep();
  void WheatStep();
  void PouringStep();
  void EggStep();
  void MixingStep();
  bool IsIdleAnimation() const;
  bool IsCurrent() const;
  void Hum();
  // The running drop or pickup, so the choice made again each frame does not restart it.
  std::weak_ptr<Autonomy::Task> m_itemTask;
  engine::Ref<Item>             m_itemTaskFor;  // the item it moves
  bool                          m_replacingItemTask = false;  // her next drop or pickup replaces it
};

}  // namespace quom
