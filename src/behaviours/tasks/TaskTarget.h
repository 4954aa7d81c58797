#pragma once
// Where a task aims: tasks aim at things that move (the player's head, a carried item, a
// character to follow), so instead of a position a task owns a TaskTarget and a read callback
// from the behaviour that built it, and reads it afresh before every use.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace quom {

class Companion;
class Item;

class TaskTarget {
public:
#define QUOM_TARGET_TYPE_LIST(X) X(WORLD_POSITION, 0) X(ITEM_POSITION, 1) X(IN_HIERARCHY, 2)
  ENGINE_ENUM_NESTED(TargetType, int32_t, QUOM_TARGET_TYPE_LIST)
#undef QUOM_TARGET_TYPE_LIST
  // Fills the target; writing nothing leaves it unread.
  using ReadTargetCallback = std::function<void(TaskTarget& target)>;

  static constexpr float kItemLift = 0.025f;  // metres above an item's origin

  explicit TaskTarget(Companion& self) : self(self) {}

  Companion&                     self;         // whose task owns the target
  std::optional<engine::Vector3> lastReadPos;  // world space; none: nothing was read
  TargetType type() const { return m_type; }

  void SetTargetPosition(const engine::Vector3& pos);
  // None: unread (the type stays). Her own item: IN_HIERARCHY and no position. Otherwise the
  // item's position a little above its origin.
  void SetTargetItem(Item* targetItem);

  // The reading every task does: clear, then let the callback (when there is one) fill it.
  // Afterwards IN_HIERARCHY means the item is hers already, no lastReadPos means unreadable,
  // otherwise lastReadPos is the position to use.
  void Read(const ReadTargetCallback& callback);

private:
  TargetType m_type = TargetType::WORLD_POSITION;
};

}  // namespace quom
