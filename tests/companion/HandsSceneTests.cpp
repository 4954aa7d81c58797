// The default scene: after her sit-and-stand demo the player's right hand holds out a donut,
// the rubber duck and a hat to her. She takes the first two into her two hands, the hold IK carries each to its
// hold pose, and offered the third with both hands full she searches with a question mark.
#include "CompanionTestKit.h"

#include "companion/Companion.h"
#include "companion/CompanionHandState.h"
#include "companion/SpeechBubbleDisplay.h"
#include "core/items/ItemsTestKit.h"
#include "engine/animation/Animator.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

using A = CompanionAnimations::Animation;

class HandsSceneTest : public DefaultSceneTest {
protected:
  void RunTo(float t) {
    while (engine::Time::time() < t) world->StepFrame(1.0f / 60);
  }
};

TEST_F(HandsSceneTest, SheTakesTwoPresentedItemsIntoHerHandsAndIsConfusedByAThird) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  RunTo(9.5f);  // the first start brought her; she has sat down and stood up again
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);
  // The player steps up to her, facing her.
  engine::Vector3 front = her->transform()->position() + her->transform()->forward() * 0.7f;
  front.y               = player->transform()->position().y;
  const engine::Quaternion facing = engine::Quaternion::LookRotation(-her->transform()->forward());
  player->transform()->SetPositionAndRotation(front, facing);
  if (auto* body = player->GetComponent<engine::Rigidbody>()) {
    body->SetPosition(front);
    body->SetRotation(facing);
  }
  RunTo(9.8f);

  engine::LogCapture log;
  const engine::Transform* chest = her->transform()->FindDeep("spine2");
  // The player's right hand holds the item before her chest and presents it.
  auto present = [&](Item* item) {
    EXPECT_LT(engine::Vector3::Distance(player->rightPlayerHandState()->selfItem()->transform()->position(),
                                        chest->position()), 1)
        << "the player's hand is within her reach";
    player->rightPlayerHandState()->GrabItemRigidBody(item);
    EXPECT_EQ(item->mainOccupyState(), player->rightPlayerHandState()) << item->gameObject()->name();
    her->onBegItemCallstack().Call(item);  // what the player's present gesture does for each selected companion
    return item;
  };

  auto spawn = [&](const char* templateName) {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(templateName), chest->position(),
                                                 engine::Quaternion::identity());
    return go->GetComponent<Item>();
  };
  Item* sceneDuck = nullptr;  // the scene's rubber duck, by the name it starts with
  for (engine::GameObject* go : world->rootObjects())
    if (go->name().rfind("Rubber duck", 0) == 0) sceneDuck = go->GetComponent<Item>();
  ASSERT_NE(sceneDuck, nullptr);

  Item* donut = present(spawn("Donut"));
  auto* first = dynamic_cast<CompanionHandState*>(donut->mainOccupyState());
  ASSERT_NE(first, nullptr) << "she took the donut";
  RunTo(10.4f);  // the carry takes 0.5 s
  const auto& s = *donut->settings();
  const engine::Vector3 handInHoldSpace = first->holdArmIK().WorldToHoldSpace(first->holdArmIK().hand->position());
  // 6 cm: with her gaze turning her upper body, the donut settles about 5.3 cm off its hold pose.
  EXPECT_LT((handInHoldSpace - s.IKHoldTarget).magnitude(), 0.06f) << "the arm carried the donut to its hold pose";
  EXPECT_EQ(her->animator()->GetLayerWeight(first->GetAnimatorHandLayer()), 1);

  Item* duck = present(sceneDuck);
  auto* second = dynamic_cast<CompanionHandState*>(duck->mainOccupyState());
  ASSERT_NE(second, nullptr) << "she took the duck";
  EXPECT_NE(second, first) << "into her other hand";

  Item* hat = present(spawn("Hat"));
  EXPECT_TRUE(log.Contains("both hands full"));
  EXPECT_EQ(hat->mainOccupyState(), player->rightPlayerHandState()) << "the hat stays with the player";
  while (her->currentAnim() != A::STAND_SEARCH_RIGHT && engine::Time::time() < 13.5f) world->StepFrame(1.0f / 60);
  EXPECT_EQ(her->currentAnim(), A::STAND_SEARCH_RIGHT);
  RunTo(engine::Time::time() + 0.1f);
  EXPECT_TRUE(her->m_speechBubbleDisplay->gameObject()->activeSelf());
  const std::string summary = her->Summary();
  EXPECT_NE(summary.find((first->rightSide() ? "right hand " : "left hand ") + donut->gameObject()->name()),
            std::string::npos)
      << summary;
}

}  // namespace
}  // namespace quom::test
