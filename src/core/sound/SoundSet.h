#pragma once
// A list of interchangeable clips (impacts, splashes, footsteps, voices) with a random pick
// and a randomiser that plays every clip once before any repeats.
//
// Content: content/soundsets/<name>.json = { "sounds": ["clipName", ...] }, clip names as
// AudioClip::Load takes them. Sets are shared and never change once loaded.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Audio.h"

namespace quom {

class SoundSet {
public:
  std::string                       name;
  std::vector<engine::AudioClipPtr> sounds;  // entries may be null when a clip failed to load

  // Loaded once per name and cached; nullptr (logged) for a missing or broken file. Clips
  // that do not load are logged and kept as empty entries so indices stay as written.
  static std::shared_ptr<const SoundSet> Load(std::string_view name);
  static void ClearCache();

  int32_t count() const { return int32_t(sounds.size()); }

  // A clip at a uniformly random index; none for an empty set.
  engine::AudioClipPtr GetRandomAudioClip() const;
  // The clip at index; none for an empty set or an index outside it.
  engine::AudioClipPtr GetAudioClip(int32_t index) const;

  // Hands out indices so that every clip of the set comes once before any comes again.
  class StableSoundRandomizer {
  public:
    std::vector<bool> usedIndices;      // one flag per clip of the set it was made for
    int32_t           soundsPlayed = 0; // picks since the flags were last cleared

    StableSoundRandomizer() = default;
    explicit StableSoundRandomizer(const SoundSet& set) : StableSoundRandomizer(set.count()) {}
    explicit StableSoundRandomizer(int32_t clipCount);

    // The next index; -1 for a set without clips.
    int32_t GetNextStableRandomIndex();
  };
};

}  // namespace quom
