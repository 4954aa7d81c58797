// The companion of the default scene stands on her simulated body and reacts to pushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/hair/Flexa.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "companion/hair/FlexaItem.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Character.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "companion/Companion.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {
namespace {

using engine::Vector3;

class BodySceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetProcessState();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    world = std::make_unique<engine::World>();
    ASSERT_TRUE(engine::LoadScene("canyon"));
    // The first start brings her from the pool within a few frames; she faces the player and
    // stays at her spot.
    companion = test::FaceThePlayerAtTheFirstStart([&] { world->StepFrame(1.0f / 60); });
    ASSERT_NE(companion, nullptr);
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  Marionel* body() const { return companion->marionel(); }
  // Largest distance between a muscle and the bone it shows.
  float Spread() const {
    float worst = 0;
    for (const Muscle& m : body()->muscles)
      worst = std::max(worst, (m.rigidbody->position() - m.targetAnimatedPosition).magnitude());
    return worst;
  }

  std::unique_ptr<engine::World> world;
  Companion* companion = nullptr;
};

TEST_F(BodySceneTest, SheStandsOnHerSimulatedBodyPosedAsAnimated) {
  engine::LogCapture log;
  const Vector3 start = companion->transform()->position();
  world->RunFor(4, 1.0f / 60);
  ASSERT_NE(body(), nullptr);
  ASSERT_EQ(body()->muscles.size(), 16u);
  for (const auto& l : log.lines()) EXPECT_NE(l.level, engine::LogLevel::ERROR) << l.text;
  engine::Rigidbody* pelvis = companion->spine1RigidBody();
  const float feet = (body()->muscles[12].rigidbody->position().y + body()->muscles[15].rigidbody->position().y) / 2;
  EXPECT_NEAR(pelvis->position().y - companion->transform()->position().y, 0.82f, 0.03f);
  EXPECT_NEAR(feet - start.y, 0.06f, 0.03f);  // ankles above the ground she was placed on
  EXPECT_LT(Spread(), 0.05f);
}

TEST_F(BodySceneTest, ABallThrownAtHerMovesHerBody) {
  world->RunFor(1, 1.0f / 60);
  // The scene's ball is an item: it carries its session name ("Toy ball_4").
  engine::GameObject* ball = nullptr;
  world->ForEachObject([&](engine::GameObject* o) {
    if (o->name().rfind("Toy ball", 0) == 0) ball = o;
  });
  ASSERT_NE(ball, nullptr);
  engine::Rigidbody* rb   = ball->GetComponent<engine::Rigidbody>();
  engine::Rigidbody* chest = body()->muscles[2].rigidbody;
  const Vector3 before = chest->position();
  const Vector3 from   = before + companion->transform()->forward() * 1.2f;
  rb->SetPosition(from);
  rb->SetMass(3);
  rb->SetVelocity((before - from).normalized() * 9);
  float moved = 0;
  for (int i = 0; i < 30; ++i) {
    world->RunFor(1.0f / 60, 1.0f / 60);
    moved = std::max(moved, (chest->position() - before).magnitude());
  }
  EXPECT_GT(moved, 0.03f);
  world->RunFor(2.4f, 1.0f / 60);
  EXPECT_LT(Spread(), 0.08f);  // and she stands again
}

// content/input/pull-arm.json: the player walks up to her, takes her by the arm with the
// right mouse button held, walks backwards pulling her along and lets go.
TEST_F(BodySceneTest, ThePlayersHandTakesHerArmAndPullsHerAlongAndAfterTheLetGoSheStands) {
  engine::LogCapture log;
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(test::LoadWithoutTheDonutWait(script, engine::Content::Path("input/pull-arm.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  struct Uninstall {
    ~Uninstall() { engine::InputScript::Uninstall(); }
  } uninstall;
  world->RunFor(10.1f - engine::Time::time(), 1.0f / 60);
  engine::Rigidbody* pelvis = companion->spine1RigidBody();
  const Vector3 before = pelvis->position();
  world->RunFor(1.0f, 1.0f / 60);  // the press at 10.2 s takes her arm
  PlayerHandState* hand = GameDirector::player->rightPlayerHandState();
  const Item* held = hand->heldItem.Get();
  ASSERT_NE(held, nullptr) << "the right hand holds a part of her";
  EXPECT_TRUE(log.HasLine("[" + GameDirector::player->gameObject()->name() + "] picked up " + held->gameObject()->name()));
  EXPECT_EQ(held->mainOwner(), companion);
  int limp = 0;
  for (const Muscle& m : body()->muscles) limp += m.props.multipliers().empty() ? 0 : 1;
  EXPECT_GE(limp, 1) << "the held arm hangs limp";
  world->RunFor(1.8f, 1.0f / 60);  // pulled backwards until the let-go at 12.6 s
  EXPECT_EQ(hand->heldItem.Get(), nullptr);
  EXPECT_LT(pelvis->position().z - before.z, -0.5f) << "she came along";
  for (const Muscle& m : body()->muscles) EXPECT_TRUE(m.props.multipliers().empty());
  world->RunFor(2, 1.0f / 60);
  EXPECT_NEAR(pelvis->position().y - companion->transform()->position().y, 0.82f, 0.05f) << "she stands";
  for (const auto& l : log.lines()) EXPECT_NE(l.level, engine::LogLevel::ERROR) << l.text;
}

// Her view and hair triggers would only meet her own parts to drop them; her proximity
// trigger still counts them.
TEST_F(BodySceneTest, HerOwnPartsSkipHerViewHairAndPalmTriggersButStillMeetHerProximityTrigger) {
  world->RunFor(0.5f, 1.0f / 60);
  ASSERT_NE(body(), nullptr);
  using Part = CharacterTriggerCallback::Type;
  std::vector<engine::Collider*> view, proximity, hair, palms;
  for (CharacterTriggerCallback* ctc : companion->gameObject()->GetComponentsInChildren<CharacterTriggerCallback>()) {
    const Part p = ctc->collisionPart();
    auto& list = p == Part::VIEW ? view : p == Part::RIGHT_PALM || p == Part::LEFT_PALM ? palms : proximity;
    for (engine::Collider* c : ctc->gameObject()->GetComponents<engine::Collider>()) list.push_back(c);
  }
  for (FlexaItem* strand : companion->gameObject()->GetComponentsInChildren<FlexaItem>())
    for (engine::Collider* c : strand->gameObject()->GetComponents<engine::Collider>()) hair.push_back(c);
  ASSERT_FALSE(view.empty());
  ASSERT_FALSE(proximity.empty());
  ASSERT_FALSE(hair.empty());
  ASSERT_EQ(palms.size(), 2u);
  for (engine::Collider* p : palms)
    for (engine::Collider* t : hair) EXPECT_TRUE(engine::Physics::GetIgnoreCollision(p, t)) << t->gameObject()->name();
  for (const Muscle& m : body()->muscles) {
    for (engine::Collider* part : m.colliders) {
      for (engine::Collider* t : view) EXPECT_TRUE(engine::Physics::GetIgnoreCollision(t, part)) << part->gameObject()->name();
      for (engine::Collider* t : hair) EXPECT_TRUE(engine::Physics::GetIgnoreCollision(t, part)) << part->gameObject()->name();
      for (engine::Collider* t : palms) EXPECT_TRUE(engine::Physics::GetIgnoreCollision(t, part)) << part->gameObject()->name();
      for (engine::Collider* t : proximity) EXPECT_FALSE(engine::Physics::GetIgnoreCollision(t, part));
    }
  }
  ASSERT_NE(companion->passive(), nullptr);
  EXPECT_GT(companion->passive()->nearbyItems().Count(), 0);  // her arms' items are in it
  EXPECT_EQ(companion->passive()->nearbyCharacters().Count(), 0) << "she is not near herself";
}

}  // namespace
}  // namespace quom
