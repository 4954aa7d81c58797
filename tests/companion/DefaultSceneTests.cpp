// The default scene: the companion's hair rests outside her head, the scripted hand takes a
// strand, pulls and lets it come loose, and a question-mark bubble pops up and fades.
#include "CompanionTestKit.h"

#include "companion/CompanionHair.h"
#include "companion/SpeechBubbleDisplay.h"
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

TEST_F(HairSceneTest, HairRestsOnTheHeadAHandPullsAStrandLooseAndABubblePopsUp) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = nullptr;  // the one placed in the scene joins the characters at once
  for (const auto& c : GameDirector::characters().objects)
    if (auto* companion = dynamic_cast<Companion*>(c.Get())) her = companion;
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
  EXPECT_TRUE(LineStarting(log, "[DemoHands] took the hair strand hairSide_l3"));
  EXPECT_TRUE(LineStarting(log, "[DemoHands] pulled the hair strand"));
  EXPECT_TRUE(LineStarting(log, "[DemoHands] the hair strand hairSide_l3 came loose"));
  EXPECT_TRUE(LineStarting(log, "[DemoSpeech] the INTERROGATION bubble faded"));
  EXPECT_FALSE(bubble->gameObject()->activeSelf());
  for (const auto& c : hair->m_chains) EXPECT_TRUE(c.m_flexa->m_Colliders.size() == 2u) << c.m_flexa->gameObject()->name();
  EXPECT_FLOAT_EQ(hair->m_chains[1].m_flexa->m_Elasticity, 0.06f);
}

}  // namespace
}  // namespace quom::test
