// Her postures' records, the way from one posture to another, and the mood and idle pickers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "companion/Companion.h"
#include "core/director/ProcessState.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using B = BodyState;

// A bare companion without director, ground or content. The world is never stepped here: the tests
// set her posture and mood directly and ask the path finder and the pickers for their answers. The
// process state is reset on both sides of a test, so nothing set in one reaches the next.
class CompanionPostureTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    world = std::make_unique<engine::World>();
    her   = engine::GameObject::Create("Her")->AddComponent<Companion>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  std::unique_ptr<engine::World> world;
  // Points into the world and must not be used once TearDown has reset it.
  Companion* her = nullptr;
};

TEST_F(CompanionPostureTest, TheWayBetweenPosturesIsTheShortestAndTheInsertionOrderPicksTheSide) {
  struct Case {
    B              from, to;
    bool           found;
    std::vector<A> path;
  };
  // A path names the animations to play, one for each change of posture: FLOOR_SIT to RELAX goes
  // by STAND and SQUAT and so has three. Left and right ways round the pillow tie in length, so
  // these rows also pin the tie-break. An empty path can mean nothing to play (found) or no way at
  // all (not found), so a caller has to read the return value.
  const std::vector<Case> cases = {
      {B::STAND, B::AWAKE_PILLOW_UP, true,
       {A::STAND_TIRED_TO_BED_CRAWL_TIRED, A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_LEFT,
        A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_LEFT}},
      {B::STAND, B::SLEEP_PILLOW_UP, true,
       {A::STAND_TIRED_TO_BED_CRAWL_TIRED, A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_RIGHT,
        A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_RIGHT, A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_RIGHT}},
      {B::CRAWL_TIRED, B::SLEEP_PILLOW_UP, true,
       {A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_LEFT, A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_LEFT,
        A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_LEFT}},
      {B::SLEEP_PILLOW_SIDE_RIGHT, B::STAND, true,
       {A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_RIGHT, A::SLEEP_PILLOW_UP_TO_AWAKE_HAPPY_PILLOW_UP,
        A::AWAKE_PILLOW_UP_TO_CRAWL_TIRED, A::CRAWL_TIRED_TO_STAND}},
      {B::FLOOR_SIT, B::RELAX, true, {A::FLOOR_SIT_TO_STAND, A::STAND_TO_SQUAT, A::SQUAT_TO_RELAX}},
      {B::STANDING_HUG, B::FLOOR_SIT, true, {A::STAND_HUG_FAR_TO_STAND, A::STAND_TO_SIT_FLOOR}},
      {B::STAND, B::STANDING_HUG, true, {A::STAND_TO_STAND_HUG_FAR_HAPPY}},
      {B::OFFBALANCE, B::SQUAT, true, {}},
      {B::NONE, B::STAND, true, {}},
      {B::STAND, B::STAND, true, {}},
      {B::STAND, B::HORSEBACK, false, {}},
      {B::STAND, B::OFFBALANCE, false, {}},
  };
  for (const Case& k : cases) {
    engine::LogCapture log;
    std::vector<A> path = {A::STAND_REFUSE};  // emptied first
    EXPECT_EQ(Companion::FindBodyStatePath(*her, path, k.from, k.to), k.found)
        << engine::EnumName(k.from) << " to " << engine::EnumName(k.to);
    EXPECT_EQ(path, k.path) << engine::EnumName(k.from) << " to " << engine::EnumName(k.to);
    // Compares both ways: a failed search must log its line and a successful one must not. The
    // capture is made anew for each case, so earlier failures don't count.
    EXPECT_EQ(log.HasLine("[BodyStates] No path found from " + std::string(engine::EnumName(k.from)) + " to " +
                          std::string(engine::EnumName(k.to))),
              !k.found);
  }
}

TEST_F(CompanionPostureTest, SetsAreHerOwnAndAnEmptiedOrMissingSetGivesNone) {
  ASSERT_EQ(her->bodyState(), B::STAND);
  // A large index still gives a member of the set, here the left hand, rather than NONE.
  EXPECT_EQ(her->bodyStateAnimationSet(B::STAND)->GetAnimationSet(AnimationSet::PICKUP_RIGHT_LEFT, 5), A::STAND_PICKUP_LEFT);
  EXPECT_EQ(her->bodyStateAnimationSet(B::STAND)->GetAnimationSet(AnimationSet::PICKUP_RIGHT_LEFT, 0), A::STAND_PICKUP_RIGHT);
  EXPECT_FLOAT_EQ(her->GetBodyStatePropertyValue(PropertyValue::PICKUP_DISTANCE), 0.42f);
  EXPECT_EQ(her->bodyStateAnimationSet(B::SQUAT)->GetRandomAnimationSet(AnimationSet::HEADPAT_END_FULFILL), A::NONE);

  // Created before the first companion's list is emptied, so a list shared between the two would
  // show up as NONE here as well.
  Companion* other = engine::GameObject::Create("Other")->AddComponent<Companion>();
  her->bodyStateAnimationSet(B::STAND)->SetAnimationSetList(AnimationSet::IDLE_HAPPY, {});
  EXPECT_EQ(her->GetAnimationFromSet(AnimationSet::IDLE_HAPPY), A::NONE);
  EXPECT_EQ(her->bodyStateAnimationSet(B::STAND)->GetAnimationSet(AnimationSet::IDLE_HAPPY, 0), A::NONE);
  EXPECT_NE(other->GetAnimationFromSet(AnimationSet::IDLE_HAPPY), A::NONE);
}

TEST_F(CompanionPostureTest, HappinessClampsAndPicksTheAngryVariant) {
  using H = Companion::Happiness;
  struct Case {
    H       from;
    int32_t shift;
    H       to;
  };
  // The last row adds the largest int32 and must still end at VERY_HAPPY, so the sum may not wrap
  // round before it is clamped.
  for (const Case& k : std::vector<Case>{{H::ANGRY, 5, H::VERY_HAPPY}, {H::HAPPY, -3, H::VERY_ANGRY},
                                         {H::HAPPY, 0, H::HAPPY}, {H::VERY_ANGRY, 2147483647, H::VERY_HAPPY}}) {
    her->happiness = int32_t(k.from);
    her->ShiftHappiness(k.shift);
    EXPECT_EQ(her->happiness, int32_t(k.to)) << k.shift;
  }
  her->happiness = int32_t(H::ANGRY);
  EXPECT_FALSE(her->IsHappy());
  EXPECT_TRUE(her->FeelsAtLeast(H::VERY_ANGRY));
  // The happy animation serves as the key: an angry mood swaps it for its counterpart and a happy
  // one returns it unchanged.
  EXPECT_EQ(her->GetAnimationFromMood(A::STAND_HEADPAT_HAPPY_LOOP), A::STAND_HEADPAT_ANGRY_LOOP);
  her->happiness = int32_t(H::HAPPY);
  EXPECT_TRUE(her->IsHappy());
  EXPECT_EQ(her->GetAnimationFromMood(A::STAND_HEADPAT_HAPPY_LOOP), A::STAND_HEADPAT_HAPPY_LOOP);
}

TEST_F(CompanionPostureTest, TheIdleFollowsPostureTirednessAndMoodAndHappyIdlesAreEquallyLikely) {
  // Tiredness goes before mood: at the same happiness of -2 she gets the tired idle, and the angry
  // one once Tired is off.
  her->Tired = true;
  her->happiness = -2;
  EXPECT_EQ(her->GetLastReturnableIdleAnimation(), A::STAND_TIRED_LOCOMOTION);
  her->Tired = false;
  EXPECT_EQ(her->GetLastReturnableIdleAnimation(), A::STAND_ANGRY_IDLE1);
  her->happiness = 1;
  std::map<A, int> counts;
  for (int i = 0; i < 3000; ++i) ++counts[her->GetLastReturnableIdleAnimation()];
  // Checked before the loop below, because counts[a] would add a missing idle to the map. With
  // 3000 draws an idle is expected 1000 times with a standard deviation of about 26, so the margin
  // of 150 practically never fails by chance.
  ASSERT_EQ(counts.size(), 3u);
  for (A a : {A::STAND_HAPPY_IDLE1, A::STAND_HAPPY_IDLE2, A::STAND_HAPPY_IDLE3}) EXPECT_NEAR(counts[a], 1000, 150);

  // On the floor tiredness makes no difference, and between postures there is no idle to return
  // to.
  her->Tired = true;
  her->OverrideBodyState(B::FLOOR_SIT);
  EXPECT_EQ(her->GetLastReturnableIdleAnimation(), A::FLOOR_SIT_LOCOMOTION_HAPPY);
  her->OverrideBodyState(B::NONE);
  EXPECT_EQ(her->GetLastReturnableIdleAnimation(), A::NONE);
}

TEST_F(CompanionPostureTest, VariantsAreEverySecondMemberFromTheBaseAndSide) {
  // The pick is base + side + 2 * n, with n drawn below the number of sets. Side 1 with two sets
  // gives +1 or +3, never +0 or +2, which belong to the other side. A count of zero or less acts
  // as one set, leaving +1.
  const A base = A::STAND_HEADPAT_HAPPY_IDLE_SAD_RIGHT;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(her->GetAnimationFromSet(base, 0, 1), base);
  for (int sets : {0, -3}) EXPECT_EQ(her->GetAnimationFromSet(base, 1, sets), A(int32_t(base) + 1));
  for (int i = 0; i < 50; ++i) {
    const A pick = her->GetAnimationFromSet(base, 1, 2);
    EXPECT_TRUE(pick == A(int32_t(base) + 1) || pick == A(int32_t(base) + 3)) << int32_t(pick);
  }
}

}  // namespace
}  // namespace quom::test
