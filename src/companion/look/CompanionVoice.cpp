/*
 * Turns requested voice lines into clips on one audio source and controls how they end.
 * RebuildVoice has to succeed first: it pairs the voice with one randomizer per slot, and without
 * those GetNextVoiceLine returns nothing. Speak draws a clip, clears a running fade and plays it;
 * StopSpeaking hands the volume to the FadeOut routine, and the routine handle tells the other
 * methods whether a fade is under way.
 */
#include "companion/look/CompanionVoice.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "core/sound/SoundManager.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace quom {

void CompanionVoice::RebuildVoice(int voiceIndex) {
  if (voiceIndex < 0 || voiceIndex >= kVoiceCount || size_t(voiceIndex) >= voices.size()) {
    engine::LogError("[COMPANION] voice index out of bounds!");
    return;
  }
  const std::shared_ptr<const Voice>& chosen = voices[size_t(voiceIndex)];
  if (!chosen) {
    engine::LogError("[COMPANION] Could not load voice at " + std::to_string(voiceIndex));
    return;
  }
  voice = chosen;
  // Old draw history is dropped with the old voice. A slot without a set still gets a randomizer
  // of count 0, so a line's value indexes both lists.
  m_randomizers.emplace();
  m_randomizers->reserve(voice->voiceLines.size());
  for (const auto& set : voice->voiceLines) m_randomizers->emplace_back(set ? set->count() : 0);
}

engine::AudioClipPtr CompanionVoice::GetNextVoiceLine(VoiceLine line) {
  if (!m_randomizers) {
    // Once: a companion without a head model tries at every speech attempt.
    if (!m_missingLogged) engine::LogError("[COMPANION] Voice randomizers is null");
    m_missingLogged = true;
    return nullptr;
  }
  lastVoice = line;
  const SoundSet* set = voice ? voice->GetVoiceLine(int32_t(line)) : nullptr;
  if (!set || set->count() == 0 || size_t(line) >= m_randomizers->size()) return nullptr;
  return set->GetAudioClip((*m_randomizers)[size_t(line)].GetNextStableRandomIndex());
}

// Does nothing unless a fade is running. The volume goes back to 1 because a fade stopped halfway,
// say at 0.4, would leave the next line quiet.
void CompanionVoice::CancelFade() {
  if (!stopVoiceRoutine.Running()) return;
  stopVoiceRoutine.Stop();
  stopVoiceRoutine = {};
  if (engine::AudioSource* source = voiceSource.Get()) {
    source->Stop();
    source->SetVolume(1);
  }
}

void CompanionVoice::Speak(VoiceLine line, bool bindToCurrentAnim) {
  // Drawn before anything is stopped: a line without a clip leaves the current sound and its fade
  // alone.
  engine::AudioClipPtr clip = GetNextVoiceLine(line);
  if (!clip) return;
  CancelFade();
  bindVoiceToCurrentAnim = bindToCurrentAnim;
  engine::AudioSource* source = voiceSource.Get();
  if (!source) return;
  source->SetClip(std::move(clip));
  source->Play();
}

void CompanionVoice::SpeakAtRandomIntervals(VoiceLine line, float minInterval, float additionalRandomInterval) {
  if (IsSpeakingAtAll()) return;
  const double now = engine::Time::time();
  if (now <= lastRandomSpeakTime) return;
  // Holds the earliest time of the next line, not the time of this one: at 10 s with a minimum of
  // 5, an addition of 10 and a draw of 0.5 it becomes 20. It is set even when Speak then finds no
  // clip.
  lastRandomSpeakTime = now + minInterval + engine::Random::value() * additionalRandomInterval;
  Speak(line, false);
}

void CompanionVoice::StopSpeaking() {
  if (stopVoiceRoutine.Running()) {
    CancelFade();
    return;
  }
  GameDirector* director = GameDirector::instance.Get();
  engine::AudioSource* source = voiceSource.Get();
  if (!source) return;
  if (!director) {
    // Nothing hosts the fade: stop at once.
    source->Stop();
    source->SetVolume(1);
    return;
  }
  stopVoiceRoutine = director->StartRoutine(FadeOut(voiceSource));
}

engine::Routine CompanionVoice::FadeOut(engine::Ref<engine::AudioSource> source) {
  float left = kFadeSeconds;
  while (left > 0) {
    // Looked up again after each wait, since the source can be destroyed between frames.
    engine::AudioSource* s = source.Get();
    if (!s) co_return;
    // With 0.04 s frames the volume goes 0.6, 0.2, 0, and the source stops on the frame after.
    left -= engine::Time::deltaTime();
    s->SetVolume(std::max(left, 0.0f) / kFadeSeconds);
    co_await engine::NextFrame();
  }
  if (engine::AudioSource* s = source.Get()) {
    s->Stop();
    s->SetVolume(1);
  }
}

void CompanionVoice::OnAnimationChange() {
  // The check for a running fade matters: a second StopSpeaking would cut that fade short.
  if (bindVoiceToCurrentAnim && IsSpeakingAtAll() && !stopVoiceRoutine.Running()) StopSpeaking();
}

bool CompanionVoice::IsSpeakingAtAll() const {
  const engine::AudioSource* source = voiceSource.Get();
  return source && source->isPlayingClip();
}

void CompanionVoice::PlayClapSound(const engine::Vector3& position) {
  SoundManager* sounds = SoundManager::main.Get();
  if (!sounds || !clapping) return;
  sounds->RequestHandle(position)->PlayOneShot(clapping->GetRandomAudioClip());
}

int CompanionVoice::VoiceLinesWithRecordings() const {
  if (!voice) return 0;
  int n = 0;
  for (const auto& set : voice->voiceLines)
    if (set && set->count() > 0) ++n;
  return n;
}

}  // namespace quom
