/*
 * Switches the held item's object between two layers, after a pick-up and before a drop; with no
 * held item both calls do nothing.
 */
#include "companion/body/ShoulderState.h"

#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(ShoulderState);

void ShoulderState::OnPreDropItem() {
  if (Item* item = heldItem.Get()) item->gameObject()->SetLayer(Instance::itemsLayer);
}

void ShoulderState::OnPostPickupItem() {
  if (Item* item = heldItem.Get()) item->gameObject()->SetLayer(Instance::itemDetectorLayer);
}

}  // namespace quom
