/*
 * Offers an item to keyed handlers, newest first, until one returns true. A key already present
 * keeps its first handler and its place in the order; empty handlers and null items are ignored.
 */
#include "companion/FirstServeItemCallStack.h"

#include <algorithm>

namespace quom {

bool FirstServeItemCallStack::Contains(const engine::CallbackKey& key) const {
  return std::any_of(stack.begin(), stack.end(), [&](const Entry& e) { return e.key == key; });
}

void FirstServeItemCallStack::AddCallback(const engine::CallbackKey& key, ServeItemCallback fn) {
  if (!fn || Contains(key)) return;
  stack.push_back({key, std::move(fn)});
}

void FirstServeItemCallStack::RemoveCallback(const engine::CallbackKey& key) {
  auto it = std::find_if(stack.begin(), stack.end(), [&](const Entry& e) { return e.key == key; });
  if (it != stack.end()) stack.erase(it);
}

void FirstServeItemCallStack::Call(Item* item) {
  if (!item) return;
  int i = int(stack.size()) - 1;
  while (i >= 0) {
    // A copy: the handler may remove itself from the stack.
    const ServeItemCallback fn = stack[size_t(i)].fn;
    if (fn(item)) return;
    // A handler may have shrunk the stack, so the index is clamped before it steps down. With
    // three entries, a top handler that removes itself leaves size 2, and min(2, 2) - 1 = 1 is the
    // next one below.
    i = std::min(int(stack.size()), i) - 1;
  }
}

}  // namespace quom
