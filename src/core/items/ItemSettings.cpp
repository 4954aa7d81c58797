// Item settings as content: content/settings/items/<name>.json, one file per item kind.
// Keys are the field names; a missing key keeps the default. Enums take a member name or
// its number; sound sets are named by their content/soundsets file.
//
//   { "itemType": "DONUT", "heldMassScale": 10, "pickupSound": "impact_soft" }

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "core/items/Item.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {

using Cache = std::map<std::string, std::shared_ptr<const ItemSettings>, std::less<>>;
// Loaded settings by name, built on the first call. The transparent std::less<> lets Load look up
// a string_view without making a string first.
Cache& SettingsCache() {
  static Cache cache;
  return cache;
}

// Copies values out of one parsed file into fields that already hold their defaults. A value of
// the wrong type is logged with its file and key and does not stop the other reads. The json is
// held by reference and must outlive the reader.
class Reader {
public:
  Reader(const engine::Json& json, std::string path) : m_json(json), m_path(std::move(path)) {}

  void Read(const char* key, bool& out) {
    if (const engine::Json* v = Find(key)) {
      if (v->is_boolean()) out = v->get<bool>();
      else Bad(key, "a boolean");
    }
  }
  void Read(const char* key, float& out) {
    if (const engine::Json* v = Find(key)) {
      if (!engine::JsonToFloat(*v, out)) Bad(key, "a number");
    }
  }
  void Read(const char* key, int32_t& out) {
    if (const engine::Json* v = Find(key)) {
      if (!engine::JsonToInt32(*v, out)) Bad(key, "a whole number");
    }
  }
  void Read(const char* key, engine::Vector3& out) {
    if (const engine::Json* v = Find(key)) {
      // Read into a local first: for [1, 2, "x"] the first two numbers convert and the third
      // fails, and out must not end up half changed.
      engine::Vector3 read;
      if (v->is_array() && v->size() == 3 && engine::JsonToFloat((*v)[0], read.x) &&
          engine::JsonToFloat((*v)[1], read.y) && engine::JsonToFloat((*v)[2], read.z))
        out = read;
      else Bad(key, "three numbers");
    }
  }
  template <class E>
  void ReadEnum(const char* key, E& out) {
    const engine::Json* v = Find(key);
    if (!v) return;
    // Stays empty for an unknown name and for other kinds of value: 2.5 is a number but not an
    // integer, so it is logged and the default stays.
    std::optional<E> parsed;
    if (v->is_string()) parsed = engine::EnumParse<E>(v->get<std::string>());
    else if (v->is_number_integer()) parsed = engine::EnumFromInt<E>(v->get<long long>());
    if (parsed) out = *parsed;
    else Bad(key, "a member name or value");
  }
  void ReadSoundSet(const char* key, std::shared_ptr<const SoundSet>& out) {
    if (const engine::Json* v = Find(key)) {
      // The result replaces the default whatever it is, null included; only a value that is not a
      // string leaves out alone.
      if (v->is_string()) out = SoundSet::Load(v->get<std::string>());
      else Bad(key, "a sound set name");
    }
  }

private:
  const engine::Json* Find(const char* key) const {
    // A JSON null counts as missing, so it keeps the default with no log line.
    auto it = m_json.find(key);
    return it == m_json.end() || it->is_null() ? nullptr : &*it;
  }
  void Bad(const char* key, const char* what) const {
    engine::LogError("[Item] " + m_path + ": \"" + key + "\" is not " + what);
  }
  const engine::Json& m_json;
  std::string         m_path;
};

}  // namespace

// Returns the same shared object for a name until ClearCache. Failures return null and are not
// cached, so a later call tries the file again.
std::shared_ptr<const ItemSettings> ItemSettings::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = SettingsCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::NamedPath("settings/items", name, ".json", "item settings");
  if (path.empty()) return nullptr;
  std::string text, error;
  engine::Json json;
  // The checks stop at the first failure. A file that parses but is not an object, such as [1, 2],
  // is refused too, since there are no keys to read.
  if (!engine::ReadTextFile(path, text, size_t(64) << 10, &error) || !engine::ParseJson(text, json, error) ||
      !json.is_object()) {
    engine::LogError("[Item] Could not read item settings " + path + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  auto s = std::make_shared<ItemSettings>();
  Reader r(json, path);
  r.Read("usePickupAnimation", s->usePickupAnimation);
  r.ReadEnum("playerHeldAnimation", s->playerHeldAnimation);
  r.ReadEnum("companionHeldAnimation", s->companionHeldAnimation);
  r.Read("IKHoldTarget", s->IKHoldTarget);
  r.Read("IKHoldPole", s->IKHoldPole);
  r.Read("IKHoldEuler", s->IKHoldEuler);
  r.Read("inertia", s->inertia);
  r.Read("centerMass", s->centerMass);
  r.Read("allowMultipleOwners", s->allowMultipleOwners);
  r.Read("heldMassScale", s->heldMassScale);
  r.Read("allowChangeOwner", s->allowChangeOwner);
  r.Read("permanentlyEnabled", s->permanentlyEnabled);
  r.ReadEnum("itemType", s->itemType);
  r.ReadSoundSet("pickupSound", s->pickupSound);
  r.Read("pickupReasons", s->pickupReasons);
  r.Read("toggleHolding", s->toggleHolding);
  r.Read("iconEulerAngles", s->iconEulerAngles);
  r.Read("buoyancySphereRadius", s->buoyancySphereRadius);
  r.Read("buoyancyEuler", s->buoyancyEuler);
  r.Read("buoyancyStrength", s->buoyancyStrength);
  r.ReadSoundSet("splashSounds", s->splashSounds);
  cache.emplace(std::string(name), s);
  return s;
}

// Holders of settings loaded before keep their old objects alive through their shared_ptr; only
// later Load calls read the files again.
void ItemSettings::ClearCache() { SettingsCache().clear(); }

}  // namespace quom
