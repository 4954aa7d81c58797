// The stand-in companion plays the table's records through her animator: requests gated by
// body state and priority, the records' own transitions, and her scripted list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/standins/Companion.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom::test {
namespace {

using A = Companion::Animation;

// Each test makes a companion with a script of timed requests, steps the world with Run, and reads
// the outcome from her state and the captured log.
class StandInPlaybackTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    world = std::make_unique<engine::World>();
    engine::GameObject* d = engine::GameObject::Create("Director");
    d->SetActive(false);
    d->AddComponent<GameDirector>();
    d->SetActive(true);
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  // Returns null when the template or its Companion is missing, since a fatal gtest assertion
  // can't be used in a function that returns a value; callers assert on the result. Her script is
  // set before activation so that it is there when she starts.
  Companion* MakeCompanion(std::vector<Companion::AnimationRequest> script) {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("Companion"));
    Companion* c = go ? go->GetComponent<Companion>() : nullptr;
    if (!c) return nullptr;
    c->disablePersistance = true;
    c->m_animationScript  = std::move(script);
    go->SetActive(true);
    return c;
  }
  void Run(float seconds) {
    // Time passes in whole steps of 0.05 s, rounded up: Run(0.12f) takes three steps, 0.15 s.
    for (float t = 0; t < seconds; t += 0.05f) world->StepFrame(0.05f);
  }
  std::unique_ptr<engine::World> world;
};

TEST_F(StandInPlaybackTest, SheSitsDownAndStandsUpAgainByTheRecordsAndHerScript) {
  engine::LogCapture log;
  Companion* c = MakeCompanion({{"STAND_WAVE_HAPPY_RIGHT", 0.5f}, {"STAND_TO_SIT_FLOOR", 3}, {"FLOOR_SIT_TO_STAND", 9}});
  ASSERT_TRUE(c);
  // Stops at 8 s, between the sit-down requested at 3 s and the stand-up at 9 s, so she must be
  // seated; the next Run carries her to about 13 s.
  Run(8);
  EXPECT_EQ(c->currentAnimation, A::FLOOR_SIT_LOCOMOTION_HAPPY);
  EXPECT_EQ(c->bodyState, BodyState::FLOOR_SIT);
  Run(5);
  EXPECT_EQ(c->bodyState, BodyState::STAND);

  std::vector<std::string> played;
  // The prefix is 27 characters long, so the name runs from there to the first colon: "...plays
  // STAND_REFUSE: torso" would give "STAND_REFUSE".
  for (const auto& line : log.lines())
    if (line.text.starts_with("[Companion] Stand-in plays "))
      played.push_back(line.text.substr(27, line.text.find(':') - 27));
  // Three of the seven come from the script; the idles and the seated locomotion are entered
  // without a request from it.
  EXPECT_EQ(played, (std::vector<std::string>{"STAND_HAPPY_IDLE1", "STAND_WAVE_HAPPY_RIGHT", "STAND_HAPPY_IDLE1",
                                              "STAND_TO_SIT_FLOOR", "FLOOR_SIT_LOCOMOTION_HAPPY", "FLOOR_SIT_TO_STAND",
                                              "STAND_HAPPY_IDLE1"}));
  EXPECT_TRUE(log.HasLine("[Companion] Stand-in plays STAND_TO_SIT_FLOOR: torso stand_to_sit_floor, legs "
                          "stand_to_sit_floor, face unchanged, fade 0.30 s"));
  EXPECT_EQ(log.Count("[Companion] Animation table: "), 1u);
  EXPECT_EQ(log.Count("doesn't exist"), 0u);
  EXPECT_EQ(log.Count("base pose"), 0u);
}

TEST_F(StandInPlaybackTest, RequestsNeedHerBodyStateAndAtLeastThePendingPriority) {
  Companion* c = MakeCompanion({});
  ASSERT_TRUE(c);
  // With an empty script she settles into her idle, the baseline that the refused requests must
  // leave unchanged.
  Run(0.2f);
  ASSERT_EQ(c->currentAnimation, A::STAND_HAPPY_IDLE1);
  engine::LogCapture log;
  c->SetTargetAnimation(A::NONE);
  EXPECT_TRUE(log.HasLine("ERROR ANIMATION IS NONE!"));
  c->SetTargetAnimation(A::FLOOR_SIT_TO_STAND);  // she is not seated
  c->SetTargetAnimation(A::STAND_FOLLOW_ME_LEFT);  // no record: logged, ignored
  // Requests take effect as the world steps, so the check has to come after a few steps.
  Run(0.1f);
  EXPECT_EQ(c->currentAnimation, A::STAND_HAPPY_IDLE1);
  EXPECT_TRUE(log.HasLine("[Companion] No animation record for STAND_FOLLOW_ME_LEFT"));

  c->SetTargetAnimation(A::STAND_REFUSE);     // MEDIUM
  // No step runs between these two requests, so the first is still pending when the weaker one
  // arrives and is turned away.
  c->SetTargetAnimation(A::STAND_HAPPY_IDLE2);  // LOW: below the pending request
  Run(0.1f);
  EXPECT_EQ(c->currentAnimation, A::STAND_REFUSE);
  // The idle she left is the first one, so STAND_HAPPY_IDLE2 did not play in between.
  EXPECT_EQ(c->lastAnimation, A::STAND_HAPPY_IDLE1);
}

}  // namespace
}  // namespace quom::test
