#pragma once
// Who handles an item the player holds out to a companion. Handlers are pushed as behaviours
// are made; an offer tries them from the newest to the oldest until one takes the item, so the
// later, more specific handlers (the card game takes only cards) get the first chance.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Callback.h"

namespace quom {

class Item;

class FirstServeItemCallStack {
public:
  // True when the handler took the item.
  using ServeItemCallback = std::function<bool(Item*)>;
  struct Entry {
    engine::CallbackKey key;  // the handler's identity
    ServeItemCallback   fn;
  };

  // Pushes a handler on top; an empty one or one already in the stack is ignored.
  void AddCallback(const engine::CallbackKey& key, ServeItemCallback fn);
  // The same under a key of its own, returned.
  engine::CallbackKey AddCallback(ServeItemCallback fn);
  template <class C>
  void AddCallback(C* obj, bool (C::*method)(Item*)) {
    if (obj) AddCallback(engine::CallbackKey::Member(obj, method), [obj, method](Item* item) { return (obj->*method)(item); });
  }
  void RemoveCallback(const engine::CallbackKey& key);
  template <class C>
  void RemoveCallback(C* obj, bool (C::*method)(Item*)) { RemoveCallback(engine::CallbackKey::Member(obj, method)); }
  bool Contains(const engine::CallbackKey& key) const;

  // Offers the item, newest handler first, until one takes it. Handlers may add or remove
  // handlers while they run: the walk goes on below the place just tried (never past the
  // current count), and a handler added meanwhile waits for the next offer.
  bool Call(Item* item);  // true when a handler took it

  const std::vector<Entry>& stack() const { return m_stack; }  // in the order added; the last is the top

private:
  std::vector<Entry> m_stack;
  uintptr_t          m_nextTag = 0;
};

}  // namespace quom
