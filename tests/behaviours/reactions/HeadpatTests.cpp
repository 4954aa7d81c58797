// The headpat on her template: who may begin one, the two meters, the angry companion won over
// and refusing by turns, the endings by posture and mood, the sad idle of a still hand, and the
// endings that must give everything back.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <functional>

#include "companion/animation/CompanionBodyStates.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

class HeadpatTest : public ReactionsTest {
protected:
  // A headpat by a hand lying on top of her head.
  KinematicHand* Begin() {
    KinematicHand* hand = Hand(true, AtHead(Vector3(0, 0.12f, 0)));
    headpat().InitializeHeadpat(her->GetAnimationFromSet(AnimationSet::HEADPAT_START_HAPPY), hand);
    return hand;
  }
  // Her steps with the hand moving sideways at `speed` m/s at full weight, until `until` holds
  // (or `seconds` passed); the seconds it took.
  float Pat(float speed, float seconds, const std::function<bool()>& until = nullptr) {
    float t = 0;
    for (; t < seconds && !(until && until()); t += engine::Time::fixedDeltaTime()) {
      headpat().headpatSourceForce = Vector3(speed, 0, 0);
      Step();
    }
    return t;
  }
};

TEST_F(HeadpatTest, OnlyAHandComingDownOnTopOfHerHeadMayBegin) {
  struct Case { const char* what; Vector3 local; Vector3 velocity; bool hand; bool allowed; };
  const Case cases[] = {
      {"a hand coming down on top", {0, 0.12f, 0}, {0, -0.3f, 0}, true, true},
      {"a hand lying still on top", {0, 0.12f, 0}, {0, 0, 0}, true, true},
      {"a hand rising away", {0, 0.12f, 0}, {0, 0.4f, 0}, true, false},
      {"a hand below her head's origin + 0.05", {0.1f, 0.04f, 0}, {-0.3f, 0, 0}, true, false},
      {"an item that is no hand", {0, 0.12f, 0}, {0, -0.3f, 0}, false, false},
  };
  for (const Case& c : cases) {
    KinematicHand* hand = Hand(true, AtHead(c.local), c.velocity);
    if (!c.hand) hand->selfItem()->SetSettings(Item::ItemSettings::Load("Donut"));
    EXPECT_EQ(headpat().AllowedToBeginHeadpat(hand->selfItem()), c.allowed) << c.what;
    EXPECT_FALSE(headpat().AttemptBeginHeadpat(hand->selfItem())) << c.what << ": only the player's hands pat";
  }
  KinematicHand* first = Begin();
  EXPECT_TRUE(headpat().IsHeadpatActive());
  EXPECT_EQ(headpat().GetLastHeadpatSourceHoldState(), first);
  KinematicHand* second = Hand(false, AtHead(Vector3(0.02f, 0.12f, 0)), Vector3(0, -0.3f, 0));
  EXPECT_FALSE(headpat().AllowedToBeginHeadpat(second->selfItem())) << "a second hand while one pats";

  her->colliderBodyParts[size_t(Companion::BodyPart::HEAD_SC)] = nullptr;
  headpat().StopHeadpat(A::NONE);
  engine::LogCapture log;
  EXPECT_FALSE(headpat().AllowedToBeginHeadpat(second->selfItem()));
  EXPECT_FALSE(headpat().AllowedToBeginHeadpat(second->selfItem()));
  EXPECT_EQ(log.Count("has no HEAD_SC sphere collider: no headpat"), 1u);
}

// Gentle steps fill the proper meter in half a second; more than 2 s with it full win an angry
// companion over. The next win while angry is refused with the hint, the one after is taken.
TEST_F(HeadpatTest, AnAngryCompanionPattedGentlyGivesInAndRefusesByTurns) {
  her->happiness = int32_t(Companion::Happiness::ANGRY);
  Begin();
  const float full = Pat(1, 0.5f + engine::Time::fixedDeltaTime());
  EXPECT_GE(headpat().headpatProper, 1) << "full after half a second";
  const float won = full + Pat(1, 3, [&] { return her->happiness >= 0; });
  EXPECT_GT(won, 2.45f) << "more than 2 s after it filled";
  EXPECT_LT(won, 2.6f);
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::VERY_HAPPY));
  EXPECT_TRUE(headpat().IsHeadpatActive()) << "the headpat goes on";

  her->happiness = int32_t(Companion::Happiness::ANGRY);
  engine::LogCapture log;
  Pat(1, 3, [&] { return !headpat().IsHeadpatActive(); });
  EXPECT_FALSE(headpat().IsHeadpatActive()) << "refused: the cancel ending";
  EXPECT_TRUE(log.Contains("refuses to be won over"));
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::ANGRY));

  Run(0.5f);
  Begin();
  Pat(1, 3, [&] { return her->happiness >= 0; });
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::VERY_HAPPY)) << "the third time she gives in";
  EXPECT_EQ(headpat().properHeadpats, 2);
}

// Rubbing above 1.8 m/s is rough: half a second of it brushes the hand away, and the fade that
// follows with the same last force does not punish again.
TEST_F(HeadpatTest, HalfASecondOfRubbingBrushesTheHandAwayOnce) {
  Begin();
  Pat(1.7f, 1);
  EXPECT_TRUE(headpat().IsHeadpatActive()) << "1.7 m/s is still gentle";
  EXPECT_EQ(headpat().headpatRoughness, 0);
  const float t = Pat(2.2f, 2, [&] { return !headpat().IsHeadpatActive(); });
  EXPECT_GT(t, 0.49f);
  EXPECT_LT(t, 0.6f);
  EXPECT_GT(headpat().headpatRoughness, 0.5f);
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::ANGRY)) << "very happy - 2";
  EXPECT_FALSE(headpat().wantsMoreHeadpats);
  Pat(2.2f, 0.5f);  // the fade, still with the rough force
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::ANGRY));
  EXPECT_EQ(headpat().roughHeadpats, 1);
  EXPECT_EQ(headpat().GetLastHeadpatSourceHoldState(), nullptr);
}

TEST_F(HeadpatTest, TheHandLiftedEndsByPostureAndMood) {
  struct Case { BodyState posture; bool happy; A first, second; };
  const Case cases[] = {
      {BodyState::STAND, true, A::STAND_HEADPAT_HAPPY_WANTED_MORE, A::STAND_HAPPY_IDLE1},
      {BodyState::FLOOR_SIT, true, A::FLOOR_SIT_HEADPAT_HAPPY_WANTED_MORE, A::NONE},
      {BodyState::SQUAT, true, A::SQUAT_HEADPAT_HAPPY_WANTED_MORE, A::NONE},
      {BodyState::FLOOR_SIT, false, A::NONE, A::NONE},
      {BodyState::SLEEP_PILLOW_UP, true, A::NONE, A::NONE},
  };
  for (const Case& c : cases) {
    headpat().wantsMoreHeadpats  = false;
    headpat().headpatProperTotal = 0;  // no satisfied ending without a long full meter
    her->happiness = int32_t(c.happy ? Companion::Happiness::HAPPY : Companion::Happiness::ANGRY);
    her->OverrideBodyState(c.posture);
    EXPECT_EQ(headpat().GetRegularHeadpatEndAnim(), c.first) << engine::EnumName(c.posture);
    EXPECT_EQ(headpat().GetRegularHeadpatEndAnim(), c.second) << engine::EnumName(c.posture);
  }
  her->OverrideBodyState(BodyState::STAND);
  her->happiness = int32_t(Companion::Happiness::ANGRY);
  for (int i = 0; i < 20; ++i) {
    const A end = headpat().GetRegularHeadpatEndAnim();
    EXPECT_TRUE(end == A::STAND_ANGRY_IDLE1 || end == A::STAND_HEADPAT_INTERRUPT || end == A::STAND_HEADPAT_ANGRY_END) << engine::EnumName(end);
  }
}

// The hand taken off her head or sunk below it ends the headpat in the source hand's pass.
TEST_F(HeadpatTest, TheHandLeavingHerHeadSphereOrSinkingBelowItEndsTheHeadpat) {
  for (const Vector3 away : {Vector3(0, 0.4f, 0), Vector3(0.3f, -0.05f, 0)}) {
    KinematicHand* hand = Begin();
    Run(1);  // eased in
    ASSERT_TRUE(headpat().IsHeadpatActive());
    hand->transform()->SetPosition(AtHead(away));
    headpat().AnimateHeadpatSourceHand();
    EXPECT_FALSE(headpat().IsHeadpatActive()) << away.y;
    Run(0.5f);
  }
}

TEST_F(HeadpatTest, AStillHandAfterAProperPatMakesHerSadAtMostEverySevenSeconds) {
  Begin();
  Pat(1, 1.5f);
  ASSERT_GT(headpat().headpatProperTotal, 0);
  int sad = 0;
  double last = headpat().lastHeadpatIdleSadTime;
  for (float t = 0; t < 12; t += engine::Time::fixedDeltaTime()) {
    headpat().headpatSourceForce = Vector3::zero();
    Step();
    if (headpat().lastHeadpatIdleSadTime != last) {
      if (sad > 0) {
        EXPECT_GT(headpat().lastHeadpatIdleSadTime - last, 7);
      }
      last = headpat().lastHeadpatIdleSadTime;
      ++sad;
      EXPECT_EQ(her->targetAnim(), A::STAND_HEADPAT_HAPPY_IDLE_SAD_RIGHT) << "her right hand is free";
    }
  }
  EXPECT_EQ(sad, 2) << "once the meter has drained, then 7 s later";
}

// Whatever ends the headpat gives back what it took: the face-yaw count of the floor seat
// (also when she stood up meanwhile) and both callbacks, also when she is disabled.
TEST_F(HeadpatTest, EveryEndingGivesBackTheFaceYawCountAndBothCallbacks) {
  her->OverrideBodyState(BodyState::FLOOR_SIT);
  Begin();
  EXPECT_EQ(her->anchors.faceYawDisableSum, 1);
  EXPECT_TRUE(toucher->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateHeadpatSourceHand));
  EXPECT_TRUE(her->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateReceiveHeadpat));
  her->OverrideBodyState(BodyState::STAND);
  headpat().StopHeadpat(A::NONE);
  EXPECT_EQ(her->anchors.faceYawDisableSum, 0) << "released though she no longer sits";
  EXPECT_FALSE(toucher->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateHeadpatSourceHand));
  EXPECT_FALSE(her->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateReceiveHeadpat));
  Run(0.5f);

  her->OverrideBodyState(BodyState::FLOOR_SIT);
  Begin();
  her->gameObject()->SetActive(false);
  toucher->RunModifyAnimations();
  EXPECT_FALSE(toucher->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateHeadpatSourceHand));
  EXPECT_FALSE(her->onModifyAnimations.Contains(&headpat(), &HeadpatBehavior::AnimateReceiveHeadpat));
  EXPECT_EQ(her->anchors.faceYawDisableSum, 0);
  EXPECT_FALSE(headpat().IsHeadpatActive());
}

TEST_F(HeadpatTest, ACompanionDestroyedMidHeadpatLeavesNothingOnTheHandOwnersChain) {
  Begin();
  engine::Destroy(her->gameObject());
  Step();
  Step();
  EXPECT_EQ(toucher->onModifyAnimations.Count(), 0u);
  toucher->RunModifyAnimations();
}

}  // namespace
}  // namespace quom::test
