// Holding her hands on her template: the grab and the let-go, counts that follow the real
// grabs, the match walk's pace bands, and what ends a match walk but not the hand holding.
#include "behaviours/reactions/ReactionsTestKit.h"

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "companion/body/BodyPartItem.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

class HandholdTest : public ReactionsTest {
protected:
  void SetUp() override {
    ReactionsTest::SetUp();
    toucher->runChain = true;  // the grab blends in
  }
  // Null when the ragdoll has no such hand or the object carries no `BodyPartItem`.
  BodyPartItem* HerHand(bool right) {
    engine::GameObject* go = engine::GameObject::Find(right ? "ragdoll_hand_r" : "ragdoll_hand_l", true);
    return go ? go->GetComponent<BodyPartItem>() : nullptr;
  }
  // The toucher's hand of `holderRight` takes her hand of `herRight`.
  KinematicHand* Take(bool herRight, bool holderRight) {
    BodyPartItem* part = HerHand(herRight);
    if (!part) return nullptr;
    // The hand is created right at hers, so reach cannot make the grab fail. A missing part and a
    // refused pickup both give null, which the callers have to check.
    KinematicHand* hand = Hand(holderRight, part->transform()->position());
    return hand->Pickup(part) ? hand : nullptr;
  }
};

TEST_F(HandholdTest, TakingHerHandEmbarrassesHerOnThatSideStopsHerWalkAndLettingGoReturnsHerToIdle) {
  Vector3 goal = her->floorPos() + Vector3(3, 0, 0);
  // The goal is 3 m off, so she is still on her way when the hand is taken.
  her->locomotion()->FollowPath(LocomotionBehaviors::Corners{goal}, nullptr, nullptr);
  ASSERT_TRUE(her->locomotion()->isMoveToActive());
  engine::LogCapture log;
  KinematicHand* hand = Take(true, false);
  ASSERT_NE(hand, nullptr);
  // The side is that of her own hand: here the toucher's left hand holds her right.
  EXPECT_EQ(her->targetAnim(), A::STAND_HANDHOLD_HAPPY_EMBARRASSED_RIGHT);
  EXPECT_EQ(handhold().grabCount(true), 1);
  EXPECT_TRUE(log.Contains("'s right hand is held (1 on that side)"));
  EXPECT_FALSE(her->locomotion()->isMoveToActive()) << "her walk stopped";
  Run(0.5f);
  // Holding on for half a second adds nothing; one grab counts once.
  EXPECT_EQ(handhold().grabCount(true), 1);

  hand->AttemptDrop();
  EXPECT_FALSE(handhold().anyHandBeingHeld());
  // The exact idle is left open, as any animation flagged as an idle state will do.
  const auto idle = Companion::FindAnimationInfo(her->targetAnim());
  EXPECT_TRUE(idle && idle->HasFlag(Companion::AnimationInfo::Flag::IDLE_STATE)) << engine::EnumName(her->targetAnim());

  hand = Take(false, true);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(her->targetAnim(), A::STAND_HANDHOLD_HAPPY_EMBARRASSED_LEFT);
  // Set before the drop, since her balance is looked at when the hand lets go.
  her->hasBalance = false;
  hand->AttemptDrop();
  EXPECT_EQ(her->targetAnim(), A::STAND_HANDHOLD_HAPPY_EMBARRASSED_LEFT) << "off balance she is sent nowhere";
  her->hasBalance = true;
}

// A count nobody's grab stands for (a holder gone without its drop) is dropped, so her walking
// is not refused for ever.
TEST_F(HandholdTest, ACountWhoseHandNobodyHoldsIsDropped) {
  // Raises the counts without any grab behind them, as a vanished holder would leave them.
  handhold().AddHandhold(true);
  handhold().AddHandhold(false);
  ASSERT_TRUE(handhold().anyHandBeingHeld());
  engine::LogCapture log;
  Run(0.1f);
  EXPECT_FALSE(handhold().anyHandBeingHeld());
  // One line for each side, and not one for every frame of the run.
  EXPECT_EQ(log.Count("counted as held but nobody holds it"), 2u);
  // The count stays at 0 and does not go to -1, which would swallow the next real grab.
  handhold().RemoveHandHold(true);  // the late drop finds nothing to count down
  EXPECT_EQ(handhold().grabCount(true), 0);

  KinematicHand* hand = Take(true, false);
  ASSERT_NE(hand, nullptr);
  Run(0.2f);
  EXPECT_EQ(handhold().grabCount(true), 1) << "a real grab stays counted";
}

TEST_F(HandholdTest, TheMatchWalkStartsOnceAfterASteadyForwardPaceAndRunningOrSlowingEndsIt) {
  const float dt = engine::Time::fixedDeltaTime();
  // Feeds the pace in directly and never steps the world, so the only time that passes is the `dt`
  // handed over. The loop may overrun `seconds` by part of a step.
  auto pace = [&](float seconds, const Vector3& v, bool forward, float speed) {
    for (float t = 0; t < seconds; t += dt) handhold().UpdateMatchWalkPace(-1, dt, v, forward, speed);
  };
  pace(1.3f, Vector3(0, 0, 1), true, 2.5f);
  EXPECT_EQ(handhold().matchWalkEase.getTarget(), 0) << "not before 1.33 s";
  // Together 1.36 s, just past the 1.33 needed.
  pace(0.06f, Vector3(0, 0, 1), true, 2.5f);
  EXPECT_EQ(handhold().matchWalkEase.getTarget(), 1);
  EXPECT_EQ(handhold().matchWalkSide, -1);
  EXPECT_EQ(her->targetAnim(), A::STAND_HAPPY_IDLE1);
  // The pace keeps suiting for 3 s more, which must not start the walk again.
  pace(3, Vector3(0, 0, 1), true, 2.5f);
  EXPECT_EQ(handhold().matchWalks, 1) << "once";
  EXPECT_EQ(handhold().matchWalkEase.value(), 1);

  struct Case { const char* what; Vector3 v; bool forward; float speed; float timer; bool walking; };
  const Case cases[] = {
      {"walking backwards neither fills nor drains", {0, 0, -1}, false, 2.5f, 1, true},
      {"the player running ends it at once", {0, 0, 2.5f}, true, 2.5f, 0, false},
      {"her running ends it at once", {0, 0, 1}, true, 4.5f, 0, false},
      {"a slow pace drains the timer first", {0, 0, 0.2f}, true, 1.2f, 1 - 0.7f * 0.5f, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a full timer and a running walk, since the one before may have ended
    // both.
    handhold().slowHandholdTimer = 1;
    handhold().matchWalkEase.reset(1);
    pace(0.5f, c.v, c.forward, c.speed);
    // A slow pace drains 0.7 a second, so half a second leaves 1 - 0.35 = 0.65 and the walk goes
    // on; running empties the timer at once. The tolerance takes up the loop's overrun.
    EXPECT_NEAR(handhold().slowHandholdTimer, c.timer, 0.03f) << c.what;
    EXPECT_EQ(handhold().matchWalkEase.getTarget(), c.walking ? 1 : 0) << c.what;
  }
  // At 0.7 a second this is gone in about 0.015 s, well within the 0.1 s that follow.
  handhold().slowHandholdTimer = 0.01f;
  handhold().matchWalkEase.reset(1);
  pace(0.1f, Vector3(0, 0, 0.2f), true, 1.2f);
  EXPECT_EQ(handhold().matchWalkEase.getTarget(), 0) << "the drained timer ends it";
}

TEST_F(HandholdTest, AHalfMetreGapEndsTheMatchWalkButNotTheHandHolding) {
  KinematicHand* hand = Take(true, false);
  ASSERT_NE(hand, nullptr);
  Run(0.8f);  // the grab has blended onto her hand
  ASSERT_TRUE(hand->finishedBlending());
  // The walk is switched on directly, without the steady pace that would normally have to come
  // first.
  handhold().matchWalkEase.reset(1);
  handhold().slowHandholdTimer = 1;  // the pace has suited: only the gap may end it now
  CompanionHandState* hers = her->rightCompanionHandState();
  // Measures from where her hand's body is now, as it may have moved since the last call.
  // Transform and rigid body are both set, so the two agree on the gap when the step runs.
  auto holdAt = [&](const Vector3& offset) {
    const Vector3 at = hers->selfItem()->rigidBody()->position() + offset;
    hand->transform()->SetPosition(at);
    hand->selfItem()->rigidBody()->SetPosition(at);
    Step();
  };
  // 5 cm is well inside the half metre, which shows that moving the hand does not in itself end
  // the walk; the 0.7 m below is beyond it.
  holdAt(Vector3(0, 0.05f, 0));
  EXPECT_EQ(handhold().matchWalkEase.getTarget(), 1) << "hand in hand";
  holdAt(Vector3(0, 0.7f, 0));
  EXPECT_EQ(handhold().matchWalkEase.getTarget(), 0);
  EXPECT_EQ(handhold().grabCount(true), 1) << "still held";
}

}  // namespace
}  // namespace quom::test
