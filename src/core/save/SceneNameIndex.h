#pragma once
// The scene's persistable objects by object name, made once per load so that finding each
// record's object and each saved reference costs the same however large the scene is.
// Valid only while the load's passes run in one call: the pointers are not kept past it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace quom {

class QuomSessionAsset;

class SceneNameIndex {
public:
  explicit SceneNameIndex(const engine::World& world);  // inactive objects too, in scene order
  // An object the load made (named by its record).
  void Add(engine::GameObject* go);
  // The first live object of exactly that name that has a persistable component; found tells
  // whether any live object has the name.
  QuomSessionAsset* Find(std::string_view name, bool& found) const;

  // The index of the load now running, or none (lookups then search the scene).
  static const SceneNameIndex* active;

private:
  std::unordered_map<std::string, std::vector<engine::GameObject*>> m_byName;
};

}  // namespace quom
