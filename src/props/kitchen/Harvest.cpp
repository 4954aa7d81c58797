/*
 * Marks an item as harvested at its first pickup and drops its highly desirable pickup reason.
 * Waking and pickup both end in UpdateHarvestStatus, which acts on the saved flag; the kitchen
 * hints go through the tutorial manager.
 */
#include "props/kitchen/Harvest.h"

#include "core/menus/TutorialManager.h"
#include "core/save/SavedProperty.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(Harvest);

void Harvest::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("m_isHarvested", m_isHarvested);
}

const std::vector<QuomProperty>& Harvest::savedProperties() const {
  static const auto table =
      SavedPropertyTable(this->Item::savedProperties(), {SavedProperty("isHarvested", &Harvest::m_isHarvested)});
  return table;
}

void Harvest::OnItemAwake() {
  Item::OnItemAwake();
  // Applies a flag that is already true at waking, without waiting for another pickup.
  UpdateHarvestStatus();
}

void Harvest::OnPostPickup() {
  Item::OnPostPickup();
  // Must be set before the update below, which does nothing while the flag is false.
  m_isHarvested = true;
  UpdateHarvestStatus();
  if (settings() && settings()->itemType == Type::WHEAT_SPIKE) ShowKitchenHint(this, "hint_wheatIntoMortar");
}

void Harvest::UpdateHarvestStatus() {
  if (m_isHarvested && HasPickupReason(int32_t(PickupReasons::HIGHLY_DESIRABLE)))
    ClearPickupReason(int32_t(PickupReasons::HIGHLY_DESIRABLE));
}

void ShowKitchenHint(Item* item, const char* objName) {
  if (TutorialManager* tutorial = TutorialManager::main.Get()) tutorial->DisplayObjectHint(item, objName, nullptr);
}

}  // namespace quom
