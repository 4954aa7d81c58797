// The HUD message stack: slots, stays, fades, phase waits and sounds.
#include "player/BookTestKit.h"

namespace quom::test {
namespace {

using HintType = PauseMenu::HintType;
using Phase    = PauseMenu::MenuTutorial;

// Adds two shorthands to the book fixture, so a case can post messages and then read the canvas's
// children as the list of panels, those fading included.
class HUDMessageTest : public BookTest {
protected:
  // The live panels on the canvas, oldest first.
  std::vector<engine::GameObject*> Panels() const { return LiveChildren(book->HUD_canvas->transform()); }
  // Silent by default, and with Phase::NONE the stay is timed; any other phase holds the panel
  // until the tutorial gets there.
  void Post(const std::string& text, Phase wait = Phase::NONE) { book->DisplayHUDMessage(text, false, HintType::HINT, wait); }
};

TEST_F(HUDMessageTest, PanelsTakeSlotsUnderTheOnesStayingAndANewOneCoversAPanelStillStaying) {
  Post("一");
  Post("二");
  world->RunFor(0.5f);
  Post("三");
  world->RunFor(0.5f);
  std::vector<engine::GameObject*> p = Panels();
  ASSERT_EQ(p.size(), 3u);
  // Slots step down by 40 from 360, so slot 2 rests at 360 - 2 * 40 = 280. The half-second runs
  // let the slide-in finish before the heights are read.
  EXPECT_NEAR(p[0]->transform()->localPosition().y, 360, 1e-3f);
  EXPECT_NEAR(p[1]->transform()->localPosition().y, 320, 1e-3f);
  EXPECT_NEAR(p[2]->transform()->localPosition().y, 280, 1e-3f);
  EXPECT_EQ(book->achievementPanelsActive, 3);

  // Two staying, the first fading: a new message takes slot 1, over the second panel.
  book->menuTutorialPhase = Phase::NONE;
  // The phase is NONE, so this panel outlasts the timed ones and keeps the count at 1. The next
  // message takes its slot from that count: 360 - 1 * 40 = 320.
  Post("长", Phase::FINISHED_ALL);
  world->RunFor(3);  // the timed three end their stay
  EXPECT_EQ(book->achievementPanelsActive, 1);
  Post("新");
  world->RunFor(0.5f);
  p = Panels();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[1]->transform()->localPosition().y, 320, 1e-3f);
}

TEST_F(HUDMessageTest, ATenCharacterMessageStaysUntilTwoPointSixSecondsThenFadesOverHalfASecond) {
  engine::Text* text = nullptr;
  Post("一二三四五六七八九十");
  ASSERT_EQ(Panels().size(), 1u);
  EXPECT_FALSE(book->finishedDisplayedHint());
  text = Panels()[0]->transform()->GetChild(0)->gameObject()->GetComponent<engine::Text>();
  EXPECT_EQ(text->text(), "一二三四五六七八九十");
  world->RunFor(2.55f);
  EXPECT_EQ(book->achievementPanelsActive, 1);
  EXPECT_NEAR(text->alpha(), 1, 1e-4f);
  world->RunFor(0.1f);
  // At 2.65 s the stay is over but the panel still exists: the count and the finished flag change
  // when the fade starts, not when it ends.
  EXPECT_EQ(book->achievementPanelsActive, 0);
  EXPECT_TRUE(book->finishedDisplayedHint());
  world->RunFor(0.3f);
  ASSERT_EQ(Panels().size(), 1u);
  // 2.95 s is about 0.35 s into the fade. By 3.25 s the panel is gone, so the text pointer must
  // not be read after the next run.
  EXPECT_LT(text->alpha(), 0.7f);
  world->RunFor(0.3f);
  EXPECT_TRUE(Panels().empty());
}

TEST_F(HUDMessageTest, WaitingMessagesEndTheirStayWhenTheTutorialReachesTheirPhase) {
  book->menuTutorialPhase = Phase::WAIT_CROUCH;
  Post("已到", Phase::WAIT_TO_ENTER_CHECKLIST);
  Post("等待", Phase::WAIT_TO_WAVE);
  Post("也等", Phase::WAIT_TO_RIP_FRAME);
  world->RunFor(0.45f);
  EXPECT_EQ(book->achievementPanelsActive, 2) << "a phase already reached ends the stay after the slide-in";
  EXPECT_TRUE(book->finishedDisplayedHint()) << "true when any panel's stay ends";
  // Far longer than a timed stay, to show that waiting panels have no timeout.
  world->RunFor(10);
  EXPECT_EQ(book->achievementPanelsActive, 2);
  book->menuTutorialPhase = Phase::FINISHED_ALL;
  world->RunFor(0.05f);
  EXPECT_EQ(book->achievementPanelsActive, 0);
}

TEST_F(HUDMessageTest, OnlyAchievementsAndHintsWithTheirSoundFlagPlayASound) {
  struct Case {
    HintType type;
    bool     playsound;
    bool     heard;
  };
  const Case cases[] = {{HintType::ACHIEVEMENT, true, true},  {HintType::HINT, true, true},
                        {HintType::HINT_NO_IMAGE, true, false}, {HintType::ACHIEVEMENT, false, false},
                        {HintType::HINT, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::EnumName(c.type)) + (c.playsound ? " with sound" : " silent"));
    // Clears the previous case's sound, which would otherwise count as heard in a silent case.
    sound->Stop();
    book->DisplayHUDMessage("x", c.playsound, c.type, Phase::NONE);
    EXPECT_EQ(sound->oneShotCount() > 0, c.heard);
    // No time passes between cases, so earlier panels pile up and the newest is last.
    engine::GameObject* panel = Panels().back();
    EXPECT_EQ(panel->GetComponent<engine::Image>()->sprite(), book->hintTypeFrames[size_t(c.type)]);
  }
}

TEST_F(HUDMessageTest, TheCanvasFollowsTheViewWhileAPanelStays) {
  Post("跟随");
  // The player walks off (its head rides 1.4 m above the root, as in the scene's rig) and
  // turns its view.
  head->SetParent(player->transform());
  // The head is parented first so that this move carries it to height 0.2 + 1.4 = 1.6. The 90
  // degree yaw turns forward to +x, and the canvas hangs 0.8 ahead, at x = 5.8.
  player->transform()->SetPosition(engine::Vector3(5, 0.2f, 5));
  head->SetRotation(engine::Quaternion::Euler(0, 90, 0));
  world->RunFor(0.5f);
  engine::Transform* canvas = book->HUD_canvas->transform();
  EXPECT_LT(engine::Vector3::Distance(canvas->position(), engine::Vector3(5.8f, 1.6f, 5)), 1e-3f);
  EXPECT_NEAR(canvas->localScale().x, 0.001f, 1e-7f);
}

}  // namespace
}  // namespace quom::test
