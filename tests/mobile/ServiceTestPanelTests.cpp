// The service-test build's hidden panel: the circle that opens it and what it shows.
#include <gtest/gtest.h>

#include <cmath>

#include "MobileTestKit.h"
#include "engine/input/Input.h"
#include "engine/render/image/Texture2D.h"
#include "mobile/XDialog.h"

namespace quom::test {
namespace {

using engine::Vector2;

// Points around a circle of that radius from an angle, a sample every `stepDegrees`.
std::vector<Vector2> Arc(Vector2 centre, float radius, float fromDegrees, float toDegrees, float stepDegrees = 10) {
  std::vector<Vector2> points;
  for (float a = fromDegrees; stepDegrees > 0 ? a <= toDegrees + 1e-3f : a >= toDegrees - 1e-3f; a += stepDegrees) {
    const float r = a * 3.14159265f / 180;
    points.push_back({centre.x + radius * std::cos(r), centre.y + radius * std::sin(r)});
  }
  return points;
}

class ServiceTestPanelTest : public BridgeTest {
protected:
  void SetUp() override {
    BridgeTest::SetUp();
    engine::Input::Reset();
    trigger = Spawn<XDialog>("Trigger");
  }
  // One frame of the mouse: held at a point, or let go.
  bool Mouse(const Vector2& at, bool held = true) {
    engine::Input::BeginFrame();
    engine::Input::SetMousePosition(at);
    engine::Input::SetMouseButton(0, held);
    trigger->Sample();
    return trigger->Evaluate(1280, 720);
  }
  // A stroke with the mouse held: whether any of its frames completed a circle that opens the panel.
  bool Stroke(const std::vector<Vector2>& points) {
    bool done = false;
    for (const Vector2& p : points) done = Mouse(p) || done;
    return done;
  }
  // One frame of touches on the phone.
  bool Touches(const std::vector<engine::Touch>& touches) {
    engine::Input::BeginFrame();
    for (const engine::Touch& t : touches) engine::Input::SetTouch(t.fingerId, t.position, t.phase);
    trigger->Sample();
    return trigger->Evaluate(1280, 720);
  }

  XDialog* trigger = nullptr;
};

TEST_F(ServiceTestPanelTest, AClosedCircleLongerThanAQuarterOfTheScreenCountsAndOthersDoNot) {
  const Vector2 c{640, 360};
  // (width + height) / 4 = 500 px of path and an end within (width + height) / 8 = 250 px.
  struct Case {
    const char*          what;
    std::vector<Vector2> points;
    bool                 counts;
  };
  const Case cases[] = {
      {"a closed circle of radius 150 (942 px round)", Arc(c, 150, 0, 360), true},
      {"a closed circle of radius 70 (440 px): too short", Arc(c, 70, 0, 360, 20), false},
      {"a half circle of radius 200: ends 400 px from its start", Arc(c, 200, 0, 180), false},
  };
  for (const Case& k : cases) {
    Mouse(c, false);  // let go: a fresh stroke and count
    EXPECT_EQ(Stroke(k.points), k.counts) << k.what;
  }
  // The half circle keeps sampling: going on round closes it.
  Mouse(c, false);
  Stroke(Arc(c, 200, 0, 180));
  EXPECT_TRUE(Stroke(Arc(c, 200, 190, 360))) << "the open stroke went on and closed";
}

TEST_F(ServiceTestPanelTest, AZigzagResetsTheStrokeAndTheCountAtOnce) {
  trigger->numOfCircleToShow = 2;
  const Vector2 c{640, 360};
  EXPECT_FALSE(Stroke(Arc(c, 150, 0, 360))) << "one of two circles";
  EXPECT_EQ(trigger->gestureCount, 1);
  // Held on, straight up from where the circle ended (going up): still one circle.
  std::vector<Vector2> up;
  for (int i = 1; i <= 12; ++i) up.push_back({790, 360 + 12.0f * i});
  Stroke(up);
  EXPECT_EQ(trigger->gestureCount, 1);
  EXPECT_FALSE(trigger->gestureDetector.empty());
  Stroke({{790, 480}, {790, 460}});  // and back down (a step counts once another follows it)
  EXPECT_EQ(trigger->gestureCount, 0) << "the step back reversed the stroke";
  EXPECT_TRUE(trigger->gestureDetector.empty());
}

TEST_F(ServiceTestPanelTest, OnThePhoneLiftingKeepsTheCountAndTwoFingersResetIt) {
  Phone();
  trigger->numOfCircleToShow = 2;
  const Vector2 c{640, 360};
  // The finger goes down at the circle's start (a touch is only known from its first frame).
  auto circle = [&] {
    const std::vector<Vector2> points = Arc(c, 150, 0, 360);
    bool done = Touches({{0, points.front(), {}, engine::TouchPhase::BEGAN}});
    for (size_t i = 1; i < points.size(); ++i) done = Touches({{0, points[i], {}, engine::TouchPhase::MOVED}}) || done;
    return done;
  };
  EXPECT_FALSE(circle());
  Touches({{0, c, {}, engine::TouchPhase::ENDED}});
  EXPECT_EQ(trigger->gestureCount, 1) << "lifting the finger keeps the count";
  EXPECT_TRUE(circle()) << "the second circle opens the panel";
  Touches({{0, {700, 500}, {}, engine::TouchPhase::MOVED}});  // on with the same finger
  ASSERT_EQ(trigger->gestureCount, 2);
  ASSERT_FALSE(trigger->gestureDetector.empty());
  Touches({{0, c, {}, engine::TouchPhase::MOVED}, {1, c, {}, engine::TouchPhase::BEGAN}});
  EXPECT_EQ(trigger->gestureCount, 0) << "two fingers reset the count";
  EXPECT_TRUE(trigger->gestureDetector.empty());
}

TEST(ServiceTestPanelText, FixedTextCutsByCharactersAndACountBelowOneGivesOneLine) {
  struct Case {
    std::string text;
    int         count;
    std::string expected;
  };
  const Case cases[] = {
      {"服务器ID: " + std::string("quom-desktop"), 10, "服务器ID: quo\nm-desktop\n"},  // 7 + 13 characters
      {"服务器ID: " + std::string("quom-desktop2"), 10, "服务器ID: quo\nm-desktop2\n"},
      {"服务器ID: " + std::string("quom-desktop23"), 10, "服务器ID: quo\nm-desktop2\n3\n"},
      {"", 10, ""},
      {"abc", 0, "abc\n"},
      {"abc", -3, "abc\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(XDialogGUI::fixedText(k.text, k.count), k.expected) << k.text << " / " << k.count;
}

TEST_F(ServiceTestPanelTest, ThePanelIsACentredSquareAndSaysWhatTheServerNamed) {
  BrenkSdk* b = Bridge([](BrenkSdk& sdk) { sdk.serviceId = "quom-desktop"; });
  b->serviceGameVersion = BrenkSdk::getAppVersion();
  engine::LogCapture log;
  auto* panel = b->gameObject()->AddComponent<XDialogGUI>();
  panel->Layout(1280, 720);
  EXPECT_FLOAT_EQ(panel->dialogRect.width, 576);   // 0.8 x 720
  EXPECT_FLOAT_EQ(panel->dialogRect.height, 576);
  EXPECT_FLOAT_EQ(panel->dialogRect.x, 352);       // centred: (1280 - 576) / 2
  EXPECT_FLOAT_EQ(panel->dialogRect.y, 72);
  EXPECT_FLOAT_EQ(panel->textRect.width, 460.8f);  // 0.8 of the panel, centred too
  EXPECT_FLOAT_EQ(panel->textRect.x, 409.6f);
  EXPECT_EQ(panel->fontSize, 46);                  // 576 x 0.8 / 10
  ASSERT_TRUE(panel->bg);
  EXPECT_EQ(panel->bg->width(), 500);
  EXPECT_EQ(panel->bg->GetPixels32()[1234], engine::Color32(255, 255, 255, 255));
  const std::string v = BrenkSdk::getAppVersion();
  EXPECT_TRUE(log.HasLine("[XDialogGUI] shown: 测试包版本: v" + v + " / 服务器版本: v" + v + " / 服务器ID: quo / m-desktop"));
}

}  // namespace
}  // namespace quom::test
