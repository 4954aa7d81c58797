#pragma once
// Shared by the game-core suites: making a component the way the scene loader does.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace quom::test {

// Adds a component to a new object while it is inactive, lets the caller fill its fields, then
// activates it so the creation hook sees them.
template <class T>
T* Spawn(const std::string& name, const std::function<void(T&)>& fill = {}, engine::Transform* parent = nullptr) {
  engine::GameObject* go = engine::GameObject::Create(name, parent);
  go->SetActive(false);
  T* c = go->AddComponent<T>();
  if (fill) fill(*c);
  go->SetActive(true);
  return c;
}

// A trace of hook calls that test classes append to.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

}  // namespace quom::test
