/*
 * Keeps item handlers in a vector whose end is the top, found by key and tried from the end down.
 */
#include "companion/hands/FirstServeItemCallStack.h"

#include <algorithm>

namespace quom {

bool FirstServeItemCallStack::Contains(const engine::CallbackKey& key) const {
  return std::any_of(m_stack.begin(), m_stack.end(), [&](const Entry& e) { return e.key == key; });
}

void FirstServeItemCallStack::AddCallback(const engine::CallbackKey& key, ServeItemCallback fn) {
  if (!fn || Contains(key)) return;
  m_stack.push_back({key, std::move(fn)});
}

engine::CallbackKey FirstServeItemCallStack::AddCallback(ServeItemCallback fn) {
  const engine::CallbackKey key = engine::CallbackKey::Tag(this, ++m_nextTag);
  AddCallback(key, std::move(fn));
  return key;
}

void FirstServeItemCallStack::RemoveCallback(const engine::CallbackKey& key) {
  auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const Entry& e) { return e.key == key; });
  if (it != m_stack.end()) m_stack.erase(it);
}

bool FirstServeItemCallStack::Call(Item* item) {
  if (!item) return false;
  int i = int(m_stack.size()) - 1;
  while (i >= 0) {
    // A copy: the handler may remove itself from the stack.
    const ServeItemCallback fn = m_stack[size_t(i)].fn;
    if (fn(item)) return true;
    // With three handlers and i = 2, a handler that removes itself leaves two, and min(2, 2) - 1 =
    // 1 is next. If it removes two, min(1, 2) - 1 = 0 keeps the index inside the stack.
    i = std::min(int(m_stack.size()), i) - 1;
  }
  return false;
}

}  // namespace quom
