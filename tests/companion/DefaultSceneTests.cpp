// The default scene: the companion's hair rests outside her head, a question-mark bubble pops up
// and fades, and she looks at the hands before her and blinks. (A hand pulling a strand loose is
// HairGrabTests' business.)
#include "CompanionTestKit.h"

#include <algorithm>
#include <cmath>

#include "companion/CompanionHair.h"
#include "companion/SpeechBubbleDisplay.h"
#include "core/items/Item.h"
#include "core/items/ItemsTestKit.h"
#include "companion/Companion.h"

namespace quom::test {
namespace {

class HairSceneTest : public DefaultSceneTest {
protected:
  void RunTo(float t) {
    while (engine::Time::time() < t) world->StepFrame(1.0f / 60);
  }
};

TEST_F(HairSceneTest, HairRestsOnTheHeadAndABubblePopsUpAndFades) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = nullptr;  // the first start brings her from the pool within a few frames
  for (int i = 0; i < 30 && !her; ++i) {
    world->StepFrame(1.0f / 60);
    her = GameDirector::FirstRegisteredCompanion();
  }
  ASSERT_NE(her, nullptr);
  ASSERT_NE(GameDirector::instance->GetSpeechBubbleTexture(SpeechBubble::INTERROGATION), nullptr);
  RunTo(1.5f);
  ASSERT_EQ(GameDirector::flexas().Count(), 3);
  // Every strand particle lies outside the head collider (less a little give).
  CompanionHair* hair = her->m_hair.Get();
  ASSERT_NE(hair, nullptr);
  engine::Transform* head = hair->m_headCollider->transform();
  const engine::Vector3 centre = head->TransformPoint(hair->m_headCollider->m_Center);
  for (const auto& c : hair->m_chains)
    for (int i = 1; i < c.m_flexa->GetParticleCount(); ++i)
      EXPECT_GT(engine::Vector3::Distance(c.m_flexa->GetParticlePosition(i), centre), 0.128f + 0.015f - 0.01f)
          << c.m_flexa->gameObject()->name() << " " << i;

  RunTo(3.5f);
  SpeechBubbleDisplay* bubble = her->m_speechBubbleDisplay.Get();
  ASSERT_NE(bubble, nullptr);
  EXPECT_TRUE(LineStarting(log, "[DemoSpeech] "));
  EXPECT_TRUE(bubble->gameObject()->activeInHierarchy());

  RunTo(8);
  EXPECT_TRUE(LineStarting(log, "[DemoSpeech] the INTERROGATION bubble faded"));
  EXPECT_FALSE(bubble->gameObject()->activeSelf());
  for (const auto& c : hair->m_chains) EXPECT_TRUE(c.m_flexa->m_Colliders.size() == 2u) << c.m_flexa->gameObject()->name();
  EXPECT_FLOAT_EQ(hair->m_chains[1].m_flexa->m_Elasticity, 0.06f);
}

class GazeSceneTest : public HairSceneTest {};

TEST_F(GazeSceneTest, SheLooksAtTheHandsBeforeHerAndBlinksNowAndThen) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  RunTo(0.5f);  // the first start brings her from the pool
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  float turned = 0;
  for (float t = 0.5f; t <= 40; t += 0.5f) {  // blinks come at random, about one in seven seconds
    RunTo(t);
    turned = std::max(turned, std::fabs(her->gaze.spine2LookAt.lastAngle));
  }
  Item* seen = her->gaze.GetCurrentLookAtItem();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(her->view.ViewResultsContains(seen));
  EXPECT_NE(seen->gameObject()->name().find("Hand"), std::string::npos);
  EXPECT_GT(turned, 1);
  EXPECT_GE(her->gaze.blinkCount, 1);
  EXPECT_FALSE(log.Contains("[LOOKATBONE]"));
}

}  // namespace
}  // namespace quom::test
