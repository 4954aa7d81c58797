/*
 * Builds name buckets in one pass over the world and answers lookups from them, testing each
 * object's state and name again at lookup time.
 */
#include "core/save/SceneNameIndex.h"

#include "core/director/QuomSessionAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace quom {

const SceneNameIndex* SceneNameIndex::active = nullptr;

SceneNameIndex::SceneNameIndex(const engine::World& world) {
  world.ForEachObject([this](engine::GameObject* go) { Add(go); });
}

void SceneNameIndex::Add(engine::GameObject* go) {
  if (go && !go->isDestroyed()) m_byName[go->name()].push_back(go);
}

QuomSessionAsset* SceneNameIndex::Find(std::string_view name, bool& found) const {
  found = false;
  auto it = m_byName.find(std::string(name));
  if (it == m_byName.end()) return nullptr;
  for (engine::GameObject* go : it->second) {
    // Renamed or destroyed since the index was made: not this name any more.
    if (go->isDestroyed() || go->name() != name) continue;
    // Set before the component test: a live object of this name without the component gives found
    // true and a null result.
    found = true;
    if (auto* asset = go->GetComponent<QuomSessionAsset>()) return asset;
  }
  return nullptr;
}

}  // namespace quom
