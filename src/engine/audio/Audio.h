#pragma once
// Engine audio: clips, a listener and positional sources.
//
// Playback state (playing, delay, position, one-shots) is kept by our own code and advanced
// by the engine clock at the end of every frame; the OpenAL device only mirrors it. So game
// logic and tests behave the same with a sound card, with the null device, or with no
// device at all (the game then runs silent after one log line).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

namespace engine {

class AudioSystem;

// [SECTION] Clips

// Decoded sound: interleaved signed 16-bit PCM, mono or stereo. Shared between sources.
class AudioClip {
public:
  // content/audio/<name>.wav or .ogg (a name with either extension is taken as is).
  // Cached by name; nullptr (logged) for a missing, unsupported or broken file.
  static std::shared_ptr<AudioClip> Load(std::string_view name);
  // Decodes a WAV (PCM 8/16-bit) or Ogg Vorbis image, told apart by its signature;
  // 'label' names it in log lines. nullptr (logged) when it cannot.
  static std::shared_ptr<AudioClip> FromMemory(std::string name, const uint8_t* data, size_t size,
                                               std::string_view label = {});
  // A clip from samples made at run time; nullptr (logged) for bad channels, rate or no samples.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> interleaved,
                                                int channels, int frequency);
  static void ClearCache();

  const std::string&          name() const { return m_name; }
  float                       length() const { return m_length; }     // seconds
  int                         channels() const { return m_channels; } // 1 or 2
  int                         frequency() const { return m_frequency; } // samples per second
  int                         samples() const { return m_samples; }   // per channel
  const std::vector<int16_t>& data() const { return m_data; }         // interleaved
  uint64_t                    id() const { return m_id; }             // unique for the process

  AudioClip(const AudioClip&)            = delete;
  AudioClip& operator=(const AudioClip&) = delete;

private:
  AudioClip() = default;
  std::string          m_name;
  std::vector<int16_t> m_data;
  int                  m_channels  = 0;
  int                  m_frequency = 0;
  int                  m_samples   = 0;
  float                m_length    = 0;
  uint64_t             m_id        = 0;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// [SECTION] Listener

// The ears of the scene, following its transform. One listener is heard: the one enabled
// last; with none, sounds are heard from the world origin.
class AudioListener : public Component {
public:
  // Master volume for everything heard, 0..1.
  static float volume();
  static void  SetVolume(float volume);

  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;
  ~AudioListener() override;

private:
  friend class AudioSystem;
  AudioSystem* m_system = nullptr;  // set while enabled
};

// Muffles everything the listener on the same object hears while enabled: the high
// frequencies above the cutoff are damped (the device's effects extension; without one the
// state is still kept, so a silent run reports it).
class AudioLowPassFilter : public Component {
public:
  float m_cutoffFrequency = 1000;  // Hz

  void Fields(FieldVisitor& v) override;
  // The gain of the high frequencies the cutoff gives, 0..1.
  float highFrequencyGain() const;
};

// [SECTION] Sources

#define ENGINE_AUDIO_ROLLOFF_LIST(X) X(LOGARITHMIC, 0) X(LINEAR, 1)
ENGINE_ENUM(AudioRolloffMode, int, ENGINE_AUDIO_ROLLOFF_LIST)

// A sound emitter at its transform (it follows its parents). One main clip plus any number of
// overlapping one-shots. Playing needs the component enabled on an active object.
class AudioSource : public Component {
public:
  // At most this many one-shots overlap on one source; a new one replaces the oldest.
  static constexpr int kMaxOneShots = 16;

  // [Playback]
  void Play();                      // main clip from the position set (restarts if playing)
  void PlayDelayed(float seconds);  // main clip after seconds of game time (playing meanwhile)
  void PlayOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);  // on top of the rest
  void Stop();                      // main clip and every one-shot; position back to 0
  bool isPlaying() const;           // main clip (or its delay) or any one-shot
  bool isPlayingClip() const { return m_playing || m_delayed; }
  int  oneShotCount() const { return int(m_oneShots.size()); }

  // Position in the main clip, seconds; set clamps to [0, clip length] (0 without a clip).
  float time() const { return m_time; }
  void  SetTime(float seconds);

  // [Settings]
  const AudioClipPtr& clip() const { return m_clipObject; }
  void  SetClip(AudioClipPtr clip);  // stops the main clip and rewinds
  float volume() const { return m_volume; }
  void  SetVolume(float v);         // 0..1
  float pitch() const { return m_pitch; }
  void  SetPitch(float p);          // playback rate, 0..3
  bool  loop() const { return m_loop; }
  void  SetLoop(bool loop) { m_loop = loop; }
  bool  mute() const { return m_mute; }
  void  SetMute(bool mute) { m_mute = mute; }
  bool  playOnAwake() const { return m_playOnAwake; }
  void  SetPlayOnAwake(bool play) { m_playOnAwake = play; }
  float spatialBlend() const { return m_spatialBlend; }
  void  SetSpatialBlend(float blend);  // 0 = 2D (no distance or direction), 1 = fully 3D
  float minDistance() const { return m_minDistance; }
  void  SetMinDistance(float metres);  // full volume inside, >= 0
  float maxDistance() const { return m_maxDistance; }
  void  SetMaxDistance(float metres);  // linear: silent beyond; logarithmic: stops falling
  AudioRolloffMode rolloffMode() const { return m_rolloffMode; }
  void  SetRolloffMode(AudioRolloffMode mode) { m_rolloffMode = mode; }
  int   priority() const { return m_priority; }
  void  SetPriority(int priority);     // 0 (most important) .. 256; kept for voice stealing

  // [Heard level]
  // Distance gain for this source's settings, 0..1 (before volume and blend).
  float DistanceAttenuation(float distance) const;
  // Gain the main clip was last mixed with (volume, mute, distance, blend, master volume);
  // updated at the end of each frame, with or without a device.
  float heardGain() const { return m_heardGain; }
  // The source's position seen from the listener (x right, y up, z ahead), last frame.
  const Vector3& listenerLocalPosition() const { return m_listenerLocal; }

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;
  ~AudioSource() override;

private:
  friend class AudioSystem;
  struct OneShot {
    AudioClipPtr clip;
    float        volumeScale = 1;
    float        time        = 0;  // seconds into the clip
  };
  struct PendingShot {
    AudioClipPtr clip;
    float        volumeScale = 1;
  };

  bool Ready(const char* what);  // logs why playback is refused
  void Advance(float dt);        // the logical clock, from AudioSystem

  // Content fields
  std::string      m_clip;  // clip name, content/audio/<name>
  float            m_volume       = 1.0f;
  float            m_pitch        = 1.0f;
  bool             m_loop         = false;
  bool             m_mute         = false;
  bool             m_playOnAwake  = true;
  float            m_spatialBlend = 0.0f;
  float            m_minDistance  = 1.0f;
  float            m_maxDistance  = 500.0f;
  AudioRolloffMode m_rolloffMode  = AudioRolloffMode::LOGARITHMIC;
  int              m_priority     = 128;

  // Run-time state
  AudioClipPtr         m_clipObject;
  bool                 m_playing = false;
  bool                 m_delayed = false;
  float                m_delay   = 0;  // game seconds left before the main clip starts
  float                m_time    = 0;
  std::vector<OneShot> m_oneShots;

  // What the device has yet to be told (consumed by AudioSystem each frame).
  uint32_t                 m_mainRevision = 0;  // bumped by play, stop and seek
  float                    m_startTime    = 0;  // where the device starts the main clip
  std::vector<PendingShot> m_pendingShots;
  bool                     m_stopShots = false;

  float        m_heardGain = 0;
  Vector3      m_listenerLocal;
  AudioSystem* m_system = nullptr;  // set while enabled
};

// [SECTION] System

// Owns the audio device and context (opened on first playback) and advances every enabled
// source at the end of each frame. One per World.
class AudioSystem : public WorldSystem {
public:
  AudioSystem();
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&)            = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // When set (or when the environment has QUOM_NO_AUDIO=1), no device is opened: a host
  // without sound, or a test of that path. Takes effect for devices not opened yet.
  static void SetDeviceDisabled(bool disabled);
  static bool deviceDisabled();

  // Opens the device if not tried yet; false when running silent.
  bool EnsureDevice();
  bool hasDevice() const;
  bool deviceTried() const { return m_deviceTried; }
  size_t sourceCount() const { return m_sources.size(); }
  AudioListener* activeListener() const;
  // Whether the heard listener's low-pass filter was on at the last end of frame.
  bool lowPassHeard() const { return m_lowPassHeard; }

  void EndFrame() override;
  int  order() const override { return 900; }  // after the other modules' end-of-frame work

  struct Impl;

private:
  friend class AudioSource;
  friend class AudioListener;
  void Register(AudioSource* s);
  void Unregister(AudioSource* s);  // releases its voices at once
  void AddListener(AudioListener* l);
  void RemoveListener(AudioListener* l);
  void UpdateHeard(AudioSource* s, const Vector3& listenerPos, const Quaternion& listenerInverse);

  std::unique_ptr<Impl>        m_impl;
  std::vector<AudioSource*>    m_sources;
  std::vector<AudioListener*>  m_listeners;  // enabled order; the last is heard
  bool                         m_deviceTried = false;
  bool                         m_lowPassHeard = false;
};

}  // namespace engine
