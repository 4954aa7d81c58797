/*
 * Builds, finds, changes and destroys scene objects, keeping each one in step with its World. An
 * object owns its components, and its Transform links it to a parent and children, which are
 * deleted along with it. Creating an object or attaching a component first links it in and then
 * lets the World activate it, unless a template is still building. Destroy only marks through the
 * World, while the destructor does the actual teardown.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

// The Transform is put in directly, not through AttachComponent, so its owner, type and awoken
// flag are set by hand. It must stay first in m_components, which owns it; m_transform is only a
// shortcut to it.
GameObject::GameObject(World* world, std::string name) : m_world(world), m_name(std::move(name)) {
  auto t = std::make_unique<Transform>();
  t->m_gameObject = this;
  t->m_type       = &TypeOf<Transform>("Transform");
  t->m_awoken     = true;
  m_transform     = t.get();
  m_components.push_back(std::move(t));
  ++world->m_objectCount;
}

GameObject::~GameObject() {
  // Must happen while the Transform still exists, or the world's moved list would keep a pointer
  // to freed memory.
  if (m_world && m_transform->m_movedIndex >= 0) m_world->UnlistMoved(m_transform);
  // Children go with their parent.
  while (!m_transform->m_children.empty()) {
    // Each child is unhooked from both sides before its delete, so neither keeps a link to the
    // other. This has to finish before m_components is cleared, since that frees the Transform
    // holding the child list.
    Transform* child = m_transform->m_children.back();
    m_transform->m_children.pop_back();
    child->m_parent = nullptr;
    delete child->gameObject();
  }
  m_components.clear();
  if (m_world) --m_world->m_objectCount;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  World* w = World::Current();
  if (!w) {
    LogError("GameObject::Create: no world for " + name);
    return nullptr;
  }
  GameObject* go = new GameObject(w, std::move(name));
  if (parent) {
    go->m_transform->m_parent = parent;
    parent->m_children.push_back(go->m_transform);
  } else {
    w->AddRoot(go);
  }
  // An object made under a parent that is still building counts as building too, and stays
  // inactive in the hierarchy for now. Otherwise it is activated here, after it has been linked
  // into the tree.
  bool parentBuilding = parent && parent->gameObject()->m_building;
  go->m_building = parentBuilding;
  if (!parentBuilding) w->RefreshActive(go, parent ? parent->gameObject()->activeInHierarchy() : true, true);
  return go;
}

GameObject* GameObject::Find(std::string_view name, bool includeInactive) {
  World* w = World::Current();
  if (!w) return nullptr;
  GameObject* found = nullptr;
  w->ForEachObject([&](GameObject* go) {
    // The walk has no early exit, so the !found test is what keeps the first match.
    if (!found && go->m_name == name && !go->isDestroyed() && (includeInactive || go->m_activeInHierarchy))
      found = go;
  });
  return found;
}

std::vector<GameObject*> GameObject::FindAll(std::string_view name, bool includeInactive) {
  std::vector<GameObject*> out;
  if (World* w = World::Current()) {
    w->ForEachObject([&](GameObject* go) {
      if (go->m_name == name && !go->isDestroyed() && (includeInactive || go->m_activeInHierarchy)) out.push_back(go);
    });
  }
  return out;
}

void GameObject::SetName(std::string name) { m_name = std::move(name); }

void GameObject::SetActive(bool active) {
  if (m_activeSelf == active) return;
  m_activeSelf = active;
  // The flag is already stored, so a change made during building is kept even though nothing is
  // refreshed yet.
  if (isDestroyed() || m_building) return;
  Transform* p = m_transform->parent();
  m_world->RefreshActive(this, p ? p->gameObject()->activeInHierarchy() : true, true);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    LogError("GameObject::SetLayer: layer " + std::to_string(layer) + " out of range on " + m_name);
    return;
  }
  // Compared before the new value is stored; setting the same layer again leaves the version
  // alone, so results cached against it stay valid.
  if (layer != m_layer) ++s_layersVersion;
  m_layer = layer;
}

// Takes ownership of c and keeps a pointer to type, which must therefore outlive the component. On
// an inactive or building object the component is only stored, with no awakening here.
Component* GameObject::AttachComponent(Component* c, const ComponentType& type) {
  c->m_gameObject = this;
  c->m_type       = &type;
  m_components.emplace_back(c);
  ++s_componentsVersion;
  if (!m_building && m_activeInHierarchy && !isDestroyed()) {
    m_world->AwakeComponent(c);
    // Tested afresh because the awake step may have disabled or destroyed the component, switched
    // the object off, or already activated the component.
    if (c->m_enabled && !c->isDestroyed() && m_activeInHierarchy && !c->m_activeAndEnabled) m_world->ActivateComponent(c);
  }
  return c;
}

Component* GameObject::AddComponent(const ComponentType& type) {
  if (isDestroyed()) {
    LogError("GameObject::AddComponent: " + m_name + " is destroyed");
    return nullptr;
  }
  if (!type.create) {
    LogError("GameObject::AddComponent: " + type.name + " cannot be created");
    return nullptr;
  }
  // The constructor has already made the one Transform an object may have.
  if (type.info == &typeid(Transform)) {
    LogError("GameObject::AddComponent: " + m_name + " already has a Transform");
    return nullptr;
  }
  return AttachComponent(type.create(), type);
}

Component* GameObject::AddComponent(std::string_view typeName) {
  const ComponentType* type = ComponentRegistry::Find(typeName);
  if (!type) {
    LogError("GameObject::AddComponent: unknown component type " + std::string(typeName) + " on " + m_name);
    return nullptr;
  }
  return AddComponent(*type);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  // Matches the registered name exactly, so asking for a base type's name does not find a derived
  // component, unlike the template version.
  for (const auto& c : m_components)
    if (c->m_type && c->m_type->name == typeName && !c->isDestroyed()) return c.get();
  return nullptr;
}

void Destroy(Object* object) {
  if (!object || object->isDestroyed()) return;
  if (dynamic_cast<Transform*>(object)) {
    LogError("Destroy: a Transform goes only with its GameObject");
    return;
  }
  // The world is reached through the object itself, not World::Current(). A component not attached
  // to any object has none and is left alone.
  World* w = nullptr;
  if (auto* go = dynamic_cast<GameObject*>(object)) w = go->world();
  else if (auto* c = dynamic_cast<Component*>(object)) w = c->gameObject() ? c->gameObject()->world() : nullptr;
  if (!w) return;
  w->MarkDestroyed(object);
}

namespace {
// Holds a delayed destroy on the world's routine list.
Routine DestroyLater(uint32_t slot, uint32_t generation, float delay) {
  co_await Seconds(delay);
  // Looked up only after the wait: the object may have gone by then, and a pointer kept across the
  // delay would dangle. Destroy ignores a null result.
  Destroy(ObjectTable::Resolve(slot, generation));
}
}  // namespace

void Destroy(Object* object, float delaySeconds) {
  if (!object || object->isDestroyed()) return;
  if (delaySeconds <= 0) {
    Destroy(object);
    return;
  }
  // Passes slot and generation instead of the pointer. With no current world there is nothing to
  // run the delay, and the object stays.
  if (World* w = World::Current()) w->routines().Start(nullptr, DestroyLater(object->slot(), object->generation(), delaySeconds));
}

}  // namespace engine
