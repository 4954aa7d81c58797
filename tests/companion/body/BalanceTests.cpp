// Losing balance, lying on the floor and getting up, on a small three-muscle body.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "companion/body/BalanceTestKit.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using Animation = CompanionAnimations::Animation;
using engine::ConfigurableJointMotion;
using engine::Quaternion;
using engine::Vector3;

// Plays falls and get-ups through as a sequence of checks. A credit, balanceCheckCount, falls with
// misses and with movement and rises while she lies still; at 20 a one-second timeout runs down
// and the get-up begins.
class BalanceFlowTest : public BalanceTest {
protected:
  // Still checks until she begins to get up; the number of checks it took (-1: never).
  int LieStillUntilGetUp(int most) {
    for (int i = 1; i <= most; ++i) {
      // Stilled anew before each check, because the step inside Checks may have moved her.
      LieStill();
      Checks(1);
      if (her->isRegainingBalance()) return i;
    }
    return -1;
  }
  int Requests(Animation a) const {
    int n = 0;
    for (Animation r : her->requests) n += r == a;
    return n;
  }
};

TEST_F(BalanceFlowTest, The15thMissFromTheStartDropsHerAndAfterAGetUpThe20th) {
  her->groundHeight.reset();
  // The credit starts at 15 and a check without ground takes one, so 14 misses leave her standing
  // and the next one drops her.
  Checks(14);
  EXPECT_TRUE(her->requests.empty());
  Checks(1);
  ASSERT_EQ(her->requests, std::vector<Animation>{Animation::FALLING_LOOP});
  EXPECT_FLOAT_EQ(her->body->muscleWeight, 0.3f);
  EXPECT_FLOAT_EQ(her->body->pinWeight, 0);
  EXPECT_TRUE(rbs[0]->useGravity());
  EXPECT_EQ(her->offBalanceCalls, 1);
  EXPECT_EQ(her->anchorStops, 1);
  Checks(10);  // no ground for longer: no second fall
  EXPECT_EQ(her->requests.size(), 1u);
  EXPECT_TRUE(her->screams.empty());  // she was not yet falling when she lost her balance

  her->groundHeight = 0;
  // 200 checks are 4 s, ample for 20 checks of credit and the second of waiting.
  ASSERT_GT(LieStillUntilGetUp(200), 0);
  // 0.4 s, longer than the 0.2 s ramp of the pin, so the routine has nothing left to wait for but
  // a standing animation.
  Checks(20);
  her->FinishGetUp();
  Checks(1);
  EXPECT_EQ(her->getUpCount, 1);
  EXPECT_FALSE(her->regainBalanceRoutine.Running());
  EXPECT_FALSE(rbs[0]->useGravity());

  // Standing does not restore the credit: the full 20 of lying still carry over.
  her->groundHeight.reset();
  // The list already holds the first fall and what followed it, so the second fall is measured
  // from here.
  const size_t before = her->requests.size();
  Checks(19);
  EXPECT_EQ(her->requests.size(), before);
  Checks(1);
  EXPECT_EQ(her->requests.size(), before + 1);
  EXPECT_EQ(her->requests.back(), Animation::FALLING_LOOP);
}

TEST_F(BalanceFlowTest, LyingStillFillsTheCreditThenWaitsASecondAndMovingLowersIt) {
  Pass(0.6f);
  her->BeginRagdollMode(0.4f, Animation::FALLING_LOOP);  // credit still 15
  for (int i = 0; i < 4; ++i) {
    LieStill();
    Checks(1);
  }
  // 15 + 4 = 19. The timeout is still whole because it runs only at a credit of 20.
  EXPECT_EQ(her->balanceCheckCount, 19);
  EXPECT_FLOAT_EQ(her->regainBalanceTimeout, 1);
  // Upright pelvis bone (forward level): she curls on her side, asked for at most every 0.5 s.
  EXPECT_EQ(Requests(Animation::FLOOR_CURL_LOOP), 1);

  LieStill();
  Checks(1);
  // The check that fills the credit also takes the first 0.02 s off the timeout.
  EXPECT_EQ(her->balanceCheckCount, 20);
  EXPECT_NEAR(her->regainBalanceTimeout, 0.98f, 1e-5);

  rbs[0]->SetVelocity(Vector3(0.5f, 0, 0));
  // Called without a step, so nothing can change the speed before the check reads it. Moving costs
  // one credit but does not start the second over.
  her->FixedUpdateBalanceCheck();
  EXPECT_EQ(her->balanceCheckCount, 19);
  EXPECT_NEAR(her->regainBalanceTimeout, 0.98f, 1e-5);  // no timeout while she moves

  // One still check back to 20, then the rest of the second at 20.
  const int checks = LieStillUntilGetUp(200);
  // The 0.98 s left are about 49 checks of 0.02 s. The range allows for rounding and for the check
  // that acts on the end of the timeout.
  EXPECT_GE(checks, 50);
  EXPECT_LE(checks, 51);
  EXPECT_EQ(her->requests.back(), Animation::FLOOR_FACE_DOWN_TO_STAND);
  // The routine does not start at once: it begins on the second check after this one.
  EXPECT_EQ(her->standUpFrameWait, 2);
}

TEST_F(BalanceFlowTest, TheGetUpFitsHowThePelvisLies) {
  struct Case {
    const char* how;
    Vector3     forward, up;
    Animation   expected;
  };
  // 0.6981317 is 40 degrees in radians. Forward tilted 40 degrees from straight up still counts as
  // lying on the back; at 50 degrees it no longer does, so the limit lies in between. With neither
  // side on top, that last case gets the face-down animation.
  const float c40 = std::cos(0.6981317f), s40 = std::sin(0.6981317f);
  const Case cases[] = {
      {"on the back", {0, 1, 0}, {0, 0, 1}, Animation::FLOOR_FACE_UP_TO_STAND},
      {"on the back, 40 degrees up", {0, c40, s40}, {0, s40, -c40}, Animation::FLOOR_FACE_UP_TO_STAND},
      {"on the belly", {0, -1, 0}, {0, 0, 1}, Animation::FLOOR_FACE_DOWN_TO_STAND},
      {"right side up", {0, 0, 1}, {-1, 0, 0}, Animation::FLOOR_FACE_SIDE_TO_STAND_RIGHT},
      {"left side up", {0, 0, 1}, {1, 0, 0}, Animation::FLOOR_FACE_SIDE_TO_STAND_LEFT},
      {"half on the back (50 degrees)", {0, s40, c40}, {0, c40, -s40}, Animation::FLOOR_FACE_DOWN_TO_STAND},
  };
  for (const Case& c : cases) {
    // Turns the pelvis muscle and not the bone, as the choice depends on how the physical body
    // lies. No step follows, so the angle stays exact.
    rbs[0]->SetRotation(Quaternion::LookRotation(c.forward, c.up));
    EXPECT_EQ(her->CalculateGetUpAnimation(), c.expected) << c.how;
  }
}

TEST_F(BalanceFlowTest, WhileConstrainedSheNeverGetsUpAndTheLastReleaseDropsHer) {
  her->RegisterConstraint();
  her->groundHeight.reset();
  Checks(15);
  // The same 15 misses as without a hold, but a constrained companion is picked up rather than
  // falling, and her muscles go weaker: 0.05 instead of 0.3.
  ASSERT_EQ(her->requests, std::vector<Animation>{Animation::PICKED_UP});
  EXPECT_FLOAT_EQ(her->body->muscleWeight, 0.05f);

  her->groundHeight = 0;
  const int credit = her->balanceCheckCount;
  // 120 checks would be plenty for a free companion, who needs about 20 for the credit and 50 for
  // the timeout. A hold stops both, so the credit doesn't move either.
  EXPECT_EQ(LieStillUntilGetUp(120), -1);
  EXPECT_EQ(her->balanceCheckCount, credit);

  struct Case {
    bool      ground;
    Animation expected;
  };
  for (const Case& c : {Case{true, Animation::FLOOR_CURL_LOOP}, Case{false, Animation::FALLING_LOOP}}) {
    if (c.ground) her->groundHeight = 0; else her->groundHeight.reset();
    // One hold is already active on entering a round, so this makes two. The first release leaves
    // one and asks for nothing; the second brings the count to 0 and drops her.
    her->RegisterConstraint();
    her->UnregisterConstraint();
    EXPECT_EQ(her->requests.size(), 1u);  // one still holds her
    her->UnregisterConstraint();
    EXPECT_EQ(her->requests.back(), c.expected);
    EXPECT_FLOAT_EQ(her->body->muscleWeight, 0.5f);
    // Back to one entry and one hold, as the next round expects. The hold taken in the last round
    // is released after the loop.
    her->requests = {Animation::PICKED_UP};
    her->RegisterConstraint();
  }
  her->UnregisterConstraint();

  // One release too many is refused, so a later hold still counts.
  engine::LogCapture log;
  her->UnregisterConstraint();
  EXPECT_TRUE(log.Contains("UnregisterConstraint"));
  // A count of -1 would be brought to 0 by the next hold, and she would then not count as held.
  EXPECT_EQ(her->activeConstraints, 0);
  her->RegisterConstraint();
  EXPECT_TRUE(her->isConstrained());
}

TEST_F(BalanceFlowTest, APreviewOrASwitchedOffSourceNeverDropsHer) {
  her->groundHeight.reset();
  her->preview = true;
  Checks(30);
  EXPECT_TRUE(her->requests.empty());
  // The misses are not counted at all, so she does not fall the moment the preview ends.
  EXPECT_EQ(her->balanceCheckCount, 15);

  her->preview = false;
  bool sourceA = false, sourceB = false;
  her->ApplyDisableBalanceLogic(sourceA);
  // A source counts once however often it applies, its flag remembering that it did. The count
  // goes 1, 1, 2, and back to 1 when A is removed, so B still keeps her up.
  her->ApplyDisableBalanceLogic(sourceA);
  her->ApplyDisableBalanceLogic(sourceB);
  her->RemoveDisableBalanceLogic(sourceA);
  Checks(30);
  EXPECT_TRUE(her->requests.empty());
  her->RemoveDisableBalanceLogic(sourceB);
  EXPECT_EQ(her->disableFallingCount, 0);
  // The full 15 are needed, so the 30 checks before took nothing from the credit.
  Checks(15);
  EXPECT_EQ(her->requests.size(), 1u);
}

TEST_F(BalanceFlowTest, TheGetUpPlaysOneSoundAndRampsThePinAsBToTheFourthOverAFifthOfASecond) {
  her->BeginRagdollMode(0.3f, Animation::FALLING_LOOP);
  EXPECT_EQ(her->body->muscles[1].joint->angularXMotion(), ConfigurableJointMotion::LIMITED);
  her->BeginStandingUp();
  Checks(1);
  EXPECT_FALSE(her->regainBalanceRoutine.Running());
  EXPECT_EQ(Played(), 0);
  her->FixedUpdateBalanceCheck();  // the check after the one that began the get-up
  ASSERT_TRUE(her->regainBalanceRoutine.Running());
  EXPECT_EQ(Played(), 1);
  EXPECT_FLOAT_EQ(her->animationSpeed, 0);
  EXPECT_EQ(her->body->muscles[1].joint->angularXMotion(), ConfigurableJointMotion::FREE);
  EXPECT_EQ(her->body->muscles[2].joint->angularXMotion(), ConfigurableJointMotion::LIMITED);  // always on

  // The first value is read after the check that started the routine, which has already made its
  // first step. A step adds 0.02 / 0.2 = 0.1 to b, so pins[i] is (0.1 * (i + 1))^4: 0.0001 at
  // first and 0.0625 at i = 4.
  std::vector<float> pins{her->body->pinWeight};
  // Her animation stands frozen during the ramp, so its speed marks the end. The limit of 20 keeps
  // a ramp that never ends from hanging the test.
  while (her->animationSpeed == 0 && pins.size() < 20) {
    world->StepFrame(engine::Time::fixedDeltaTime());
    pins.push_back(her->body->pinWeight);
  }
  ASSERT_GE(pins.size(), 10u);
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(pins[i], std::pow(0.1f * float(i + 1), 4.0f), 1e-4) << i;
  EXPECT_FLOAT_EQ(her->body->pinWeight, 1);
  EXPECT_FLOAT_EQ(her->body->muscleWeight, 1);
  EXPECT_LE(pins.size(), 12u);  // about 0.2 s

  Checks(10);
  EXPECT_TRUE(her->regainBalanceRoutine.Running());  // until a standing animation starts
  EXPECT_EQ(Played(), 1);
  her->FinishGetUp();
  Checks(1);
  EXPECT_FALSE(her->regainBalanceRoutine.Running());
  EXPECT_FALSE(her->isRegainingBalance());
}

TEST_F(BalanceFlowTest, ACurlTakesTheMusclesTo08InHalfASecondAndANewFallUnfreezesAStoppedGetUp) {
  her->BeginRagdollMode(0.3f, Animation::FALLING_LOOP);
  her->PlayBalanceRoutine(&CompanionBalance::CurlOnFloor);
  // A step covers 0.02 / 0.5 = 0.04 of the way from 0.3 to 0.8, which adds 0.02. Of the 25 steps
  // one is done here, leaving the 24 counted below.
  EXPECT_NEAR(her->body->muscleWeight, 0.3f + 0.04f * 0.5f, 1e-5);  // its first step runs at once
  int steps = 0;
  while (her->regainBalanceRoutine.Running() && steps < 40) {
    world->StepFrame(engine::Time::fixedDeltaTime());
    ++steps;
  }
  EXPECT_NEAR(steps, 24, 1);
  EXPECT_FLOAT_EQ(her->body->muscleWeight, 0.8f);

  her->BeginStandingUp();
  Checks(2);
  Checks(3);  // part of the ramp: her animation is frozen
  ASSERT_FLOAT_EQ(her->animationSpeed, 0);
  // A fall in the middle of the ramp has to set the speed back to 1, or she would stay frozen in
  // the next animation.
  her->BeginRagdollMode(0.4f, Animation::FALLING_LOOP);
  EXPECT_FALSE(her->regainBalanceRoutine.Running());
  EXPECT_FLOAT_EQ(her->animationSpeed, 1);
  EXPECT_FLOAT_EQ(her->body->pinWeight, 0);
  EXPECT_FALSE(her->isRegainingBalance());
}

TEST_F(BalanceFlowTest, RoutinesEndWhenSheIsGone) {
  her->BeginRagdollMode(0.3f, Animation::FALLING_LOOP);
  her->BeginStandingUp();
  Checks(1);
  her->FixedUpdateBalanceCheck();
  ASSERT_TRUE(her->regainBalanceRoutine.Running());
  // A copy, because the companion that holds the original is about to be destroyed.
  engine::RoutineHandle routine = her->regainBalanceRoutine;
  engine::Destroy(her->gameObject());
  her = nullptr;
  world->StepFrame(engine::Time::fixedDeltaTime());
  world->StepFrame(engine::Time::fixedDeltaTime());
  EXPECT_FALSE(routine.Running());
}

TEST_F(BalanceFlowTest, TheGetUpTurnsTheAnimationRootOntoTheBodysHeading) {
  her->BeginRagdollMode(0.3f, Animation::FALLING_LOOP);
  // The body lies along +x (head toward +x); the animation lies along +z.
  for (engine::Rigidbody* rb : rbs) rb->SetRotation(Quaternion::LookRotation(Vector3(0, 1, 0), Vector3(1, 0, 0)));
  // The pelvis bone points its head toward +z and the muscles theirs toward +x, so the animation
  // root has to make a quarter turn about the vertical.
  bones[0]->SetRotation(Quaternion::LookRotation(Vector3(0, 1, 0), Vector3(0, 0, 1)));
  const Vector3 bodyAt = rbs[0]->position();
  her->AlignAnimationTransformToPhysics();
  const Vector3 head = bones[0]->up();
  EXPECT_NEAR(head.x, 1, 1e-4);
  EXPECT_NEAR(head.z, 0, 1e-4);
  // The animation is brought to the body: the pelvis muscle must not move while the root turns.
  EXPECT_NEAR((rbs[0]->position() - bodyAt).magnitude(), 0, 1e-5);
}

}  // namespace
}  // namespace quom::test
