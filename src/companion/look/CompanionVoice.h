#pragma once
// A companion's voice: one audio source on her head that speaks voice lines drawn without
// repeats from the voice her head model chose, lines bound to the playing animation, lines
// spoken at random intervals, a short fade to stop, and her clap sound.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "companion/animation/CompanionAnimations.h"
#include "companion/look/Voice.h"
#include "core/sound/SoundSet.h"
#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace quom {

class CompanionVoice {
public:
  using VoiceLine = CompanionAnimations::VoiceLine;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr int   kVoiceCount  = 3;  // one per Voice::VoiceType

  // [Content] from the companion template
  engine::Ref<engine::AudioSource>             voiceSource;
  std::vector<std::shared_ptr<const Voice>>    voices;    // by Voice::VoiceType
  std::shared_ptr<const SoundSet>              clapping;

  // [Run time]
  VoiceLine                    lastVoice            = VoiceLine::HUMPH;
  double                       lastRandomSpeakTime  = 0;  // game time
  bool                         bindVoiceToCurrentAnim = false;
  engine::RoutineHandle        stopVoiceRoutine;
  std::shared_ptr<const Voice> voice;

  // Picks the voice of a head model's voice index; a bad index or an empty slot is logged and
  // keeps the voice she had.
  void RebuildVoice(int voiceIndex);
  bool hasVoice() const { return m_randomizers.has_value(); }

  // The next recording of a line (every recording once before any repeats); none without a
  // voice (logged the first time) or for a line without recordings. Records the line as the last asked for.
  engine::AudioClipPtr GetNextVoiceLine(VoiceLine line);
  void Speak(VoiceLine line, bool bindToCurrentAnim);
  // Speaks only while silent and once the interval drawn at the last such line has passed.
  void SpeakAtRandomIntervals(VoiceLine line, float minInterval, float additionalRandomInterval);
  // Fades out over 0.1 s; a second call during the fade stops at once.
  void StopSpeaking();
  // An animation change fades out a line bound to the animation.
  void OnAnimationChange();
  bool IsSpeaking(VoiceLine line) const { return IsSpeakingAtAll() && lastVoice == line; }
  bool IsSpeakingAtAll() const;
  // A random clap recording once, from a pooled source at the point.
  void PlayClapSound(const engine::Vector3& position);

  // Number of lines with recordings in her voice (her summary shows it).
  int VoiceLinesWithRecordings() const;

private:
  void CancelFade();
  static engine::Routine FadeOut(engine::Ref<engine::AudioSource> source);

  std::optional<std::vector<SoundSet::StableSoundRandomizer>> m_randomizers;
  bool m_missingLogged = false;  // "Voice randomizers is null" said already
};

}  // namespace quom
