/*
 * Keeps a first-come queue of weak references whose front entry is the owner. Destroyed characters
 * are purged before each lookup or join and after each removal, so indices and counts cover only
 * live ones.
 */
#include "behaviours/standins/FilterUse.h"

#include <algorithm>

#include "core/items/Character.h"
#include "engine/core/Log.h"

namespace quom {

void FilterUse::DropDestroyed() {
  const size_t before = m_queue.objects.size();
  // The others keep their order: with A destroyed in the queue A, B, owner() then returns B.
  std::erase_if(m_queue.objects, [](const engine::Ref<Character>& c) { return !c; });
  if (m_queue.objects.size() != before)
    engine::Log("[FilterUse stand-in] " + m_label + ": a destroyed character left the queue");
}

Character* FilterUse::owner() {
  DropDestroyed();
  return m_queue.Count() > 0 ? m_queue[0].Get() : nullptr;
}

void FilterUse::SetOwner(Character* character) {
  if (!character) return;
  DropDestroyed();
  m_queue.Add(engine::Ref<Character>(character));
}

void FilterUse::RemoveOwner(Character* character) {
  if (!character) return;
  m_queue.Remove(engine::Ref<Character>(character));
  DropDestroyed();
}

int32_t FilterUse::GetQueueIndex(Character* character) {
  if (!character) return -1;
  DropDestroyed();
  return m_queue.IndexOf(engine::Ref<Character>(character));
}

int32_t FilterUse::Count() {
  DropDestroyed();
  return m_queue.Count();
}

}  // namespace quom
