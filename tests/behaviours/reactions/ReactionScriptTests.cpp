// The reactions' input scripts in the default scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "companion/look/CompanionVoice.h"
#include "engine/app/CommandLine.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace quom::test {
namespace {

using A = Companion::Animation;

struct ReactionScriptTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_reaction_scripts_none");
  }
  void TearDown() override {
    engine::InputScript::Uninstall();
    ResetProcessState();
    engine::Input::Reset();
  }
  void Load(const std::string& script) {
    ASSERT_TRUE(engine::LoadScene("canyon"));
    engine::InputScript s;
    std::string error;
    ASSERT_TRUE(s.Load(engine::Content::Path("input/" + script), error)) << error;
    engine::InputScript::Install(std::move(s));
  }
  engine::World world;
};

// content/input/fright.json: the player turns round to the firework behind him, takes it and
// drops it before him; it bursts, she startles and walks in place, scared, for 4 s, then idles.
TEST_F(ReactionScriptTest, TheFrightScriptsFireworkBurstsNearHerAndScaresHerForFourSeconds) {
  engine::LogCapture log;
  Load("fright.json");
  Companion* her = nullptr;
  double scaredFrom = -1, scaredTo = -1;
  bool   walkedScared = false;
  for (int i = 0; i < 15 * 60; ++i) {
    world.StepFrame(1.0f / 60);
    if (!her) her = GameDirector::FirstRegisteredCompanion();
    const ScaredBehaviour* fright = her && her->passive() ? her->passive()->scared() : nullptr;
    if (!fright) continue;
    if (fright->scared() && scaredFrom < 0) scaredFrom = engine::Time::time();
    if (!fright->scared() && scaredFrom >= 0 && scaredTo < 0) scaredTo = engine::Time::time();
    walkedScared = walkedScared || (fright->scared() && her->currentAnim() == A::STAND_SCARED_LOCOMOTION);
  }
  ASSERT_NE(her, nullptr);
  const std::string name = her->gameObject()->name();
  EXPECT_TRUE(log.Contains(" bursts at ")) << "the firework's burst";
  const std::vector<std::string> inOrder = {
      "[Companion] " + name + " is frightened for 4.0 s (STAND)",
      "[Companion] " + name + " plays STAND_SCARED_STARTLE after ",
      "[Companion] " + name + " plays STAND_SCARED_LOCOMOTION after STAND_SCARED_STARTLE",
      "[Companion] " + name + " is no longer frightened",
  };
  size_t at = 0;
  for (const auto& l : log.lines())
    if (at < inOrder.size() && l.text.rfind(inOrder[at], 0) == 0) ++at;
  EXPECT_EQ(at, inOrder.size()) << (at < inOrder.size() ? inOrder[at] : "");
  EXPECT_TRUE(walkedScared);
  ASSERT_GE(scaredTo, 0);
  EXPECT_GT(scaredTo - scaredFrom, 4.0) << "the startle, then 4 s";
  EXPECT_LT(scaredTo - scaredFrom, 7.0);
  EXPECT_TRUE(her->IsCurrentAnimationIdle());
  EXPECT_NE(her->currentAnim(), A::STAND_SCARED_LOCOMOTION) << "her own idles are back";
  EXPECT_NE(BehavioursSummary(*her).find(", hugs 0, scares 1, scared no, tired no, splashes 0"), std::string::npos)
      << BehavioursSummary(*her);
}

// content/input/hug.json (VR): the player strafes up to her with his head turned, the simulated
// headset's canned hug bends him down with both hands low around her; she steps into her hug
// facing him, leans toward his side and sounds content, and stands again when he lets go.
TEST_F(ReactionScriptTest, TheHugScriptsHandsLowAroundHerMakeHerHugHimAndLettingGoStandsHerUp) {
  int code = 0;
  std::string message;
  engine::CommandLine::Parse({"--controls", "VR"}, code, message);
  engine::LogCapture log;
  Load("hug.json");
  Companion* her = nullptr;
  bool   hugStance = false, contented = false;
  float  side      = 0;
  for (int i = 0; i < 10 * 60; ++i) {
    world.StepFrame(1.0f / 60);
    if (!her) her = GameDirector::FirstRegisteredCompanion();
    const HugListenerBehavior* hug = her && her->passive() ? her->passive()->hugListener() : nullptr;
    if (!hug || !hug->IsHugging()) continue;
    hugStance = hugStance || her->bodyState() == BodyState::STANDING_HUG;
    contented = contented || (her->voice().IsSpeakingAtAll() && her->voice().lastVoice == Companion::VoiceLine::RELIEF);
    if (std::abs(hug->hugAnimSide) > std::abs(side)) side = hug->hugAnimSide;
  }
  ASSERT_NE(her, nullptr);
  const std::string name = her->gameObject()->name();
  const std::vector<std::string> inOrder = {
      "Registered hug  " + name,
      "[Companion] " + name + " plays STAND_TO_STAND_HUG_FAR_HAPPY after ",
      "[Companion] " + name + " is hugged by ",
      "Registered hug logic  " + name,
      "[Companion] " + name + "'s hug ends",
      "Registered idle  " + name,
      "[Companion] " + name + " plays STAND_HUG_FAR_TO_STAND after ",
  };
  size_t at = 0;
  for (const auto& l : log.lines())
    if (at < inOrder.size() && l.text.rfind(inOrder[at], 0) == 0) ++at;
  EXPECT_EQ(at, inOrder.size()) << (at < inOrder.size() ? inOrder[at] : "");
  EXPECT_TRUE(hugStance);
  EXPECT_TRUE(contented) << "her relieved line while hugged";
  EXPECT_GT(std::abs(side), 0.5f) << "\"hugSide\" leans to his side";
  EXPECT_EQ(her->bodyState(), BodyState::STAND);
  EXPECT_NE(BehavioursSummary(*her).find(", hugs 1, scares 0,"), std::string::npos) << BehavioursSummary(*her);
}

}  // namespace
}  // namespace quom::test
