/*
 * Filters the colliders that enter and raises onPlayerTrigger once for each one that passes, so an
 * item with two colliders can raise it twice; with no listeners it returns before any component
 * lookup.
 */
#include "core/items/ItemCollideCallbacks.h"

#include "core/items/Character.h"
#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "player/Player.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(ItemCollideCallbacks);

void ItemCollideCallbacks::OnTriggerEnter(engine::Collider* other) {
  if (!other || !onPlayerTrigger.HasListeners()) return;
  Item* item = other->gameObject()->GetComponent<Item>();
  if (!item || !item->settings() || item->settings()->itemType != Item::Type::CHARACTER) return;
  Player* player = GameDirector::player.Get();
  if (!player || item->mainOwner() != player) return;
  onPlayerTrigger.Invoke();
}

}  // namespace quom
