/*
 * Reduces what a read callback supplies, a point or an item, to one optional position plus a type.
 */
#include "behaviours/tasks/TaskTarget.h"

#include "companion/Companion.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"

namespace quom {

void TaskTarget::SetTargetPosition(const engine::Vector3& pos) {
  m_type      = TargetType::WORLD_POSITION;
  lastReadPos = pos;
}

void TaskTarget::SetTargetItem(Item* targetItem) {
  if (!engine::IsAlive(targetItem)) {
    lastReadPos.reset();
    return;
  }
  if (targetItem->mainOwner() == static_cast<Character*>(&self)) {
    lastReadPos.reset();
    m_type = TargetType::IN_HIERARCHY;
    return;
  }
  lastReadPos = targetItem->transform()->position() + engine::Vector3(0, kItemLift, 0);
  m_type      = TargetType::ITEM_POSITION;
}

void TaskTarget::Read(const ReadTargetCallback& callback) {
  // Cleared first so that a callback writing nothing cannot leave an old position in use; the type
  // keeps its last value.
  lastReadPos.reset();
  if (callback) callback(*this);
}

}  // namespace quom
