/*
 * Checks how audio clips are made from content files, from bytes in memory and from raw samples,
 * and what happens when the input is bad. MakeWav builds small WAV files from a WavSpec, so a test
 * can set one header field wrong and look for the matching log line. Good input must give exact
 * samples, while refused input gives a null clip. The content root and the clip cache are shared
 * by the tests, so the fixture resets both around each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

// Writes the low byte first, as WAV files store numbers: 0x1234 becomes 34 12. Put32 builds on
// this by writing the low half first.
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, uint16_t(v)); Put16(b, uint16_t(v >> 16)); }
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

struct WavSpec {
  uint16_t format     = 1;
  uint16_t channels   = 1;
  uint32_t rate       = 8000;
  uint16_t bits       = 16;
  std::vector<uint8_t> payload;
  // A size larger than the payload makes a file that promises more than it holds.
  int64_t  statedData = -1;  // data chunk size written in the header; -1: the payload's
};

std::vector<uint8_t> MakeWav(const WavSpec& s) {
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, 0);  // patched below
  PutTag(b, "WAVE");
  // An unknown chunk first: readers must skip it.
  PutTag(b, "LIST");
  Put32(b, 3);
  // The stated size is 3 but 4 bytes follow, since chunks start at even offsets. A reader that
  // skipped only 3 would take the pad byte for the start of "fmt ".
  b.insert(b.end(), {'a', 'b', 'c', 0});  // odd size plus its pad byte
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, s.format);
  Put16(b, s.channels);
  Put32(b, s.rate);
  // Bytes in one frame: 2 channels of 16 bits give 4, and at 44100 frames a second the next field
  // is 176400.
  uint16_t align = uint16_t(s.channels * s.bits / 8);
  Put32(b, s.rate * align);
  Put16(b, align);
  Put16(b, s.bits);
  PutTag(b, "data");
  Put32(b, s.statedData >= 0 ? uint32_t(s.statedData) : uint32_t(s.payload.size()));
  b.insert(b.end(), s.payload.begin(), s.payload.end());
  // The RIFF size leaves out its own tag and size field, which are 8 bytes. It is known only once
  // everything has been appended.
  uint32_t riff = uint32_t(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadBinaryFile(path, bytes)) << path;
  return bytes;
}

class ClipTest : public ::testing::Test {
protected:
  void SetUp() override {
    Content::SetRoot(QUOM_SOURCE_DIR "/content");
    AudioClip::ClearCache();
  }
  // Tests may point the root at a folder of their own, so a clip cached from there must not answer
  // a later Load of the same name.
  void TearDown() override {
    AudioClip::ClearCache();
    Content::SetRoot(QUOM_SOURCE_DIR "/content");
  }
  LogCapture log;
};

// The clips the game ships decode to what their generator wrote.
TEST_F(ClipTest, ShippedClipsLoad) {
  struct Case {
    const char* name;
    float       minSeconds, maxSeconds;
  };
  const Case cases[] = {
      {"click", 0.02f, 0.05f},   {"splash", 0.5f, 1.0f},  {"footstep", 0.1f, 0.3f},
      {"music_loop", 1.99f, 2.01f}, {"chime", 0.45f, 0.55f},  // chime is the Ogg Vorbis one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClipPtr clip = AudioClip::Load(c.name);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), c.name);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_GE(clip->length(), c.minSeconds);
    EXPECT_LE(clip->length(), c.maxSeconds);
    // This holds because the clips are mono. samples() counts frames, so a stereo clip has twice
    // as many values.
    EXPECT_EQ(clip->data().size(), size_t(clip->samples()));
    EXPECT_FLOAT_EQ(clip->length(), float(clip->samples()) / 22050.0f);
    // Not silence.
    int peak = 0;
    for (int16_t v : clip->data()) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 4000);
    // Compares the pointers: the second Load must return the same clip, not an equal one.
    EXPECT_EQ(AudioClip::Load(c.name), clip);  // cached
  }
  EXPECT_EQ(AudioClip::Load("chime.ogg")->samples(), AudioClip::Load("chime")->samples());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ClipTest, MissingOrBrokenFilesGiveNoneAndALine) {
  EXPECT_EQ(AudioClip::Load("no_such_clip"), nullptr);
  EXPECT_TRUE(log.Contains("no clip 'no_such_clip'"));
  EXPECT_EQ(AudioClip::Load(""), nullptr);

  // A content folder holding broken files: a WAV cut short and garbage named .ogg.
  auto dir = std::filesystem::temp_directory_path() / ("quom_audio_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "audio");
  std::vector<uint8_t> wav = ReadFile(QUOM_SOURCE_DIR "/content/audio/footstep.wav");
  // The header still states the full data size, so the reader finds fewer bytes than promised.
  wav.resize(wav.size() / 2);
  ASSERT_TRUE(WriteFileAtomic((dir / "audio/cut.wav").string(), wav.data(), wav.size()));
  ASSERT_TRUE(WriteFileAtomic((dir / "audio/junk.ogg").string(), std::string("OggS but not really")));
  Content::SetRoot(dir.string());
  // Drops the earlier lines, so that the count of 2 below covers just the two broken files.
  log.Clear();
  EXPECT_EQ(AudioClip::Load("cut"), nullptr);
  EXPECT_TRUE(log.Contains("truncated"));
  EXPECT_EQ(AudioClip::Load("junk"), nullptr);
  // The line says what is wrong, not only a decoder number.
  EXPECT_TRUE(log.Contains("junk.ogg: not a readable Ogg Vorbis stream: the stream holds no Vorbis audio"))
      << (log.lines().empty() ? "" : log.lines().back().text);
  EXPECT_EQ(log.lines().size(), 2u);
  // A failure is not cached: the fixed file loads.
  std::vector<uint8_t> good = ReadFile(QUOM_SOURCE_DIR "/content/audio/footstep.wav");
  // Same name and same folder, with no cache clearing in between. A remembered failure would make
  // the next Load return null.
  ASSERT_TRUE(WriteFileAtomic((dir / "audio/cut.wav").string(), good.data(), good.size()));
  EXPECT_NE(AudioClip::Load("cut"), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(ClipTest, WavSampleFormats) {
  WavSpec eight;
  eight.bits    = 8;
  eight.payload = {0, 128, 255};
  // The pointer and the size come from two separate calls. Both temporaries live until the
  // statement ends, and equal specs give equal bytes.
  AudioClipPtr a = AudioClip::FromMemory("a", MakeWav(eight).data(), MakeWav(eight).size());
  ASSERT_TRUE(a);
  // 8-bit samples are unsigned with silence at 128, so each becomes (v - 128) * 256: 0 gives
  // -32768 and 255 gives 127 * 256 = 32512.
  EXPECT_EQ(a->data(), (std::vector<int16_t>{-32768, 0, 32512}));

  WavSpec stereo;
  stereo.channels = 2;
  stereo.rate     = 44100;
  // Low byte first, the pairs read 1, -1, -32768 and 32767. The ninth byte does not fill a 4-byte
  // frame and is dropped.
  stereo.payload  = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0xAA};  // 2 frames and a stray byte
  auto bytes = MakeWav(stereo);
  AudioClipPtr b = AudioClip::FromMemory("b", bytes.data(), bytes.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->channels(), 2);
  EXPECT_EQ(b->samples(), 2);
  EXPECT_EQ(b->frequency(), 44100);
  EXPECT_EQ(b->data(), (std::vector<int16_t>{1, -1, -32768, 32767}));
}

TEST_F(ClipTest, WavRefusals) {
  struct Case {
    const char* what;
    WavSpec     spec;
    const char* line;
  };
  std::vector<uint8_t> two(4, 0);
  // The values in braces follow the field order of WavSpec. The 6-byte payloads hold two whole
  // 24-bit samples or one whole frame of 3 channels, so a partial frame cannot be the reason for
  // the refusal.
  std::vector<Case> cases = {
      {"float", {3, 1, 8000, 32, two, -1}, "unsupported encoding 3"},
      {"24-bit", {1, 1, 8000, 24, std::vector<uint8_t>(6, 0), -1}, "unsupported sample size 24"},
      {"3 channels", {1, 3, 8000, 16, std::vector<uint8_t>(6, 0), -1}, "unsupported channel count 3"},
      {"no rate", {1, 1, 0, 16, two, -1}, "bad sample rate 0"},
      {"empty data", {1, 1, 8000, 16, {}, -1}, "no samples"},
      {"cut short", {1, 1, 8000, 16, two, 4000}, "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    auto bytes = MakeWav(c.spec);
    EXPECT_EQ(AudioClip::FromMemory("x", bytes.data(), bytes.size(), c.what), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(c.line), std::string::npos) << log.lines()[0].text;
  }
}

// Cut and scrambled copies of real files, and plain noise, must never crash the decoders
// (the sanitizers watch this), and a clip that does come out is well formed.
TEST_F(ClipTest, DamagedFilesNeverCrash) {
  SetLogEcho(false);
  // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (const char* file : {"/content/audio/chime.ogg", "/content/audio/click.wav"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> original = ReadFile(std::string(QUOM_SOURCE_DIR) + file);
    ASSERT_FALSE(original.empty());
    // The step grows with the file, which keeps this to about 60 cuts at most: 6000 bytes give
    // steps of 101. The added 1 keeps the step above zero for tiny files, and the first cut is an
    // empty input.
    for (size_t cut = 0; cut < original.size(); cut += 1 + original.size() / 60) {
      AudioClipPtr clip = AudioClip::FromMemory("cut", original.data(), cut);
      if (clip) {
        EXPECT_GT(clip->samples(), 0);
        EXPECT_EQ(clip->data().size(), size_t(clip->samples() * clip->channels()));
      }
    }
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> damaged = original;
      // Round 0 changes one byte and round 39 up to 40. The first 4 bytes are spared, so the file
      // is still recognised and the damage reaches the decoder.
      for (int i = 0; i < 1 + round; ++i) damaged[4 + rng() % (damaged.size() - 4)] = uint8_t(rng());
      AudioClipPtr clip = AudioClip::FromMemory("damaged", damaged.data(), damaged.size());
      if (clip) {
        EXPECT_EQ(clip->data().size(), size_t(clip->samples() * clip->channels()));
      }
    }
  }
  for (const char* magic : {"RIFF", "OggS", "junk"}) {
    std::vector<uint8_t> noise(3000);
    for (auto& b : noise) b = uint8_t(rng());
    // Noise behind a known tag gets past the format check, while "junk" matches neither format.
    std::memcpy(noise.data(), magic, 4);
    EXPECT_EQ(AudioClip::FromMemory("noise", noise.data(), noise.size()), nullptr) << magic;
  }
  EXPECT_EQ(AudioClip::FromMemory("null", nullptr, 0), nullptr);
  SetLogEcho(true);
}

TEST_F(ClipTest, FromSamplesChecksItsInput) {
  EXPECT_EQ(AudioClip::FromSamples("x", {1, 2}, 3, 8000), nullptr);
  EXPECT_EQ(AudioClip::FromSamples("x", {1, 2}, 1, 0), nullptr);
  EXPECT_EQ(AudioClip::FromSamples("x", {}, 1, 8000), nullptr);
  EXPECT_EQ(AudioClip::FromSamples("x", {5}, 2, 8000), nullptr);  // not one whole stereo frame
  AudioClipPtr c = AudioClip::FromSamples("x", std::vector<int16_t>(4000), 1, 8000);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->length(), 0.5f);
  // Same name and same samples, yet a different id: it belongs to the clip object, not to its
  // content.
  EXPECT_NE(c->id(), AudioClip::FromSamples("x", std::vector<int16_t>(4000), 1, 8000)->id());
}

}  // namespace
