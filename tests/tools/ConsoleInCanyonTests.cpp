// The console and the overlay in the default scene, played by the content's own script as a
// headless run with --input-script content/input/console.json plays them.

#include <gtest/gtest.h>

#include <string>

#include "companion/Companion.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "tools/DevConsole.h"
#include "tools/PerformanceUI.h"

using namespace quom;

namespace {

// Loads the canyon scene, plays a prepared input script into it for eight simulated seconds, and
// then checks the captured log and the live player, companion and console. The director, the input
// and the console are reached through process-wide state, so it is reset both before and after the
// test. The content root and the save folder must be set before the scene loads, and the script
// must be installed before the world runs.
struct ConsoleInCanyonTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_console_canyon_none");  // a first start
  }
  void TearDown() override {
    ResetProcessState();
    engine::Input::Reset();
  }
};

TEST_F(ConsoleInCanyonTest, TheConsoleScriptSelectsDropsHerSpeedsThePlayerUpClearsAndSwitchesTheOverlayOn) {
  // Capturing starts before the scene loads, so the lines of the console's start are counted too:
  // the Ragdoll line comes once then and once more after clear.
  engine::LogCapture log;
  engine::World world;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(QUOM_SOURCE_DIR "/content/input/console.json", error)) << error;
  engine::InputScript::Install(std::move(script));
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);
  // Taken before the run, because the distance walked is measured from here at the end.
  const engine::Vector3 start = player->transform()->position();
  world.RunFor(8.0f, 1.0f / 60);

  EXPECT_TRUE(log.HasLine("[DevConsole] help"));
  EXPECT_TRUE(log.HasLine("[DevConsole] 5) clear"));
  EXPECT_TRUE(log.HasLine("[DevConsole] Selected All Companion's"));
  EXPECT_TRUE(log.HasLine("[DevConsole] Set Walkspeed to 3"));
  EXPECT_TRUE(log.HasLine("[DevConsole] walkspeed 2")) << "wal, Tab and \" 2\"";
  EXPECT_TRUE(log.HasLine("[DevConsole] Set Walkspeed to 2"));
  EXPECT_EQ(log.Count("[DevConsole] Ragdoll command has been added to the console."), 2u) << "again after clear";
  EXPECT_EQ(log.Count("[DevConsole] ragdoll 0.5"), 2u) << "typed, then Up twice and Enter";
  EXPECT_TRUE(log.HasLine("[PerformanceUI] on"));

  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  EXPECT_GE(her->ragdollCount, 1);
  ObjectFingerPointer* pointer = player->objectFingerPointer();
  ASSERT_NE(pointer, nullptr);
  EXPECT_TRUE(pointer->IsSelected(her));
  EXPECT_EQ(player->walkSpeed, 2);
  // The console takes the controls while it is open, so ALL shows that closing it gave them back.
  EXPECT_EQ(GameDirector::instance->controlsAllowed(), GameDirector::ControlsAllowed::ALL);
  EXPECT_GT((player->transform()->position() - start).magnitude(), 5.0f);
  DevConsole* console = DevConsole::Instance.Get();
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->isOpen());
  // Clearing empties the console's output but not the captured log, which is why the walkspeed
  // lines could still be found above.
  EXPECT_EQ(console->output().find("walkspeed"), std::string::npos) << "clear left the starting output";

  // Deselecting hides her ring; a weight that is no number drops nobody.
  console->ParseInput("selected none");
  EXPECT_FALSE(pointer->IsSelected(her));
  console->ParseInput("selected all");
  // She is selected at this point, so a weight is turned down for its own sake and not for want of
  // a selection.
  const int falls = her->ragdollCount;
  for (const char* weight : {"abc", "nan", "inf", "-1", "2"}) console->ParseInput(std::string("ragdoll ") + weight);
  // Half a second more, so a fall that starts only in a later frame would be counted as well.
  world.RunFor(0.5f, 1.0f / 60);
  EXPECT_EQ(her->ragdollCount, falls);
}

}  // namespace
