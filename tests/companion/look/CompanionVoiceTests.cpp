// The companion's voice: non-repeating recordings per line, lines bound to the animation,
// the short fade, random-interval lines and the voice chosen by a head model's index.
#include <gtest/gtest.h>

#include <set>

#include "companion/look/CompanionVoice.h"
#include "core/SpawnSupport.h"
#include "core/director/GameDirector.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include "companion/CompanionTestKit.h"

namespace quom::test {
namespace {

using Line = CompanionVoice::VoiceLine;

// Makes `clips` recordings named by number, such as giggle0 to giggle3, so a test can tell them
// apart. Each has 2000 samples at 1000 per second and so lasts 2 s.
std::shared_ptr<const SoundSet> Set(const std::string& name, int clips) {
  auto set  = std::make_shared<SoundSet>();
  set->name = name;
  for (int i = 0; i < clips; ++i)
    set->sounds.push_back(engine::AudioClip::FromSamples(name + std::to_string(i), std::vector<int16_t>(2000, 100), 1, 1000));
  return set;
}

class VoiceTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    Spawn<GameDirector>("Director");
    source = engine::GameObject::Create("Head")->AddComponent<engine::AudioSource>();
    auto wendrel = std::make_shared<Voice>();
    wendrel->voiceLines[size_t(Line::GIGGLE)]  = Set("giggle", 4);  // 2 s each
    wendrel->voiceLines[size_t(Line::HUMMING)] = Set("hum", 1);
    auto vettle = std::make_shared<Voice>();
    vettle->voiceLines[size_t(Line::GIGGLE)] = Set("vettle giggle", 1);
    voice.voiceSource = source;
    // Index 0 has four giggles and one hum, 1 a single giggle, 2 is an empty slot, and 3 is the
    // first index out of range. No voice is chosen until a test calls RebuildVoice.
    voice.voices      = {wendrel, vettle, nullptr};
  }
  void Step(float dt = 0.02f) { world->StepFrame(dt); }

  engine::AudioSource* source = nullptr;
  CompanionVoice       voice;
};

TEST_F(VoiceTest, EveryRecordingOfALinePlaysOnceBeforeAnyRepeats) {
  voice.RebuildVoice(0);
  std::set<std::string> heard;
  // Four requests for four recordings: the set reaches size 4 only if none came twice. No frame is
  // stepped, so each request replaces the clip at once without waiting for the last to end.
  for (int i = 0; i < 4; ++i) {
    voice.Speak(Line::GIGGLE, false);
    ASSERT_TRUE(source->clip());
    heard.insert(source->clip()->name());
  }
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_TRUE(voice.IsSpeaking(Line::GIGGLE));
}

TEST_F(VoiceTest, ABoundLineFadesOutOverATenthOfASecondWhenTheAnimationChangesAndAFreeOneGoesOn) {
  voice.RebuildVoice(0);
  voice.Speak(Line::GIGGLE, false);
  // The line was spoken with false, so it isn't tied to the animation and the change starts no
  // fade.
  voice.OnAnimationChange();
  Step(0.05f);
  EXPECT_TRUE(voice.IsSpeakingAtAll());
  EXPECT_FLOAT_EQ(source->volume(), 1);

  voice.Speak(Line::GIGGLE, true);
  voice.OnAnimationChange();
  // The fade takes its first step inside the call itself, before another frame runs. A deltaTime
  // of 0.05 leaves the volume at 1 - 0.05 / 0.1 = 0.5.
  EXPECT_NEAR(source->volume(), 1 - engine::Time::deltaTime() / 0.1f, 1e-4f);
  Step(0.05f);
  EXPECT_TRUE(voice.IsSpeakingAtAll());
  EXPECT_LT(source->volume(), 0.6f);
  for (int i = 0; i < 3; ++i) Step(0.05f);
  EXPECT_FALSE(voice.IsSpeakingAtAll());
  // The volume is put back after the source stops, otherwise the next line would be silent.
  EXPECT_FLOAT_EQ(source->volume(), 1);
  EXPECT_FALSE(voice.stopVoiceRoutine.Running());
}

TEST_F(VoiceTest, StoppingTwiceStopsAtTheSecondCallWithFullVolume) {
  voice.RebuildVoice(0);
  voice.Speak(Line::GIGGLE, false);
  Step();
  // The first call only starts the fade, so she is still heard. The second finds that fade running
  // and cuts the sound at once.
  voice.StopSpeaking();
  EXPECT_TRUE(voice.IsSpeakingAtAll());
  voice.StopSpeaking();
  EXPECT_FALSE(voice.IsSpeakingAtAll());
  EXPECT_FLOAT_EQ(source->volume(), 1);
  EXPECT_FALSE(voice.stopVoiceRoutine.Running());
  // Speaking during a fade plays at full volume.
  voice.Speak(Line::GIGGLE, false);
  voice.StopSpeaking();
  // A new line has to cancel the running fade. Left alone, it would go on lowering the volume and
  // then stop the new recording.
  voice.Speak(Line::GIGGLE, false);
  EXPECT_FLOAT_EQ(source->volume(), 1);
  EXPECT_FALSE(voice.stopVoiceRoutine.Running());
}

TEST_F(VoiceTest, RandomIntervalLinesComeAtMostOnceEveryThreeToSixSeconds) {
  // A fixed seed makes the random intervals the same in every run.
  engine::Random::InitState(7);
  voice.RebuildVoice(0);
  std::vector<float> starts;
  bool was = false;
  for (int frame = 0; frame < 40 * 50; ++frame) {  // 40 s
    // Asked every frame, as a caller would. The arguments give a least wait of 3 s plus up to 3 s
    // of chance, hence gaps of 3 to 6 s.
    voice.SpeakAtRandomIntervals(Line::HUMMING, 3, 3);
    const bool now = voice.IsSpeakingAtAll();
    // Notes only the change from silent to speaking. The hum lasts 2 s, less than the shortest
    // gap, so there is silence between two starts.
    if (now && !was) starts.push_back(engine::Time::time());
    was = now;
    Step();
  }
  ASSERT_GE(starts.size(), 4u);
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], 3 - 1e-3f);
    // The extra 0.05 allows for starts falling on frames 0.02 s apart.
    EXPECT_LE(starts[i] - starts[i - 1], 6 + 0.05f);
  }
}

// A companion without a head model says so once, however often she tries to speak.
TEST_F(VoiceTest, AMissingVoiceIsLoggedOncePerCompanion) {
  engine::LogCapture log;
  CompanionVoice other;
  for (int i = 0; i < 5; ++i) {
    voice.Speak(Line::GIGGLE, false);
    other.Speak(Line::HUMMING, true);
    EXPECT_EQ(voice.GetNextVoiceLine(Line::EAT), nullptr);
  }
  // Fifteen requests over two companions give two log lines, so the note that it was logged is
  // kept by each object and not shared.
  EXPECT_EQ(log.Count("[COMPANION] Voice randomizers is null"), 2u);
  EXPECT_EQ(voice.lastVoice, Line::HUMPH) << "nothing was asked of a voice she lacks";
}

TEST_F(VoiceTest, ABadVoiceIndexOrEmptySlotKeepsTheVoiceAndTheAskedLineIsRememberedEvenWithoutRecordings) {
  engine::LogCapture log;
  voice.Speak(Line::GIGGLE, false);
  EXPECT_TRUE(log.HasLine("[COMPANION] Voice randomizers is null"));
  EXPECT_FALSE(voice.IsSpeakingAtAll());

  voice.RebuildVoice(1);
  const auto vettle = voice.voice;
  // Three slots exist, so 3 is just past the end. Both this and the empty slot 2 log an error and
  // leave the voice from index 1 in use.
  voice.RebuildVoice(3);
  EXPECT_TRUE(log.HasLine("[COMPANION] voice index out of bounds!"));
  voice.RebuildVoice(2);
  EXPECT_TRUE(log.HasLine("[COMPANION] Could not load voice at 2"));
  EXPECT_EQ(voice.voice, vettle);

  voice.Speak(Line::GIGGLE, false);
  EXPECT_TRUE(voice.IsSpeaking(Line::GIGGLE));
  voice.Speak(Line::YAWN_LONG, false);  // no recordings: nothing new plays
  EXPECT_EQ(voice.lastVoice, Line::YAWN_LONG);
  // IsSpeaking goes by the line asked for last, so it denies the giggle once the yawn was
  // requested, even though the yawn has no recording.
  EXPECT_FALSE(voice.IsSpeaking(Line::GIGGLE));
}

}  // namespace
}  // namespace quom::test
