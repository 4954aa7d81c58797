#include <gtest/gtest.h>

#include <AL/al.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

// The device tests want the null backend; set it before anything opens a device, in case the
// runner did not (an explicit setting wins).
const bool g_nullBackend = (::setenv("ALSOFT_DRIVERS", "null", 0), true);

// Clips with exact lengths: 1000 samples per second.
AudioClipPtr Tone(const char* name, float seconds, int channels = 1) {
  std::vector<int16_t> data(size_t(std::lround(seconds * 1000)) * size_t(channels));
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t((i % 20) * 1000);
  return AudioClip::FromSamples(name, std::move(data), channels, 1000);
}

class SourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    Content::SetRoot(QUOM_SOURCE_DIR "/content");
    AudioSystem::SetDeviceDisabled(false);
  }
  void TearDown() override { AudioSystem::SetDeviceDisabled(false); }

  AudioSource* MakeSource(const char* name = "speaker") {
    AudioSource* s = GameObject::Create(name)->AddComponent<AudioSource>();
    s->SetPlayOnAwake(false);
    return s;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world.StepFrame(dt);
  }

  LogCapture   log;
  World        world;
  AudioClipPtr loop1s = Tone("loop", 1.0f);
  AudioClipPtr shot   = Tone("shot", 0.25f);
};

// The same behaviour with the null device mirroring it and with no device at all.
class SourceModeTest : public SourceTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    SourceTest::SetUp();
    AudioSystem::SetDeviceDisabled(GetParam());
  }
};

TEST_P(SourceModeTest, OneShotsOverALoopingClip) {
  AudioSource* s = MakeSource();
  s->SetClip(loop1s);
  s->SetLoop(true);
  s->Play();
  s->PlayOneShot(shot);
  s->PlayOneShot(shot, 0.5f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_TRUE(s->isPlayingClip());
  EXPECT_EQ(s->oneShotCount(), 2);

  Frames(2, 0.1f);
  s->PlayOneShot(shot);  // a third, later one
  EXPECT_EQ(s->oneShotCount(), 3);
  Frames(1, 0.1f);  // 0.3 s: the first two are over
  EXPECT_EQ(s->oneShotCount(), 1);
  Frames(2, 0.1f);
  EXPECT_EQ(s->oneShotCount(), 0);
  // The loop keeps the source playing after every one-shot ended.
  EXPECT_TRUE(s->isPlaying());
  Frames(7, 0.1f);  // 1.2 s in: wrapped once
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.2f, 1e-4f);

  s->PlayOneShot(shot);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->oneShotCount(), 0);
  EXPECT_EQ(s->time(), 0.0f);
  Frames(1, 0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_P(SourceModeTest, OneShotOutlivesAShortMainClip) {
  AudioSource* s = MakeSource();
  s->SetClip(Tone("blip", 0.1f));
  s->Play();
  s->PlayOneShot(Tone("long", 0.5f));
  Frames(2, 0.1f);
  EXPECT_FALSE(s->isPlayingClip());  // the main clip ran out and rewound
  EXPECT_EQ(s->time(), 0.0f);
  EXPECT_TRUE(s->isPlaying());       // the one-shot still sounds
  Frames(3, 0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_P(SourceModeTest, PositionFollowsGameTimeAndPitch) {
  AudioSource* s = MakeSource();
  s->SetClip(loop1s);
  s->Play();
  Frames(3, 0.1f);
  EXPECT_NEAR(s->time(), 0.3f, 1e-4f);
  s->SetPitch(2.0f);
  Frames(2, 0.1f);
  EXPECT_NEAR(s->time(), 0.7f, 1e-4f);
  s->Play();  // restart while playing
  EXPECT_EQ(s->time(), 0.0f);
  Frames(1, 0.1f);
  EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
  Frames(4, 0.1f);  // 1.0 s at double speed: a clip without loop ends
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Device, SourceModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NoDevice" : "NullDevice"; });

TEST_F(SourceTest, SeekClampsToTheClip) {
  AudioSource* s = MakeSource();
  s->SetTime(0.5f);
  EXPECT_EQ(s->time(), 0.0f);  // no clip, nothing to seek in
  s->SetClip(loop1s);
  struct Case {
    float set, expect;
  };
  for (Case c : {Case{0.25f, 0.25f}, Case{-3.0f, 0.0f}, Case{99.0f, 1.0f}, Case{INFINITY, 1.0f},
                 Case{NAN, 0.0f}, Case{1.0f, 1.0f}}) {
    s->SetTime(c.set);
    EXPECT_EQ(s->time(), c.expect) << "set " << c.set;
  }

  // A position set while stopped is where Play starts (music handing over between sources).
  s->SetTime(0.6f);
  s->Play();
  EXPECT_NEAR(s->time(), 0.6f, 1e-6f);
  Frames(1, 0.1f);
  EXPECT_NEAR(s->time(), 0.7f, 1e-4f);
  s->SetTime(5.0f);  // past the end while playing: clamps, and the clip ends next frame
  EXPECT_EQ(s->time(), 1.0f);
  Frames(1, 0.1f);
  EXPECT_FALSE(s->isPlaying());
  // Played from the clamped end, a clip starts over.
  s->SetTime(5.0f);
  s->Play();
  EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(SourceTest, PlayDelayedCountsAsPlayingThenStarts) {
  AudioSource* s = MakeSource();
  s->SetClip(loop1s);
  s->PlayDelayed(0.25f);
  EXPECT_TRUE(s->isPlaying());
  Frames(2, 0.1f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  Frames(1, 0.1f);  // the delay ends 0.05 s into this frame
  EXPECT_NEAR(s->time(), 0.05f, 1e-4f);
  Frames(1, 0.1f);
  EXPECT_NEAR(s->time(), 0.15f, 1e-4f);
  s->PlayDelayed(1.0f);  // re-scheduling rewinds and waits again
  Frames(1, 0.1f);
  EXPECT_EQ(s->time(), 0.0f);
  s->Stop();
  Frames(20, 0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(SourceTest, RefusedPlaybackIsLoggedAndChangesNothing) {
  AudioSource* s = MakeSource();
  s->Play();
  EXPECT_TRUE(log.Contains("AudioSource::Play: 'speaker' has no clip"));
  s->PlayOneShot(nullptr);
  EXPECT_TRUE(log.Contains("was given no clip"));
  s->SetClip(loop1s);
  s->SetEnabled(false);
  s->Play();
  s->PlayOneShot(shot);
  EXPECT_TRUE(log.Contains("AudioSource::Play: 'speaker' is disabled or inactive"));
  EXPECT_FALSE(s->isPlaying());

  // Switching a source off stops it; switching it on again plays it when it plays on awake.
  s->SetEnabled(true);
  s->Play();
  s->gameObject()->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  s->SetPlayOnAwake(true);
  s->gameObject()->SetActive(true);
  EXPECT_TRUE(s->isPlayingClip());
}

TEST_F(SourceTest, ManyOneShotsKeepTheNewest) {
  AudioSource* s = MakeSource();
  for (int i = 0; i < AudioSource::kMaxOneShots + 5; ++i) s->PlayOneShot(i < 5 ? Tone("short", 0.05f) : shot);
  EXPECT_EQ(s->oneShotCount(), AudioSource::kMaxOneShots);
  Frames(1, 0.1f);  // the short ones were the oldest and were dropped, so all remain
  EXPECT_EQ(s->oneShotCount(), AudioSource::kMaxOneShots);
}

// [Distance and direction]

TEST_F(SourceTest, RolloffCurves) {
  struct Case {
    AudioRolloffMode mode;
    float            minD, maxD, distance, expect;
  };
  const auto LOG = AudioRolloffMode::LOGARITHMIC;
  const auto LIN = AudioRolloffMode::LINEAR;
  const Case cases[] = {
      {LOG, 1, 500, 0.5f, 1.0f},  {LOG, 1, 500, 1, 1.0f},     {LOG, 1, 500, 4, 0.25f},
      {LOG, 2, 10, 8, 0.25f},     {LOG, 2, 10, 40, 0.2f},     // stops falling at maxDistance
      {LIN, 1, 11, 1, 1.0f},      {LIN, 1, 11, 6, 0.5f},      {LIN, 1, 11, 11, 0.0f},
      {LIN, 1, 11, 50, 0.0f},     {LIN, 5, 5, 6, 0.0f},       // max not above min: a hard edge
      {LIN, 1, 16, -3, 1.0f},     {LOG, 0, 10, 1, 0.0f},
  };
  AudioSource* s = MakeSource();
  for (const Case& c : cases) {
    s->SetRolloffMode(c.mode);
    s->SetMinDistance(c.minD);
    s->SetMaxDistance(c.maxD);
    EXPECT_NEAR(s->DistanceAttenuation(c.distance), c.expect, 1e-6f)
        << EnumName(c.mode) << " min " << c.minD << " max " << c.maxD << " at " << c.distance;
  }
}

TEST_F(SourceTest, SourceFollowsItsParentAndIsHeardFromTheListener) {
  GameObject* head = GameObject::Create("head");
  head->AddComponent<AudioListener>();
  GameObject*  cart = GameObject::Create("cart");
  AudioSource* s    = MakeSource("bell");
  s->transform()->SetParent(cart->transform(), false);
  s->transform()->SetLocalPosition({0, 0, 1});
  s->SetClip(loop1s);
  s->SetLoop(true);
  s->SetVolume(0.8f);
  s->SetSpatialBlend(1.0f);
  s->SetRolloffMode(AudioRolloffMode::LINEAR);
  s->SetMinDistance(1);
  s->SetMaxDistance(11);
  s->Play();

  cart->transform()->SetPosition({6, 0, -1});  // the bell is now 6 m to the right
  Frames(1, 0.02f);
  EXPECT_NEAR(s->heardGain(), 0.4f, 1e-5f);
  EXPECT_NEAR(s->listenerLocalPosition().x, 6.0f, 1e-4f);
  EXPECT_NEAR(s->listenerLocalPosition().z, 0.0f, 1e-4f);

  head->transform()->SetEulerAngles({0, 90, 0});  // turn right: the bell is straight ahead
  Frames(1, 0.02f);
  EXPECT_NEAR(s->listenerLocalPosition().x, 0.0f, 1e-4f);
  EXPECT_NEAR(s->listenerLocalPosition().z, 6.0f, 1e-4f);

  s->SetSpatialBlend(0.5f);  // half 2D: half of the distance loss
  Frames(1, 0.02f);
  EXPECT_NEAR(s->heardGain(), 0.8f * 0.75f, 1e-5f);
  s->SetSpatialBlend(0.0f);
  cart->transform()->SetPosition({100, 0, 0});
  Frames(1, 0.02f);
  EXPECT_NEAR(s->heardGain(), 0.8f, 1e-5f);  // 2D ignores distance
  s->SetMute(true);
  Frames(1, 0.02f);
  EXPECT_EQ(s->heardGain(), 0.0f);
  EXPECT_TRUE(s->isPlaying());  // muted still plays

  s->SetMute(false);
  AudioListener::SetVolume(0.5f);
  Frames(1, 0.02f);
  EXPECT_NEAR(s->heardGain(), 0.4f, 1e-5f);
  AudioListener::SetVolume(1.0f);

  // A second listener takes over, with a line saying so; removing it hands back.
  GameObject* other = GameObject::Create("camera");
  auto* second = other->AddComponent<AudioListener>();
  auto& system = world.GetOrCreateSystem<AudioSystem>();
  EXPECT_EQ(system.activeListener(), second);
  EXPECT_TRUE(log.Contains("more than one AudioListener is enabled; hearing from 'camera'"));
  Destroy(other);
  EXPECT_EQ(system.activeListener(), head->GetComponent<AudioListener>());
}

// [Device]

// Counts AL voices in the playing state; OpenAL Soft numbers sources from 1.
int PlayingVoices() {
  int playing = 0;
  for (ALuint id = 1; id < 256; ++id) {
    if (!alIsSource(id)) continue;
    ALint state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) ++playing;
  }
  return playing;
}

TEST_F(SourceTest, NullDeviceMirrorsVoices) {
  AudioSource* s = MakeSource();
  s->SetClip(AudioClip::Load("music_loop"));
  s->SetLoop(true);
  s->Play();
  auto& system = world.GetOrCreateSystem<AudioSystem>();
  ASSERT_TRUE(system.hasDevice()) << "the tests run with ALSOFT_DRIVERS=null";
  EXPECT_TRUE(log.Contains("AudioSystem: playing through"));
  // Long one-shots, so none can end on its own while the test looks at the voices.
  AudioClipPtr longShot = Tone("long", 5.0f, 2);
  s->PlayOneShot(longShot);
  s->PlayOneShot(longShot, 0.5f);
  Frames(1, 0.02f);
  EXPECT_EQ(PlayingVoices(), 3);
  s->Stop();
  Frames(1, 0.02f);
  EXPECT_EQ(PlayingVoices(), 0);

  s->Play();
  s->PlayOneShot(longShot);
  s->PlayOneShot(AudioClip::Load("chime"));  // decoded Ogg through the device too
  Frames(1, 0.02f);
  EXPECT_GE(PlayingVoices(), 2);
  Ref<AudioSource> ref = s;
  Destroy(s->gameObject());  // falls silent at once, before the end of the frame
  EXPECT_FALSE(ref);
  EXPECT_EQ(system.sourceCount(), 0u);
  EXPECT_EQ(PlayingVoices(), 0);
  Frames(1, 0.02f);
}

// The first playing voice's id, 0 when none plays.
ALuint FirstPlayingVoice() {
  for (ALuint id = 1; id < 256; ++id) {
    if (!alIsSource(id)) continue;
    ALint state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return id;
  }
  return 0;
}

TEST_F(SourceTest, PlayingVoiceTakesEachLaterChangeAndKeepsIt) {
  AudioSource* s = MakeSource();
  s->SetClip(AudioClip::Load("music_loop"));
  s->SetLoop(true);
  s->Play();
  Frames(1, 0.02f);
  ALuint voice = FirstPlayingVoice();
  ASSERT_NE(voice, 0u);
  auto expect = [&](float gain, float pitch, bool loop) {
    ALfloat g = -1, p = -1;
    ALint looping = -1;
    alGetSourcef(voice, AL_GAIN, &g);
    alGetSourcef(voice, AL_PITCH, &p);
    alGetSourcei(voice, AL_LOOPING, &looping);
    EXPECT_FLOAT_EQ(g, gain);
    EXPECT_FLOAT_EQ(p, pitch);
    EXPECT_EQ(looping, loop ? AL_TRUE : AL_FALSE);
  };
  expect(s->heardGain(), 1.0f, true);
  s->SetVolume(0.25f);
  s->SetPitch(1.5f);
  s->SetLoop(false);
  Frames(1, 0.02f);
  expect(0.25f * AudioListener::volume(), 1.5f, false);
  Frames(3, 0.02f);  // nothing changed: nothing moves
  expect(0.25f * AudioListener::volume(), 1.5f, false);
  s->SetMute(true);
  Frames(1, 0.02f);
  expect(0.0f, 1.5f, false);
}

// Counts the device's buffers; OpenAL Soft numbers them from 1.
int DeviceBuffers() {
  int count = 0;
  for (ALuint id = 1; id < 512; ++id) count += alIsBuffer(id) ? 1 : 0;
  return count;
}

// Clips made at run time give their device memory back once they are gone and no voice plays them.
TEST_F(SourceTest, BuffersOfClipsThatAreGoneAreFreed) {
  AudioSource* s = MakeSource();
  auto& system = world.GetOrCreateSystem<AudioSystem>();
  ASSERT_TRUE(system.EnsureDevice());
  const int before = DeviceBuffers();
  for (int i = 0; i < 20; ++i) {
    s->SetClip(Tone("made", 1.0f));
    s->Play();
    Frames(1, 0.02f);
    s->Stop();
    s->SetClip(nullptr);
    Frames(1, 0.02f);
  }
  EXPECT_EQ(DeviceBuffers(), before);

  // A one-shot still playing keeps its buffer after the last reference to its clip is dropped.
  s->PlayOneShot(Tone("long", 5.0f));
  Frames(2, 0.02f);
  EXPECT_EQ(PlayingVoices(), 1);
  EXPECT_EQ(DeviceBuffers(), before + 1);
  s->Stop();
  Frames(1, 0.02f);
  EXPECT_EQ(DeviceBuffers(), before);
}

TEST_F(SourceTest, NoDeviceRunsSilentWithOneLine) {
  AudioSystem::SetDeviceDisabled(true);
  AudioSource* a = MakeSource("a");
  AudioSource* b = MakeSource("b");
  a->SetClip(loop1s);
  b->SetClip(loop1s);
  a->Play();
  b->Play();
  b->PlayOneShot(shot);
  auto& system = world.GetOrCreateSystem<AudioSystem>();
  EXPECT_TRUE(system.deviceTried());
  EXPECT_FALSE(system.hasDevice());
  EXPECT_EQ(log.Count("running silent"), 1u);
  EXPECT_TRUE(log.HasLine("AudioSystem: audio device disabled; running silent"));
  Frames(2, 0.1f);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_NEAR(b->time(), 0.2f, 1e-4f);
  EXPECT_EQ(b->oneShotCount(), 1);
  Frames(1, 0.1f);
  EXPECT_EQ(b->oneShotCount(), 0);
  EXPECT_TRUE(b->isPlaying());
}

// [Content]

TEST_F(SourceTest, SourceFromSceneContent) {
  Json scene = Json::parse(R"({ "objects": [
    { "name": "radio", "position": [0, 0, 5], "components": [
      { "type": "AudioSource", "m_clip": "music_loop", "m_loop": true, "m_volume": 0.5,
        "m_spatialBlend": 1, "m_rolloffMode": "LINEAR", "m_minDistance": 1, "m_maxDistance": 9 } ] },
    { "name": "broken", "components": [ { "type": "AudioSource", "m_clip": "no_such_clip" } ] },
    { "name": "quiet", "components": [ { "type": "AudioSource", "m_clip": "click", "m_playOnAwake": false } ] }
  ] })");
  ASSERT_TRUE(LoadSceneFromJson(scene, "test"));
  auto* radio = GameObject::Find("radio")->GetComponent<AudioSource>();
  ASSERT_TRUE(radio->clip());
  EXPECT_EQ(radio->clip()->name(), "music_loop");
  EXPECT_TRUE(radio->loop());
  EXPECT_EQ(radio->rolloffMode(), AudioRolloffMode::LINEAR);
  EXPECT_TRUE(radio->isPlaying());  // plays on awake by default
  Frames(1, 0.02f);
  EXPECT_NEAR(radio->heardGain(), 0.25f, 1e-5f);  // half volume, half way out

  auto* broken = GameObject::Find("broken")->GetComponent<AudioSource>();
  EXPECT_FALSE(broken->clip());
  EXPECT_FALSE(broken->isPlaying());
  EXPECT_TRUE(log.Contains("no clip 'no_such_clip'"));
  EXPECT_FALSE(GameObject::Find("quiet")->GetComponent<AudioSource>()->isPlaying());

  // A copy carries the content fields and the clip.
  GameObject* copy = Instantiate(GameObject::Find("radio"));
  auto* copied = copy->GetComponent<AudioSource>();
  EXPECT_EQ(copied->clip(), radio->clip());
  EXPECT_FLOAT_EQ(copied->maxDistance(), 9.0f);
  EXPECT_TRUE(copied->isPlaying());
}

}  // namespace
