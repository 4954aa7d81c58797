// AudioSystem: the OpenAL device and the mirror of every source's logical state.
//
// [SECTION] Device   opened on first playback; failure leaves the world silent, not broken
// [SECTION] Voices   one AL source for a source's main clip, one per overlapping one-shot
// [SECTION] Frame    listener pose, heard gains, mirroring, then the logical clock
//
// All sources are AL_SOURCE_RELATIVE and the distance model is AL_NONE: we work out the
// listener-relative position and the distance gain ourselves, so the rolloff curves and the
// 2D/3D blend are the same with or without a device, and the listener stays at the AL origin.

#include <al.h>
#include <alc.h>
#include <efx.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
bool g_deviceDisabled = false;

// While the device search runs, the sound library and the system's sound layer print their
// own errors to stderr: a screenful on a machine without a sound card, where our one line
// says it instead. ALSOFT_LOGLEVEL asks for the library's messages and keeps them.
class QuietStderr {
public:
  QuietStderr() {
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    m_saved = ::dup(2);
    if (m_saved >= 0) ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
  }
  QuietStderr(const QuietStderr&)            = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int m_saved = -1;
};

bool DisabledByEnvironment() {
  const char* v = std::getenv("QUOM_NO_AUDIO");
  return v && *v && std::string_view(v) != "0";
}
}  // namespace

struct AudioSystem::Impl {
  // What a voice was last told: each AL call takes the context's lock, so only changes go out.
  struct Sent {
    bool    valid = false;
    float   gain = 0, pitch = 0;
    Vector3 position;
    int     looping = -1;
    ALint   filter  = -1;
  };
  struct Shot {
    ALuint id          = 0;
    float  volumeScale = 1;
    Sent   sent;
  };
  struct Voices {
    ALuint            main     = 0;
    uint32_t          revision = 0;
    Sent              sent;  // of main
    std::vector<Shot> shots;
  };

  ALCdevice*  device  = nullptr;
  ALCcontext* context = nullptr;
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;  // the buffer goes once the clip is gone and no voice plays it
    ALuint                         id = 0;
  };
  std::unordered_map<uint64_t, Buffer>           buffers;  // by clip id
  std::unordered_map<const AudioSource*, Voices> voices;
  bool loggedVoiceFailure = false;
  // The effects extension's low-pass filter, shared by every voice while it is heard.
  LPALGENFILTERS    genFilters    = nullptr;
  LPALDELETEFILTERS deleteFilters = nullptr;
  LPALFILTERI       filteri       = nullptr;
  LPALFILTERF       filterf       = nullptr;
  ALuint            lowPass       = 0;
  ALint             directFilter  = AL_FILTER_NULL;  // what voices are given this frame

  void CreateLowPass() {
    if (!alcIsExtensionPresent(device, "ALC_EXT_EFX")) return;
    genFilters    = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    deleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
    filteri       = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    filterf       = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    if (!genFilters || !deleteFilters || !filteri || !filterf) return;
    alGetError();
    genFilters(1, &lowPass);
    if (alGetError() != AL_NO_ERROR) lowPass = 0;
    if (lowPass) filteri(lowPass, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
  }
  void SetLowPass(bool on, float gainHF) {
    directFilter = on && lowPass ? ALint(lowPass) : AL_FILTER_NULL;
    if (lowPass) filterf(lowPass, AL_LOWPASS_GAINHF, gainHF);
  }

  void MakeCurrent() const {
    if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  ALuint NewVoice() {
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR || id == 0) {
      if (!loggedVoiceFailure) LogError("AudioSystem: the device has no free voices; some sounds stay silent");
      loggedVoiceFailure = true;
      return 0;
    }
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    return id;
  }

  static void DeleteVoice(ALuint& id) {
    if (!id) return;
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
    id = 0;
  }

  ALuint BufferFor(const AudioClipPtr& clipPtr) {
    const AudioClip& clip = *clipPtr;
    if (auto it = buffers.find(clip.id()); it != buffers.end()) return it->second.id;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, clip.data().data(), ALsizei(clip.data().size() * sizeof(int16_t)),
                 ALsizei(clip.frequency()));
    if (alGetError() != AL_NO_ERROR) {
      LogError("AudioSystem: the device refused clip '" + clip.name() + "'");
      if (buffer) alDeleteBuffers(1, &buffer);
      buffer = 0;
    }
    buffers[clip.id()] = Buffer{clipPtr, buffer};  // 0 is remembered too, so a refused clip is not retried every play
    return buffer;
  }

  // Deletes the buffers of clips that are gone, unless a voice still plays one (a one-shot
  // outlives the last reference to its clip); those go on a later frame.
  void ReleaseUnusedBuffers() {
    bool anyGone = false;
    for (const auto& [clipId, b] : buffers) anyGone = anyGone || b.clip.expired();
    if (!anyGone) return;
    std::vector<ALuint> inUse;
    auto note = [&inUse](ALuint voice) {
      ALint buffer = 0;
      if (voice) alGetSourcei(voice, AL_BUFFER, &buffer);
      if (buffer) inUse.push_back(ALuint(buffer));
    };
    for (const auto& [source, v] : voices) {
      note(v.main);
      for (const Shot& shot : v.shots) note(shot.id);
    }
    std::erase_if(buffers, [&inUse](const auto& entry) {
      ALuint id = entry.second.id;
      if (!entry.second.clip.expired()) return false;
      if (id && std::find(inUse.begin(), inUse.end(), id) != inUse.end()) return false;
      if (id) alDeleteBuffers(1, &id);
      return true;
    });
  }

  // Gain, pitch, position and filter of one voice of s, where they differ from what it was told.
  void Apply(ALuint id, const AudioSource& s, float volumeScale, Sent& sent) const {
    const float gain  = s.heardGain() * volumeScale;
    const float pitch = std::max(s.pitch(), 0.0f);
    // Our space is left-handed with z ahead; AL's listener looks down -z.
    const Vector3& p = s.listenerLocalPosition();
    const Vector3 position = s.spatialBlend() > 0 && p.sqrMagnitude() > 1e-8f ? Vector3(p.x, p.y, -p.z) : Vector3::zero();
    if (!sent.valid || gain != sent.gain) alSourcef(id, AL_GAIN, gain);
    if (!sent.valid || pitch != sent.pitch) alSourcef(id, AL_PITCH, pitch);
    if (!sent.valid || !(position == sent.position)) alSource3f(id, AL_POSITION, position.x, position.y, position.z);
    if (lowPass && sent.filter != directFilter) alSourcei(id, AL_DIRECT_FILTER, directFilter);
    sent.filter   = directFilter;
    sent.valid    = true;
    sent.gain     = gain;
    sent.pitch    = pitch;
    sent.position = position;
  }
  static void ApplyLooping(ALuint id, bool loop, Sent& sent) {
    if (sent.looping == int(loop)) return;
    alSourcei(id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    sent.looping = int(loop);
  }

  void ReleaseVoices(const AudioSource* s) {
    auto it = voices.find(s);
    if (it == voices.end()) return;
    MakeCurrent();
    DeleteVoice(it->second.main);
    for (Shot& shot : it->second.shots) DeleteVoice(shot.id);
    voices.erase(it);
  }

  void Sync(AudioSource& s);
};

// [SECTION] Device

void AudioSystem::SetDeviceDisabled(bool disabled) { g_deviceDisabled = disabled; }
bool AudioSystem::deviceDisabled() { return g_deviceDisabled || DisabledByEnvironment(); }

AudioSystem::AudioSystem() : m_impl(std::make_unique<Impl>()) {}

AudioSystem::~AudioSystem() {
  for (AudioSource* s : m_sources) s->m_system = nullptr;
  for (AudioListener* l : m_listeners) l->m_system = nullptr;
  if (!m_impl->device) return;
  m_impl->MakeCurrent();
  for (auto& [source, v] : m_impl->voices) {
    Impl::DeleteVoice(v.main);
    for (Impl::Shot& shot : v.shots) Impl::DeleteVoice(shot.id);
  }
  m_impl->voices.clear();
  for (auto& [id, buffer] : m_impl->buffers)
    if (buffer.id) alDeleteBuffers(1, &buffer.id);
  m_impl->buffers.clear();
  if (m_impl->lowPass) m_impl->deleteFilters(1, &m_impl->lowPass);
  if (alcGetCurrentContext() == m_impl->context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(m_impl->context);
  alcCloseDevice(m_impl->device);
}

bool AudioSystem::hasDevice() const { return m_impl->device != nullptr; }

bool AudioSystem::EnsureDevice() {
  if (m_deviceTried) return hasDevice();
  m_deviceTried = true;
  if (deviceDisabled()) {
    Log("AudioSystem: audio device disabled; running silent");
    return false;
  }
  ALCdevice* device = nullptr;
  {
    QuietStderr quiet;
    device = alcOpenDevice(nullptr);
  }
  if (!device) {
    Log("AudioSystem: no audio device could be opened; running silent");
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    Log("AudioSystem: the audio device gave no context; running silent");
    return false;
  }
  m_impl->device  = device;
  m_impl->context = context;
  alDistanceModel(AL_NONE);
  alListenerf(AL_GAIN, 1.0f);
  m_impl->CreateLowPass();
  const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
  Log(std::string("AudioSystem: playing through '") + (deviceName ? deviceName : "?") + "'");
  return true;
}

// [SECTION] Registration

void AudioSystem::Register(AudioSource* s) {
  if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end()) m_sources.push_back(s);
}

void AudioSystem::Unregister(AudioSource* s) {
  std::erase(m_sources, s);
  if (m_impl->device) m_impl->ReleaseVoices(s);
}

void AudioSystem::AddListener(AudioListener* l) {
  std::erase(m_listeners, l);
  m_listeners.push_back(l);
  if (m_listeners.size() > 1)
    Log("AudioSystem: more than one AudioListener is enabled; hearing from '" + l->name() + "'");
}

void AudioSystem::RemoveListener(AudioListener* l) { std::erase(m_listeners, l); }

AudioListener* AudioSystem::activeListener() const { return m_listeners.empty() ? nullptr : m_listeners.back(); }

// [SECTION] Voices

void AudioSystem::Impl::Sync(AudioSource& s) {
  Voices& v = voices[&s];

  if (s.m_mainRevision != v.revision) {
    v.revision = s.m_mainRevision;
    if (v.main) {
      alSourceRewind(v.main);
      alSourcei(v.main, AL_BUFFER, 0);
    }
    const AudioClip* clip = s.m_clipObject.get();
    if (s.m_playing && clip) {
      if (!v.main) {
        v.main = NewVoice();
        v.sent = Sent{};
      }
      ALuint buffer = v.main ? BufferFor(s.m_clipObject) : 0;
      if (buffer) {
        alSourcei(v.main, AL_BUFFER, ALint(buffer));
        const int offset = std::clamp(int(s.m_startTime * float(clip->frequency())), 0, clip->samples() - 1);
        alSourcei(v.main, AL_SAMPLE_OFFSET, offset);
        ApplyLooping(v.main, s.m_loop, v.sent);
        Apply(v.main, s, 1.0f, v.sent);
        alSourcePlay(v.main);
      }
    }
  }
  if (v.main) {
    ApplyLooping(v.main, s.m_loop, v.sent);
    Apply(v.main, s, 1.0f, v.sent);
  }

  if (s.m_stopShots) {
    for (Shot& shot : v.shots) DeleteVoice(shot.id);
    v.shots.clear();
    s.m_stopShots = false;
  }
  // Voices that played to their end go back.
  std::erase_if(v.shots, [](Shot& shot) {
    ALint state = AL_STOPPED;
    alGetSourcei(shot.id, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return false;
    DeleteVoice(shot.id);
    return true;
  });
  for (const AudioSource::PendingShot& pending : s.m_pendingShots) {
    if (int(v.shots.size()) >= AudioSource::kMaxOneShots) {
      DeleteVoice(v.shots.front().id);
      v.shots.erase(v.shots.begin());
    }
    ALuint buffer = BufferFor(pending.clip);
    if (!buffer) continue;
    ALuint id = NewVoice();
    if (!id) break;
    alSourcei(id, AL_BUFFER, ALint(buffer));
    Shot shot{id, pending.volumeScale, Sent{}};
    Apply(id, s, pending.volumeScale, shot.sent);
    alSourcePlay(id);
    v.shots.push_back(shot);
  }
  s.m_pendingShots.clear();
  for (Shot& shot : v.shots) Apply(shot.id, s, shot.volumeScale, shot.sent);
}

// [SECTION] Frame

void AudioSystem::UpdateHeard(AudioSource* s, const Vector3& listenerPos, const Quaternion& listenerInverse) {
  const Vector3 offset = s->transform()->position() - listenerPos;
  s->m_listenerLocal   = listenerInverse * offset;
  const float blend    = s->spatialBlend();
  const float distance = s->DistanceAttenuation(offset.magnitude());
  const float spatial  = 1.0f + (distance - 1.0f) * blend;
  s->m_heardGain       = (s->mute() ? 0.0f : s->volume()) * spatial * AudioListener::volume();
}

void AudioSystem::EndFrame() {
  Vector3    listenerPos = Vector3::zero();
  Quaternion listenerRot = Quaternion::identity();
  const AudioLowPassFilter* lowPass = nullptr;
  if (AudioListener* l = activeListener()) {
    listenerPos = l->transform()->position();
    listenerRot = l->transform()->rotation();
    lowPass     = l->gameObject()->GetComponent<AudioLowPassFilter>();
  }
  m_lowPassHeard = lowPass && lowPass->isActiveAndEnabled();
  const Quaternion inverse = Quaternion::Inverse(listenerRot);

  // Mirror first, so a voice started this frame starts where Play put it, then run the
  // logical clock. The device plays in real time, so the clock is the unscaled frame time.
  for (AudioSource* s : m_sources) UpdateHeard(s, listenerPos, inverse);
  if (m_impl->device) {
    m_impl->MakeCurrent();
    m_impl->SetLowPass(m_lowPassHeard, lowPass ? lowPass->highFrequencyGain() : 1.0f);
    for (AudioSource* s : m_sources) m_impl->Sync(*s);
    m_impl->ReleaseUnusedBuffers();
  } else {
    for (AudioSource* s : m_sources) {
      s->m_pendingShots.clear();
      s->m_stopShots = false;
    }
  }
  const float dt = Time::unscaledDeltaTime();
  for (AudioSource* s : m_sources) s->Advance(dt);
}

}  // namespace engine
