/*
 * Turns a named JSON file into a settings object and shares one copy of it per name. Load looks in
 * a static map first, then reads and parses the file and lets FromJson fill the fields key by key.
 * A root that is not an object yields nothing, while a bad single entry is logged and leaves that
 * field at its default. InUse does not consult the map; it returns what the game director holds.
 */
#include "companion/save/CompanionSettings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/director/GameDirector.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {
// The transparent std::less<> lets find take a string_view without building a string first.
std::map<std::string, std::shared_ptr<const CompanionSettings>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const CompanionSettings>, std::less<>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const CompanionSettings> CompanionSettings::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::NamedPath("settings/companion", name, ".json", "companion settings");
  if (path.empty()) return nullptr;
  std::string text, error;
  engine::Json json;
  // The parse runs only after a successful read, so error holds the reason of whichever step
  // failed. The size limit is 64 << 10 = 65536 bytes.
  if (!engine::ReadTextFile(path, text, size_t(64) << 10, &error) || !engine::ParseJson(text, json, error)) {
    engine::LogError("[Companion] Could not read companion settings " + path + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  std::shared_ptr<const CompanionSettings> s = FromJson(json, path);
  // Only a success is cached, so a name that failed is read, and logged, again at the next Load.
  if (s) cache.emplace(std::string(name), s);
  return s;
}

std::shared_ptr<CompanionSettings> CompanionSettings::FromJson(const engine::Json& json, const std::string& label) {
  if (!json.is_object()) {
    engine::LogError("[Companion] Could not read companion settings " + label + ": not a JSON object");
    return nullptr;
  }
  auto s = std::make_shared<CompanionSettings>();
  // The pointers lead into the new object's own fields, so a store through known->second sets the
  // matching sound.
  const std::pair<const char*, std::shared_ptr<const SoundSet>*> keys[] = {
      {"bodyImpactSoftSound", &s->m_bodyImpactSoftSound},
      {"bodyImpactHardSound", &s->m_bodyImpactHardSound},
      {"getUpSound", &s->m_getUpSound}};
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (it.key() == "maxReachAttempts") {
      // The type is tested before get, which would throw on a string and cut off a fraction. So
      // 1000 is stored, while 0, 1001 and 2.5 leave the default of 3.
      if (it->is_number_integer() && it->get<int64_t>() >= 1 && it->get<int64_t>() <= 1000)
        s->maxReachAttempts = int(it->get<int64_t>());
      else
        engine::LogError("[Companion] " + label + ": \"maxReachAttempts\" is not a whole number from 1 to 1000; " +
                         std::to_string(s->maxReachAttempts) + " is kept");
      continue;
    }
    const auto known = std::find_if(std::begin(keys), std::end(keys), [&](const auto& k) { return it.key() == k.first; });
    // A misspelt key would leave a sound silent without a word.
    if (known == std::end(keys)) {
      engine::LogError("[Companion] " + label + ": \"" + engine::ClipForLog(it.key()) + "\" is not a companion setting; ignored");
      continue;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      engine::LogError("[Companion] " + label + ": \"" + known->first + "\" is not a sound set name; silent");
      continue;
    }
    // The sound-set loader logs a set that does not load.
    *known->second = SoundSet::Load(it->get<std::string>());
  }
  return s;
}

// Whoever still holds a shared_ptr keeps the old settings; only later Load calls read the files
// anew.
void CompanionSettings::ClearCache() { Cache().clear(); }

const CompanionSettings* CompanionSettings::InUse() {
  GameDirector* director = GameDirector::instance.Get();
  return director ? director->companionSettings.get() : nullptr;
}

}  // namespace quom
