#pragma once
// Shared by the props suites.
//   PropsTest: a world of its own with the content's prop templates made in it, stepped by hand
//              (no director: the props host their routines themselves).
//   KitchenTest: the default scene's kitchen, loaded as a headless run loads it (a first start).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/PropsSummary.h"
#include "props/fixtures/Sink.h"
#include "props/fixtures/Valve.h"
#include "props/substances/Container.h"
#include "props/substances/ContainerLid.h"
#include "props/substances/Liquid.h"

namespace quom::test {

// The summary line of a prop.
inline std::string SummaryOf(const QuomSessionAsset* prop) {
  for (const std::string& line : PropsSummary::Lines())
    if (line.find("summary " + prop->sessionReferenceName() + ":") != std::string::npos) return line;
  return "(no line)";
}

struct PropsTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    engine::Physics::ResetSettings();
    Instance::ApplyPhysicsLayers();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  // A template of content/templates at a position, awake.
  template <class T>
  T* Make(const std::string& templateName, const engine::Vector3& at = engine::Vector3::zero()) {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(templateName), at, engine::Quaternion::identity());
    return go ? go->GetComponent<T>() : nullptr;
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) world->StepFrame(dt);
  }
  std::unique_ptr<engine::World> world;
};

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

  std::string saveFolder = "none";  // a folder without a save: a first start
  std::unique_ptr<engine::World> world;
  Player* player = nullptr;
};

// Starts in a save folder of its own (empty at first): each Start makes the scene anew, as
// a new run of the game, and waits for its load.
struct KitchenSaveTest : KitchenTest {
  void SetUp() override {
    saveFolder = "saves_" + std::to_string(::getpid());
    std::filesystem::remove_all(::testing::TempDir() + "quom_kitchen_" + saveFolder);
    KitchenTest::SetUp();
  }
  void Start() {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_kitchen_" + saveFolder);
    LoadCanyon();
    // A first start faces her toward the player, and the donut does not draw her: what she
    // does at the start stays out of the kitchen's physics.
    TurnHerFirstStart(kHeadingToThePlayer);
    for (int i = 0; i < 120 && !GameDirector::instance->loadFinished(); ++i) Run(1.0f / 60);
    ASSERT_TRUE(GameDirector::instance->loadFinished());
    if (Companion* her = GameDirector::FirstRegisteredCompanion()) LeaveTheDonut(*her);
    Run(0.5f);
  }
};

}  // namespace quom::test
