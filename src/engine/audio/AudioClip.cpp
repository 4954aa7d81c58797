// Clip decoding and the clip cache.
//
// [SECTION] WAV   RIFF/WAVE with PCM 8 or 16 bit, mono or stereo; everything else is refused
// [SECTION] Ogg   Ogg Vorbis through the reference decoder (vorbisfile)
// [SECTION] Clips construction from samples, signature sniffing, Load and its cache

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/audio/Audio.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#include <vorbis/vorbisfile.h>

namespace engine {

namespace {

constexpr int    kMaxFrequency  = 384000;
constexpr size_t kMaxClipBytes  = size_t(64) << 20;   // a file larger than this is not a game clip
// 2^25 is 33,554,432 frames, so a frame count within the limit fits the int in m_samples.
constexpr int64_t kMaxSamples   = int64_t(1) << 25;   // per channel, after decoding (over 11 min at 48 kHz)

// What both decoders hand to FromMemory. They fill it only after their last check, so a failed
// decode leaves it empty.
struct Decoded {
  std::vector<int16_t> data;
  int                  channels  = 0;
  int                  frequency = 0;
};

// Assembles little-endian bytes one at a time, so neither the host's byte order nor the pointer's
// alignment matters. Bytes 44 AC 00 00 (hex) give 44100.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// [SECTION] WAV

bool DecodeWav(const uint8_t* data, size_t size, std::string_view label, Decoded& out) {
  auto fail = [&](std::string_view why) {
    LogError("AudioClip: " + std::string(label) + ": " + std::string(why));
    return false;
  };
  // The length test comes first because the comparisons read bytes 0 to 11. The size stated in the
  // RIFF header is not used; every bound below comes from the real buffer size.
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");

  bool     haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t frequency = 0;
  const uint8_t* samples = nullptr;
  size_t         sampleBytes = 0;

  size_t pos = 12;
  // Eight bytes must remain for a chunk's tag and size. This also keeps 'available' from wrapping
  // below zero.
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    uint32_t chunkSize = ReadU32(chunk + 4);
    size_t   bodyStart = pos + 8;
    size_t   available = size - bodyStart;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields below reach up to byte 15 of the body, so both the stated size and the bytes
      // present must cover 16.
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
      // The walk stops at the first data chunk, so a format chunk placed after it would not be
      // seen.
      if (!haveFormat) return fail("data chunk comes before the format chunk");
      if (chunkSize > available) return fail("data chunk runs past the end of the file (truncated)");
      samples     = data + bodyStart;
      sampleBytes = chunkSize;
      break;
    }
    // Chunks are padded to an even size.
    size_t next = bodyStart + size_t(chunkSize) + (chunkSize & 1u);
    // The first test guarantees progress if the sum wraps. The second ends the walk at a chunk
    // that overruns the file, leaving the checks below to report what was not found.
    if (next <= pos || next > size) break;
    pos = next;
  }

  if (!haveFormat) return fail("no format chunk");
  if (format != 1) return fail("unsupported encoding " + std::to_string(format) + " (only PCM is read)");
  if (channels != 1 && channels != 2) return fail("unsupported channel count " + std::to_string(channels));
  if (bits != 8 && bits != 16) return fail("unsupported sample size " + std::to_string(bits) + " bits");
  if (frequency == 0 || frequency > uint32_t(kMaxFrequency))
    return fail("bad sample rate " + std::to_string(frequency));
  // For 16-bit stereo this must be 2 * 16 / 8 = 4. The match also rules out a zero divisor below
  // and makes the copy loops read exactly the bytes that were counted.
  if (blockAlign != channels * bits / 8) return fail("block size does not match the format");
  if (!samples) return fail("no data chunk (truncated?)");

  size_t frames = sampleBytes / blockAlign;  // a partial last frame is dropped
  if (frames == 0) return fail("no samples");
  if (int64_t(frames) > kMaxSamples) return fail("too long");

  out.channels  = channels;
  out.frequency = int(frequency);
  // Ten bytes of 16-bit stereo make 10 / 4 = 2 frames, hence 4 values.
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

// The stream is read from memory through the decoder's callbacks.
struct OggSource {
  // Borrowed from the caller, who must keep the bytes alive until decoding ends.
  const uint8_t* data = nullptr;
  size_t         size = 0;
  // OggRead and OggSeek both keep this within 0..size, so size - at cannot wrap.
  size_t         at   = 0;
};

// Follows fread: copies what is left, up to the request, and returns the number of whole items.
// Zero at the end of the data tells the decoder that the stream is over.
size_t OggRead(void* dst, size_t item, size_t count, void* source) {
  auto*  s    = static_cast<OggSource*>(source);
  size_t want = item * count;
  size_t n    = std::min(want, s->size - s->at);
  std::memcpy(dst, s->data + s->at, n);
  s->at += n;
  return item ? n / item : 0;
}

// Follows fseek: 0 on success, -1 for a target outside the data, with the position then unchanged.
// Landing exactly on the end is allowed. With 1000 bytes, SEEK_END and -100 lead to 900.
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  auto*   s    = static_cast<OggSource*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->at) : int64_t(s->size);
  int64_t to   = base + offset;
  if (to < 0 || to > int64_t(s->size)) return -1;
  s->at = size_t(to);
  return 0;
}

long OggTell(void* source) { return long(static_cast<OggSource*>(source)->at); }

// What a decoder error means, for the log line.
std::string OggError(int code) {
  // Serves both the open call and the read loop. OV_HOLE has no case because the loop skips it
  // before asking for a message.
  switch (code) {
    case OV_EREAD: return "the stream could not be read";
    case OV_ENOTVORBIS: return "the stream holds no Vorbis audio";
    case OV_EVERSION: return "the Vorbis version is not supported";
    case OV_EBADHEADER: return "a Vorbis header is damaged";
    case OV_EBADLINK: return "the stream is damaged (a broken link between its sections)";
    case OV_EINVAL: return "the stream's set-up is damaged";
    case OV_EFAULT: return "the decoder failed on the stream";
    default: return "the stream is damaged (decoder error " + std::to_string(code) + ")";
  }
}

// Opens the stream over the memory block, checks the first section's layout, then gathers PCM
// locally until the decoder reports the end. An error on the way drops everything decoded so far.
bool DecodeOgg(const uint8_t* data, size_t size, std::string_view label, Decoded& out) {
  auto fail = [&](std::string_view why) {
    LogError("AudioClip: " + std::string(label) + ": " + std::string(why));
    return false;
  };
  OggSource       source{data, size, 0};
  OggVorbis_File  file;
  // There is no close callback, since the memory belongs to the caller.
  ov_callbacks    callbacks{OggRead, OggSeek, nullptr, OggTell};
  if (int code = ov_open_callbacks(&source, &file, nullptr, 0, callbacks); code != 0)
    return fail("not a readable Ogg Vorbis stream: " + OggError(code));
  // Built only after a successful open, so every later return releases the decoder. Declared after
  // source and file, it is destroyed before them, while the decoder's pointers still hold.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&file};
  const vorbis_info* info = ov_info(&file, -1);
  if (!info) return fail("not a readable Ogg Vorbis stream: it has no stream header");
  if (info->channels != 1 && info->channels != 2)
    return fail("unsupported channel count " + std::to_string(info->channels));
  if (info->rate <= 0 || info->rate > kMaxFrequency) return fail("bad sample rate " + std::to_string(info->rate));
  // Decode section by section rather than trusting the stream's stated length, which a broken
  // file can get wrong; a later section must keep the first one's layout.
  const int            channels = info->channels;
  // Kept as the reference that each later section is compared with.
  const long           rate     = info->rate;
  std::vector<int16_t> pcm;
  char                 buffer[16384];
  int                  section = 0;
  while (true) {
    // Asks for little-endian signed 16-bit words, so copying the bytes straight into int16_t
    // relies on a little-endian host. The call returns a byte count, 0 at the end or a negative
    // error, and sets section to the one the data came from.
    long bytes = ov_read(&file, buffer, int(sizeof(buffer)), /*bigendianp=*/0, /*word=*/2, /*sgned=*/1, &section);
    // OV_HOLE is itself negative, so it must be tested before the general error check.
    if (bytes == OV_HOLE) continue;  // a gap in the data: the decoder resynchronises
    if (bytes < 0) return fail("damaged after " + std::to_string(pcm.size() / size_t(channels)) + " samples: " + OggError(int(bytes)));
    if (bytes == 0) break;
    const vorbis_info* now = ov_info(&file, section);
    if (!now || now->channels != channels || now->rate != rate)
      return fail("a later section changes the channel count or the sample rate");
    // Counts single values, not frames: 4096 bytes are 2048 values, or 1024 stereo frames.
    const size_t samples = size_t(bytes) / sizeof(int16_t);
    const size_t start   = pcm.size();
    pcm.resize(start + samples);
    std::memcpy(pcm.data() + start, buffer, samples * sizeof(int16_t));
    // Tested inside the loop so that a small file which expands enormously stops within one buffer
    // of the limit.
    if (int64_t(pcm.size() / size_t(channels)) > kMaxSamples) return fail("too long");
  }
  if (pcm.size() < size_t(channels)) return fail("no samples (truncated?)");
  pcm.resize(pcm.size() - pcm.size() % size_t(channels));
  out.channels  = channels;
  out.frequency = int(rate);
  out.data      = std::move(pcm);
  return true;
}

// [SECTION] Clips

std::atomic<uint64_t> g_nextClipId{1};

// A function-local static is built on first use, so the cache also works when called during static
// initialisation.
std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
// Hold CacheMutex while using the map. Keys are names as requested, so "step" and "step.wav" are
// separate entries even when they lead to the same file. Each entry keeps its clip alive until
// ClearCache.
std::unordered_map<std::string, AudioClipPtr>& Cache() {
  static std::unordered_map<std::string, AudioClipPtr> cache;
  return cache;
}

// Case matters: "step.WAV" does not match ".wav", so Load would look for "step.WAV.wav".
bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// The last stage for decoded files and run-time samples alike, so it repeats the range checks for
// callers that skip the decoders.
AudioClipPtr AudioClip::FromSamples(std::string name, std::vector<int16_t> interleaved, int channels, int frequency) {
  if (channels != 1 && channels != 2) {
    LogError("AudioClip: " + name + ": unsupported channel count " + std::to_string(channels));
    return nullptr;
  }
  if (frequency <= 0 || frequency > kMaxFrequency) {
    LogError("AudioClip: " + name + ": bad sample rate " + std::to_string(frequency));
    return nullptr;
  }
  // Trims to whole frames: 7 stereo values become 6. The channel check above must come first, as
  // it rules out a zero divisor.
  interleaved.resize(interleaved.size() - interleaved.size() % size_t(channels));
  if (interleaved.empty()) {
    LogError("AudioClip: " + name + ": no samples");
    return nullptr;
  }
  if (int64_t(interleaved.size() / size_t(channels)) > kMaxSamples) {
    LogError("AudioClip: " + name + ": too long");
    return nullptr;
  }
  // The constructor is private, which make_shared could not reach.
  AudioClipPtr clip(new AudioClip());
  clip->m_name      = std::move(name);
  clip->m_channels  = channels;
  clip->m_frequency = frequency;
  clip->m_samples   = int(interleaved.size() / size_t(channels));
  // Divided as double because a float cannot hold every frame count above 2^24. 66150 frames at
  // 44100 Hz give 1.5 seconds.
  clip->m_length    = float(double(clip->m_samples) / frequency);
  clip->m_data      = std::move(interleaved);
  // Taken anew for each clip built, so reloading a name after ClearCache yields a different id.
  clip->m_id        = g_nextClipId++;
  return clip;
}

// The result owns its samples, so the caller may free the bytes once this returns.
AudioClipPtr AudioClip::FromMemory(std::string name, const uint8_t* data, size_t size, std::string_view label) {
  std::string where = label.empty() ? name : std::string(label);
  // Four bytes are what the signature comparisons read; the decoders check any further length
  // themselves.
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

// Looks in the cache, then vets the name, then decodes the first candidate file that exists.
// Failures are not cached, so a missing clip is searched for and logged again on each call.
AudioClipPtr AudioClip::Load(std::string_view name) {
  if (name.empty()) {
    LogError("AudioClip::Load: empty clip name");
    return nullptr;
  }
  std::string key(name);
  {
    // The lock covers just the lookup. Reading and decoding run without it, so a slow load does
    // not hold up other threads.
    std::lock_guard lock(CacheMutex());
    if (auto it = Cache().find(key); it != Cache().end()) return it->second;
  }

  // Clip names come from content and saves: sub-folders of audio/, never out of it.
  if (!Content::IsInsidePath(name)) {
    LogError("AudioClip::Load: refused the clip name '" + ClipForLog(name) + "': not a path inside the content folder");
    return nullptr;
  }
  std::vector<std::string> candidates;
  if (EndsWith(name, ".wav") || EndsWith(name, ".ogg")) {
    candidates.push_back(Content::Path("audio/" + key));
  } else {
    candidates.push_back(Content::Path("audio/" + key + ".wav"));
    candidates.push_back(Content::Path("audio/" + key + ".ogg"));
  }
  for (const std::string& path : candidates) {
    // The first file present decides: a broken .wav returns nullptr even if a good .ogg lies
    // beside it.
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
    // If another thread stored the same name meanwhile, emplace keeps that entry and this copy is
    // dropped, so both callers share one clip.
    return Cache().emplace(key, std::move(clip)).first->second;
  }
  LogError("AudioClip::Load: no clip '" + key + "' in " + Content::Path("audio"));
  return nullptr;
}

// Drops only the cache's references; clips still held elsewhere live on.
void AudioClip::ClearCache() {
  std::lock_guard lock(CacheMutex());
  Cache().clear();
}

}  // namespace engine
