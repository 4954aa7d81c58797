// The default scene played by content/input/present.json: the player selects her with a short point, takes
// the duck from the crate and the donut from the floor and holds both out to her.
// She begs for the donut: she walks up to it and holds out her hands, the player steps back a little and she
// follows it into them, the hold IK carries it to its hold pose, and back in her idle she bites it.
#include "companion/CompanionTestKit.h"

#include <string>
#include <utility>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/standins/QuomModel.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/items/HeadState.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "core/items/ItemsTestKit.h"
#include "engine/animation/Animator.h"
#include "engine/app/InputScript.h"
#include "engine/input/Input.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

using engine::Vector3;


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
  // Right after loading: she faces the player at her start and the donut does not draw her.
  Companion* Stage() { return FaceThePlayerAtTheFirstStart([&] { world->StepFrame(1.0f / 60); }); }
  Item* SceneItem(Item::Type type, const std::string& prefix) {
    Item* found = nullptr;
    world->ForEachObject([&](engine::GameObject* go) {
      Item* i = go->GetComponent<Item>();
      if (i && i->settings() && i->settings()->itemType == type && go->name().rfind(prefix, 0) == 0) found = i;
    });
    return found;
  }
};

// The default run: at her first start she faces the donut on the ground, which she finds highly
// desirable; she walks up, reaches for it, takes it on palm contact and eats it bite by bite, and
// the last bite makes her happier.
TEST_F(HandsSceneTest, AtTheFirstStartSheFetchesTheDonutSheSeesAndEatsItToTheLastBite) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/close_book.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  engine::LogCapture log;
  Item* donut = SceneItem(Item::Type::DONUT, "Donut");
  ASSERT_NE(donut, nullptr);
  const engine::Ref<Item> watched(donut);
  // The stage: the canyon's donut made highly desirable, and her first start turned toward it.
  donut->SetPickupReason(int32_t(Item::PickupReasons::HIGHLY_DESIRABLE));
  ASSERT_TRUE(TurnHerFirstStart(kHeadingToTheDonut));
  Companion* her = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (her = GameDirector::FirstRegisteredCompanion()) != nullptr; }, 1));
  her->happiness = int32_t(Companion::Happiness::HAPPY);
  ASSERT_TRUE(StepUntil([&] { return !watched; }, 40)) << her->Summary();
  const std::string who = her->gameObject()->name();
  EXPECT_TRUE(log.Contains("[Idle] " + who + " goes for Donut"));
  EXPECT_TRUE(log.HasLine("Registered pickup interest move to  " + who)) << "she walked to it";
  EXPECT_TRUE(log.Contains(" plays STAND_PICKUP_RIGHT after") || log.Contains(" plays STAND_PICKUP_LEFT after"));
  EXPECT_TRUE(log.Contains("[" + who + "] picked up Donut"));
  EXPECT_TRUE(log.Contains("[Idle] " + who + " ate the last of Donut"));
  const ActiveBehaviors::Counts& counts = her->active()->counts;
  EXPECT_EQ(counts.pickups, 1);
  EXPECT_GE(counts.bites, 2);
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::VERY_HAPPY));
  EXPECT_EQ(her->rightHandState()->heldItem.Get(), nullptr);
  EXPECT_EQ(her->leftHandState()->heldItem.Get(), nullptr);
  EXPECT_EQ(her->ragdollCount, 0);
}

TEST_F(HandsSceneTest, ThePresentScriptHoldsOutTheDonutAndSheBegsForItTakesItAndEatsIt) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(test::LoadWithoutTheDonutWait(script, engine::Content::Path("input/present.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  ASSERT_NE(Stage(), nullptr);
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

// Unhappy, with the duck in her hand, she turns to the player and throws it at his head, which wins the duck
// objective.
TEST_F(HandsSceneTest, UnhappyWithTheDuckInHerHandSheTurnsToThePlayerAndThrowsItAtHisHead) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = Stage();
  ASSERT_NE(her, nullptr);
  StepUntil([] { return false; }, 1.5f);
  Player* player = GameDirector::player.Get();
  Item*   duck   = SceneItem(Item::Type::DUCKY, "Crate duck");
  ASSERT_TRUE(player && duck && player->head());
  auto* hand = static_cast<CompanionHandState*>(her->rightHandState());
  duck->rigidBody()->SetPosition(hand->fingerAnimator()->hand()->position());
  hand->GrabItemRigidBody(duck);
  ASSERT_EQ(duck->mainOccupyState(), hand);
  her->happiness = -1;
  engine::LogCapture log;
  const engine::Transform* handBone = her->transform()->FindDeep("hand_r");
  ASSERT_NE(handBone, nullptr);
  Vector3 handAt;  // at the frame of the throw
  ASSERT_TRUE(StepUntil([&] {
    handAt = handBone->position();
    return her->active()->counts.throws > 0;
  }, engine::Time::time() + 10)) << her->Summary();
  EXPECT_TRUE(log.Contains(" plays STAND_ANGRY_THROW_RIGHT after"));
  EXPECT_NE(duck->mainOccupyState(), hand) << "out of her hand";
  const Vector3 v  = duck->rigidBody()->velocity();
  const Vector3 at = (player->head()->position() - duck->transform()->position()).normalized();
  EXPECT_NEAR(v.magnitude(), 4.5f, 0.5f);
  EXPECT_GT(Vector3::Dot(v.normalized(), at), 0.9f) << "at his head";
  // Aimed from her hand: nearer the line from her hand to his head than the line from her feet.
  const Vector3 fromHand = (player->head()->position() - handAt).normalized();
  const Vector3 fromFeet = (player->head()->position() - her->transform()->position()).normalized();
  EXPECT_GT(Vector3::Dot(v.normalized(), fromHand), Vector3::Dot(v.normalized(), fromFeet) + 0.03f) << "from her hand";
  EXPECT_TRUE(player->IsAchievementComplete(Player::ObjectiveType::THROW_DUCK));
  EXPECT_EQ(her->active()->counts.throws, 1);
}

// The morning greeting: awake and happy, looking at the player's hand within 3 m, she says good morning once;
// the default card's voice has no greeting and never does.
TEST_F(HandsSceneTest, SheSaysGoodMorningOnceToThePlayerNearbyUnlessHerVoiceHasNoGreeting) {
  for (const uint8_t voice : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(voice));
    ASSERT_TRUE(engine::LoadScene("canyon"));
    Companion* her = Stage();
    ASSERT_NE(her, nullptr);
    Player* player = GameDirector::player.Get();
    ASSERT_TRUE(player && her->headModel());
    // Closer than the scene puts him, facing her.
    Vector3 toHer = her->floorPos() - player->transform()->position();
    toHer.y       = 0;
    player->MoveRoot(player->transform()->position() + toHer - toHer.normalized() * 1.5f, player->transform()->rotation());
    her->headModel()->voiceIndex = voice;
    her->active()->idle()->hasSaidGoodMorning = false;
    engine::LogCapture log;
    const bool looked = StepUntil([&] {
      const Item* item = her->gaze.GetCurrentLookAtItem();
      return item && item->mainOwner() == player && log.Contains(" plays STAND_SOUND_GOOD_MORNING after");
    }, engine::Time::time() + 6);
    StepUntil([] { return false; }, engine::Time::time() + 4);
    EXPECT_EQ(int(log.Count(" plays STAND_SOUND_GOOD_MORNING after")), voice ? 1 : 0);
    EXPECT_EQ(looked, voice != 0);
    EXPECT_EQ(her->active()->idle()->hasSaidGoodMorning, voice != 0);
  }
}

// content/input/offer.json: the player takes the hat from the floor and holds it out; she begs for it, the
// player steps up a little (she steps closer herself while it stays beyond her hands) and she takes it, and
// back in her idle she puts it on, which completes the objective of finding her a hat.
TEST_F(HandsSceneTest, TheOfferScriptHoldsOutTheHatAndSheBegsForItAndPutsItOn) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(test::LoadWithoutTheDonutWait(script, engine::Content::Path("input/offer.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  ASSERT_NE(Stage(), nullptr);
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

// content/input/beg-away.json: the player holds the hat out to her as offer.json does, then turns and runs off
// with it; beyond her begging distance she gives up, disappointed, and idles again.
TEST_F(HandsSceneTest, TheBegAwayScriptRunsOffWithTheHatAndSheGivesUpDisappointed) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(test::LoadWithoutTheDonutWait(script, engine::Content::Path("input/beg-away.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  ASSERT_NE(Stage(), nullptr);
  engine::LogCapture log;
  Item* hat = SceneItem(Item::Type::HAT, "Hat");
  ASSERT_NE(hat, nullptr);
  Companion* her = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (her = GameDirector::FirstRegisteredCompanion()) && log.Contains("Registered fail beg distance  "); }, 16));
  EXPECT_TRUE(log.HasLine("#new Task [BEG]"));
  StepUntil([] { return false; }, engine::Time::time() + 2);
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_DISAPPOINTMENT after"));
  EXPECT_EQ(her->active()->currentTask(), her->active()->GetTask(ActiveBehaviors::Behavior::IDLE));
  EXPECT_EQ(hat->mainOccupyState(), GameDirector::player->rightPlayerHandState()) << "the player still holds it";
  EXPECT_FALSE(log.HasLine("PICKED UP"));
}

}  // namespace
}  // namespace quom::test
