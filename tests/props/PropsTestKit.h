#pragma once
// The default scene's kitchen: the canyon loaded as a headless run loads it (a first start),
// its props found by kind, and the player put where a test wants him.

#include <gtest/gtest.h>

#include <string>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/fixtures/Sink.h"
#include "props/fixtures/Valve.h"
#include "props/substances/Container.h"
#include "props/substances/ContainerLid.h"
#include "props/substances/Liquid.h"

namespace quom::test {

struct KitchenTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_kitchen_" + saveFolder);
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
  }
  void LoadCanyon() {
    world = std::make_unique<engine::World>();
    ASSERT_TRUE(engine::LoadScene("canyon"));
    player = GameDirector::player.Get();
    ASSERT_NE(player, nullptr);
  }
  void Play(const std::string& script) {
    engine::InputScript s;
    std::string error;
    ASSERT_TRUE(s.Load(engine::Content::Path("input/" + script), error)) << error;
    engine::InputScript::Install(std::move(s));
  }
  void Run(float seconds, float dt = 1.0f / 60) { world->RunFor(seconds, dt); }

  // The first component of type T whose object's name starts with prefix.
  template <class T>
  T* Find(const std::string& prefix) {
    T* found = nullptr;
    world->ForEachObject([&](engine::GameObject* go) {
      if (found || go->name().rfind(prefix, 0) != 0) return;
      found = go->GetComponent<T>();
    });
    return found;
  }
  Container* waterCup() { return Find<Container>("Water Cup"); }
  Container* flourJar() { return Find<Container>("Flour Jar"); }
  ContainerLid* lid() { return Find<ContainerLid>("Jar Lid"); }
  Liquid* drinkCup() { return Find<Liquid>("Drink Cup"); }
  Sink* sink() { return Find<Sink>("Sink"); }
  Valve* hotValve() { return Find<Valve>("Hot Valve"); }
  Valve* coldValve() { return Find<Valve>("Cold Valve"); }

  // Stands the player at (x, z) facing yaw degrees, the head pitched down by pitch degrees.
  void PlacePlayer(float x, float z, float yaw, float pitch = 0) {
    player->MoveRoot(engine::Vector3(x, 0.5f, z), engine::Quaternion::Euler(0, yaw, 0));
    if (engine::Transform* h = player->head()) h->SetRotation(engine::Quaternion::Euler(pitch, yaw, 0));
  }

  std::string saveFolder = "none";  // a folder without a save: a first start
  std::unique_ptr<engine::World> world;
  Player* player = nullptr;
};

}  // namespace quom::test
