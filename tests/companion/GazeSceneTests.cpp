// The default scene: she sees the player's hands before her, turns her upper spine and head
// toward them and blinks now and then.
#include "CompanionTestKit.h"

#include <algorithm>
#include <cmath>

#include "companion/Companion.h"
#include "core/items/Item.h"
#include "core/items/ItemsTestKit.h"

namespace quom::test {
namespace {

class GazeSceneTest : public DefaultSceneTest {
protected:
  void RunTo(float t) {
    while (engine::Time::time() < t) world->StepFrame(1.0f / 60);
  }
};

TEST_F(GazeSceneTest, SheLooksAtTheHandsBeforeHerAndBlinksNowAndThen) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = nullptr;
  for (const auto& c : GameDirector::characters().objects)
    if (auto* companion = dynamic_cast<Companion*>(c.Get())) her = companion;
  ASSERT_NE(her, nullptr);
  float turned = 0;
  for (float t = 0.5f; t <= 20; t += 0.5f) {
    RunTo(t);
    turned = std::max(turned, std::fabs(her->gaze.spine2LookAt.lastAngle));
  }
  Item* seen = her->gaze.GetCurrentLookAtItem();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(her->view.ViewResultsContains(seen));
  EXPECT_NE(seen->gameObject()->name().find("Hand"), std::string::npos);
  EXPECT_GT(turned, 1);
  EXPECT_GE(her->gaze.blinkCount, 1);  // about one in seven seconds
  EXPECT_FALSE(log.Contains("[LOOKATBONE]"));
}

}  // namespace
}  // namespace quom::test
