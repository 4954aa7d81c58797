// The director's music (one track at a time, cross-faded between two sources, queued while a
// fade runs) and the language file.
//
// [SECTION] Clips and sources
// [SECTION] Track choice and requests
// [SECTION] Cross-fade
// [SECTION] Language

#include <algorithm>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/sound/Language.h"
#include "core/standins/SkyDirector.h"
#include "engine/audio/Audio.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace quom {

using engine::AudioSource;

// [SECTION] Clips and sources

void GameDirector::LoadMusicClips() {
  music.assign(kMusicSlots, nullptr);
  const size_t n = std::min(m_musicClipNames.size(), size_t(kMusicSlots));
  for (size_t i = 1; i < n; ++i) {  // NONE (slot 0) never has a clip
    if (m_musicClipNames[i].empty()) continue;
    music[i] = engine::AudioClip::Load(m_musicClipNames[i]);
  }
  if (m_musicClipNames.size() > size_t(kMusicSlots))
    engine::LogError("[GameDirector] More music clips than tracks; the extra ones are ignored");
}

std::shared_ptr<engine::AudioClip> GameDirector::MusicClip(Music track) const {
  const int32_t i = int32_t(track);
  if (track == Music::NONE || i < 0 || i >= int32_t(music.size())) return nullptr;
  return music[size_t(i)];
}

float GameDirector::MusicVolume() const {
  GameSettings* s = settings.Get();
  return s ? s->musicVolume() : 1.0f;
}

void GameDirector::InitMusic() {
  if (AudioSource* a = musicSourceA.Get()) a->SetLoop(true);
  if (AudioSource* b = musicSourceB.Get()) b->SetLoop(true);
}

void GameDirector::PlayGlobalSound(const std::shared_ptr<engine::AudioClip>& clip) {
  AudioSource* s = globalSoundSource.Get();
  if (!s || !clip) return;
  s->PlayOneShot(clip);
}

// [SECTION] Track choice and requests

GameDirector::Music GameDirector::GetDefaultMusic() {
  SkyDirector* sky = skyDirector.Get();
  const SkyDirector::DaySegment segment = sky ? sky->currentDaySegment() : SkyDirector::DaySegment::NONE;
  switch (segment) {
    case SkyDirector::DaySegment::MORNING:
    case SkyDirector::DaySegment::DAY:
      if (userIsExploring) return Music::EXPLORING;
      if (userInOnsen) return Music::ONSEN;
      if (userInTown) return Music::TOWN;
      if (m_userIsIndoors) return engine::Random::Effects().value() > 0.8f ? Music::DAY_INDOOR_VARIATION : Music::DAY_INDOOR;
      return Music::DAY_OUTDOOR;
    case SkyDirector::DaySegment::NIGHT:
      // The town and the rooms have no night track of their own.
      if (userIsExploring) return Music::EXPLORING_NIGHT;
      if (userInOnsen) return Music::ONSEN;
      return Music::NIGHT;
    default:
      return Music::NONE;
  }
}

void GameDirector::SetMusic(Music newMusic, float fadeTime) {
  if (lockMusic) return;
  if (muteMusic) newMusic = Music::NONE;
  queuedMusic = newMusic;
  // A running fade picks the queued track up when it ends.
  if (newMusic == currentMusic || m_musicFading) return;
  m_musicFading = true;
  // A zero fade ends inside this call and may already have started the queued one, whose
  // handle must not be overwritten by this finished one.
  engine::RoutineHandle fade = StartRoutine(MusicFade(newMusic, fadeTime));
  if (fade.Running()) musicFadeRoutine = fade;
}

void GameDirector::SetMuteMusic(bool enable) {
  muteMusic = enable;
  if (enable) SetMusic(Music::NONE, 1.0f);
  else SetMusic(GetDefaultMusic(), 0.5f);
}

void GameDirector::SetUserIsIndoors(bool indoors) {
  m_userIsIndoors = indoors;
  SetMusic(GetDefaultMusic(), 3.0f);
}

void GameDirector::SetUserInOnsen(bool onsen) {
  userInOnsen = onsen;
  SetMusic(GetDefaultMusic(), 3.0f);
}

void GameDirector::SetUserInTown(bool town) {
  userInTown = town;
  SetMusic(GetDefaultMusic(), 3.0f);
}

void GameDirector::SetUserIsExploring(bool exploring) {
  userIsExploring = exploring;
  SetMusic(GetDefaultMusic(), 3.0f);
}

// [SECTION] Cross-fade
//
// A takes the old track at B's position and fades out; B takes the new track at the same
// offset and fades in. The music volume is read at every step, so a change during a fade is
// heard at once. The fade runs on the director and ends with it.

engine::Routine GameDirector::MusicFade(Music newMusic, float fadeTime) {
  engine::Log("[MUSIC] " + std::string(engine::EnumName(newMusic)));
  float timer = std::max(0.0f, fadeTime);

  AudioSource* a = musicSourceA.Get();
  AudioSource* b = musicSourceB.Get();
  const float oldOffset = b ? b->time() : 0.0f;
  if (a) {
    a->SetClip(MusicClip(currentMusic));
    if (a->clip()) {
      a->SetTime(oldOffset);
      a->Play();
    }
  }
  if (b) {
    const float offset = a ? a->time() : oldOffset;
    b->SetClip(MusicClip(newMusic));
    b->SetVolume(0);
    if (b->clip()) {
      // The old track may be longer than the new one: past its end the new track starts
      // from the top rather than seeking outside the clip.
      const float length = b->clip()->length();
      b->SetTime(offset < length ? std::max(0.0f, offset) : 0.0f);
      b->Play();
    }
  }

  while (timer > 0) {
    timer = std::max(0.0f, timer - engine::Time::deltaTime());
    const float volume = MusicVolume();
    const float t      = timer / fadeTime;
    if (AudioSource* s = musicSourceA.Get()) s->SetVolume(t * volume);
    if (AudioSource* s = musicSourceB.Get()) s->SetVolume((1 - t) * volume);
    co_await engine::NextFrame();
  }

  if (AudioSource* s = musicSourceA.Get()) {
    s->SetVolume(0);
    s->Stop();
  }
  if (AudioSource* s = musicSourceB.Get()) s->SetVolume(MusicVolume());
  m_musicFading = false;
  currentMusic  = newMusic;
  if (queuedMusic != newMusic) SetMusic(queuedMusic, 3.0f);
}

// [SECTION] Language

void GameDirector::LoadLanguage() {
  if (!Language::IsPlainName(m_languageName)) {
    // The name comes from the save file; only a plain name may pick a file.
    engine::LogError("[Language] \"" + m_languageName + "\" is not a language name; using english");
    m_languageName = "english";
  }
  const std::string path = Language::PathFor(m_languageName);
  if (!engine::FileExists(path)) {
    engine::Log("[Language] could not read [" + path + "]");
    return;
  }
  engine::Log("[Language] Loading " + m_languageName);
  std::string text, error;
  if (!engine::ReadTextFile(path, text, size_t(4) << 20, &error)) {
    engine::LogError("[Language] Could not parse!");
    engine::LogError("[Language] " + path + ": " + error);
    m_language = nullptr;
    return;
  }
  Language parsed;
  switch (Language::Parse(text, parsed, error)) {
    case Language::ParseResult::RECORD:
      m_language = std::make_shared<const Language>(std::move(parsed));
      break;
    case Language::ParseResult::NO_RECORD:
      m_language = nullptr;
      break;
    case Language::ParseResult::ERROR:
      engine::LogError("[Language] Could not parse!");
      engine::LogError("[Language] " + path + ": " + error);
      m_language = nullptr;
      break;
  }
}

}  // namespace quom
