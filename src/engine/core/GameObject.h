#pragma once
// Scene objects: a name, an active flag, a layer, a Transform and an ordered component list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace engine {

class World;

class GameObject final : public Object {
public:
  // A new active object at the scene root (or under parent, at its origin).
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
  // The object with exactly this name (inactive objects too when asked); the first in scene order.
  static GameObject* Find(std::string_view name, bool includeInactive = false);
  static std::vector<GameObject*> FindAll(std::string_view name, bool includeInactive = true);

  ~GameObject() override;

  const std::string& name() const { return m_name; }
  void               SetName(std::string name);

  bool activeSelf() const { return m_activeSelf; }
  bool activeInHierarchy() const { return m_activeInHierarchy; }
  void SetActive(bool active);

  int  layer() const { return m_layer; }
  void SetLayer(int layer);  // 0..31

  Transform* transform() const { return m_transform; }
  World*     world() const { return m_world; }

  // [Components]
  template <class T> T* AddComponent() { return static_cast<T*>(AddComponent(TypeOf<T>())); }
  Component* AddComponent(const ComponentType& type);
  Component* AddComponent(std::string_view typeName);  // nullptr (logged) for an unknown name

  template <class T> T* GetComponent() const;
  template <class T> std::vector<T*> GetComponents() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent(bool includeInactive = false) const;
  Component* GetComponent(std::string_view typeName) const;  // exact registered type name

  // Bumped whenever any object gains or loses a component; lets modules keep what they found.
  static uint64_t componentsVersion() { return s_componentsVersion; }
  // Bumped whenever any object's layer changes.
  static uint64_t layersVersion() { return s_layersVersion; }

  size_t     componentCount() const { return m_components.size(); }
  Component* componentAt(size_t i) const { return i < m_components.size() ? m_components[i].get() : nullptr; }

private:
  friend class World;
  friend class Transform;
  friend class SceneBuilder;
  friend class Component;
  GameObject(World* world, std::string name);
  Component* AttachComponent(Component* c, const ComponentType& type);

  World*                                  m_world = nullptr;
  std::string                             m_name;
  Transform*                              m_transform = nullptr;
  std::vector<std::unique_ptr<Component>> m_components;  // [0] is the Transform
  int                                     m_layer             = 0;
  bool                                    m_activeSelf        = true;
  bool                                    m_activeInHierarchy = false;  // set when the object joins the world
  bool                                    m_building          = false;  // hooks held back while a template builds
  bool                                    m_rootListed        = false;
  inline static uint64_t                  s_componentsVersion = 1;
  inline static uint64_t                  s_layersVersion     = 1;
};

// Destroys a GameObject (with its children) or a component. The object reads as none at once;
// its hooks run and its memory goes at the end of the frame. Destroying a Transform is refused.
void Destroy(Object* object);
// Destroys after a delay in game seconds.
void Destroy(Object* object, float delaySeconds);

// The component as a T, or nullptr: dynamic_cast's answer, asked once per component type.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_same_v<T, Component>) {
    return c;
  } else {
    if (!c) return nullptr;
    const ComponentType* type = c->m_type;
    if (!type) return dynamic_cast<T*>(c);
    static const uint32_t id = detail::NextCastId();
    std::vector<uint8_t>& answers = type->isA;
    if (id < answers.size() && answers[id] != 0) {
      if (answers[id] == 1) return nullptr;
      if constexpr (requires(Component* p) { static_cast<T*>(p); }) return static_cast<T*>(c);
      else return dynamic_cast<T*>(c);  // through a virtual or side base
    }
    T* t = dynamic_cast<T*>(c);
    if (answers.size() <= id) answers.resize(id + 1, 0);
    answers[id] = t ? 2 : 1;
    return t;
  }
}

// ---- inline templates ----

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : m_components)
    if (auto* t = ComponentCast<T>(c.get()); t && !c->isDestroyed()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : m_components)
    if (auto* t = ComponentCast<T>(c.get()); t && !c->isDestroyed()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !m_activeInHierarchy) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : m_transform->children())
    if (T* t = child->gameObject()->template GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  // Depth first, in child order.
  while (!stack.empty()) {
    const GameObject* go = stack.back();
    stack.pop_back();
    if (!includeInactive && !go->m_activeInHierarchy) continue;
    if (go->isDestroyed()) continue;
    for (T* t : go->GetComponents<T>()) out.push_back(t);
    const auto& kids = go->m_transform->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (Transform* t = m_transform; t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (!includeInactive && !go->m_activeInHierarchy) continue;
    if (T* c = go->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr;
}

template <class T>
Object* FieldVisitor::ResolveAs(GameObject* target, Object* direct) {
  if (direct) return dynamic_cast<T*>(direct);
  if (!target) return nullptr;
  if constexpr (std::is_same_v<T, GameObject>) return target;
  else return target->GetComponent<T>();
}

}  // namespace engine
