// Input-action assets: parsing, the three action kinds, composites, enable state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"

using namespace engine;

namespace {

// A small asset in the game's format: a WASD composite, single keys, a mouse delta, touches and a
// stick with a dead zone read from two XR controls.
const char* kAsset = R"({
  "name": "test",
  "maps": [
    { "name": "Main", "id": "m1",
      "actions": [
        {"name": "move", "type": "PassThrough", "id": "a1", "expectedControlType": "Vector2"},
        {"name": "w", "type": "Button", "id": "a2"},
        {"name": "alt", "type": "Button", "id": "a3"},
        {"name": "look", "type": "PassThrough", "id": "a4"},
        {"name": "touch", "type": "PassThrough", "id": "a5"},
        {"name": "touch2", "type": "PassThrough", "id": "a6"},
        {"name": "stick", "type": "Value", "id": "a7", "initialStateCheck": true},
        {"name": "none", "type": "Button", "id": "a8"} ],
      "bindings": [
        {"name": "WASD", "path": "2DVector", "action": "move", "isComposite": true},
        {"name": "up", "path": "<Keyboard>/w", "action": "move", "isPartOfComposite": true},
        {"name": "down", "path": "<Keyboard>/s", "action": "move", "isPartOfComposite": true},
        {"name": "left", "path": "<Keyboard>/a", "action": "move", "isPartOfComposite": true},
        {"name": "right", "path": "<Keyboard>/d", "action": "move", "isPartOfComposite": true},
        {"path": "<Keyboard>/w", "action": "w"},
        {"path": "<Keyboard>/leftShift", "action": "alt"},
        {"path": "<Mouse>/delta", "action": "look"},
        {"path": "<Touchscreen>/touch0/position", "action": "touch", "groups": "Touch"},
        {"path": "<Touchscreen>/touch1/position", "action": "touch2"},
        {"path": "<XRController>{LeftHand}/primary2DAxis", "action": "stick", "processors": "StickDeadzone"},
        {"path": "<XRController>{RightHand}/primary2DAxis", "action": "stick"},
        {"path": "", "action": "none"} ] } ],
  "controlSchemes": [ {"name": "Touch", "bindingGroup": "Touch", "devices": [{"devicePath": "<Touchscreen>"}]} ]
})";

// Every callback of one action, as (phase, value) lines.
struct Recorder {
  // Filled in step with values: events[i] and values[i] come from the same callback.
  std::vector<std::string> events;
  std::vector<Vector4>     values;
  // The lambdas keep a pointer to this recorder, so it must stay in place for as long as the
  // action may still call back.
  void Attach(InputAction* a) {
    a->started.Add([this](const InputCallbackContext& c) { Push("started", c); });
    a->performed.Add([this](const InputCallbackContext& c) { Push("performed", c); });
    a->canceled.Add([this](const InputCallbackContext& c) { Push("canceled", c); });
  }
  void Push(const char* what, const InputCallbackContext& c) {
    events.push_back(what);
    values.push_back(c.rawValue());
  }
};

// Parses a new copy of kAsset for each test but leaves it disabled, so a test can attach recorders
// and set device state before it enables anything. Input and InputControls are used through static
// calls and their state outlives a test, so both are reset on either side.
struct InputActionTest : ::testing::Test {
  World world;
  std::unique_ptr<InputActionAsset> asset;
  void SetUp() override {
    Input::Reset();
    InputControls::Reset();
    std::string error;
    asset = InputActionAsset::FromJson(kAsset, error);
    ASSERT_TRUE(asset) << error;
  }
  void TearDown() override {
    asset.reset();
    Input::Reset();
    InputControls::Reset();
  }
  InputAction* Find(const char* name) { return asset->FindAction(name); }
  void Frame() { InputActionUpdate::Run(); }
};

// The w key is bound twice, as the composite's up part and as a button of its own, and one press
// has to serve both.
TEST_F(InputActionTest, TheFourKeysMakeAUnitWalkingVectorAndThePressAlsoFiresTheSingleKeyAction) {
  Recorder move, w;
  move.Attach(Find("move"));
  w.Attach(Find("w"));
  asset->Enable();
  struct Case { std::vector<KeyCode> keys; Vector2 expect; };
  // W and D together would give (1, 1) with length 1.414; scaled to length 1, each part is
  // sqrt(0.5), about 0.7071.
  const float h = std::sqrt(0.5f);
  const Case cases[] = {{{KeyCode::W}, {0, 1}}, {{KeyCode::S}, {0, -1}}, {{KeyCode::A}, {-1, 0}},
                        {{KeyCode::D}, {1, 0}}, {{KeyCode::W, KeyCode::D}, {h, h}}, {{}, {0, 0}}};
  for (const Case& c : cases) {
    // All four keys are written in each case, so those of the case before are let go: in the S
    // case W goes up while S goes down.
    for (KeyCode k : {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::D})
      Input::SetKey(k, std::find(c.keys.begin(), c.keys.end(), k) != c.keys.end());
    Frame();
    const Vector2 v = Find("move")->ReadValue<Vector2>();
    EXPECT_NEAR(v.x, c.expect.x, 1e-4f);
    EXPECT_NEAR(v.y, c.expect.y, 1e-4f);
    // move is a PassThrough action, so the return to (0, 0) in the last case also counts as
    // performed, where a Button ends with canceled.
    EXPECT_EQ(move.events.back(), "performed");  // zero included
  }
  // The single-key action saw the w press (first case) and its release (third case).
  ASSERT_GE(w.events.size(), 3u);
  EXPECT_EQ(w.events[0], "started");
  EXPECT_EQ(w.events[1], "performed");
  EXPECT_EQ(w.events[2], "canceled");
}

TEST_F(InputActionTest, AButtonPerformsOnPressCancelsOnReleaseAndAKeyHeldAtEnableIsNoPress) {
  Recorder alt;
  alt.Attach(Find("alt"));
  // alt has no initialStateCheck, so a key that is already down when the action is enabled fires
  // nothing. Its release is silent too, as no press was started; only the next full press gives
  // the three phases.
  Input::SetKey(KeyCode::LEFT_SHIFT, true);
  Find("alt")->Enable();
  Frame();
  EXPECT_TRUE(alt.events.empty());
  Input::SetKey(KeyCode::LEFT_SHIFT, false);
  Frame();
  EXPECT_TRUE(alt.events.empty());
  Input::SetKey(KeyCode::LEFT_SHIFT, true);
  Frame();
  Input::SetKey(KeyCode::LEFT_SHIFT, false);
  Frame();
  EXPECT_EQ(alt.events, (std::vector<std::string>{"started", "performed", "canceled"}));
  EXPECT_FALSE(InputCallbackContext(nullptr, InputActionPhase::CANCELED, alt.values.back()).ReadValueAsButton());
}

TEST_F(InputActionTest, WhileATextFieldHoldsTheKeyboardKeyBindingsReadAsReleasedAndTheMouseStillCounts) {
  Recorder alt, look;
  alt.Attach(Find("alt"));
  look.Attach(Find("look"));
  asset->Enable();
  Input::SetKey(KeyCode::LEFT_SHIFT, true);
  Frame();
  ASSERT_EQ(alt.events, (std::vector<std::string>{"started", "performed"}));
  // Only the address matters: it names the owner that holds the keyboard, and ReleaseKeyboard has
  // to be given the same one.
  const int field = 0;
  Input::CaptureKeyboard(&field);
  Input::CaptureKeyboard(&field);  // once per owner
  Frame();
  EXPECT_EQ(alt.events.back(), "canceled") << "a held key lets go";
  // The pair leaves the key down. The action sees neither edge, but the device state keeps the
  // key, so it counts as pressed after ReleaseKeyboard without another SetKey.
  Input::SetKey(KeyCode::LEFT_SHIFT, false);
  Input::SetKey(KeyCode::LEFT_SHIFT, true);
  Frame();
  EXPECT_EQ(alt.events.size(), 3u) << "a press while captured is nothing";
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::LEFT_SHIFT)) << "direct polling still sees it";
  Input::SetMousePosition(Vector2(10, 10));
  Input::SetMousePosition(Vector2(15, 10));
  Frame();
  EXPECT_FALSE(look.events.empty());
  Input::ReleaseKeyboard(&field);
  EXPECT_FALSE(Input::keyboardCaptured());
  Frame();
  EXPECT_EQ(alt.events.back(), "performed") << "the held key counts again";
}

TEST_F(InputActionTest, AMouseDeltaReturnsToZeroOnAStillFrame) {
  Recorder look;
  look.Attach(Find("look"));
  Find("look")->Enable();
  Input::BeginFrame();
  Input::SetMousePosition({10, 10});
  Input::SetMousePosition({14, 7});
  Frame();
  // BeginFrame drops the delta, so this update sees a change from (4, -3) to zero and reports it.
  // The third update sees zero again and stays silent: hence two events, not three.
  Input::BeginFrame();
  Frame();
  Input::BeginFrame();
  Frame();
  ASSERT_EQ(look.events.size(), 2u);
  EXPECT_EQ(look.values[0].x, 4);
  EXPECT_EQ(look.values[0].y, -3);
  EXPECT_EQ(look.values[1].x, 0);
}

// A scripted pointer place (an input script's "<Mouse>/position") puts the pointer there
// without a motion, so a view that follows the mouse does not jump; a scripted delta moves.
TEST_F(InputActionTest, AScriptedMousePlaceIsNoMotionButAScriptedDeltaIs) {
  Recorder look;
  look.Attach(Find("look"));
  Find("look")->Enable();
  Input::BeginFrame();
  Input::SetMousePosition({10, 10});
  // The pointer already has a place, so SetMousePosition would count this as a motion of (590,
  // 290). ApplyControlValue moves the pointer but leaves the delta at zero.
  ApplyControlValue("<Mouse>/position", Vector4(600, 300, 0, 0));
  Frame();
  EXPECT_TRUE(look.events.empty());
  EXPECT_EQ(Input::mousePosition(), Vector2(600, 300));
  Input::BeginFrame();
  ApplyControlValue("<Mouse>/delta", Vector4(5, -2, 0, 0));
  Frame();
  ASSERT_EQ(look.values.size(), 1u);
  EXPECT_EQ(look.values[0].x, 5);
  EXPECT_EQ(Input::mousePosition(), Vector2(605, 298));
}

TEST_F(InputActionTest, ASecondTouchFeedsOnlyTheSecondTouchActions) {
  Recorder one, two;
  one.Attach(Find("touch"));
  two.Attach(Find("touch2"));
  asset->Enable();
  // The finger ids are arbitrary; touch0 and touch1 in the bindings go by the order of the
  // touches, so id 7 feeds touch0 and id 9 feeds touch1.
  Input::SetTouch(7, {100, 200}, TouchPhase::BEGAN);
  Frame();
  ASSERT_EQ(one.events.size(), 1u);
  EXPECT_TRUE(two.events.empty());
  Input::SetTouch(9, {300, 50}, TouchPhase::BEGAN);
  Frame();
  EXPECT_EQ(one.events.size(), 1u);
  ASSERT_EQ(two.events.size(), 1u);
  EXPECT_EQ(two.values[0].x, 300);
}

TEST_F(InputActionTest, TheFirstExistingControlWinsWithARadialDeadZoneAndTheStateIsReportedOnEnable) {
  Recorder stick;
  stick.Attach(Find("stick"));
  // Set is what makes a control exist. The left stick is bound first, but while only the right one
  // is set the second binding is used; it has no processor, so 0.5 arrives unscaled.
  InputControls::Set("<XRController>{RightHand}/primary2DAxis", Vector4(0.5f, 0, 0, 0));
  Find("stick")->Enable();
  Frame();  // the initial-state check reports the right stick: the left one does not exist
  ASSERT_EQ(stick.events, (std::vector<std::string>{"started", "performed"}));
  EXPECT_EQ(stick.values[1].x, 0.5f);
  // The order of the bindings decides, not the size: the left stick at 0.1 beats the right one,
  // still at 0.5. StickDeadzone turns 0.1 into zero, which cancels the action.
  InputControls::Set("<XRController>{LeftHand}/primary2DAxis", Vector4(0.1f, 0, 0, 0));
  Frame();  // the left stick now exists and wins; inside the dead zone it rests
  EXPECT_EQ(stick.events.back(), "canceled");
  // A deflection of 0.925 already reads as 1, so the processor rescales what lies outside the dead
  // zone.
  InputControls::Set("<XRController>{LeftHand}/primary2DAxis", Vector4(0, 0.925f, 0, 0));
  Frame();
  EXPECT_NEAR(Find("stick")->ReadValue<Vector2>().y, 1.0f, 1e-5f);
}

TEST_F(InputActionTest, DisablingCancelsAnActionInProgressAndEachAssetHasItsOwnEnableState) {
  std::string error;
  auto other = InputActionAsset::FromJson(kAsset, error);
  ASSERT_TRUE(other);
  Recorder alt;
  alt.Attach(Find("alt"));
  asset->Enable();
  other->Enable();
  Input::SetKey(KeyCode::LEFT_SHIFT, true);
  Frame();
  // No Frame follows: Disable itself has to send canceled for the key that is still held.
  asset->FindActionMap("Main")->Disable();
  EXPECT_EQ(alt.events.back(), "canceled");
  EXPECT_FALSE(asset->FindActionMap("Main")->enabled());
  EXPECT_TRUE(other->FindActionMap("Main")->enabled());
  EXPECT_TRUE(other->FindAction("Main/alt")->enabled());
}

TEST_F(InputActionTest, BrokenAssetTextsAreRefusedWithTheirFault) {
  struct Case { const char* text; const char* fault; };
  // Each fault is searched for as a part of the message, so the wording may change as long as it
  // still names the culprit: the missing key, the unknown type, the action a binding points to, or
  // the kind of value expected.
  const Case cases[] = {
      {"{ not json", ""},
      {R"({"name": "x"})", "maps"},
      {R"({"maps": [{"name": "M", "actions": [{"name": "a", "type": "Trigger"}]}]})", "Trigger"},
      {R"({"maps": [{"name": "M", "actions": [], "bindings": [{"path": "<Keyboard>/w", "action": "gone"}]}]})", "gone"},
      {R"({"maps": [{"name": "M", "actions": []}, {"name": "M", "actions": []}]})", "twice"},
      {R"({"maps": [{"name": 7, "actions": []}]})", "not a text"},
      {R"({"maps": [{"name": "M", "actions": [{"name": "a", "type": "Button", "initialStateCheck": "yes"}]}]})", "true or false"},
      {R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(InputActionAsset::FromJson(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST_F(InputActionTest, AnUnknownPathLogsOnceAndBindsNothingWhileAnEmptyPathIsSilent) {
  std::string error;
  auto odd = InputActionAsset::FromJson(
      R"({"maps": [{"name": "M", "actions": [{"name": "a", "type": "Button"}, {"name": "b", "type": "Button"}],
          "bindings": [{"path": "<Keyboard>/nosuchkey", "action": "a"}, {"path": "", "action": "b"}]}]})", error);
  ASSERT_TRUE(odd);
  // Capturing starts after the parse, so the one line counted comes from Enable. The second Enable
  // meets the same binding and must not log it again.
  LogCapture log;
  odd->Enable();
  odd->Disable();
  odd->Enable();
  EXPECT_EQ(log.Count("<Keyboard>/nosuchkey"), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
