#pragma once
// Shared set-up of the sound, music and water tests: a fresh world and process state per
// test, silent audio, and helpers that build objects the way the scene loader does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

#include "core/SpawnSupport.h"

namespace quom::test {

inline engine::AudioSource* MakeSource(const std::string& name, engine::Transform* parent = nullptr) {
  return Spawn<engine::AudioSource>(name, [](engine::AudioSource& s) { s.SetPlayOnAwake(false); }, parent);
}

// A sound pool of `size` sources (named "pool0", "pool1" ...), as content sets one up.
inline SoundManager* MakePool(int size, const std::string& prefab = "PooledAudioSource") {
  return Spawn<SoundManager>("SoundManager", [&](SoundManager& m) {
    for (int i = 0; i < size; ++i) m.audioSources.push_back(MakeSource("pool" + std::to_string(i)));
    m.audioSourcePrefab = prefab;
  });
}

inline engine::AudioClipPtr ToneClip(const std::string& name, float seconds) {
  const int rate = 8000;
  std::vector<int16_t> samples(size_t(seconds * float(rate)), 1000);
  return engine::AudioClip::FromSamples(name, std::move(samples), 1, rate);
}

class SoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    engine::AudioSystem::SetDeviceDisabled(true);
    ResetProcessState();
    SoundManager::ResetStatics();
    engine::Random::InitState(1234);
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    SoundManager::ResetStatics();
  }
  void Frame(float dt = 1.0f / 60.0f) { world->StepFrame(dt); }

  std::unique_ptr<engine::World> world;
};

}  // namespace quom::test
