// Tiredness on her template: the evening window of the sun's pitch, the tired transition shown
// once, the eye rubs and their timers, and a tiredness that outlasts the evening.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <cmath>

#include "behaviours/reactions/TiredBehavior.h"
#include "companion/hands/CompanionHandState.h"
#include "core/director/GameSettings.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

class TirednessTest : public ReactionsTest {
protected:
  void SetUp() override {
    ReactionsTest::SetUp();
    settings = engine::GameObject::Create("Settings")->AddComponent<GameSettings>();
    settings->disablePersistance = true;
    GameDirector::settings    = settings;
    GameDirector::skyDirector = engine::GameObject::Create("Sky")->AddComponent<SkyDirector>();
    SunAt(1.2f);
  }
  TiredBehavior& tired() { return *passive().tired(); }
  void SunAt(float worldTime) { settings->m_worldTime = worldTime; }

  GameSettings* settings = nullptr;
};

TEST_F(TirednessTest, SheTiresOnlyStrictlyInsideTheEveningWindowAndBecomesVeryHappy) {
  struct Case { float worldTime; bool tires; };
  for (const Case c : {Case{4.3f, false}, Case{4.31f, true}, Case{5.0f, false}, Case{4.31f + 6.2831855f, true},
                       Case{1.2f, false}, Case{4.999f, true}}) {
    her->Tired     = false;
    her->happiness = -2;
    SunAt(c.worldTime);
    Run(0.1f);
    EXPECT_EQ(her->Tired, c.tires) << c.worldTime;
    EXPECT_EQ(tired().tired(), c.tires) << c.worldTime;
    EXPECT_EQ(her->happiness, c.tires ? 1 : -2) << c.worldTime;
  }
}

TEST_F(TirednessTest, SheShowsItOnceThenRubsHerEyesAfterTenSecondsOfStandingIdleAndEvery45To60AfterThat) {
  SunAt(4.5f);
  ASSERT_LT(StepUntil([&] { return her->currentAnim() == A::STAND_TO_STAND_TIRED; }, 300), 300);
  ASSERT_LT(StepUntil([&] { return her->currentAnim() == A::STAND_TIRED_LOCOMOTION; }, 500), 500);
  EXPECT_TRUE(tired().hasShownTired);

  // The first rub counts only standing idle time, so it comes no earlier than 10 s on.
  const int steps = StepUntil([&] { return her->currentAnim() == A::STAND_TIRED_RUB_EYES_LEFT; }, 2000);
  ASSERT_LT(steps, 2000) << "an empty right hand rubs with the left-named animation";
  EXPECT_GE(steps * engine::Time::fixedDeltaTime(), 9.9f);
  EXPECT_GE(tired().rubEyesTimer, 45.0f);
  EXPECT_LE(tired().rubEyesTimer, 60.0f);

  // The evening passing does not end it; only the end of a sleep does.
  SunAt(5.6f);
  Run(0.5f);
  EXPECT_TRUE(her->Tired);
  EXPECT_EQ(tired().timesTired, 1);
  her->Tired = false;  // as the end of her sleep leaves it
  Run(0.5f);
  EXPECT_FALSE(her->Tired) << "outside the window";
  SunAt(4.5f + 6.2831855f);
  Run(0.1f);
  EXPECT_TRUE(her->Tired) << "the next evening";
  EXPECT_FALSE(tired().hasShownTired);
}

TEST_F(TirednessTest, AnItemInHerRightHandMakesHerRubWithTheRightNamedAnimation) {
  Item* duck = Spawn("RubberDuck", her->rightHandState()->transform()->position());
  ASSERT_NE(duck, nullptr);
  static_cast<CompanionHandState*>(her->rightHandState())->GrabItemRigidBody(duck);
  ASSERT_TRUE(her->rightHandState()->heldItem);
  her->Tired            = true;
  tired().hasShownTired = true;
  tired().rubEyesTimer  = 0.05f;
  SunAt(4.5f);
  const int steps = StepUntil([&] {
    return her->currentAnim() == A::STAND_TIRED_RUB_EYES_RIGHT || her->currentAnim() == A::STAND_TIRED_RUB_EYES_LEFT;
  }, 1000);
  ASSERT_LT(steps, 1000);
  EXPECT_EQ(her->currentAnim(), A::STAND_TIRED_RUB_EYES_RIGHT);
}

}  // namespace
}  // namespace quom::test
