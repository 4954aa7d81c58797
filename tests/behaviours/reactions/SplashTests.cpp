// The splash reaction on her template: by posture and substance, the side with its jitter, the
// loop a second splash turns the flinch into, and the mood's chance to drop.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <algorithm>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/EnvironmentBehavior.h"
#include "behaviours/standins/WaterSplashParticleCallback.h"
#include "engine/core/GameObject.h"
#include "player/Player.h"

namespace quom::test {
namespace {

using A         = Companion::Animation;
using Substance = SubstanceSpill::Substance;
using engine::Vector3;

// Splashes are fed to her environment reaction, and the outcome is read from her target animation,
// her task queue, her locomotion's push and her happiness. Three tests call
// AttemptReactToSubstanceSpill themselves with a point from From(); the last goes through the
// water splash callback. A reaction leaves a queued turn and a playing flinch behind, so tests
// that need a fresh start replace the queue and wait for idle before the next splash.
class SplashTest : public ReactionsTest {
protected:
  void SetUp() override {
    ReactionsTest::SetUp();
    // The object stays inactive until the player's type and persistence flag are set, so it never
    // becomes active with their defaults.
    engine::GameObject* go = engine::GameObject::Create("Player");
    go->SetActive(false);
    player = go->AddComponent<Player>();
    player->SetCharacterType(Character::Type::PLAYER);
    player->disablePersistance = true;
    go->SetActive(true);
    GameDirector::player = player;
    ASSERT_LT(StepUntil([&] { return her->IsCurrentAnimationIdle(); }, 300), 300);
  }
  EnvironmentBehavior& splash() { return *passive().environment(); }
  // A point 1 m from her at `degrees` to her right of her facing, at head height.
  Vector3 From(float degrees) {
    // Only the yaw of her anchor counts, so a tilt of hers does not move the point. With her yaw
    // at 0, 90 degrees turns the offset (0, 1.2, 1) into (1, 1.2, 0).
    const engine::Transform* root = her->anchor();
    return root->position() + engine::Quaternion::Euler(0, root->eulerAngles().y + degrees, 0) * Vector3(0, 1.2f, 1);
  }
  // Searches the whole queue, so a turn counts whether or not it is at the front or in progress.
  bool Queued(const char* name) {
    return std::any_of(tree().queue().begin(), tree().queue().end(), [&](const auto& t) { return t->name == name; });
  }
  static Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z).normalized(); }
  bool Flour() { return player->IsAchievementComplete(Player::ObjectiveType::POUR_FLOUR_ON_HEAD); }

  Player* player = nullptr;
};

TEST_F(SplashTest, StandingSheFlinchesTurnsAndIsPushedOnlyFlourCountsAndOtherPosturesDoNothing) {
  // Nothing clears the flour achievement between cases, so the one case that completes it stands
  // last; earlier, it would make the following cases read true.
  struct Case { BodyState posture; Substance substance; bool reacts; bool flour; };
  for (const Case c : {Case{BodyState::FLOOR_SIT, Substance::FLOUR, false, false},
                       Case{BodyState::AWAKE_PILLOW_UP, Substance::FLOUR, false, false},
                       Case{BodyState::HORSEBACK, Substance::WATER, false, false},
                       Case{BodyState::STAND, Substance::WATER, true, false},
                       Case{BodyState::STAND, Substance::EGG, true, false},
                       Case{BodyState::STAND, Substance::FLOUR, true, true}}) {
    const char* name = engine::EnumName(c.posture).data();
    her->OverrideBodyState(c.posture);
    EXPECT_EQ(splash().AttemptReactToSubstanceSpill(c.substance, From(40)), c.reacts) << name;
    EXPECT_EQ(Flour(), c.flour) << name;
    EXPECT_EQ(her->locomotion()->impulseRoutine.Running(), c.reacts) << name;
    EXPECT_EQ(Queued("face direction"), c.reacts) << name;
    if (c.reacts) {
      // 40 degrees lies beyond the 30 that the next test shows to pick the right side in every
      // draw, so the jitter cannot change this answer.
      EXPECT_EQ(her->targetAnim(), A::STAND_SPLASHED_START_RIGHT) << name;
    }
    // Replacing the queue drops the turn of this case, which Queued would otherwise still find in
    // the next one.
    tree().SetAutonomy(Task("reset"));
    ASSERT_LT(StepUntil([&] { return her->IsCurrentAnimationIdle(); }, 500), 500) << engine::EnumName(her->currentAnim());
  }
  EXPECT_EQ(splash().splashes, 3);
}

TEST_F(SplashTest, ASplashFromThirtyDegreesPicksThatSideAndOneFromAheadEitherSide) {
  struct Case { float degrees; bool right, left; };
  for (const Case c : {Case{30, true, false}, Case{-30, false, true}, Case{0, true, true}}) {
    bool right = false, left = false;
    // The side is jittered, so one draw from straight ahead shows just one side; 60 draws give
    // both a chance to appear. No step runs inside the loop, so she does not turn and From() keeps
    // giving the same point.
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(splash().AttemptReactToSubstanceSpill(Substance::WATER, From(c.degrees)));
      right = right || splash().initiateListenEntryAnim == A::STAND_SPLASHED_START_RIGHT;
      left  = left || splash().initiateListenEntryAnim == A::STAND_SPLASHED_START_LEFT;
      // Cleared so that the next reading comes from the next attempt and not from a side left by
      // this one.
      splash().initiateListenEntryAnim = A::NONE;
      her->OverrideClearAnimationPriority(-1);
    }
    EXPECT_EQ(right, c.right) << c.degrees;
    EXPECT_EQ(left, c.left) << c.degrees;
  }
}

TEST_F(SplashTest, ASecondSplashDuringTheFlinchAsksForTheLoopAndOnlyAStartingFlinchMaySourHerMood) {
  int drops = 0, flinches = 0;
  const Vector3            start  = her->floorPos();
  const engine::Quaternion facing = her->anchor()->rotation();
  for (int i = 0; i < 40; ++i) {
    tree().SetAutonomy(Task("reset"));
    her->Teleport(start, facing);  // the pushes add up otherwise
    ASSERT_LT(StepUntil([&] { return her->IsCurrentAnimationIdle(); }, 500), 500) << engine::EnumName(her->currentAnim());
    // A known start value: a soured mood then reads exactly 0, which is what the count below looks
    // for.
    her->happiness = 1;
    // From either side by turns, so the pushes do not walk her off the ground.
    const bool fromLeft = i % 2 == 0;
    const A    flinch   = fromLeft ? A::STAND_SPLASHED_START_LEFT : A::STAND_SPLASHED_START_RIGHT;
    ASSERT_TRUE(splash().AttemptReactToSubstanceSpill(Substance::WATER, From(fromLeft ? -60 : 60)));
    // Being the target is not enough: the second splash below must arrive while the flinch is the
    // current animation.
    ASSERT_LT(StepUntil([&] { return her->currentAnim() == flinch; }, 100), 100);
    ++flinches;
    drops += her->happiness == 0;
    // One round is enough for the loop. It comes after this round's mood has been counted, so the
    // second splash cannot add to the drops.
    if (i == 0) {
      ASSERT_TRUE(splash().AttemptReactToSubstanceSpill(Substance::WATER, From(-60)));
      EXPECT_EQ(splash().initiateListenEntryAnim, A::STAND_SPLASHED_LOOP);
      EXPECT_EQ(her->targetAnim(), A::STAND_SPLASHED_LOOP);
    }
  }
  // 40 % of 40 is 16 drops, with a spread of about 3 if the draws are independent. Accepting 5 to
  // 29 keeps chance from failing the test, yet catches a mood that drops almost never or almost
  // always.
  EXPECT_GT(drops, 4) << "about 40 % of " << flinches;
  EXPECT_LT(drops, 30) << "about 40 % of " << flinches;
}

// The water splash stand-in reaches a companion within 1.5 m of it, from where it splashed, but
// not one farther off nor the companion whose own footsteps made it.
TEST_F(SplashTest, AWaterSplashWithinOneAndAHalfMetresSplashesHerButNotHerOwnFootsteps) {
  // The last field is what the case adds to the running total, not the total itself.
  struct Case { float distance; bool hers; int splashes; };
  int expected = 0;
  for (const Case c : {Case{2.0f, false, 0}, Case{1.0f, true, 0}, Case{1.0f, false, 1}}) {
    Run(1.0f);
    // Flattened to unit length, her forward puts the point exactly the given distance away along
    // the ground, even if she leans.
    const Vector3 at = her->floorPos() + Flat(her->anchor()->forward()) * c.distance;
    WaterSplashParticleCallback::OnWaterSplashEmitted(at, c.hers ? her : nullptr);
    expected += c.splashes;
    EXPECT_EQ(splash().splashes, expected) << c.distance << (c.hers ? " her own" : "");
  }
  EXPECT_TRUE(Queued("face direction")) << "she turns to where it came from";
}

}  // namespace
}  // namespace quom::test
