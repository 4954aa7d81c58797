// Objectives: once per run, with the port layer's video request and an achievement message.
#include "player/BookTestKit.h"

#include "engine/app/CommandLine.h"
#include "engine/core/Time.h"

namespace quom::test {
namespace {

using Objective = Player::ObjectiveType;

// Completes objectives on the player and reads the result from three places: the completion state,
// the logged video requests and the message on the book's HUD. The log capture is opened just
// before the action, so the counts cover only what that action caused. Command-line objectives
// depend on game time and need the world stepped, while the restart case replaces the whole world
// and loads the save written by the old one.
class ObjectiveTest : public BookTest {};

TEST_F(ObjectiveTest, CompletingAnObjectiveTwiceShowsOneMessageAndMakesOneVideoRequest) {
  engine::LogCapture log;
  player->CompleteAchievement(Objective::BAKE_A_PASTRY);
  // The repeat has to stop before both the request and the message, which is why the counts below
  // stay at 1.
  player->CompleteAchievement(Objective::BAKE_A_PASTRY);
  EXPECT_TRUE(player->IsAchievementComplete(Objective::BAKE_A_PASTRY));
  EXPECT_FALSE(player->IsAchievementComplete(Objective::FIND_HAT));
  EXPECT_EQ(log.Count("<color=#00FFFFFF>AD FullVideoTime CompleteAchievement</color>"), 1u);
  EXPECT_EQ(log.Count("[HUD] 烤糕点"), 1u);
  EXPECT_EQ(FullVideoTimeRequests(log), 1u);
  EXPECT_EQ(FullVideoRequests(log), 0u);
  EXPECT_EQ(book->achievementPanelsActive, 1);
  // The message is the canvas's first child, and its frame sprite is picked by using the hint type
  // as an index.
  EXPECT_EQ(book->HUD_canvas->transform()->GetChild(0)->gameObject()->GetComponent<engine::Image>()->sprite(),
            book->hintTypeFrames[size_t(PauseMenu::HintType::ACHIEVEMENT)]);
}

TEST_F(ObjectiveTest, TheFarrowChannelAsksForThePlainVideo) {
  // The bridge's channel decides between the two kinds of request when the objective completes, so
  // it is set first.
  bridge->sdkType = AdSdkType::FARROW;
  engine::LogCapture log;
  player->CompleteAchievement(Objective::FIND_HAT);
  EXPECT_EQ(FullVideoRequests(log), 1u);
  EXPECT_EQ(FullVideoTimeRequests(log), 0u);
}

TEST_F(ObjectiveTest, UnusedAndOutOfRangeValuesHaveNoDescriptionAndCompleteNothing) {
  // Any int can be cast to the enum, so the lookup needs an answer for values without a
  // description.
  for (int v : {0, 1, 5, 6, 8, 16, -1, 1000}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(player->GetAchievementDescription(Objective(v)), "");
  }
  EXPECT_EQ(player->GetAchievementDescription(Objective::POKE_ANGRY), "戳一个女孩的脸，直到她生气");
  engine::LogCapture log;
  for (int v : {16, -1, 1000}) {
    player->CompleteAchievement(Objective(v));
    EXPECT_FALSE(player->IsAchievementComplete(Objective(v)));
  }
  EXPECT_EQ(FullVideoTimeRequests(log), 0u);
  // The value is turned away before the request is announced, not merely before it is recorded.
  EXPECT_FALSE(log.Contains("CompleteAchievement"));
}

// "--objective" may be given several times: each completes its objective at its time.
TEST_F(ObjectiveTest, EveryObjectiveGivenOnTheCommandLineCompletesAtItsTime) {
  int         code = 0;
  std::string message;
  const float now = engine::Time::time();
  // Times are absolute game time, and the clock has already run during set-up, hence the offsets
  // from now. The loops below stop at 0.2 and 0.4, each 0.1 s past one due time, which is five
  // frames of 0.02.
  ASSERT_TRUE(engine::CommandLine::Parse({"--objective", "BAKE_A_PASTRY@" + std::to_string(now + 0.1f), "--objective",
                                          "FIND_HAT@" + std::to_string(now + 0.3f)},
                                         code, message))
      << message;
  engine::LogCapture log;
  PlayerObjectives::ScheduleCommandLineObjective(*player, [&](Objective o) { player->CompleteAchievement(o); });
  while (engine::Time::time() < now + 0.2f) world->StepFrame(0.02f);
  EXPECT_TRUE(player->IsAchievementComplete(Objective::BAKE_A_PASTRY));
  EXPECT_FALSE(player->IsAchievementComplete(Objective::FIND_HAT));
  while (engine::Time::time() < now + 0.4f) world->StepFrame(0.02f);
  EXPECT_TRUE(player->IsAchievementComplete(Objective::FIND_HAT));
  EXPECT_TRUE(log.Contains("[Objectives] Completing BAKE_A_PASTRY from the command line"));
  EXPECT_TRUE(log.Contains("[Objectives] Completing FIND_HAT from the command line"));
  // One unknown name fails the whole line, even though the first objective is valid.
  EXPECT_FALSE(engine::CommandLine::Parse({"--objective", "FIND_HAT@0.3", "--objective", "SWIM@1"}, code, message));
  EXPECT_EQ(code, 2);
  // The parsed options belong to the process and would otherwise reach later tests.
  engine::CommandLine::Reset();
}

TEST_F(ObjectiveTest, AfterARestartWithASaveFileEveryObjectiveIsOpenAgain) {
  player->CompleteAchievement(Objective::THROW_DUCK);
  ASSERT_TRUE(director->Save());
  // A new run: a fresh world loading that file.
  world.reset();
  // The old world goes first, then the process state; the save folder is set again before the new
  // director starts, so that it finds the file.
  ResetProcessState();
  SaveFiles::SetBaseFolder(folder.string());
  world = std::make_unique<engine::World>();
  auto* again = Spawn<Player>("Player", [](Player& p) { p.SetCharacterType(Character::Type::PLAYER); });
  Spawn<GameDirector>("Director", [&](GameDirector& d) { d.m_player = again; });
  world->RunFor(0.5f);
  // THROW_DUCK was complete when the file was written, so this shows that loading does not bring
  // completion back.
  for (Objective o : PlayerObjectives::InOrder()) EXPECT_FALSE(again->IsAchievementComplete(o));
}

}  // namespace
}  // namespace quom::test
