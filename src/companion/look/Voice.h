#pragma once
// A companion voice: one sound set per voice line. A companion holds one voice per voice type
// and speaks through a VoiceLinePicker made from the voice she uses.
//
// Content: content/companion/voices/<name>.json =
//   { "type": "WENDREL", "voiceLines": ["sound set name" or "" per line 0..60] }

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "companion/animation/CompanionAnimations.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Enum.h"
#include "engine/core/Json.h"

namespace quom {

class Voice {
public:
#define QUOM_VOICE_TYPE_LIST(X) X(WENDREL, 0) X(VETTLE, 1) X(QUARN, 2)
  ENGINE_ENUM_NESTED(VoiceType, int32_t, QUOM_VOICE_TYPE_LIST)
#undef QUOM_VOICE_TYPE_LIST
  static constexpr int32_t kSlots = CompanionAnimations::kVoiceLineSlots;

  std::string                                  name;
  std::vector<std::shared_ptr<const SoundSet>> voiceLines;  // always kSlots; none: no clip
  VoiceType                                    type = VoiceType::WENDREL;  // informative only

  Voice() : voiceLines(size_t(kSlots)) {}

  // Loaded once per name and cached; none (logged) for a missing or broken file. A list of
  // other than 61 slots is read as 61: missing slots stay empty, extra ones are ignored.
  static std::shared_ptr<const Voice> Load(std::string_view name);
  // The file's record; label names it in log lines. Every value it refuses or leaves out is logged.
  static std::shared_ptr<Voice> FromJson(const engine::Json& json, std::string_view name, const std::string& label);
  static void ClearCache();

  // The sound set of a voice line; none for a value outside 0..60, an unused value or an
  // empty slot.
  const SoundSet* GetVoiceLine(int32_t line) const;
};

// A companion's per-line non-repeating pickers over one voice.
class VoiceLinePicker {
public:
  VoiceLinePicker() = default;
  explicit VoiceLinePicker(std::shared_ptr<const Voice> voice);

  const std::shared_ptr<const Voice>& voice() const { return m_voice; }
  // The next clip of the line; none when the line has no clip (nothing is played then).
  engine::AudioClipPtr GetNextVoiceLine(int32_t line);
  engine::AudioClipPtr GetNextVoiceLine(CompanionAnimations::VoiceLine line) { return GetNextVoiceLine(int32_t(line)); }

private:
  std::shared_ptr<const Voice>                      m_voice;
  std::vector<SoundSet::StableSoundRandomizer>      m_randomizers;  // one per slot
};

}  // namespace quom
