#include "companion/save/CompanionSettings.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/director/GameDirector.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {
std::map<std::string, std::shared_ptr<const CompanionSettings>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const CompanionSettings>, std::less<>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const CompanionSettings> CompanionSettings::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::Path("settings/companion/" + std::string(name) + ".json");
  std::string text, error;
  engine::Json json;
  if (!engine::ReadTextFile(path, text, size_t(64) << 10, &error) || !engine::ParseJson(text, json, error) ||
      !json.is_object()) {
    engine::LogError("[Companion] Could not read companion settings " + path + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  auto s = std::make_shared<CompanionSettings>();
  auto read = [&](const char* key, std::shared_ptr<const SoundSet>& out) {
    auto it = json.find(key);
    if (it == json.end()) return;
    if (!it->is_string()) {
      engine::LogError("[Companion] " + path + ": \"" + key + "\" is not a sound set name");
      return;
    }
    out = SoundSet::Load(it->get<std::string>());
  };
  read("bodyImpactSoftSound", s->m_bodyImpactSoftSound);
  read("bodyImpactHardSound", s->m_bodyImpactHardSound);
  read("getUpSound", s->m_getUpSound);
  if (auto it = json.find("maxReachAttempts"); it != json.end()) {
    if (it->is_number_integer() && it->get<int64_t>() >= 1 && it->get<int64_t>() <= 1000)
      s->maxReachAttempts = int(it->get<int64_t>());
    else
      engine::LogError("[Companion] " + path + ": \"maxReachAttempts\" is not a whole number from 1 to 1000; " +
                       std::to_string(s->maxReachAttempts) + " is kept");
  }
  cache.emplace(std::string(name), s);
  return s;
}

void CompanionSettings::ClearCache() { Cache().clear(); }

const CompanionSettings* CompanionSettings::InUse() {
  GameDirector* director = GameDirector::instance.Get();
  return director ? director->companionSettings.get() : nullptr;
}

}  // namespace quom
