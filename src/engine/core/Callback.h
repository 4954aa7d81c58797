#pragma once
// Multicast callbacks with identity-based removal.
//
// Each entry carries (owner identity, slot identity, function). Entries compare equal on
// identity, so Remove, "remove then add" and Contains behave like multicast delegates.
// Invoke walks a snapshot: handlers added or removed during a call take effect next call.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

struct CallbackKey {
  const void* owner = nullptr;
  unsigned char slot[2 * sizeof(void*)] = {};  // a member-function pointer's bytes, or a tag

  bool operator==(const CallbackKey& o) const {
    return owner == o.owner && std::memcmp(slot, o.slot, sizeof(slot)) == 0;
  }

  template <class C, class M>
  static CallbackKey Member(const C* obj, M method) {
    static_assert(sizeof(M) <= sizeof(slot), "member pointer too large");
    CallbackKey k;
    k.owner = obj;
    std::memcpy(k.slot, &method, sizeof(M));
    return k;
  }
  static CallbackKey Tag(const void* owner, uintptr_t tag) {
    CallbackKey k;
    k.owner = owner;
    std::memcpy(k.slot, &tag, sizeof(tag));
    return k;
  }
};

template <class Sig>
class Callback;

template <class... Args>
class Callback<void(Args...)> {
public:
  using Fn = std::function<void(Args...)>;

  // A member function bound to an object; the pair is its identity.
  template <class C, class R, class... P>
  void Add(C* obj, R (C::*method)(P...)) {
    if constexpr (std::is_base_of_v<Object, C>) {
      // An engine object may be destroyed while still listed: skip it then, never call freed memory.
      Push(CallbackKey::Member(obj, method), [ref = Ref<C>(obj), method](Args... a) {
        if (C* o = ref.Get()) (o->*method)(a...);
      });
    } else {
      Push(CallbackKey::Member(obj, method), [obj, method](Args... a) { (obj->*method)(a...); });
    }
  }
  template <class C, class R, class... P>
  void Remove(C* obj, R (C::*method)(P...)) { Erase(CallbackKey::Member(obj, method)); }
  template <class C, class R, class... P>
  bool Contains(C* obj, R (C::*method)(P...)) const { return Find(CallbackKey::Member(obj, method)) >= 0; }

  // Any function under an explicit identity (owner and tag).
  void Add(const CallbackKey& key, Fn fn) { Push(key, std::move(fn)); }
  void Remove(const CallbackKey& key) { Erase(key); }
  bool Contains(const CallbackKey& key) const { return Find(key) >= 0; }

  // An anonymous function; its identity is the returned key.
  CallbackKey Add(Fn fn) {
    CallbackKey key = CallbackKey::Tag(this, ++m_nextTag);
    Push(key, std::move(fn));
    return key;
  }

  void Clear() { m_entries = std::make_shared<std::vector<Entry>>(); }
  bool HasListeners() const { return m_entries && !m_entries->empty(); }
  size_t Count() const { return m_entries ? m_entries->size() : 0; }

  void Invoke(Args... args) const {
    if (!HasListeners()) return;
    std::shared_ptr<const std::vector<Entry>> snapshot = m_entries;  // copy-on-write
    for (const Entry& e : *snapshot) e.fn(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

private:
  struct Entry {
    CallbackKey key;
    Fn          fn;
  };

  void Detach() {
    if (!m_entries) m_entries = std::make_shared<std::vector<Entry>>();
    else if (m_entries.use_count() > 1) m_entries = std::make_shared<std::vector<Entry>>(*m_entries);
  }
  void Push(const CallbackKey& key, Fn fn) {
    Detach();
    m_entries->push_back({key, std::move(fn)});
  }
  int Find(const CallbackKey& key) const {
    if (!m_entries) return -1;
    for (int i = int(m_entries->size()) - 1; i >= 0; --i)
      if ((*m_entries)[size_t(i)].key == key) return i;
    return -1;
  }
  // Removes the last matching entry, as delegate removal does.
  void Erase(const CallbackKey& key) {
    int i = Find(key);
    if (i < 0) return;
    Detach();
    m_entries->erase(m_entries->begin() + i);
  }

  std::shared_ptr<std::vector<Entry>> m_entries;
  uintptr_t                           m_nextTag = 0;
};

using OnGenericCallback = Callback<void()>;

}  // namespace engine
