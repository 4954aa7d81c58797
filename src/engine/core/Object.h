#pragma once
// Object identity and weak references.
//
// Every GameObject and Component takes a slot in one process-wide table. A Ref<T>
// keeps (slot, generation) and reads as none as soon as the object is destroyed:
// Destroy() marks the slot dead at once, the memory goes at the end of the frame,
// and the slot's generation moves on when it is reused.

#include <cstdint>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace engine {

class Object;

struct ObjectSlot {
  Object*  object     = nullptr;
  uint32_t generation = 1;
  bool     alive      = false;
};

class ObjectTable {
public:
  static uint32_t Acquire(Object* object, uint32_t& outGeneration);
  static void     Kill(uint32_t slot);     // reads as none from now on
  static void     Release(uint32_t slot);  // slot may be reused
  static size_t   LiveCount();
  // The object behind (slot, generation) has not been freed yet (it may be destroyed).
  static bool     Allocated(uint32_t slot, uint32_t generation) {
    return slot != 0 && slot < s_slots.size() && s_slots[slot].generation == generation && s_slots[slot].object;
  }

  static Object* Resolve(uint32_t slot, uint32_t generation) {
    if (slot == 0 || slot >= s_slots.size()) return nullptr;
    const ObjectSlot& s = s_slots[slot];
    return (s.alive && s.generation == generation) ? s.object : nullptr;
  }

private:
  inline static std::vector<ObjectSlot> s_slots = std::vector<ObjectSlot>(1);  // slot 0 is none
  inline static std::vector<uint32_t>   s_free;
  inline static size_t                  s_live = 0;
};

class Object {
public:
  Object();
  virtual ~Object();
  Object(const Object&)            = delete;
  Object& operator=(const Object&) = delete;

  // Unique while the object lives; never reused by a later object.
  uint64_t instanceId() const { return (uint64_t(m_generation) << 32) | m_slot; }
  // True from Destroy() on (the memory stays until the end of the frame).
  bool     isDestroyed() const { return ObjectTable::Resolve(m_slot, m_generation) != this; }

  uint32_t slot() const { return m_slot; }
  uint32_t generation() const { return m_generation; }

private:
  friend class World;
  uint32_t m_slot       = 0;
  uint32_t m_generation = 0;
};

// True when the object exists and has not been destroyed.
inline bool IsAlive(const Object* o) { return o && !o->isDestroyed(); }

// A generation-checked weak reference. Compare with nullptr (or test as bool) for liveness;
// two Refs compare equal when they name the same object, alive or not.
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Assign(p); }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : m_slot(other.m_slot), m_generation(other.m_generation), m_ptr(other.m_ptr) {}

  Ref& operator=(T* p) { Assign(p); return *this; }
  Ref& operator=(std::nullptr_t) { m_slot = 0; m_generation = 0; m_ptr = nullptr; return *this; }

  T* Get() const { return (m_ptr && ObjectTable::Resolve(m_slot, m_generation)) ? m_ptr : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }

  // Same object, alive or not.
  bool SameAs(const Ref& o) const { return m_slot == o.m_slot && m_generation == o.m_generation; }
  bool operator==(const Ref& o) const { return SameAs(o); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const T* p) const { return p ? (m_ptr == p && Get() == p) : Get() == nullptr; }

  template <class U>
  Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(Get())); }

  uint32_t slot() const { return m_slot; }
  uint32_t generation() const { return m_generation; }

private:
  template <class U> friend class Ref;
  void Assign(T* p) {
    if (p) {
      const Object* o = p;
      m_slot = o->slot(); m_generation = o->generation(); m_ptr = p;
    } else {
      m_slot = 0; m_generation = 0; m_ptr = nullptr;
    }
  }
  uint32_t m_slot       = 0;
  uint32_t m_generation = 0;
  T*       m_ptr        = nullptr;
};

struct RefHash {
  template <class T>
  size_t operator()(const Ref<T>& r) const { return (size_t(r.generation()) << 32) ^ r.slot(); }
};

}  // namespace engine
