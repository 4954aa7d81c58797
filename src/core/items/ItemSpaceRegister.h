#pragma once
// A trigger volume that counts the items inside it by kind. Items often have several
// colliders, so each item keeps one entry with the number of its colliders inside.

#include <vector>

#include "core/items/Item.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Collider;
class GameObject;
}  // namespace engine

namespace quom {

class ItemSpaceRegister : public engine::Component {
public:
  struct ItemEntry {
    engine::Ref<Item> item;
    int               entries = 1;  // the item's colliders inside the volume
  };

  std::vector<ItemEntry> itemEntries;  // in order of first entry

  // Items inside whose settings' kind is itemType; each item counts once.
  int GetItemTypeCount(Item::Type itemType) const;

  // A collider on colliderObject entered / left the volume. Only an item on that very
  // object counts (not one on its ancestors).
  void OnColliderEnter(engine::GameObject* colliderObject);
  void OnColliderExit(engine::GameObject* colliderObject);

  // The volume's trigger reports each collider of an item on its own.
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
};

}  // namespace quom
