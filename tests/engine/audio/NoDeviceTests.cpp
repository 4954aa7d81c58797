// Runs in its own executable: the device library reads its backend list once per process, so
// the environment has to name a backend that does not exist before anything opens a device.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

using namespace engine;

TEST(NoAudioDevice, GameRunsSilentWhenNoDeviceOpens) {
  ::setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
  LogCapture log;
  World world;
  AudioSystem::SetDeviceDisabled(false);

  AudioSource* s = GameObject::Create("speaker")->AddComponent<AudioSource>();
  s->SetClip(AudioClip::FromSamples("tone", std::vector<int16_t>(1000, 100), 1, 1000));  // 1 s
  s->SetLoop(true);
  s->Play();
  s->PlayOneShot(AudioClip::FromSamples("tick", std::vector<int16_t>(100, 100), 1, 1000));

  auto& system = world.GetOrCreateSystem<AudioSystem>();
  EXPECT_FALSE(system.hasDevice());
  EXPECT_TRUE(log.HasLine("AudioSystem: no audio device could be opened; running silent"));
  EXPECT_EQ(log.Count("running silent"), 1u);

  world.StepFrame(0.05f);
  EXPECT_EQ(s->oneShotCount(), 1);
  world.StepFrame(0.1f);
  EXPECT_EQ(s->oneShotCount(), 0);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.15f, 1e-4f);
  s->PlayOneShot(AudioClip::FromSamples("tick", std::vector<int16_t>(100, 100), 1, 1000));
  EXPECT_EQ(log.Count("running silent"), 1u);  // tried once per world
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
}
