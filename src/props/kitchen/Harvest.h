#pragma once
// An item picked from the world (a wheat spike; eggs derive from it). It remembers, saved, that
// it was ever picked up, and from then on no longer tempts companions as highly desirable.

#include <vector>

#include "core/items/Item.h"

namespace quom {

class Harvest : public Item {
public:
  // [Content] start value; saved
  bool m_isHarvested = false;

  bool isHarvested() const { return m_isHarvested; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnItemAwake() override;
  void OnPostPickup() override;

  // A harvested item is no longer highly desirable.
  void UpdateHarvestStatus();
};

// Shows the kitchen's object hint objName for item (nothing without a tutorial manager).
void ShowKitchenHint(Item* item, const char* objName);

}  // namespace quom
