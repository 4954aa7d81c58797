// The touch overlay, held overlay buttons, XR diagnostics and input scripts.

#include <gtest/gtest.h>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/HandState.h"
#include "player/Player.h"
#include "engine/app/InputScript.h"
#include "engine/app/Platform.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/input/widgets/Widgets.h"
#include "engine/xr/XR.h"
#include "player/GameUI.h"
#include "player/XRDiagnostics.h"

using namespace quom;

namespace {

// Exercises the ways input reaches the game other than directly from a device: overlay events, the
// joystick, held overlay buttons and timed input scripts, together with the component that logs XR
// devices. Platform, XR request, overrides and process state are shared by the whole process, so
// TearDown puts them back. The world is a member and is destroyed only after TearDown has run.
struct OverlayTest : ::testing::Test {
  engine::World world;
  void SetUp() override {
    engine::Input::Reset();
    engine::XR::Reset();
  }
  void TearDown() override {
    engine::AppPlatform::Reset();
    XR_VR_TEST::SetRequested(false);
    engine::XR::Reset();
    engine::InputControls::Reset();
    ResetProcessState();
  }
};

TEST_F(OverlayTest, OverlayEventsCarryAnEmptyContextAndDoNothingWithoutSubscribers) {
  GameUI* ui = engine::GameObject::Create("UI")->AddComponent<GameUI>();
  // The overlay registers itself with the director as soon as it is added.
  EXPECT_EQ(GameDirector::gameUI.Get(), ui);
  ui->Wave();  // no subscriber
  int calls = 0;
  ui->waveEvent.Add([&](const engine::InputCallbackContext& c) {
    ++calls;
    // No input action stands behind an overlay press, so subscribers must not dereference
    // action().
    EXPECT_EQ(c.action(), nullptr);
    EXPECT_FALSE(c.ReadValueAsButton());
  });
  ui->Wave();
  EXPECT_EQ(calls, 1);
}

TEST_F(OverlayTest, TheJoystickWalksThePlayerOnlyOnThePhone) {
  Player* player = engine::GameObject::Create("Player")->AddComponent<Player>();
  GameDirector::player = player;
  GameUI* ui = engine::GameObject::Create("UI")->AddComponent<GameUI>();
  struct Case { engine::RuntimePlatform platform; float expectX; };
  for (const Case& c : {Case{engine::RuntimePlatform::LINUX_PLAYER, 0.25f}, Case{engine::RuntimePlatform::ANDROID, 0.0f}}) {
    engine::AppPlatform::SetPlatform(c.platform);
    // Set again on each pass: off the phone the value survives as 0.25, while on Android the
    // joystick owns movement and writes 0 when it is not tilted.
    player->movement = engine::Vector2(0.25f, 0.25f);
    ui->FixedUpdate();  // no joystick tilted: at rest on the phone
    EXPECT_EQ(player->movement.x, c.expectX) << engine::EnumName(c.platform);
  }
}

TEST_F(OverlayTest, AHeldButtonRepeatsItsPressSoTheGripSeesOneEdgeButAFreshDownTime) {
  engine::GameObject* go = engine::GameObject::Create("Interact");
  auto* trigger = go->AddComponent<engine::EventTrigger>();
  auto* button  = go->AddComponent<HandInteractButton>();
  HandState::ButtonState grip;
  int downs = 0;
  grip.onDown.Add([&] { ++downs; });
  // The grip is fed only through the trigger's events, so the button must pass its press on to
  // them, again each frame while held. UpdateState(true) renews lastDownTime on each repeat, but
  // onDown fires only on the change from up to down.
  trigger->pointerDown.Add([&](engine::PointerEventData&) { grip.UpdateState(true); });
  trigger->pointerUp.Add([&](engine::PointerEventData&) { grip.UpdateState(false); });
  engine::PointerEventData data;
  button->OnPointerDown(data);
  world.StepFrame(0.1f);
  const float first = grip.lastDownTime;
  world.StepFrame(0.1f);
  EXPECT_GT(grip.lastDownTime, first);
  EXPECT_EQ(downs, 1);
  button->OnPointerUp(data);
  EXPECT_FALSE(grip.state());
}

TEST_F(OverlayTest, DiagnosticsBindOnEnableAndLogTheButtonOnlyForAValidDevice) {
  XR_VR_TEST::SetRequested(true);
  engine::XR::StartSimulated();
  struct Case { engine::XRNode node; const char* bound; size_t perFrame; };
  // perFrame is compared with the total after both frames below: one "False" a frame gives 2 for
  // the right hand, and 0 where no device answers. That missing device also explains the empty
  // name in the second line.
  const Case cases[] = {
      {engine::XRNode::RIGHT_HAND, "[XR] Binded to Simulated XR Controller - Right @HELD_IN_HAND, TRACKED_DEVICE, CONTROLLER, RIGHT, SIMULATED", 2},
      {engine::XRNode::HARDWARE_TRACKER, "[XR] Binded to  @NONE", 0}};
  for (const Case& c : cases) {
    engine::GameObject* go = engine::GameObject::Create("Diag");
    // Created inactive so that XRnode is set before enabling binds the component to a device.
    go->SetActive(false);
    auto* diag = go->AddComponent<XR_VR_TEST>();
    diag->XRnode = c.node;
    engine::LogCapture log;
    go->SetActive(true);
    world.StepFrame(0.02f);
    world.StepFrame(0.02f);
    EXPECT_TRUE(log.HasLine(c.bound));
    EXPECT_EQ(log.Count("False"), c.perFrame);
    diag->SetEnabled(false);
    diag->SetEnabled(true);
    EXPECT_EQ(log.Count("[XR] Binded to"), 2u);
    // Switched off so this component does not log into the next case's capture.
    go->SetActive(false);
  }
  // The right primary button, pressed through a script-style override, reads True.
  engine::InputControls::Override("<XRController>{RightHand}/primaryButton", engine::Vector4(1, 0, 0, 0));
  bool pressed = false;
  EXPECT_TRUE(engine::XR::GetDeviceAtXRNode(engine::XRNode::RIGHT_HAND).TryGetFeatureValue(engine::XRFeature::PRIMARY_BUTTON, pressed));
  EXPECT_TRUE(pressed);
}

TEST_F(OverlayTest, AnInputScriptSkipsBadRecordsByIndexAndAppliesTheRestInTime) {
  engine::InputScript script;
  std::string error;
  engine::LogCapture log;
  // Records 0 and 4 are kept. The others have a negative time, an unknown key, no value and no
  // object form; each costs one log line but does not fail the parse.
  ASSERT_TRUE(script.Parse(R"([
      {"t": 0.5, "path": "<Keyboard>/w", "value": 1},
      {"t": -1, "path": "<Keyboard>/w", "value": 1},
      {"t": 0.1, "path": "<Keyboard>/nokey", "value": 1},
      {"t": 0.1, "path": "<Mouse>/position"},
      {"t": 0.2, "path": "<XRController>{RightHand}/grip", "value": [0.8]},
      "text"])", error));
  EXPECT_EQ(script.records().size(), 2u);
  for (const char* index : {"record 1 ", "record 2 ", "record 3 ", "record 5 "})
    EXPECT_EQ(log.Count(index), 1u) << index;
  // Only the grip at 0.2 is due. The W record stands earlier in the list with a later time, so
  // list order must not decide what is applied.
  script.Apply(0.3f);
  engine::Vector4 grip;
  EXPECT_TRUE(engine::InputControls::Read("<XRController>{RightHand}/grip", grip));
  // A one-element array fills x.
  EXPECT_FLOAT_EQ(grip.x, 0.8f);
  EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::W));
  // A record is due at exactly its own time.
  script.Apply(0.5f);
  EXPECT_TRUE(engine::Input::GetKey(engine::KeyCode::W));
  // The top level must be an array; anything else fails the parse as a whole.
  EXPECT_FALSE(script.Parse(R"({"t": 1})", error));
}

}  // namespace
