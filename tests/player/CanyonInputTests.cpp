// The default scene driven by input scripts, as a headless run with --input-script plays it.

#include <cmath>

#include <gtest/gtest.h>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "engine/xr/XR.h"
#include "engine/app/CommandLine.h"
#include "engine/app/InputScript.h"
#include "engine/app/Platform.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "player/GameUI.h"

using namespace quom;

namespace {

struct CanyonInputTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    // No save of an earlier run: every case is a first start.
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_canyon_input_none");
  }
  void TearDown() override {
    ResetProcessState();
    engine::Input::Reset();
  }
  // Loads the scene, installs the script and plays.
  void Play(engine::World& world, const char* script, float seconds) {
    ASSERT_TRUE(engine::LoadScene("canyon"));
    engine::InputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse(script, error)) << error;
    engine::InputScript::Install(std::move(s));
    world.RunFor(seconds, 1.0f / 60);
  }
};

TEST_F(CanyonInputTest, WalkingKeysMoveThePlayerAndInVRTheHandsFollowTheSimulatedControllers) {
  engine::LogCapture log;
  engine::World world;
  // The first start's book opens at 0.5 s and holds the controls: the pause key closes it.
  Play(world, R"([{"t": 0.7, "path": "<Keyboard>/escape", "value": 1},
                  {"t": 0.8, "path": "<Keyboard>/escape", "value": 0},
                  {"t": 0.9, "path": "<Keyboard>/w", "value": 1},
                  {"t": 1.9, "path": "<Keyboard>/w", "value": 0}])", 2.1f);
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);
  const engine::Vector3 start(0, 0.5f, -6);
  const engine::Vector3 moved = player->transform()->position() - start;
  EXPECT_GT(moved.z, 0.7f) << "walked forward";
  EXPECT_LT(std::fabs(moved.y), 0.05f) << "stands on the floor";
  EXPECT_EQ(log.Count("[XR] No OpenXR runtime: using the simulated XR device"), 1u);

  // In VR the controller object takes the simulated pose and the right hand's bone follows
  // it; the trigger reaches the right hand's action button.
  player->SetControls(Player::ControlType::VR);
  PlayerHandState* right = player->rightPlayerHandState();
  ASSERT_NE(right, nullptr);
  ASSERT_NE(right->behaviourPose(), nullptr);
  const engine::Vector3 keyboardPose = right->behaviourPose()->transform()->localPosition();
  engine::InputScript vr;
  std::string error;
  ASSERT_TRUE(vr.Parse(R"([{"t": 0, "path": "<Keyboard>/tab", "value": 1},
                           {"t": 0, "path": "<Mouse>/delta", "value": [200, 0]},
                           {"t": 1.5, "path": "<XRController>{RightHand}/triggerButton", "value": 1}])", error));
  engine::InputScript::Install(std::move(vr));
  world.RunFor(0.3f, 1.0f / 60);
  EXPECT_NE(right->behaviourPose()->transform()->localPosition(), keyboardPose);
  ASSERT_NE(right->handBone(), nullptr);
  EXPECT_LT((right->handBone()->position() - right->absoluteHandTransform()->position()).magnitude(), 0.01f);
  world.RunFor(0.1f, 1.0f / 60);
  EXPECT_TRUE(right->actionState.state());
}

TEST_F(CanyonInputTest, OnThePhoneTheOverlayShowsItsJoystickWalksAndItsButtonsReachThePlayerElsewhereItStaysHidden) {
  for (bool phone : {false, true}) {
    ResetProcessState();
    engine::Input::Reset();
    if (phone) {
      engine::AppPlatform::SetPlatform(engine::RuntimePlatform::ANDROID);
      engine::Input::SetMouseAsTouch(true);
    }
    engine::World world;
    // A press above the joystick's centre, held.
    Play(world, R"([{"t": 0.1, "path": "<Mouse>/position", "value": [160, 250]},
                    {"t": 0.2, "path": "<Mouse>/leftButton", "value": 1}])", 0.8f);
    GameUI* ui = GameDirector::gameUI.Get();
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->m_overlay);
    EXPECT_EQ(ui->m_overlay->activeSelf(), phone);
    Player* player = GameDirector::player.Get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->movement.y > 0.5f, phone) << "phone " << phone;
    // The first start's book (open since 0.5 s) hides the overlay: close it first.
    if (GameDirector::instance->IsAnyUIMenuActive()) player->TogglePauseMenu();
    // A tap on the wave button reaches the player's wave handler (script times are game times).
    int waves = 0;
    player->AddOnAnimationChangeListener(engine::CallbackKey::Tag(&waves, 1), [&](bool, Player::Animation, Player::Animation n) {
      waves += n == Player::Animation::GESTURE_WAVE;
    });
    engine::InputScript tap;
    std::string error;
    ASSERT_TRUE(tap.Parse(R"([{"t": 0.85, "path": "<Mouse>/leftButton", "value": 0},
                              {"t": 0.9, "path": "<Mouse>/position", "at": "Touch Overlay/Touch Controls/Wave"},
                              {"t": 1.0, "path": "<Mouse>/leftButton", "value": 1},
                              {"t": 1.1, "path": "<Mouse>/leftButton", "value": 0}])", error));
    engine::InputScript::Install(std::move(tap));
    world.RunFor(0.4f, 1.0f / 60);
    EXPECT_EQ(waves, phone ? 1 : 0);
  }
}

TEST_F(CanyonInputTest, TheShippedScriptsClickTheKioskWithTheMouseAndWithTheSimulatedTrigger) {
  struct Case { const char* file; Player::ControlType controls; float seconds; const char* line; };
  const Case cases[] = {{"input/walk.json", Player::ControlType::KEYBOARD, 6.0f, "[DemoMenu] clicked Bread Button"},
                        {"input/vr-laser.json", Player::ControlType::VR, 4.5f, "[DemoMenu] clicked Apple Button"}};
  for (const Case& c : cases) {
    ResetProcessState();
    engine::Input::Reset();
    engine::LogCapture log;
    engine::World world;
    // As --controls sets it: the VR script plays in VR from the start.
    int code = 0;
    std::string message;
    engine::CommandLine::Parse({"--controls", std::string(engine::EnumName(c.controls))}, code, message);
    ASSERT_TRUE(engine::LoadScene("canyon"));
    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(engine::Content::Path(c.file), error)) << error;
    engine::InputScript::Install(std::move(script));
    world.RunFor(c.seconds, 1.0f / 60);
    EXPECT_TRUE(log.HasLine(c.line)) << c.file;
  }
}

}  // namespace
