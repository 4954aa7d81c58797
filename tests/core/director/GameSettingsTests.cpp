// User settings: the operations' ranges and cycles, and values restored from a save.
#include "CoreTestKit.h"

#include "core/director/GameSettings.h"
#include "core/PlayerSupport.h"
#include "player/Player.h"
#include "engine/render/Lighting.h"
#include "core/standins/RealtimeReflectionController.h"
#include "core/standins/SkyDirector.h"

namespace quom::test {
namespace {

// Drives GameSettings through its operations, its saved-property records and its set-up call, then
// checks what ends up in the settings, the sky, the director and the engine's quality settings.
// The fixture gives the sky and the settings to one director, and the tests watch that director
// and sky to see which changes are passed on and which are merely stored. Most tests write an m_
// field first, which bypasses the range checks, and then call one operation. The engine's quality
// level and GameDirector::player are static, so a test that depends on them sets them before the
// call it checks.
class SettingsTest : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    sky      = Spawn<SkyDirector>("Sky");
    settings = Spawn<GameSettings>("Settings", [](GameSettings& s) { s.targetsSceneAsset = true; });
    // The sky and the settings have to exist by now, because the callback copies both pointers
    // into the new director.
    director = MakeDirector([&](GameDirector& d) {
      d.m_skyDirector = sky;
      d.m_settings    = settings;
    });
  }
  SkyDirector*  sky      = nullptr;
  GameSettings* settings = nullptr;
  GameDirector* director = nullptr;
};

TEST_F(SettingsTest, AdjustAndSetClampToTheirRanges) {
  using Op = std::function<float(GameSettings&, float)>;
  // Each operation hands back the value read through the getter after the call, so one table can
  // cover two settings and both ways of changing them.
  const Op adjustSensitivity = [](GameSettings& s, float a) { s.AdjustMouseSensitivity(a); return s.mouseSensitivity(); };
  const Op setSensitivity    = [](GameSettings& s, float a) { s.SetMouseSensitivity(a); return s.mouseSensitivity(); };
  const Op adjustVolume      = [](GameSettings& s, float a) { s.AdjustMusicVolume(a); return s.musicVolume(); };
  const Op setVolume         = [](GameSettings& s, float a) { s.SetMusicVolume(a); return s.musicVolume(); };
  struct Case {
    const char* what;
    float       start, arg, expected;
    const Op*   op;
  };
  // Adjust adds its argument and then clamps: 70 - 100 = -30 becomes 10, 70 + 500 = 570 becomes
  // 250, and 0.95 + 0.1 = 1.05 becomes 1. Set clamps the argument itself, so 5 becomes 10 and 3
  // becomes 1, whatever the start was.
  const Case cases[] = {
      {"sensitivity down", 70, -100, 10, &adjustSensitivity},
      {"sensitivity up", 70, 500, 250, &adjustSensitivity},
      {"sensitivity set", 70, 5, 10, &setSensitivity},
      {"volume up", 0.95f, 0.1f, 1, &adjustVolume},
      {"volume down", 0.05f, -0.1f, 0, &adjustVolume},
      {"volume set", 0.5f, 3, 1, &setVolume},
  };
  for (const Case& c : cases) {
    // Both fields take the start value although a case reads back just one of them. A sensitivity
    // case therefore leaves 70 in the volume field until the next pass overwrites it.
    settings->m_mouseSensitivity = c.start;
    settings->m_musicVolume      = c.start;
    EXPECT_FLOAT_EQ((*c.op)(*settings, c.arg), c.expected) << c.what;
  }
}

TEST_F(SettingsTest, AdjustingTheVolumeMovesThePlayingMusicButSettingItDoesNot) {
  settings->m_musicVolume = 0.95f;
  // The clamped result is what reaches the director: 0.95 + 0.1 arrives as 1, not 1.05.
  settings->AdjustMusicVolume(0.1f);
  EXPECT_FLOAT_EQ(director->currentMusicVolume(), 1);
  settings->SetMusicVolume(0.2f);
  // Still the value from the adjustment: 0.2 went into the setting without touching the music that
  // is playing.
  EXPECT_FLOAT_EQ(director->currentMusicVolume(), 1);
}

TEST_F(SettingsTest, DayLengthIndexStopsAtBothEndsAndTellsTheSky) {
  // 4 is the last index. A step past it leaves the index alone, and the call returns the label of
  // the index it ended on, so the last label comes back.
  settings->m_dayNightCycleSpeedIndex = 4;
  EXPECT_EQ(settings->AdjustDayTimeSpeedIndex(1), "永恒不变");
  EXPECT_EQ(settings->dayNightCycleSpeedIndex(), 4);
  settings->m_dayNightCycleSpeedIndex = 0;
  // Sampled after the first adjustment, so the counts below cover only the calls that follow.
  int before = sky->speedUpdateCount;
  EXPECT_EQ(settings->AdjustDayTimeSpeedIndex(-1), "12 分钟");
  // The index was already 0 and did not move, yet the sky is told: the notice follows the call,
  // not a change of value.
  EXPECT_EQ(sky->speedUpdateCount, before + 1);
  EXPECT_EQ(settings->AdjustDayTimeSpeedIndex(1), "24 分钟");
  // The step from 0 to 1 hands the sky the entry at index 1 of its own speed table.
  EXPECT_FLOAT_EQ(sky->cycleSpeed, sky->m_dayNightCycleSpeeds[1]);
  settings->SetDayNightCycleSpeedIndex(9);
  EXPECT_EQ(settings->dayNightCycleSpeedIndex(), 4);
  EXPECT_EQ(sky->speedUpdateCount, before + 2);  // Set does not tell the sky
}

TEST_F(SettingsTest, WorldTimeChangesReapplyTheSky) {
  settings->SetWorldTime(1.5f);
  settings->ShiftWorldTime(0.25f);
  EXPECT_FLOAT_EQ(settings->worldTime(), 1.75f);
  // One application for each of the two calls. The count is absolute, so it also shows that
  // creating the objects applied no world time.
  EXPECT_EQ(sky->applyCount, 2);
  EXPECT_FLOAT_EQ(sky->appliedWorldTime, 1.75f);
}

TEST_F(SettingsTest, AntiAliasingCyclesThroughTheValidCountsAndDropsOthersToZero) {
  // The cycle is 0, 2, 4, 8 and back to 0. A count outside it is not moved to a neighbour: 3 gives
  // 0 rather than 4, and 1, 16 and -2 give 0 as well.
  const std::pair<int, int> steps[] = {{0, 2}, {1, 0}, {2, 4}, {3, 0}, {4, 8}, {8, 0}, {16, 0}, {-2, 0}};
  for (auto [from, to] : steps) {
    settings->m_antiAliasing = from;
    settings->CycleAntiAliasing();
    EXPECT_EQ(settings->antiAliasing(), to) << "from " << from;
    EXPECT_EQ(engine::QualitySettings::antiAliasing(), to) << "handed to the engine";
  }
}

TEST_F(SettingsTest, QualityLevelWrapsAndQualitySettingsReachTheReflectionRefresher) {
  // The level is set on the engine and the cycle carries on from there, so the engine holds the
  // current level. 4 is the last one, and the next step wraps to 0.
  engine::QualitySettings::SetQualityLevel(4);
  settings->CycleQualitySetting();
  EXPECT_EQ(engine::QualitySettings::qualityLevel(), 0);

  auto* refresher = engine::GameObject::Create("Reflections")->AddComponent<RealtimeReflectionController>();
  // The reflection controller is reached through the player, so it has to be attached to the
  // player and the player made current before any settings are applied.
  Player* player = Spawn<Player>("Player", [&](Player& p) { p.m_realtimeReflectionController = refresher; });
  GameDirector::player = player;
  struct Row { int level; bool on; float refresh, longest; int resolution; };
  // Level 0 switches the refresher off but still writes its timeouts and resolution, the same ones
  // level 1 uses. From level 2 on both timeouts are 0 and the probe resolution rises from 16 to
  // 64.
  const Row rows[] = {{0, false, 1, 8, 16}, {1, true, 1, 8, 16}, {2, true, 0, 0, 64}, {4, true, 0, 0, 64}};
  for (const Row& r : rows) {
    engine::QualitySettings::SetQualityLevel(r.level);
    director->ApplyAllQualitySettings();
    EXPECT_EQ(refresher->enabled(), r.on) << "level " << r.level;
    EXPECT_FLOAT_EQ(refresher->refreshTimeout, r.refresh) << "level " << r.level;
    EXPECT_FLOAT_EQ(refresher->longestTimeout, r.longest) << "level " << r.level;
    EXPECT_EQ(refresher->probeResolution, r.resolution) << "level " << r.level;
  }
}

TEST_F(SettingsTest, TheSettingsReachTheEngineWhenTheGameStarts) {
  // The field and the quality level are set before the first frame, because the hand-over under
  // test happens while the director starts.
  settings->m_antiAliasing = 8;
  engine::QualitySettings::SetQualityLevel(0);
  auto* refresher = engine::GameObject::Create("Reflections")->AddComponent<RealtimeReflectionController>();
  GameDirector::player = Spawn<Player>("Player", [&](Player& p) { p.m_realtimeReflectionController = refresher; });
  // Switched on by hand, so that finding it off afterwards can only be the work of the start-up.
  refresher->SetEnabled(true);
  for (int i = 0; i < 5; ++i) world->StepFrame(1.0f / 60);  // the director starts and the load ends
  EXPECT_EQ(engine::QualitySettings::antiAliasing(), 8);
  EXPECT_FALSE(refresher->enabled()) << "quality level 0 switches the reflections off";
}

TEST_F(SettingsTest, TheVRPresetSetsBothHandsAndTheGrabOptions) {
  engine::LogCapture log;
  settings->SelectBestVRControllerSetup();  // no player: only the options
  EXPECT_TRUE(settings->disableGrabToggle());
  EXPECT_FALSE(settings->pressToTurn());
  Player* player = Spawn<Player>("Player", [](Player& p) { GiveHands(p); });
  // The preset writes its pose into these transforms. Each hand needs an object of its own, or the
  // mirrored left pose would overwrite the right one.
  for (PlayerHandState* hand : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    hand->m_absoluteHandTransform = engine::GameObject::Create("Calibration")->transform();
  GameDirector::player = player;
  settings->SelectBestVRControllerSetup();
  // The capture was opened before the first call, so this total covers the call without a player
  // too.
  EXPECT_EQ(log.Count("[Settings] Selected Index device"), 2u);
  // The preset is taken on the right hand: the left one gets its mirror image.
  const engine::Vector3 position(-0.000290893f, 0.04441151f, -0.1133812f);
  const engine::Vector3 euler(16.92607f, 108.1964f, 154.5403f);
  const engine::Transform* right = player->rightPlayerHandState()->absoluteHandTransform();
  const engine::Transform* left  = player->leftPlayerHandState()->absoluteHandTransform();
  EXPECT_EQ(right->localPosition(), position);
  // Mirroring across the plane between the hands flips the sign of x alone: about -0.00029 on the
  // right becomes +0.00029 on the left.
  EXPECT_EQ(left->localPosition(), engine::Vector3(-position.x, position.y, position.z));
  EXPECT_LT(engine::Quaternion::Angle(right->localRotation(), engine::Quaternion::Euler(euler)), 0.01f);
  // The left rotation is built from the same three Euler angles, all negated. Rotations are
  // compared by the angle between them, which leaves room for rounding.
  EXPECT_LT(engine::Quaternion::Angle(left->localRotation(), engine::Quaternion::Euler(-euler.x, -euler.y, -euler.z)), 0.01f);
}

TEST_F(SettingsTest, SavedPropertiesRoundTripInDeclarationOrder) {
  settings->m_mouseSensitivity = 120.5f;
  settings->m_worldTime        = 3.25f;
  settings->m_vrControls       = Player::VRControlType::TELEPORT;
  settings->m_pressToTurn      = false;
  auto records = settings->SerializeProperties();
  std::vector<std::string> names;
  for (auto& r : records) names.push_back(r.name);
  // The record order is fixed, and the checks below depend on it: they pick out sensitivity,
  // pressToTurn and vrControls by the positions 0, 5 and 6.
  EXPECT_EQ(names, (std::vector<std::string>{"mouseSensitivity", "musicVolume", "worldTime", "dayNightCycleSpeedIndex",
                                             "disableGrabToggle", "pressToTurn", "vrControls",
                                             "trackpadMovementUseRight", "antiAliasing", "shaderLOD"}));
  // Values are stored as text: a float in plain decimal form, false as "0" and the enum as its
  // number, here "1" for TELEPORT.
  EXPECT_EQ(records[0].value, "120.5");
  EXPECT_EQ(records[0].storageIndex, 10);
  EXPECT_EQ(records[5].value, "0");
  EXPECT_EQ(records[6].value, "1");
  EXPECT_EQ(records[6].storageIndex, 8);

  auto* copy = Spawn<GameSettings>("Copy");
  copy->ApplyProperties(records);
  EXPECT_FLOAT_EQ(copy->mouseSensitivity(), 120.5f);
  EXPECT_FLOAT_EQ(copy->worldTime(), 3.25f);
  EXPECT_EQ(copy->vrControls(), Player::VRControlType::TELEPORT);
  EXPECT_FALSE(copy->pressToTurn());
}

TEST_F(SettingsTest, RestoredValuesOutOfRangeAreClampedWithALogLine) {
  engine::LogCapture log;
  // Six records in an order unlike the declaration order are enough, because each is matched to
  // its property by name.
  settings->ApplyProperties({{"dayNightCycleSpeedIndex", 11, "9"},
                             {"antiAliasing", 11, "3"},
                             {"mouseSensitivity", 10, "1e9"},
                             {"musicVolume", 10, "-0.5"},
                             {"vrControls", 8, "7"},
                             {"shaderLOD", 11, "abc"}});
  EXPECT_TRUE(log.Contains("[PERSISTANCE] Could not apply property value. Mismatching type? [vrControls] val:7"));
  // 7 is no value of the enum, so the record is refused and the old value stays. The numeric
  // settings are treated differently: they are corrected by the set-up below.
  EXPECT_EQ(settings->vrControls(), Player::VRControlType::TRACKPAD);
  EXPECT_EQ(settings->shaderLOD(), 0);  // unreadable numbers read as 0
  // The load runs the set-up again after applying the values.
  settings->OnAwake();
  // 9 falls back to the last index, 1e9 to the upper limit 250 and -0.5 to 0. The anti-aliasing
  // count 3 is dropped to 0, as it is when cycling.
  EXPECT_EQ(settings->dayNightCycleSpeedIndex(), 4);
  EXPECT_EQ(settings->antiAliasing(), 0);
  EXPECT_FLOAT_EQ(settings->mouseSensitivity(), 250);
  EXPECT_FLOAT_EQ(settings->musicVolume(), 0);
  EXPECT_TRUE(log.HasLine("[Settings] dayNightCycleSpeedIndex 9 is out of range; using 4"));
  EXPECT_TRUE(log.HasLine("[Settings] antiAliasing 3 is out of range; using 0"));
  EXPECT_TRUE(log.Contains("[Settings] mouseSensitivity "));
  EXPECT_TRUE(log.HasLine("[Settings] musicVolume -0.5 is out of range; using 0"));
  // Clearing leaves only what the second set-up logs. Its silence shows that the corrected values
  // were stored, so running the set-up again is harmless.
  log.Clear();
  settings->OnAwake();  // values in range: nothing to say
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsTest, TheDayLengthIndexAlsoStaysInsideAShorterSkyTable) {
  // Three speeds make 2 the last usable index. The 4 set below would pass with the usual table, so
  // the limit has to come from the table's real length.
  sky->m_dayNightCycleSpeeds = {1.0f, 0.5f, 0.25f};
  settings->m_dayNightCycleSpeedIndex = 4;
  settings->OnAwake();
  EXPECT_EQ(settings->dayNightCycleSpeedIndex(), 2);
}

}  // namespace
}  // namespace quom::test
