// The reactions in the default scene: their input scripts, a splash at the pond, and her tired
// evening that ends in the bed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/EnvironmentBehavior.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "companion/look/CompanionVoice.h"
#include "engine/app/CommandLine.h"
#include "companion/Companion.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "props/fixtures/Bed.h"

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
    ASSERT_TRUE(test::LoadWithoutTheDonutWait(s, engine::Content::Path("input/" + script), error)) << error;
    engine::InputScript::Install(std::move(s));
    // The scripts are written for her facing the player at her start.
    ASSERT_NE(test::FaceThePlayerAtTheFirstStart([&] { world.StepFrame(1.0f / 60); }), nullptr);
  }
  engine::World world;
};

// content/input/fright.json: the player turns round to the firework behind him, takes it, turns
// back and lights it; it leaves his hand 4 s later and bursts above them, she startles and walks
// in place, scared, for 4 s, then idles.
TEST_F(ReactionScriptTest, TheFrightScriptsFireworkBurstsNearHerAndScaresHerForFourSeconds) {
  engine::LogCapture log;
  Load("fright.json");
  Companion* her = nullptr;
  double scaredFrom = -1, scaredTo = -1;
  bool   walkedScared = false;
  for (int i = 0; i < 22 * 60; ++i) {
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
  // The scene's rocket, under the name the load gave it.
  auto rocketLine = [&](const std::string& end) {
    for (const auto& l : log.lines())
      if (l.text.rfind("[Firework] Firework", 0) == 0 && l.text.size() > end.size() &&
          l.text.compare(l.text.size() - end.size(), end.size(), end) == 0)
        return true;
    return false;
  };
  EXPECT_TRUE(rocketLine(" lit"));
  EXPECT_TRUE(rocketLine(" bursts"));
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

// content/input/fireworks.json: the player takes the firework, walks away from her, turns to her
// and lights it; it bursts about 14 m from her: she turns to it and watches, unafraid.
TEST_F(ReactionScriptTest, TheFireworksScriptsRocketBurstsFarFromHerAndSheStopsToWatchIt) {
  engine::LogCapture log;
  Load("fireworks.json");
  Companion* her = nullptr;
  bool scared = false;
  for (int i = 0; i < 24 * 60; ++i) {
    world.StepFrame(1.0f / 60);
    if (!her) her = GameDirector::FirstRegisteredCompanion();
    if (her && her->passive() && her->passive()->scared()) scared = scared || her->passive()->scared()->scared();
  }
  ASSERT_NE(her, nullptr);
  const std::string name = her->gameObject()->name();
  const std::vector<std::string> inOrder = {
      "[Firework] Firework",  // lit
      "[Firework] Firework",  // leaves the hand
      "[Firework] Firework",  // bursts
      "[Companion] " + name + " watches the burst, impressed",
      "Registered fireworks impressed  " + name,
      "[Companion] " + name + " plays STAND_IMPRESSED1 after ",
  };
  size_t at = 0;
  for (const auto& l : log.lines())
    if (at < inOrder.size() && l.text.rfind(inOrder[at], 0) == 0) ++at;
  EXPECT_EQ(at, inOrder.size()) << (at < inOrder.size() ? inOrder[at] : "");
  EXPECT_FALSE(scared) << "too far to frighten her";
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

// She stands on the pond's bank, the pond on her left, and the duck lands in the water beside
// her: its splash makes her flinch toward her left, pushes her away from it and turns her to it.
TEST_F(ReactionScriptTest, TheDuckLandingInThePondBesideHerSplashesHerSheFlinchesToItsSideIsPushedAwayAndFacesIt) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  ASSERT_NE(test::FaceThePlayerAtTheFirstStart([&] { world.StepFrame(1.0f / 60); }), nullptr);
  Companion* her = nullptr;
  for (int i = 0; i < 3 * 60; ++i) {
    world.StepFrame(1.0f / 60);
    if (!her) her = GameDirector::FirstRegisteredCompanion();
  }
  ASSERT_NE(her, nullptr);
  Item* duck = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (!duck && go->name().rfind("Crate duck", 0) == 0) duck = go->GetComponent<Item>();
  });
  ASSERT_NE(duck, nullptr);
  const engine::Vector3 bank(-2.55f, 0.5f, 2.0f);  // the pond's east edge is at x -3
  her->Teleport(bank, engine::Quaternion::identity());
  for (int i = 0; i < 90; ++i) world.StepFrame(1.0f / 60);
  ASSERT_EQ(her->bodyState(), BodyState::STAND);
  const engine::Vector3 before = her->floorPos();

  engine::LogCapture log;
  const engine::Vector3 drop(-3.45f, 1.5f, 2.1f);
  duck->rigidBody()->SetPosition(drop);
  duck->rigidBody()->SetVelocity(engine::Vector3(0, -3, 0));
  bool flinched = false;
  for (int i = 0; i < 2 * 60; ++i) {
    world.StepFrame(1.0f / 60);
    flinched = flinched || her->currentAnim() == A::STAND_SPLASHED_START_LEFT;
  }
  const std::string name = her->gameObject()->name();
  EXPECT_TRUE(log.Contains(" reaches " + her->sessionReferenceName())) << "the splash stand-in's line";
  EXPECT_TRUE(log.Contains("[Companion] " + name + " is splashed with WATER from her left: STAND_SPLASHED_START_LEFT"));
  EXPECT_TRUE(flinched);
  EXPECT_TRUE(log.Contains("Registered face direction  " + name));
  EXPECT_GT(her->floorPos().x - before.x, 0.05f) << "pushed away from the water";
  engine::Vector3 toSplash = drop - her->anchor()->position();
  toSplash.y = 0;
  engine::Vector3 facing = her->anchor()->forward();
  facing.y = 0;
  EXPECT_GT(engine::Vector3::Dot(facing.normalized(), toSplash.normalized()), 0.9f) << "she turned to it";
  const int splashes = her->passive()->environment()->splashes;
  EXPECT_GE(splashes, 1);
  EXPECT_NE(BehavioursSummary(*her).find(", splashes " + std::to_string(splashes)), std::string::npos) << BehavioursSummary(*her);
}

// In the bedroom at 4.5 rad she tires (her tired transition, and happier for it); sent to the bed
// she lies down in it and sleeps, and half a radian later she wakes rested and the bed is free.
TEST_F(ReactionScriptTest, TiredAtEveningSheSleepsInTheBedAndHalfARadianLaterWakesRested) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = nullptr;
  const auto steps = [&](float seconds, auto done) {
    for (int i = 0; i < int(seconds * 60) && !done(); ++i) {
      world.StepFrame(1.0f / 60);
      if (!her) her = GameDirector::FirstRegisteredCompanion();
    }
    return done();
  };
  steps(2, [] { return false; });
  ASSERT_NE(her, nullptr);
  Bed* bed = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (!bed && go->name().rfind("Bed", 0) == 0) bed = go->GetComponent<Bed>();
  });
  ASSERT_NE(bed, nullptr);
  her->Teleport(engine::Vector3(12.0f, 0.52f, -8.6f), engine::Quaternion::Euler(0, 90, 0));  // inside its door
  steps(1, [] { return false; });
  her->happiness = int32_t(Companion::Happiness::ANGRY);
  const std::string name = her->gameObject()->name();

  engine::LogCapture log;
  GameDirector::settings->SetWorldTime(4.5f);
  ASSERT_TRUE(steps(10, [&] { return log.Contains("[Companion] " + name + " plays STAND_TO_STAND_TIRED after "); }));
  EXPECT_TRUE(log.HasLine("[Companion] " + name + " is tired"));
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::VERY_HAPPY));
  EXPECT_NE(BehavioursSummary(*her).find(", tired yes, "), std::string::npos) << BehavioursSummary(*her);

  ASSERT_TRUE(bed->AttemptCommandUse(her, GameDirector::player.Get()));
  EXPECT_TRUE(log.HasLine("#new Task [SLEEPING]"));
  ASSERT_TRUE(steps(60, [&] { return log.Contains("Registered sleep night  " + name); })) << BehavioursSummary(*her);
  EXPECT_TRUE(log.Contains("Registered lay down anim  " + name));
  EXPECT_EQ(bed->SummaryState(), "taken by " + name);
  const ActiveBehaviors* table = her->active();
  GameDirector::settings->ShiftWorldTime(0.6f);
  ASSERT_TRUE(steps(20, [&] { return table->currentTask() == table->GetTask(ActiveBehaviors::Behavior::IDLE); }));
  EXPECT_TRUE(log.Contains("Registered play wake up anim  " + name));
  EXPECT_FALSE(her->Tired);
  EXPECT_EQ(bed->SummaryState(), "free");
  EXPECT_NE(BehavioursSummary(*her).find(", tired no, "), std::string::npos) << BehavioursSummary(*her);
  EXPECT_NE(BehavioursSummary(*her).find(" (woken 1)"), std::string::npos) << BehavioursSummary(*her);
}

}  // namespace
}  // namespace quom::test
