// Clip decoding and the clip cache.
//
// [SECTION] WAV   RIFF/WAVE with PCM 8 or 16 bit, mono or stereo; everything else is refused
// [SECTION] Ogg   Ogg Vorbis through stb_vorbis
// [SECTION] Clips construction from samples, signature sniffing, Load and its cache

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/audio/Audio.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

namespace {

constexpr int    kMaxFrequency  = 384000;
constexpr size_t kMaxClipBytes  = size_t(64) << 20;   // a file larger than this is not a game clip
constexpr int64_t kMaxSamples   = int64_t(1) << 27;   // per channel, after decoding
constexpr size_t kMaxDecoderArena = size_t(32) << 20;

struct Decoded {
  std::vector<int16_t> data;
  int                  channels  = 0;
  int                  frequency = 0;
};

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// [SECTION] WAV

bool DecodeWav(const uint8_t* data, size_t size, std::string_view label, Decoded& out) {
  auto fail = [&](std::string_view why) {
    LogError("AudioClip: " + std::string(label) + ": " + std::string(why));
    return false;
  };
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");

  bool     haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t frequency = 0;
  const uint8_t* samples = nullptr;
  size_t         sampleBytes = 0;

  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    uint32_t chunkSize = ReadU32(chunk + 4);
    size_t   bodyStart = pos + 8;
    size_t   available = size - bodyStart;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16 || chunkSize > available) return fail("format chunk is cut short");
      const uint8_t* f = data + bodyStart;
      format     = ReadU16(f);
      channels   = ReadU16(f + 2);
      frequency  = ReadU32(f + 4);
      blockAlign = ReadU16(f + 12);
      bits       = ReadU16(f + 14);
      // WAVE_FORMAT_EXTENSIBLE carrying plain PCM counts as PCM.
      if (format == 0xFFFE && chunkSize >= 40) format = ReadU16(f + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail("data chunk comes before the format chunk");
      if (chunkSize > available) return fail("data chunk runs past the end of the file (truncated)");
      samples     = data + bodyStart;
      sampleBytes = chunkSize;
      break;
    }
    // Chunks are padded to an even size.
    size_t next = bodyStart + size_t(chunkSize) + (chunkSize & 1u);
    if (next <= pos || next > size) break;
    pos = next;
  }

  if (!haveFormat) return fail("no format chunk");
  if (format != 1) return fail("unsupported encoding " + std::to_string(format) + " (only PCM is read)");
  if (channels != 1 && channels != 2) return fail("unsupported channel count " + std::to_string(channels));
  if (bits != 8 && bits != 16) return fail("unsupported sample size " + std::to_string(bits) + " bits");
  if (frequency == 0 || frequency > uint32_t(kMaxFrequency))
    return fail("bad sample rate " + std::to_string(frequency));
  if (blockAlign != channels * bits / 8) return fail("block size does not match the format");
  if (!samples) return fail("no data chunk (truncated?)");

  size_t frames = sampleBytes / blockAlign;  // a partial last frame is dropped
  if (frames == 0) return fail("no samples");
  if (int64_t(frames) > kMaxSamples) return fail("too long");

  out.channels  = channels;
  out.frequency = int(frequency);
  out.data.resize(frames * channels);
  if (bits == 16) {
    for (size_t i = 0; i < out.data.size(); ++i) out.data[i] = int16_t(ReadU16(samples + 2 * i));
  } else {
    // 8-bit WAV is unsigned around 128.
    for (size_t i = 0; i < out.data.size(); ++i) out.data[i] = int16_t((int(samples[i]) - 128) << 8);
  }
  return true;
}

// [SECTION] Ogg

bool DecodeOgg(const uint8_t* data, size_t size, std::string_view label, Decoded& out) {
  auto fail = [&](std::string_view why) {
    LogError("AudioClip: " + std::string(label) + ": " + std::string(why));
    return false;
  };
  if (size > size_t(INT32_MAX)) return fail("too large");
  // The decoder works inside an arena we own rather than the heap: it cannot leak on a
  // broken stream (it does through malloc), and a hostile header cannot make it allocate
  // without bound. The arena grows until the stream's setup fits.
  std::vector<char> arena;
  stb_vorbis*       v     = nullptr;
  int               error = 0;
  for (size_t bytes = size_t(256) << 10; bytes <= kMaxDecoderArena && !v; bytes *= 2) {
    arena.assign(bytes, 0);
    stb_vorbis_alloc alloc{arena.data(), int(arena.size())};
    v = stb_vorbis_open_memory(data, int(size), &error, &alloc);
    if (!v && error != VORBIS_outofmem) break;
  }
  if (!v) return fail("not a readable Ogg Vorbis stream (decoder error " + std::to_string(error) + ")");
  stb_vorbis_info info = stb_vorbis_get_info(v);
  if (info.channels != 1 && info.channels != 2) {
    stb_vorbis_close(v);
    return fail("unsupported channel count " + std::to_string(info.channels));
  }
  if (info.sample_rate == 0 || info.sample_rate > unsigned(kMaxFrequency)) {
    stb_vorbis_close(v);
    return fail("bad sample rate " + std::to_string(info.sample_rate));
  }
  // Decode frame by frame rather than trusting the stream's stated length, which a broken
  // file can get wrong.
  std::vector<int16_t> pcm;
  short  buffer[4096];
  while (true) {
    int frames = stb_vorbis_get_samples_short_interleaved(v, info.channels, buffer, int(std::size(buffer)));
    if (frames <= 0) break;
    pcm.insert(pcm.end(), buffer, buffer + size_t(frames) * size_t(info.channels));
    if (int64_t(pcm.size() / size_t(info.channels)) > kMaxSamples) {
      stb_vorbis_close(v);
      return fail("too long");
    }
  }
  stb_vorbis_close(v);
  if (pcm.empty()) return fail("no samples (truncated?)");
  out.channels  = info.channels;
  out.frequency = int(info.sample_rate);
  out.data      = std::move(pcm);
  return true;
}

// [SECTION] Clips

std::atomic<uint64_t> g_nextClipId{1};

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::string, AudioClipPtr>& Cache() {
  static std::unordered_map<std::string, AudioClipPtr> cache;
  return cache;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

AudioClipPtr AudioClip::FromSamples(std::string name, std::vector<int16_t> interleaved, int channels, int frequency) {
  if (channels != 1 && channels != 2) {
    LogError("AudioClip: " + name + ": unsupported channel count " + std::to_string(channels));
    return nullptr;
  }
  if (frequency <= 0 || frequency > kMaxFrequency) {
    LogError("AudioClip: " + name + ": bad sample rate " + std::to_string(frequency));
    return nullptr;
  }
  interleaved.resize(interleaved.size() - interleaved.size() % size_t(channels));
  if (interleaved.empty()) {
    LogError("AudioClip: " + name + ": no samples");
    return nullptr;
  }
  if (int64_t(interleaved.size() / size_t(channels)) > kMaxSamples) {
    LogError("AudioClip: " + name + ": too long");
    return nullptr;
  }
  AudioClipPtr clip(new AudioClip());
  clip->m_name      = std::move(name);
  clip->m_channels  = channels;
  clip->m_frequency = frequency;
  clip->m_samples   = int(interleaved.size() / size_t(channels));
  clip->m_length    = float(double(clip->m_samples) / frequency);
  clip->m_data      = std::move(interleaved);
  clip->m_id        = g_nextClipId++;
  return clip;
}

AudioClipPtr AudioClip::FromMemory(std::string name, const uint8_t* data, size_t size, std::string_view label) {
  std::string where = label.empty() ? name : std::string(label);
  if (!data || size < 4) {
    LogError("AudioClip: " + where + ": empty or too short to be a sound file");
    return nullptr;
  }
  Decoded d;
  bool ok = false;
  if (std::memcmp(data, "RIFF", 4) == 0) {
    ok = DecodeWav(data, size, where, d);
  } else if (std::memcmp(data, "OggS", 4) == 0) {
    ok = DecodeOgg(data, size, where, d);
  } else {
    LogError("AudioClip: " + where + ": neither WAV nor Ogg Vorbis");
  }
  if (!ok) return nullptr;
  return FromSamples(std::move(name), std::move(d.data), d.channels, d.frequency);
}

AudioClipPtr AudioClip::Load(std::string_view name) {
  if (name.empty()) {
    LogError("AudioClip::Load: empty clip name");
    return nullptr;
  }
  std::string key(name);
  {
    std::lock_guard lock(CacheMutex());
    if (auto it = Cache().find(key); it != Cache().end()) return it->second;
  }

  std::vector<std::string> candidates;
  if (EndsWith(name, ".wav") || EndsWith(name, ".ogg")) {
    candidates.push_back(Content::Path("audio/" + key));
  } else {
    candidates.push_back(Content::Path("audio/" + key + ".wav"));
    candidates.push_back(Content::Path("audio/" + key + ".ogg"));
  }
  for (const std::string& path : candidates) {
    if (!FileExists(path)) continue;
    std::vector<uint8_t> bytes;
    std::string          error;
    if (!ReadBinaryFile(path, bytes, kMaxClipBytes, &error)) {
      LogError("AudioClip::Load: " + path + ": " + error);
      return nullptr;
    }
    AudioClipPtr clip = FromMemory(key, bytes.data(), bytes.size(), path);
    if (!clip) return nullptr;
    std::lock_guard lock(CacheMutex());
    return Cache().emplace(key, std::move(clip)).first->second;
  }
  LogError("AudioClip::Load: no clip '" + key + "' in " + Content::Path("audio"));
  return nullptr;
}

void AudioClip::ClearCache() {
  std::lock_guard lock(CacheMutex());
  Cache().clear();
}

}  // namespace engine
