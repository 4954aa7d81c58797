// The frame-statistics overlay from its content template: what it shows, when it refreshes
// (on a fake real-time clock) and how F8 switches it.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/foundations/Performance.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "player/PlayerTestKit.h"
#include "tools/PerformanceUI.h"

namespace quom::test {
namespace {

// Checks the overlay's texts, colours, bar and refresh times against a clock that the tests set by
// hand. Two times run side by side: g_now stands for real time and decides when a refresh is due,
// while each stepped frame moves game time on by a sixtieth, and the input script's stamps are in
// game time. Tests of the display write the Performance fields and call Refresh themselves; tests
// of timing move the clock with FrameAt and learn from RefreshedAt whether the texts were
// rewritten.
double g_now = 100;
double FakeClock() { return g_now; }

struct OverlayTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    // The clock is a global and outlives each test, so it has to be wound back here.
    g_now = 100;
    Performance::SetClock(&FakeClock);
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("PerformanceUI"));
    ASSERT_NE(go, nullptr);
    overlay = go->GetComponent<PerformanceUI>();
    ASSERT_NE(overlay, nullptr);
    // The template fills in these references; checking them here lets the tests use them without
    // asking again.
    ASSERT_TRUE(overlay->fps && overlay->ms && overlay->mb && overlay->gc);
    ASSERT_EQ(overlay->rainbow.size(), 6u);
    // One frame at time 100, so the overlay has started before a test moves the clock.
    world->StepFrame(1.0f / 60);
  }
  // A frame at fake real time t, with F8 pressed in it when asked (through an input script,
  // as in a headless run; it goes up in the next frame).
  void FrameAt(double t, bool f8 = false) {
    g_now = t;
    if (f8) {
      const std::string now = std::to_string(engine::Time::time());
      // Half a frame later: after this frame's input but before the next one's, so F8 is down for
      // just one frame.
      const std::string later = std::to_string(engine::Time::time() + 0.5f / 60);
      engine::InputScript script;
      std::string error;
      ASSERT_TRUE(script.Parse("[{\"t\": " + now + ", \"path\": \"<Keyboard>/f8\", \"value\": 1}, {\"t\": " + later +
                                   ", \"path\": \"<Keyboard>/f8\", \"value\": 0}]",
                               error))
          << error;
      engine::InputScript::Install(std::move(script));
    }
    world->StepFrame(1.0f / 60);
  }
  // Whether the frame at t refreshed the texts (they are marked beforehand).
  bool RefreshedAt(double t, bool f8 = false) {
    // "x" can never be a frame count, so a refresh shows even when it writes the same number as
    // before.
    overlay->fps->SetText("x");
    FrameAt(t, f8);
    return overlay->fps->text() != "x";
  }
  PerformanceUI* overlay = nullptr;
};

TEST_F(OverlayTest, TheFrameCountTurnsRedBelowThirtyYellowBelowFiftyAndWhiteFromFiftyOn) {
  // The rows sit on both sides of each limit. The milliseconds are 1000 / frames, so 29 gives
  // 34.48; zero frames show 0.00 instead of dividing by zero.
  struct Case {
    int32_t       frames;
    engine::Color color;
    const char*   ms;
  } cases[] = {{29, engine::Color::red(), "34.48"},
               {30, engine::Color(1, 235 / 255.0f, 4 / 255.0f, 1), "33.33"},
               {49, engine::Color(1, 235 / 255.0f, 4 / 255.0f, 1), "20.41"},
               {50, engine::Color::white(), "20.00"},
               {0, engine::Color::red(), "0.00"}};
  for (const Case& c : cases) {
    // Refresh follows at once, with no frame between that could replace the number written here.
    Performance::FrameCountLastSecond = c.frames;
    overlay->Refresh();
    EXPECT_EQ(overlay->fps->text(), std::to_string(c.frames));
    EXPECT_EQ(overlay->fps->color(), c.color) << c.frames;
    EXPECT_EQ(overlay->ms->text(), c.ms) << c.frames;
  }
  Performance::MemoryUsage        = 1234567;
  Performance::GarbageCollections = 0;
  overlay->Refresh();
  EXPECT_EQ(overlay->mb->text(), "1,234,567");
  EXPECT_EQ(overlay->gc->text(), "0");
}

TEST_F(OverlayTest, GroupedNumbersCarryASeparatorEveryThreeDigits) {
  // The lowest 64-bit value has no positive counterpart in its type, so formatting can't simply
  // negate it and group the digits.
  struct Case {
    int64_t     n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
               {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}};
  for (const Case& c : cases) EXPECT_EQ(PerformanceUI::FormatGrouped(c.n), c.text);
}

TEST_F(OverlayTest, F8SwitchesItAndWhileOnItRefreshesTwiceASecondOfRealTimeAndNeverWhileOff) {
  engine::LogCapture log;
  EXPECT_FALSE(overlay->visible()) << "off at start";
  // A whole second passes on the clock each time, so it is only being off that prevents the
  // refresh.
  EXPECT_FALSE(RefreshedAt(101));
  EXPECT_FALSE(RefreshedAt(102));

  EXPECT_TRUE(RefreshedAt(110, /*f8=*/true)) << "switched on, it refreshes in the same frame";
  EXPECT_TRUE(overlay->visible());
  EXPECT_TRUE(log.HasLine("[PerformanceUI] on"));
  EXPECT_EQ(log.Count("[PerformanceUI] fps "), 1u);
  EXPECT_FALSE(RefreshedAt(110.2));
  EXPECT_FALSE(RefreshedAt(110.49));
  // Half a second after the refresh at 110 exactly, and that is enough; 110.49 was not. The next
  // one counts from here and is due at 111.0.
  EXPECT_TRUE(RefreshedAt(110.5));
  EXPECT_FALSE(RefreshedAt(110.9));
  EXPECT_TRUE(RefreshedAt(111.0));
  EXPECT_EQ(log.Count("[PerformanceUI] fps "), 1u) << "only the first refresh is logged";

  // Only 0.2 seconds after the last refresh, so none is due in the frame that switches it off.
  EXPECT_FALSE(RefreshedAt(111.2, /*f8=*/true));
  EXPECT_FALSE(overlay->visible());
  EXPECT_TRUE(log.HasLine("[PerformanceUI] off"));
  EXPECT_FALSE(RefreshedAt(115));
  // On again after a pause: at once, since more than half a second has passed.
  EXPECT_TRUE(RefreshedAt(116, /*f8=*/true));
  // Each time it is switched on, its first refresh is logged again.
  EXPECT_EQ(log.Count("[PerformanceUI] fps "), 2u);
}

TEST_F(OverlayTest, InVRF8ChangesNothingAndAnOverlayThatWasOnKeepsRefreshing) {
  EXPECT_TRUE(RefreshedAt(110, /*f8=*/true));
  player->SetControls(Player::ControlType::VR);
  // Too early by the clock, 0.2 seconds after the last refresh; VR has no part in it.
  EXPECT_FALSE(RefreshedAt(110.2, /*f8=*/false));
  // Had F8 switched the overlay off here, the refresh now due would be missing.
  EXPECT_TRUE(RefreshedAt(110.6, /*f8=*/true));
  EXPECT_TRUE(overlay->visible());
  EXPECT_TRUE(RefreshedAt(111.2, /*f8=*/false));
  FrameAt(111.3, false);
  player->SetControls(Player::ControlType::KEYBOARD);
  // At the keyboard the key works again, which leaves the overlay off for the last part.
  FrameAt(111.4, true);
  EXPECT_FALSE(overlay->visible());
  // Off in VR it stays off.
  player->SetControls(Player::ControlType::VR);
  FrameAt(111.5, false);
  FrameAt(111.6, true);
  EXPECT_FALSE(overlay->visible());
}

TEST_F(OverlayTest, EachBarSegmentTakesItsCategorysShareOfTheBar) {
  // The shares add up to 1, and some are zero to show that an empty category takes no room.
  Performance::frameBucketFractions = {0.5f, 0.25f, 0, 0, 0.25f, 0};
  overlay->SetVisible(true);
  overlay->Refresh();
  // Each flexible width is the share times 1000, so 0.25 becomes 250.
  const float expected[] = {500, 250, 0, 0, 250, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(overlay->rainbow[size_t(i)]->m_flexibleWidth, expected[i]) << i;
  // Lays the bar out now; until then the rectangles need not reflect the new flexible widths.
  engine::Canvas::ForceUpdateCanvases();
  const float w0 = overlay->rainbow[0]->GetComponent<engine::RectTransform>()->rect().width;
  const float w1 = overlay->rainbow[1]->GetComponent<engine::RectTransform>()->rect().width;
  const float w2 = overlay->rainbow[2]->GetComponent<engine::RectTransform>()->rect().width;
  const float w4 = overlay->rainbow[4]->GetComponent<engine::RectTransform>()->rect().width;
  EXPECT_GT(w0, 100);
  // The bar's full width comes from the template, so the segments are compared with each other: a
  // quarter share is half as wide as a half share.
  EXPECT_NEAR(w1 * 2, w0, 0.01f);
  EXPECT_NEAR(w4, w1, 0.01f);
  EXPECT_EQ(w2, 0);
}

}  // namespace
}  // namespace quom::test
