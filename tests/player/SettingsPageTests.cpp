// The settings pages: each handler changes its value and its label reads in the game's texts.
#include "engine/render/Lighting.h"
#include "player/BookTestKit.h"

namespace quom::test {
namespace {

using Menu = PauseMenu::Menu;

// Clicks the pause menu's settings handlers directly on the book and compares the label each one
// leaves with the expected text. Most tests also read the value behind the label, from the
// settings, the director or the engine's quality level, so a label that changes without its
// setting is caught. A test keeps one book throughout, so clicks add up: a later case starts where
// the one before it ended.
class SettingsPageTest : public BookTest {
protected:
  std::string Text(const engine::Ref<engine::Text>& t) const { return t ? t->text() : "<none>"; }
};

TEST_F(SettingsPageTest, ShowingTheOptionsPageLabelsTheCurrentValues) {
  OpenFully();
  book->clickOptions();
  EXPECT_EQ(Text(book->mouseSensitivityText), "70%") << "the default sensitivity";
  EXPECT_EQ(Text(book->musicVolumeText), "50%");
  EXPECT_EQ(Text(book->dayNightCycleSpeedText), "24 分钟");
  EXPECT_EQ(Text(book->antiAliasingText), "2x 抗锯齿");
  EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Quality"), "中等 质量") << "the start level, Medium";
}

// The cases run in order on the same book, so each "down" case starts at the bound its "up" case
// reached. Volume starts at 50%: five clicks of 0.1 reach 100% and the other seven must change
// nothing; the next twelve need ten to reach 0%.
TEST_F(SettingsPageTest, ValueButtonsStopAtTheirBoundsAndTheLabelsShowTheClampedValue) {
  struct Case {
    const char* what;
    void (*click)(PauseMenu&);
    int                       times;
    engine::Ref<engine::Text> PauseMenu::*label;
    const char*               shown;
  };
  const Case cases[] = {
      {"sensitivity up", [](PauseMenu& m) { m.IncreaseMouseSensitivity(); }, 30, &PauseMenu::mouseSensitivityText, "250%"},
      {"sensitivity down", [](PauseMenu& m) { m.DecreaseMouseSensitivity(); }, 30, &PauseMenu::mouseSensitivityText, "10%"},
      {"volume up", [](PauseMenu& m) { m.clickShiftMusicVolume(0.1f); }, 12, &PauseMenu::musicVolumeText, "100%"},
      {"volume down", [](PauseMenu& m) { m.clickShiftMusicVolume(-0.1f); }, 12, &PauseMenu::musicVolumeText, "0%"},
      {"shorter days", [](PauseMenu& m) { m.clickShiftDayNightCycleSpeedIndex(-1); }, 6, &PauseMenu::dayNightCycleSpeedText, "12 分钟"},
      {"longer days", [](PauseMenu& m) { m.clickShiftDayNightCycleSpeedIndex(1); }, 6, &PauseMenu::dayNightCycleSpeedText, "永恒不变"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.times; ++i) c.click(*book);
    EXPECT_EQ(Text(book->*c.label), c.shown);
  }
}

TEST_F(SettingsPageTest, AntiAliasingCyclesThroughItsLabelsAndABadValueShowsTheErrorLabel) {
  // The start value is 2x, so the first click shows 4x. The fifth entry repeats the first to prove
  // that the cycle closes.
  const char* labels[] = {"4x 抗锯齿", "8x 抗锯齿", "无抗锯齿", "2x 抗锯齿", "4x 抗锯齿"};
  for (const char* expected : labels) {
    book->clickCycleAntiAliasing();
    EXPECT_EQ(Text(book->antiAliasingText), expected);
  }
  // 3 is not a step of the cycle, so it is written straight into the field. No click happens here,
  // so the label has to be refreshed by hand; the next click then leads back to 0.
  settings->m_antiAliasing = 3;
  book->UpdateAntiAliasingText();
  EXPECT_EQ(Text(book->antiAliasingText), "[错误] 错误的抗锯齿值");
  book->clickCycleAntiAliasing();
  EXPECT_EQ(settings->antiAliasing(), 0);
}

TEST_F(SettingsPageTest, QualityLabelsUseTheDisplayNamesAndFallBackToTheLevelsOwnName) {
  const char* labels[] = {"非常低 质量", "低 质量", "中等 质量", "高 质量", "极端高 质量"};
  for (int i = 0; i < 5; ++i) {
    book->clickToggleQuality();  // the level wraps after Ultra
    // The expected text is looked up by the current level, not by i, because the level does not
    // start at the bottom: from Medium, index 2, the first click expects labels[3].
    EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Quality"), labels[engine::QualitySettings::qualityLevel()]);
  }
  // A level name without a display text of its own must appear as it stands, followed by the
  // English word.
  book->m_qualityLevelNames[size_t(engine::QualitySettings::qualityLevel())] = "Cinematic";
  book->UpdateToggleQualityText();
  EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Quality"), "Cinematic Quality");
}

TEST_F(SettingsPageTest, VRToggleLabelsFollowTheirSettings) {
  struct Case {
    const char* button;
    void (*click)(PauseMenu&);
    bool (GameSettings::*value)() const;
    const char* whenOn;
    const char* whenOff;
  };
  const Case cases[] = {
      {"TrackpadPref", [](PauseMenu& m) { m.clickToggleTrackpadPreferences(); }, &GameSettings::trackpadMovementUseRight,
       "惯用右手", "惯用左手"},
      {"Disable Grab Toggle", [](PauseMenu& m) { m.clickToggleDisableGrab(); }, &GameSettings::disableGrabToggle,
       "抓取开关关闭", "抓取开关打开"},
      {"Turning requires press", [](PauseMenu& m) { m.clickTogglePressToTurn(); }, &GameSettings::pressToTurn,
       "使用按下转向", "使用触碰转向"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Two clicks test both directions, so the value a setting starts with does not matter.
    for (int i = 0; i < 2; ++i) {
      const bool before = (settings->*c.value)();
      c.click(*book);
      EXPECT_NE((settings->*c.value)(), before);
      // before is the value ahead of the click, so true means the setting has just been switched
      // off and whenOff applies.
      EXPECT_EQ(Label(Menu::VR_CONTROLS, c.button), before ? c.whenOff : c.whenOn);
    }
  }
}

TEST_F(SettingsPageTest, CloudAndSchemeLabelsChangeOnlyOnTheirClick) {
  // Both labels are read before the book opens, so showing the pages must leave them exactly as
  // they were.
  const std::string clouds = Label(Menu::OPTIONS, "Toggle Clouds");
  const std::string scheme = Label(Menu::VR_CONTROLS, "Trackpad");
  OpenFully();
  book->clickOptions();
  book->SetPauseMenu(Menu::VR_CONTROLS);
  EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Clouds"), clouds);
  EXPECT_EQ(Label(Menu::VR_CONTROLS, "Trackpad"), scheme);

  book->clickToggleClouds();
  EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Clouds"), "开启云") << "clouds were on: the label offers them back";
  EXPECT_FALSE(director->UseClouds());
  book->clickToggleClouds();
  EXPECT_EQ(Label(Menu::OPTIONS, "Toggle Clouds"), "关闭云");
  EXPECT_TRUE(director->UseClouds());
}

TEST_F(SettingsPageTest, SwitchingToTeleportPlacesTheBookAgainAndSwitchingBackDoesNot) {
  engine::Transform* t = book->book()->transform();
  // Putting the book far away makes a new placement visible: after the switch to teleport it must
  // be within 1 of the head, and after the switch back it must still be at this point.
  t->SetPosition(engine::Vector3(50, 50, 50));
  book->clickSwitchVRControlScheme();
  EXPECT_EQ(settings->vrControls(), Player::VRControlType::TELEPORT);
  EXPECT_EQ(Label(Menu::VR_CONTROLS, "Trackpad"), "Using Teleport");
  EXPECT_LT(engine::Vector3::Distance(t->position(), head->position()), 1) << "back in front of the player";
  t->SetPosition(engine::Vector3(50, 50, 50));
  book->clickSwitchVRControlScheme();
  EXPECT_EQ(settings->vrControls(), Player::VRControlType::TRACKPAD);
  EXPECT_EQ(Label(Menu::VR_CONTROLS, "Trackpad"), "Using Trackpad");
  EXPECT_EQ(t->position(), engine::Vector3(50, 50, 50));
}

TEST_F(SettingsPageTest, PressingMuteTwiceReturnsTheMusicMuteToWhereItWas) {
  const bool before = director->IsMusicMuted();
  book->toggleMuteMusic();
  EXPECT_NE(director->IsMusicMuted(), before);
  book->toggleMuteMusic();
  EXPECT_EQ(director->IsMusicMuted(), before);
}

TEST_F(SettingsPageTest, SwitchingTheControlModeShowsTheNewModesControlsPage) {
  OpenFully();
  book->clickControls();
  // Opening the controls page with the keyboard scheme active gives the baseline; the switch must
  // then change both the player's mode and the page shown.
  EXPECT_EQ(book->lastMenu, Menu::KB_CONTROLS);
  book->clickSwitchControlScheme();
  EXPECT_EQ(player->controls(), Player::ControlType::VR);
  EXPECT_EQ(book->lastMenu, Menu::VR_CONTROLS);
  EXPECT_NEAR(book->book()->transform()->localScale().x, 1, 1e-6f) << "placed again for VR";
}

}  // namespace
}  // namespace quom::test
