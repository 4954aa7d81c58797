#include "core/items/RestParent.h"

#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(RestParent);

void RestParent::OnTriggerEnter(engine::Collider* other) {
  if (!other) return;
  // The item on the collider's own object: a child collider of a bigger prop does not count.
  Item* item = other->gameObject()->GetComponent<Item>();
  if (!item) return;
  engine::Rigidbody* body = item->rigidBody();
  if (!body || !item->CanBePlacedInRestParent() || item->IsPickedUp()) return;
  body->WakeUp();
  body->SetIsKinematic(false);
}

}  // namespace quom
