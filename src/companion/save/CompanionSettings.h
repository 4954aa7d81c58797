#pragma once
// The companions' shared sounds of body impacts and getting up, and the limits of their item
// tasks. The game director holds the one in use (GameDirector::companionSettings).
//
// Content: content/settings/companion/<name>.json =
//   { "bodyImpactSoftSound": "sound set", "bodyImpactHardSound": "sound set", "getUpSound": "sound set",
//     "maxReachAttempts": whole number >= 1 }

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Json.h"

namespace quom {

class SoundSet;

class CompanionSettings {
public:
  std::shared_ptr<const SoundSet> m_bodyImpactSoftSound;  // none: silent
  std::shared_ptr<const SoundSet> m_bodyImpactHardSound;  // none: silent
  std::shared_ptr<const SoundSet> m_getUpSound;           // none: silent
  // Reaching animations of a pickup or drop that may end with the job undone before the task
  // gives up.
  int maxReachAttempts = 3;

  const SoundSet* bodyImpactSoftSound() const { return m_bodyImpactSoftSound.get(); }
  const SoundSet* bodyImpactHardSound() const { return m_bodyImpactHardSound.get(); }
  const SoundSet* getUpSound() const { return m_getUpSound.get(); }

  // Cached by name; none (logged) for a missing or broken file. A set that does not load is
  // logged by the sound-set loader and stays none.
  static std::shared_ptr<const CompanionSettings> Load(std::string_view name);
  // The file's record; label names it in log lines. A key it does not know, a value that is
  // not a sound set's name and a set that does not load are each logged.
  static std::shared_ptr<CompanionSettings> FromJson(const engine::Json& json, const std::string& label);
  static void ClearCache();
  // The game director's settings; none without a director or settings.
  static const CompanionSettings* InUse();
};

}  // namespace quom
