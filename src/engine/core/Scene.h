#pragma once
// Content: scenes and templates as JSON files, instantiation, and component copies.
//
// An object node:
//   { "name": "Crate", "id": "crate1", "active": true, "layer": 12,
//     "position": [0, 1, 0], "rotation": [0, 90, 0] (Euler degrees, or [x, y, z, w]), "scale": [1, 1, 1],
//     "components": [ { "type": "Rigidbody", "m_mass": 2 } ],
//     "children": [ ... ] }
// A node with "template": "Name" builds that template (content/templates/Name.json) in its place;
// its own name, pose, active flag and layer then apply, its "components" are added, and
// "overrides": { "TypeName": { field: value } } set fields of the template's components.
// A reference field holds "#id" (an object of the same file) or an object's exact name.
// A scene file is { "objects": [ node, ... ] }; a template file is one node.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"

namespace engine {

class Content {
public:
  // The content folder: set once at start-up (--content, QUOM_CONTENT, or beside the executable).
  static void               SetRoot(std::string root);
  static const std::string& Root();
  // Root() + "/" + relative; "" (logged) when relative would lead out of the folder.
  static std::string        Path(std::string_view relative);
  // Content is read by name from outside input (scenes, saves, players' cards): a name may not
  // lead anywhere else. A plain name: letters, digits, "_", "-", " ", ".", "(" and ")", at most
  // 128 bytes, no "..".
  static bool               IsPlainName(std::string_view name);
  // Plain names joined by "/": a file inside the content folder (no "..", "." or empty parts).
  static bool               IsInsidePath(std::string_view relative);
  // folder + "/" + name + extension inside the folder, or "" with a log line naming `what`
  // when the name is not plain.
  static std::string        NamedPath(std::string_view folder, std::string_view name, std::string_view extension,
                                      std::string_view what);
  // The same for a name that may sit in a sub-folder (clips, sprites).
  static std::string        InsidePath(std::string_view relative, std::string_view what);
  // Resolves the folder from the command-line value, the environment and the executable path.
  static std::string        Locate(const std::string& fromArgs, const std::string& executablePath);
};

// A saved object hierarchy. Cheap to copy (shares the parsed tree).
class Template {
public:
  Template() = default;
  const std::string& name() const { return m_name; }
  bool               valid() const { return bool(m_node); }
  const Json*        node() const { return m_node.get(); }

  // Loads content/templates/<name>.json once; later calls return the cached one.
  static Template Load(std::string_view name);
  static Template FromJson(std::string name, const Json& node);
  static void     ClearCache();

private:
  std::string                 m_name;
  std::shared_ptr<const Json> m_node;
};

// A template field on a component: content gives the template's name.
struct TemplateRef {
  std::string name;
  Template    Get() const { return name.empty() ? Template() : Template::Load(name); }
  bool        empty() const { return name.empty(); }
  void        Fields(FieldVisitor&) {}
};

// Builds a template's hierarchy at a pose, under parent (nullptr: scene root). Creation hooks
// run before this returns, in execution order. nullptr (logged) for an invalid template.
GameObject* Instantiate(const Template& tmpl, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
// Deep copy of a live object (its content fields; references inside the copy point into the copy).
GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);

// Loads content/scenes/<name>.json into the current world. False (logged) when it cannot.
bool LoadScene(std::string_view name);

// Replaces the current scene with content/scenes/<name>.json at the end of this frame: every
// object not kept across loads (DontDestroyOnLoad) goes first. A later call in the same frame
// names the scene instead. Logged and ignored for a name that is not plain.
void LoadSceneAsync(std::string_view name);
// The scene a LoadSceneAsync asked for this frame, or empty; and its clearing (tests).
const std::string& PendingScene();
void               ClearPendingScene();
// While held, LoadSceneAsync only records the name (tests of what asks for a scene).
void               HoldSceneSwitches(bool hold);

// Keeps the object, with its hierarchy, when a scene replaces the current one (a child becomes a
// root first). Objects kept this way live until destroyed.
void DontDestroyOnLoad(GameObject* object);
bool IsKeptOnLoad(const GameObject* object);
bool LoadSceneFromJson(const Json& scene, std::string_view label);

// Adds a component of the same exact type to target, copying every content field.
Component* DuplicateComponent(const Component* original, GameObject* target);

// Writes an object's content (name, pose, components with their fields, children) as a node.
Json SerializeObject(GameObject* root);

// Reads or writes a component's fields from or to a JSON object.
void ReadFields(Component* c, const Json& fields, const std::string& context);
Json WriteFields(Component* c);

}  // namespace engine
