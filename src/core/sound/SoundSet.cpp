#include "core/sound/SoundSet.h"

#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {
std::map<std::string, std::shared_ptr<const SoundSet>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const SoundSet>, std::less<>> cache;
  return cache;
}
}  // namespace

// [SECTION] Loading

std::shared_ptr<const SoundSet> SoundSet::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::NamedPath("soundsets", name, ".json", "sound set");
  if (path.empty()) return nullptr;
  std::string text, error;
  engine::Json json;
  if (!engine::ReadTextFile(path, text, size_t(1) << 20, &error)) {
    engine::LogError("[SoundSet] Could not read " + path + ": " + error);
    return nullptr;
  }
  if (!engine::ParseJson(text, json, error)) {
    engine::LogError("[SoundSet] Could not parse " + path + ": " + error);
    return nullptr;
  }
  auto set  = std::make_shared<SoundSet>();
  set->name = std::string(name);
  const auto sounds = json.is_object() ? json.find("sounds") : json.end();
  if (!json.is_object() || sounds == json.end() || !sounds->is_array()) {
    engine::LogError("[SoundSet] " + path + " has no \"sounds\" list");
    return nullptr;
  }
  for (const auto& entry : *sounds) {
    engine::AudioClipPtr clip;
    if (entry.is_string()) clip = engine::AudioClip::Load(entry.get<std::string>());
    else engine::LogError("[SoundSet] " + path + ": a clip name must be a string");
    set->sounds.push_back(std::move(clip));
  }
  cache.emplace(std::string(name), set);
  return set;
}

void SoundSet::ClearCache() { Cache().clear(); }

// [SECTION] Picks

engine::AudioClipPtr SoundSet::GetRandomAudioClip() const {
  if (sounds.empty()) return nullptr;
  return sounds[size_t(engine::Random::Effects().Range(0, count()))];
}

engine::AudioClipPtr SoundSet::GetAudioClip(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return sounds[size_t(index)];
}

SoundSet::StableSoundRandomizer::StableSoundRandomizer(int32_t clipCount)
    : usedIndices(size_t(clipCount > 0 ? clipCount : 0), false) {}

// The start is drawn below count - 1, so the last index never starts a search; the walk
// forward then finds the first unused clip. An empty set has nothing to hand out (the walk
// would never end), and a set of one always starts at 0.
int32_t SoundSet::StableSoundRandomizer::GetNextStableRandomIndex() {
  const int32_t count = int32_t(usedIndices.size());
  if (count == 0) return -1;
  if (soundsPlayed >= count) {
    usedIndices.assign(usedIndices.size(), false);
    soundsPlayed = 0;
  }
  ++soundsPlayed;
  const int32_t start = engine::Random::Effects().Range(0, count - 1);
  for (int32_t step = 0; step < count; ++step) {
    const int32_t i = (start + step) % count;
    if (!usedIndices[size_t(i)]) {
      usedIndices[size_t(i)] = true;
      return i;
    }
  }
  // Not reachable while soundsPlayed counts the set flags; recover rather than loop.
  usedIndices.assign(usedIndices.size(), false);
  usedIndices[size_t(start)] = true;
  soundsPlayed = 1;
  return start;
}

}  // namespace quom
