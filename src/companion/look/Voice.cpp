/*
 * Reads voices from JSON content and hands out their clips. Voice::Load goes from name to cache to
 * file, and FromJson turns the parsed file into a fixed number of slots, each with a sound set or
 * empty. A VoiceLinePicker shares such a voice and adds its own draw state, so companions with the
 * same voice do not disturb each other's order.
 */
#include "companion/look/Voice.h"

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "companion/save/ContentJson.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {
// The transparent comparison lets Load search by string_view without building a string.
std::map<std::string, std::shared_ptr<const Voice>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const Voice>, std::less<>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const Voice> Voice::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::NamedPath("companion/voices", name, ".json", "voice");
  if (path.empty()) return nullptr;
  engine::Json json;
  if (!ReadContentJson(path, "[Voice]", size_t(1) << 20, json)) return nullptr;
  std::shared_ptr<const Voice> voice = FromJson(json, name, path);
  // Only a voice that was read is cached; after a failure the next Load of the name tries the file
  // again.
  if (voice) cache.emplace(std::string(name), voice);
  return voice;
}

// Only a missing or malformed "voiceLines" list refuses the file. A bad type keeps the default and
// a bad entry leaves its slot empty, so one mistake does not silence the whole voice.
std::shared_ptr<Voice> Voice::FromJson(const engine::Json& json, std::string_view name, const std::string& label) {
  const auto lines = json.is_object() ? json.find("voiceLines") : json.end();
  if (!json.is_object() || lines == json.end() || !lines->is_array()) {
    engine::LogError("[Voice] " + label + " has no \"voiceLines\" list");
    return nullptr;
  }
  auto voice  = std::make_shared<Voice>();
  voice->name = std::string(name);
  if (const auto t = json.find("type"); t == json.end()) {
    engine::LogError("[Voice] " + label + " names no \"type\"; read as WENDREL");
  } else {
    std::optional<VoiceType> parsed;
    if (t->is_string()) parsed = engine::EnumParse<VoiceType>(t->get<std::string>());
    if (parsed) voice->type = *parsed;
    else engine::LogError("[Voice] " + label + ": \"type\" is not a voice type");
  }
  if (lines->size() != size_t(kSlots))
    engine::LogError("[Voice] " + label + " lists " + std::to_string(lines->size()) + " voice lines, not " +
                     std::to_string(kSlots) + "; read as " + std::to_string(kSlots));
  for (size_t i = 0; i < lines->size() && i < size_t(kSlots); ++i) {
    const engine::Json& entry = (*lines)[i];
    // Null and "" are the regular ways to leave a line silent, so they are not logged.
    if (entry.is_null() || (entry.is_string() && entry.get<std::string>().empty())) continue;
    if (!entry.is_string()) {
      engine::LogError("[Voice] " + label + ": voice line " + std::to_string(i) + " must name a sound set");
      continue;
    }
    // The sound-set loader logs a set that does not load; the line stays silent.
    voice->voiceLines[i] = SoundSet::Load(entry.get<std::string>());
  }
  return voice;
}

// Voices still held elsewhere live on through their shared pointers; the next Load of a name makes
// a new object.
void Voice::ClearCache() { Cache().clear(); }

// The returned pointer belongs to the voice, so keep the voice alive while using it.
const SoundSet* Voice::GetVoiceLine(int32_t line) const {
  if (!engine::EnumIsValid<CompanionAnimations::VoiceLine>(line)) return nullptr;
  if (size_t(line) >= voiceLines.size()) return nullptr;
  return voiceLines[size_t(line)].get();
}

VoiceLinePicker::VoiceLinePicker(std::shared_ptr<const Voice> voice) : m_voice(std::move(voice)) {
  if (!m_voice) return;
  m_randomizers.reserve(m_voice->voiceLines.size());
  // Empty slots get a randomizer too, which keeps positions equal to line values.
  for (const auto& set : m_voice->voiceLines)
    m_randomizers.emplace_back(set ? set->count() : 0);
}

engine::AudioClipPtr VoiceLinePicker::GetNextVoiceLine(int32_t line) {
  if (!m_voice) return nullptr;
  const SoundSet* set = m_voice->GetVoiceLine(line);
  if (!set) return nullptr;
  // GetVoiceLine has already refused values out of range, and the randomizers match its slots in
  // number, so the index fits.
  const int32_t index = m_randomizers[size_t(line)].GetNextStableRandomIndex();
  return set->GetAudioClip(index);
}

}  // namespace quom
