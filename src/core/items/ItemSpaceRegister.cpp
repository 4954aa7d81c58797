/*
 * Keeps a tally of trigger enters and exits per item: an enter adds an entry or raises its count,
 * an exit lowers it, and the entry goes at zero. With two colliders the count runs 1, 2, 1, 0, so
 * the item stays inside until its last exit. Counting by kind is then one pass over the entries.
 */
#include "core/items/ItemSpaceRegister.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(ItemSpaceRegister);

int ItemSpaceRegister::GetItemTypeCount(Item::Type itemType) const {
  int count = 0;
  for (const ItemEntry& e : itemEntries) {
    // Destroyed items can remain until a later enter meets them, so dead references are skipped
    // here.
    const Item* item = e.item.Get();
    if (item && item->settings() && item->settings()->itemType == itemType) ++count;
  }
  return count;
}

void ItemSpaceRegister::OnColliderEnter(engine::GameObject* colliderObject) {
  Item* item = colliderObject ? colliderObject->GetComponent<Item>() : nullptr;
  if (!item) return;
  engine::Ref<Item> ref(item);
  // Last to first; entries of destroyed items are dropped on the way.
  for (size_t i = itemEntries.size(); i-- > 0;) {
    if (!itemEntries[i].item) {
      itemEntries.erase(itemEntries.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (itemEntries[i].item == ref) {
      ++itemEntries[i].entries;
      return;
    }
  }
  itemEntries.push_back({ref, 1});
}

void ItemSpaceRegister::OnTriggerEnter(engine::Collider* other) {
  if (other) OnColliderEnter(other->gameObject());
}

void ItemSpaceRegister::OnTriggerExit(engine::Collider* other) {
  if (other) OnColliderExit(other->gameObject());
}

void ItemSpaceRegister::OnColliderExit(engine::GameObject* colliderObject) {
  Item* item = colliderObject ? colliderObject->GetComponent<Item>() : nullptr;
  if (!item) return;
  engine::Ref<Item> ref(item);
  // An item without an entry matches nothing, and its exit is ignored.
  for (size_t i = itemEntries.size(); i-- > 0;) {
    if (!(itemEntries[i].item == ref)) continue;
    if (--itemEntries[i].entries <= 0) itemEntries.erase(itemEntries.begin() + std::ptrdiff_t(i));
    return;
  }
}

}  // namespace quom
