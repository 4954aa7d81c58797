#pragma once
// Shared set-up of the screen-effect, finder and photoshoot tests: a fresh world and process
// state per test, silent audio, and helpers that build objects the way the scene loader does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "companion/Companion.h"
#include "player/Player.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

#include "core/SpawnSupport.h"

namespace quom::test {

constexpr float kFrame = 1.0f / 60.0f;

class EffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    engine::AudioSystem::SetDeviceDisabled(true);
    ResetProcessState();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) world->StepFrame(dt);
  }
  // Steps whole frames until the game time has moved on by seconds.
  void RunFor(float seconds, float dt = kFrame) {
    const float end = engine::Time::time() + seconds;
    while (engine::Time::time() < end - 1e-4f) world->StepFrame(dt);
  }

  // A registered companion standing at position, facing along the yaw (degrees).
  Companion* AddCompanion(const std::string& name, const engine::Vector3& position, float yaw = 0) {
    Companion* c = Spawn<Companion>(name, [&](Companion& comp) {
      comp.transform()->SetPositionAndRotation(position, engine::Quaternion::Euler(0, yaw, 0));
    });
    GameDirector::characters().Add(engine::Ref<Character>(c));
    return c;
  }
  Player* AddPlayer(const engine::Vector3& position) {
    Player* p = Spawn<Player>("Player", [&](Player& pl) {
      pl.SetCharacterType(Character::Type::PLAYER);
      pl.transform()->SetPosition(position);
    });
    GameDirector::characters().Add(engine::Ref<Character>(p));
    return p;
  }

  std::unique_ptr<engine::World> world;
};

}  // namespace quom::test
