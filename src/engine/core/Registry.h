#pragma once
// Component types by name, with which hooks each type uses.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace engine {

class Component;
class Collider;
struct Collision;

enum HookBits : uint32_t {
  HOOK_FIXED_UPDATE = 1u << 0,
  HOOK_UPDATE       = 1u << 1,
  HOOK_LATE_UPDATE  = 1u << 2,
  HOOK_COLLISION    = 1u << 3,  // any of the collision callbacks
  HOOK_TRIGGER      = 1u << 4,  // any of the trigger callbacks
};

struct ComponentType {
  std::string name;
  Component* (*create)() = nullptr;   // nullptr for abstract types
  uint32_t   hooks          = 0;      // HookBits the type declares
  int        executionOrder = 0;      // lower runs first within a pass
  const std::type_info* info = nullptr;
  // Whether this type is a given other type, by the other's cast id (see ComponentCast):
  // 0 not asked yet, 1 no, 2 yes. Filled on first ask, so lookups by type compare no names.
  mutable std::vector<uint8_t> isA;
};

namespace detail {
uint32_t NextCastId();
}  // namespace detail

class ComponentRegistry {
public:
  static const ComponentType* Find(std::string_view name);
  static const ComponentType& Add(ComponentType type);
  static const std::vector<const ComponentType*>& All();
};

template <class T>
constexpr uint32_t HookBitsOf() {
  uint32_t bits = 0;
  // A type uses a hook when it (or a base below Component) declares it.
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) bits |= HOOK_FIXED_UPDATE;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= HOOK_UPDATE;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) bits |= HOOK_LATE_UPDATE;
  using CollisionHook = void (Component::*)(const Collision&);
  if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), CollisionHook> ||
                !std::is_same_v<decltype(&T::OnCollisionStay), CollisionHook> ||
                !std::is_same_v<decltype(&T::OnCollisionExit), CollisionHook>)
    bits |= HOOK_COLLISION;
  using TriggerHook = void (Component::*)(Collider*);
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), TriggerHook> ||
                !std::is_same_v<decltype(&T::OnTriggerStay), TriggerHook> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), TriggerHook>)
    bits |= HOOK_TRIGGER;
  return bits;
}

template <class T>
constexpr int ExecutionOrderOf() {
  if constexpr (requires { T::kExecutionOrder; }) return T::kExecutionOrder;
  else return 0;
}

std::string DemangledName(const std::type_info& info);

// The type record of T, made on first use (under its registered name when REGISTER_COMPONENT names it).
template <class T>
const ComponentType& TypeOf(const char* registeredName = nullptr) {
  static const ComponentType& type = [&]() -> const ComponentType& {
    ComponentType t;
    t.name = registeredName ? registeredName : DemangledName(typeid(T));
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.create = []() -> Component* { return new T(); };
    t.hooks          = HookBitsOf<T>();
    t.executionOrder = ExecutionOrderOf<T>();
    t.info           = &typeid(T);
    return ComponentRegistry::Add(std::move(t));
  }();
  return type;
}

}  // namespace engine

// Makes a component type creatable by name from content: REGISTER_COMPONENT(Camera).
// The name is the class name without namespaces.
#define ENGINE_CONCAT_(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_(a, b)
#define REGISTER_COMPONENT(T) \
  static const ::engine::ComponentType& ENGINE_CONCAT(s_componentType_, __LINE__) = ::engine::TypeOf<T>(#T)
#define REGISTER_COMPONENT_AS(T, NAME) \
  static const ::engine::ComponentType& ENGINE_CONCAT(s_componentType_, __LINE__) = ::engine::TypeOf<T>(NAME)
