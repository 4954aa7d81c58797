#pragma once
// Stand-in for the shared-use queue of the household props until they are built: who may use
// an object that only one character uses at a time. Characters join a queue; the first is the
// owner. It never blocks, times out or tells anyone; users ask when they need to know. Entries
// are weak: a character destroyed while queued leaves the queue by itself (said in the log the
// first time it is noticed), so nobody waits behind it for ever.

#include <cstdint>
#include <string>

#include "core/foundations/Containers.h"
#include "engine/core/Object.h"

namespace quom {

class Character;

class FilterUse {
public:
  explicit FilterUse(std::string label = "shared object") : m_label(std::move(label)) {}

  // The first character of the queue; none when it is empty.
  Character* owner();
  // Joins at the end; already queued: nothing changes. None is ignored.
  void SetOwner(Character* character);
  // Leaves from wherever it stands; the ones behind move up. None is ignored.
  void RemoveOwner(Character* character);
  // 0 is the owner; -1 when not queued (and for none).
  int32_t GetQueueIndex(Character* character);
  int32_t Count();
  const std::string& label() const { return m_label; }

private:
  void DropDestroyed();

  Set<engine::Ref<Character>> m_queue;
  std::string                 m_label;
};

}  // namespace quom
