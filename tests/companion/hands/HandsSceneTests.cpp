// The default scene played by content/input/present.json: the player selects her with a short point, takes
// the duck from the crate and the donut from the floor and holds both out to her.
// She begs for the donut: she walks up to it and holds out her hands, the player steps back a little and she
// follows it into them, the hold IK carries it to its hold pose, and back in her idle she bites it.
#include "companion/CompanionTestKit.h"

#include <string>
#include <utility>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/items/HeadState.h"
#include "core/items/ItemsTestKit.h"
#include "engine/animation/Animator.h"
#include "engine/app/InputScript.h"
#include "engine/input/Input.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {


class HandsSceneTest : public DefaultSceneTest {
protected:
  void SetUp() override {
    DefaultSceneTest::SetUp();
    engine::Input::Reset();
  }
  void TearDown() override {
    engine::InputScript::Uninstall();
    engine::Input::Reset();
    DefaultSceneTest::TearDown();
  }
  // Steps frames until done() holds or the game time reaches limit; whether done() held.
  template <class F>
  bool StepUntil(F done, float limit) {
    while (!done() && engine::Time::time() < limit) world->StepFrame(1.0f / 60);
    return done();
  }
  Item* SceneItem(Item::Type type, const std::string& prefix) {
    Item* found = nullptr;
    world->ForEachObject([&](engine::GameObject* go) {
      Item* i = go->GetComponent<Item>();
      if (i && i->settings() && i->settings()->itemType == type && go->name().rfind(prefix, 0) == 0) found = i;
    });
    return found;
  }
};

TEST_F(HandsSceneTest, ThePresentScriptHoldsOutTheDonutAndSheBegsForItTakesItAndEatsIt) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/present.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  engine::LogCapture log;
  Item* donut = SceneItem(Item::Type::DONUT, "Donut");
  Item* duck  = SceneItem(Item::Type::DUCKY, "Crate duck");
  ASSERT_TRUE(donut && duck);
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);

  auto holder = [](Item* item) { return dynamic_cast<CompanionHandState*>(item->mainOccupyState()); };
  ASSERT_TRUE(StepUntil([&] { return holder(donut) != nullptr; }, 16)) << GameDirector::FirstRegisteredCompanion()->Summary();
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  ASSERT_EQ(player->objectFingerPointer()->selectedCompanions.size(), 1u);
  EXPECT_EQ(player->objectFingerPointer()->selectedCompanions[0].Get(), her) << "the short point selected her";
  EXPECT_TRUE(log.HasLine("Registered beg pickup move to  " + her->gameObject()->name())) << "she walked up to the offer";
  EXPECT_EQ(duck->mainOccupyState(), player->leftPlayerHandState()) << "one offer at a time: the duck stays held out";
  CompanionHandState* first = holder(donut);
  const ArmIK&        arm   = first->holdArmIK();
  const auto&         s     = *donut->settings();
  const float taken = (arm.WorldToHoldSpace(arm.hand->position()) - s.IKHoldTarget).magnitude();
  const float start = engine::Time::time();
  StepUntil([] { return false; }, start + 0.5f);  // the carry takes 0.5 s
  // About 5 cm here: her end-of-beg animation and her gaze move her upper body, and the hold
  // space with it, under the hand.
  const float held = (arm.WorldToHoldSpace(arm.hand->position()) - s.IKHoldTarget).magnitude();
  EXPECT_GT(taken, 0.15f) << "her hand starts where it took the donut: " << taken;
  EXPECT_LT(held, 0.07f) << "the arm carried the donut to its hold pose";
  EXPECT_EQ(her->animator()->GetLayerWeight(first->GetAnimatorHandLayer()), 1);
  EXPECT_TRUE(log.HasLine("PICKED UP"));

  // Back in her idle, the donut in her hand is food: she bites it.
  ASSERT_TRUE(StepUntil([&] { return her->active()->counts.bites > 0; }, start + 8)) << her->Summary();
  EXPECT_EQ(her->active()->currentTask(), her->active()->GetTask(ActiveBehaviors::Behavior::IDLE));
  const std::string summary = her->Summary();
  EXPECT_NE(summary.find((first->rightSide() ? "right hand " : "left hand ") + donut->gameObject()->name()),
            std::string::npos)
      << summary;
}

// content/input/offer.json: the player takes the hat from the floor and holds it out; she begs for it, the
// player steps up and puts it into her hands, and back in her idle she puts it on, which completes the
// objective of finding her a hat.
TEST_F(HandsSceneTest, TheOfferScriptHoldsOutTheHatAndSheBegsForItAndPutsItOn) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/offer.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  engine::LogCapture log;
  Item* hat = SceneItem(Item::Type::HAT, "Hat");
  ASSERT_NE(hat, nullptr);
  Companion* her = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (her = GameDirector::FirstRegisteredCompanion()) && her->active()->counts.hats > 0; }, 25))
      << (her ? her->Summary() : std::string("no companion"));
  const std::string who = her->gameObject()->name();
  EXPECT_TRUE(log.HasLine("#new Task [BEG]"));
  EXPECT_TRUE(log.HasLine("Registered beg pickup move to  " + who));
  EXPECT_TRUE(log.HasLine("PICKED UP"));
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_BEG_END after"));
  EXPECT_TRUE(log.Contains(" plays STAND_WEAR_SUNHAT_RIGHT after") || log.Contains(" plays STAND_WEAR_SUNHAT_LEFT after"));
  EXPECT_EQ(static_cast<const void*>(hat->mainOccupyState()), static_cast<const void*>(her->headState())) << "on her head";
  EXPECT_TRUE(log.HasLine("[HUD] 给女孩找一顶遮阳帽")) << "the hat objective";
  EXPECT_EQ(her->active()->currentTask(), her->active()->GetTask(ActiveBehaviors::Behavior::IDLE));
}

}  // namespace
}  // namespace quom::test
