// AudioSource and AudioListener: the logical playback state. Nothing here talks to the device;
// AudioSystem mirrors what these record.

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Swaps NaN and infinity for a fallback before std::clamp or std::max sees them; NaN fails every
// comparison and would pass through std::clamp unchanged.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
float g_masterVolume = 1.0f;
}  // namespace

// [SECTION] Listener

float AudioListener::volume() { return g_masterVolume; }
void  AudioListener::SetVolume(float volume) { g_masterVolume = std::clamp(Finite(volume, 1.0f), 0.0f, 1.0f); }

void AudioListener::OnEnable() {
  if (!gameObject() || !gameObject()->world()) return;
  // AddListener moves this listener to the back of the list, and the back one is heard, so the
  // last listener enabled wins.
  m_system = &gameObject()->world()->GetOrCreateSystem<AudioSystem>();
  m_system->AddListener(this);
}

// Runs from the hook, the detach and the destructor, so it must bear repeating: once m_system is
// null, later calls do nothing.
void AudioListener::OnDisable() {
  if (m_system) m_system->RemoveListener(this);
  m_system = nullptr;
}

void AudioListener::OnEngineDetach() { OnDisable(); }

AudioListener::~AudioListener() { OnDisable(); }

void AudioLowPassFilter::Fields(FieldVisitor& v) { v.Visit("m_cutoffFrequency", m_cutoffFrequency); }

// The effects' high-frequency gain has no cutoff of its own: the full band (22 kHz) is 1.
float AudioLowPassFilter::highFrequencyGain() const { return std::clamp(Finite(m_cutoffFrequency, 22000.0f) / 22000.0f, 0.0f, 1.0f); }

// [SECTION] Source playback

bool AudioSource::Ready(const char* what) {
  if (!isActiveAndEnabled() || !m_system) {
    LogError(std::string("AudioSource::") + what + ": '" + (gameObject() ? name() : std::string("?")) +
             "' is disabled or inactive");
    return false;
  }
  return true;
}

void AudioSource::Play() {
  if (!Ready("Play")) return;
  if (!m_clipObject) {
    LogError("AudioSource::Play: '" + name() + "' has no clip");
    return;
  }
  // A stopped source keeps a position given by SetTime, while a restart rewinds: on a 5 s clip,
  // SetTime(2) then Play starts at 2, and a second Play starts at 0.
  if (m_playing || m_delayed || m_time >= m_clipObject->length()) m_time = 0;
  m_playing   = true;
  m_delayed   = false;
  m_delay     = 0;
  m_startTime = m_time;
  // m_playing may already have been true, so the new revision is what tells Sync to rewind the
  // voice and start it at m_startTime.
  ++m_mainRevision;
  m_system->EnsureDevice();
}

void AudioSource::PlayDelayed(float seconds) {
  seconds = Finite(seconds, 0.0f);
  if (seconds <= 0) {
    Play();
    return;
  }
  if (!Ready("PlayDelayed")) return;
  if (!m_clipObject) {
    LogError("AudioSource::PlayDelayed: '" + name() + "' has no clip");
    return;
  }
  if (m_playing || m_delayed || m_time >= m_clipObject->length()) m_time = 0;
  // The main clip is either waiting or playing, not both; Advance swaps these two flags when the
  // delay runs out.
  m_playing = false;
  m_delayed = true;
  m_delay   = seconds;
  ++m_mainRevision;  // the device stops the main voice until the delay is over
  m_system->EnsureDevice();
}

void AudioSource::PlayOneShot(const AudioClipPtr& clip, float volumeScale) {
  if (!Ready("PlayOneShot")) return;
  if (!clip) {
    LogError("AudioSource::PlayOneShot: '" + name() + "' was given no clip");
    return;
  }
  volumeScale = std::max(0.0f, Finite(volumeScale, 1.0f));
  if (int(m_oneShots.size()) >= kMaxOneShots) m_oneShots.erase(m_oneShots.begin());
  // Each shot is recorded twice: Advance times m_oneShots, which isPlaying reads, while
  // m_pendingShots waits for the next EndFrame to hand it to the device.
  m_oneShots.push_back({clip, volumeScale, 0.0f});
  m_pendingShots.push_back({clip, volumeScale});
  m_system->EnsureDevice();
}

void AudioSource::Stop() {
  bool changed = m_playing || m_delayed || m_time != 0;
  m_playing = false;
  m_delayed = false;
  m_delay   = 0;
  m_time    = 0;
  if (changed) ++m_mainRevision;
  // The lists are emptied below, so this flag is what makes Sync delete voices already sounding.
  // Sync handles it before pending shots, so a shot played after Stop in the same frame is still
  // heard.
  if (!m_oneShots.empty() || !m_pendingShots.empty()) m_stopShots = true;
  m_oneShots.clear();
  m_pendingShots.clear();
}

bool AudioSource::isPlaying() const { return m_playing || m_delayed || !m_oneShots.empty(); }

void AudioSource::SetTime(float seconds) {
  if (!m_clipObject) {
    m_time = 0;
    return;
  }
  // Infinity clamps to an end of the clip, but NaN needs its own test. During a delay no revision
  // is needed, as Advance copies m_time into m_startTime when the delay ends.
  m_time = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, m_clipObject->length());
  if (m_playing) {
    m_startTime = m_time;
    ++m_mainRevision;
  }
}

void AudioSource::Advance(float dt) {
  dt = std::max(0.0f, Finite(dt, 0.0f));
  const float rate = std::clamp(Finite(m_pitch, 1.0f), 0.0f, 3.0f);

  if (m_delayed) {
    m_delay -= dt;
    if (m_delay <= 0) {
      // With 0.25 s of delay left and a 0.5 s step, carry is 0.25, so at rate 1 the clock gains
      // 0.25 while m_startTime keeps the starting position.
      float carry = -m_delay;  // the part of this frame after the delay ran out
      m_delayed   = false;
      m_delay     = 0;
      m_playing   = true;
      m_startTime = m_time;
      ++m_mainRevision;
      m_time += carry * rate;
    }
  } else if (m_playing) {
    m_time += dt * rate;
  }

  if (m_playing) {
    const float length = m_clipObject ? m_clipObject->length() : 0.0f;
    if (length <= 0) {
      m_playing = false;
      m_time    = 0;
    } else if (m_time >= length) {
      if (m_loop) {
        // Keeps the overshoot: a 2 s clip at 2.3 goes on from 0.3. The device voice loops by
        // itself, so the revision stays.
        m_time = std::fmod(m_time, length);
      } else {
        // Ran out by itself; the device voice ends on its own too, so no revision bump.
        m_playing = false;
        m_time    = 0;
      }
    }
  }

  for (OneShot& shot : m_oneShots) shot.time += dt * rate;
  std::erase_if(m_oneShots, [](const OneShot& s) { return s.time >= s.clip->length(); });
}

// [SECTION] Source settings

void AudioSource::SetClip(AudioClipPtr clip) {
  // Must be tested before the state is cleared below. Setting the same clip again also stops
  // playback, but one-shots carry on.
  if (m_playing || m_delayed || m_time != 0) ++m_mainRevision;
  m_playing    = false;
  m_delayed    = false;
  m_delay      = 0;
  m_time       = 0;
  m_clipObject = std::move(clip);
  m_clip       = m_clipObject ? m_clipObject->name() : std::string();
}

void AudioSource::SetVolume(float v) { m_volume = std::clamp(Finite(v, 1.0f), 0.0f, 1.0f); }
void AudioSource::SetPitch(float p) { m_pitch = std::clamp(Finite(p, 1.0f), 0.0f, 3.0f); }
void AudioSource::SetSpatialBlend(float b) { m_spatialBlend = std::clamp(Finite(b, 0.0f), 0.0f, 1.0f); }
void AudioSource::SetMinDistance(float m) { m_minDistance = std::max(0.0f, Finite(m, 1.0f)); }
void AudioSource::SetMaxDistance(float m) { m_maxDistance = std::max(0.0f, Finite(m, 500.0f)); }
void AudioSource::SetPriority(int p) { m_priority = std::clamp(p, 0, 256); }

float AudioSource::DistanceAttenuation(float distance) const {
  // Content can hold anything, so the settings are sanitised here rather than trusted.
  const float minD = std::max(0.0f, Finite(m_minDistance, 1.0f));
  const float maxD = std::max(minD, Finite(m_maxDistance, 500.0f));
  const float d    = std::max(0.0f, Finite(distance, 0.0f));
  if (d <= minD) return 1.0f;
  if (m_rolloffMode == AudioRolloffMode::LINEAR) {
    if (d >= maxD) return 0.0f;
    // Reached only with minD < d < maxD, so the divisor is positive. With limits 1 and 11,
    // distance 6 gives 1 - 5/10 = 0.5.
    return 1.0f - (d - minD) / (maxD - minD);
  }
  // Logarithmic: inverse distance, which stops falling at maxDistance.
  if (minD <= 0) return 0.0f;
  // With limits 1 and 500, distance 4 gives 0.25, and 1000 gives 1/500 = 0.002.
  return minD / std::min(d, maxD);
}

// [SECTION] Source content and hooks

void AudioSource::Fields(FieldVisitor& v) {
  Component::Fields(v);
  v.Visit("m_clip", m_clip);
  v.Visit("m_volume", m_volume);
  v.Visit("m_pitch", m_pitch);
  v.Visit("m_loop", m_loop);
  v.Visit("m_mute", m_mute);
  v.Visit("m_playOnAwake", m_playOnAwake);
  v.Visit("m_spatialBlend", m_spatialBlend);
  v.Visit("m_minDistance", m_minDistance);
  v.Visit("m_maxDistance", m_maxDistance);
  v.Visit("m_rolloffMode", m_rolloffMode);
  v.Visit("m_priority", m_priority);
  // Visiting writes the members directly, so values just read go through the setters to get the
  // same limits as run-time changes.
  if (v.reading()) {
    SetVolume(m_volume);
    SetPitch(m_pitch);
    SetSpatialBlend(m_spatialBlend);
    SetMinDistance(m_minDistance);
    SetMaxDistance(m_maxDistance);
    SetPriority(m_priority);
    // Keep a clip made at run time when the name still matches (a copy of this component).
    if (m_clip.empty()) {
      m_clipObject = nullptr;
    } else if (!m_clipObject || m_clipObject->name() != m_clip) {
      m_clipObject = AudioClip::Load(m_clip);
    }
  }
}

void AudioSource::OnEnable() {
  if (!gameObject() || !gameObject()->world()) return;
  m_system = &gameObject()->world()->GetOrCreateSystem<AudioSystem>();
  m_system->Register(this);
  // Comes after m_system is set, because Ready refuses to play without it. This happens on each
  // enable, not just the first.
  if (m_playOnAwake && m_clipObject) Play();
}

void AudioSource::OnDisable() {
  Stop();
  if (m_system) m_system->Unregister(this);
  m_system = nullptr;
}

// A destroyed source falls silent at once, not at the end of the frame.
void AudioSource::OnEngineDetach() { OnDisable(); }

AudioSource::~AudioSource() {
  // If m_system is still set, the system would otherwise keep a dangling pointer in its source
  // list and voice map.
  if (m_system) m_system->Unregister(this);
}

REGISTER_COMPONENT(AudioSource);
REGISTER_COMPONENT(AudioListener);
REGISTER_COMPONENT(AudioLowPassFilter);

}  // namespace engine
