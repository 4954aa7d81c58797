/*
 * Gives each object a table slot on construction and takes it back on destruction, with an
 * optional Kill in between that makes references read as none while the memory remains.
 */
#include "engine/core/Object.h"

namespace engine {

uint32_t ObjectTable::Acquire(Object* object, uint32_t& outGeneration) {
  uint32_t slot;
  if (!s_free.empty()) {
    slot = s_free.back();
    s_free.pop_back();
  } else {
    slot = uint32_t(s_slots.size());
    s_slots.push_back({});
  }
  ObjectSlot& s = s_slots[slot];
  s.object = object;
  s.alive  = true;
  outGeneration = s.generation;
  ++s_live;
  return slot;
}

void ObjectTable::Kill(uint32_t slot) {
  if (slot == 0 || slot >= s_slots.size()) return;
  // Checked so that Kill followed by Release lowers the live count once.
  if (s_slots[slot].alive) --s_live;
  s_slots[slot].alive = false;
}

void ObjectTable::Release(uint32_t slot) {
  if (slot == 0 || slot >= s_slots.size()) return;
  ObjectSlot& s = s_slots[slot];
  if (s.alive) --s_live;
  s.alive  = false;
  s.object = nullptr;
  // A Ref holding the old generation, say 1, stops matching once the slot moves to 2.
  ++s.generation;
  if (s.generation == 0) s.generation = 1;
  s_free.push_back(slot);
}

size_t ObjectTable::LiveCount() { return s_live; }

Object::Object() { m_slot = ObjectTable::Acquire(this, m_generation); }

Object::~Object() { ObjectTable::Release(m_slot); }

}  // namespace engine
