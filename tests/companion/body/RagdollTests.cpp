// Her balance on her own body from the template: a hard throw knocks her over, she lies still,
// gets up and stands again; the ground push only ever lifts her pelvis.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "companion/CompanionTestKit.h"
#include "companion/Companion.h"
#include "companion/save/CompanionSettings.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

// Runs the companion's whole body from its template with a director, ground and physics, to check
// losing balance, releasing the anchors and the push that holds her up. SetUp builds the scene and
// lets half a second pass, so each test starts from a settled body with its marionel present. The
// throw test then drives everything through simulated time, while the other two call her methods
// directly and read the result at once, with no step in between.
class RagdollTest : public CompanionContentTest {
protected:
  void SetUp() override {
    CompanionContentTest::SetUp();
    director = Spawn<GameDirector>("Director", [](GameDirector& d) { d.m_companionSettings = "default"; });
    MakeGround();
    her = SpawnCompanion();
    ASSERT_NE(her, nullptr);
    Run(0.5f);
    ASSERT_NE(her->marionel(), nullptr);
  }

  GameDirector* director = nullptr;
  Companion*    her      = nullptr;
};

TEST_F(RagdollTest, AHardThrowAtHerHeadDropsHerAndSheGetsUpByHerself) {
  engine::GameObject* ball = engine::GameObject::Create("Ball");
  ball->SetLayer(Instance::itemsLayer);
  ball->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
  auto* rb = ball->AddComponent<engine::Rigidbody>();
  rb->SetMass(0.5f);
  // Capturing starts before the hit, so the sound check at the end covers the impact, the fall and
  // getting up.
  engine::LogCapture log;
  Run(0.5f);
  // From in front of her face and a little above, at 8 m/s, allowing for the drop on the way.
  const Vector3 target = her->headBone()->position();
  const Vector3 from   = target + her->transform()->forward() * 1.2f + Vector3(0, 0.2f, 0);
  const float   flight = (target - from).magnitude() / 8;
  // Solves target = from + v*t + g*t²/2 for v. With an offset of 1.2 ahead and 0.2 up, the
  // distance is about 1.217 m and the flight about 0.152 s.
  const Vector3 aim    = (target - from) / flight - engine::Physics::gravity() * (0.5f * flight);
  rb->SetPosition(from);
  // Only the direction of the aim is kept; the speed is set back to exactly 8, so the arc is a
  // close approximation over this short distance.
  rb->SetVelocity(aim.normalized() * 8);
  Run(1.0f);
  EXPECT_EQ(her->ragdollCount, 1);
  EXPECT_EQ(her->bodyState(), BodyState::OFFBALANCE);
  EXPECT_FALSE(her->hasBalance);
  EXPECT_FLOAT_EQ(her->marionel()->pinWeight, 0);
  // Polls in half-second steps for up to 15 s and stops at the first recovery, so the count below
  // would also expose a second one.
  for (float t = 0; t < 15 && her->getUpCount == 0; t += 0.5f) Run(0.5f);
  EXPECT_EQ(her->getUpCount, 1);
  Run(2);
  EXPECT_EQ(her->bodyState(), BodyState::STAND);
  EXPECT_TRUE(her->hasBalance);
  EXPECT_FLOAT_EQ(her->marionel()->pinWeight, 1);
  // Still one: getting up and standing again must not have set off another fall.
  EXPECT_EQ(her->ragdollCount, 1);
  EXPECT_FALSE(log.Contains("No hard impact sound"));
}

TEST_F(RagdollTest, FallingEndsBothAnchorsSoNothingHoldsHerPelvisAsSheFalls) {
  engine::GameObject* seat = engine::GameObject::Create("Seat");
  seat->transform()->SetPosition(her->transform()->position());
  her->anchors.AnchorSpineUntilTransitionEnds(seat->transform());
  her->anchors.BeginAnchorTransformAnimation({}, 0, nullptr, false);
  // Both anchors must really be active here, or the two checks after the fall would pass without
  // proving anything.
  ASSERT_TRUE(her->anchors.spineAnchorReference.Get());
  ASSERT_TRUE(her->anchors.anchorActive);
  her->BeginRagdollMode(0.5f, A::FALLING_LOOP);
  EXPECT_FALSE(her->anchors.spineAnchorReference.Get());
  EXPECT_FALSE(her->anchors.anchorActive);
}

TEST_F(RagdollTest, TheGroundPushOnlyLiftsAndDoesNothingWithoutPin) {
  engine::Rigidbody* pelvis = her->spine1RigidBody();
  ASSERT_NE(pelvis, nullptr);
  const float y = pelvis->worldCenterOfMass().y;
  struct Case {
    const char* what;
    float       pin;
    float       ground;  // relative to the pelvis' centre of mass
    bool        lifts;
  };
  const Case cases[] = {
      {"ground far below: no pull down", 1, -5, false},
      {"ground at the pelvis: lifted", 1, 0, true},
      {"no pin: nothing", 0, 0, false},
  };
  for (const Case& c : cases) {
    her->marionel()->pinWeight = c.pin;
    // Each case starts again from the same sideways drift and no vertical speed, since the call
    // below changes the velocity.
    pelvis->SetVelocity(Vector3(0.5f, 0, 0));
    her->StandOnGround(y + c.ground);
    const Vector3 v = pelvis->velocity();
    if (c.lifts) {
      EXPECT_GT(v.y, 0) << c.what;
      EXPECT_LE(v.y, 12 * her->maxStandingForce + 1e-4f) << c.what;
    } else {
      EXPECT_NEAR(v.y, 0, 1e-5) << c.what;
    }
    // The drift loses a share equal to the pin squared: at pin 1 it goes from 0.5 to 0, at pin 0
    // it stays 0.5.
    EXPECT_NEAR(v.x, c.pin > 0 ? 0.5f - 0.5f * c.pin * c.pin : 0.5f, 1e-4) << c.what;  // drift damped with the pin
  }
  her->StandOnGround(std::nullopt);
}

}  // namespace
}  // namespace quom::test
