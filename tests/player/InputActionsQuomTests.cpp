// The game's action asset and its typed wrapper.

#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/director/ProcessState.h"
#include "engine/core/Core.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/input/Input.h"
#include "engine/xr/XR.h"
#include "player/InputActions_quom.h"

using namespace quom;
using engine::InputCallbackContext;

namespace {

// Checks the typed wrapper against the action asset in the content folder: its layout, its
// callback subscriptions, its enable state and its behaviour on broken input. Device state, XR and
// control overrides outlive a wrapper, so the fixture resets them around the tests. A test builds
// a wrapper, enables its maps, changes a key, button or simulated headset and then calls
// InputActionUpdate::Run, which is when the subscribed handlers fire. Where the headset is
// involved, XR::Update comes first, so that Run reads this frame's poses.
struct WrapperTest : ::testing::Test {
  engine::World world;
  void SetUp() override {
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    engine::Input::Reset();
    engine::XR::Reset();
    engine::InputControls::Reset();
  }
  void TearDown() override {
    engine::XR::Reset();
    engine::Input::Reset();
    ResetProcessState();
  }
};

TEST_F(WrapperTest, TheAssetHasItsMapsActionsAndBindingsInOrderWithUniqueIds) {
  InputActions_quom q;
  ASSERT_TRUE(q.usable());
  const auto& maps = q.asset()->actionMaps();
  ASSERT_EQ(maps.size(), 4u);
  // The totals are 42 actions and 50 bindings in 4 maps; a map can hold more bindings than actions
  // because one action may have several.
  const size_t actions[] = {21, 2, 10, 9}, bindings[] = {25, 2, 12, 11};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(maps[i]->actions().size(), actions[i]) << maps[i]->name();
    EXPECT_EQ(maps[i]->bindings().size(), bindings[i]) << maps[i]->name();
  }
  EXPECT_EQ(maps[0]->actions()[10]->name(), "mouseVelocity");
  EXPECT_EQ(maps[0]->bindings()[20].path, "<Keyboard>/f8");
  EXPECT_EQ(maps[2]->bindings()[9].path, "");
  EXPECT_EQ(q.VRLeftHand().Newaction(), q.m_VRLeftHand_Newaction);
  std::set<std::string> ids;
  size_t count = 0;
  for (const auto& m : maps) {
    ids.insert(m->id());
    ++count;
    for (const auto& a : m->actions()) ids.insert(a->id()), ++count;
    for (const auto& b : m->bindings()) ids.insert(b.id), ++count;
  }
  // The set drops repeats while count does not, so the two agree only if all 4 + 42 + 50 = 96 ids
  // differ, across maps, actions and bindings alike.
  EXPECT_EQ(ids.size(), count);
  // Only the two first-touch bindings belong to the touch scheme.
  engine::InputBinding mask;
  mask.groups = "Touch";
  engine::InputAction* action = nullptr;
  EXPECT_EQ(q.FindBinding(mask, action), 21);
  EXPECT_EQ(action, q.Keyboard().touchVelocity());
  EXPECT_NE(q.TouchScheme(), nullptr);
  q.TouchScheme();
  // Two calls but one lookup: the wrapper keeps the scheme's index after the first search.
  EXPECT_EQ(q.touchSchemeLookups, 1);
}

struct Receiver : InputActions_quom::IVRRightHandActions {
  int interacts = 0;
  void OnPosition(const InputCallbackContext&) override {}
  void OnRotation(const InputCallbackContext&) override {}
  void OnTrackingState(const InputCallbackContext&) override {}
  void OnHapticDevice(const InputCallbackContext&) override {}
  void OnMove(const InputCallbackContext&) override {}
  void OnSelect(const InputCallbackContext&) override {}
  void OnGrab(const InputCallbackContext&) override {}
  void OnInteract(const InputCallbackContext&) override { ++interacts; }
  void OnPause(const InputCallbackContext&) override {}
};

TEST_F(WrapperTest, SetCallbacksTwiceSubscribesOnceAndNoneUnsubscribes) {
  InputActions_quom q;
  Receiver r;
  q.VRRightHand().SetCallbacks(&r);
  // The second call has to drop the first subscription before adding its own; otherwise the count
  // would be 2 and one press would reach the receiver twice.
  q.VRRightHand().SetCallbacks(&r);
  EXPECT_EQ(q.VRRightHand().Interact()->performed.Count(), 1u);
  EXPECT_EQ(q.VRRightHand().Interact()->canceled.Count(), 1u);
  q.VRRightHand().SetCallbacks(nullptr);
  EXPECT_EQ(q.VRRightHand().Interact()->started.Count(), 0u);
  EXPECT_EQ(q.m_VRRightHandActionsCallbackInterface, nullptr);
}

TEST_F(WrapperTest, WrappersKeepTheirOwnEnableStateAndTheKeyboardReachesThem) {
  InputActions_quom one, two;
  one.Enable();
  two.Enable();
  // Enabling is kept per wrapper and per map, so this touches neither the other wrapper's keyboard
  // map nor this wrapper's right-hand map.
  one.Keyboard().Disable();
  EXPECT_FALSE(one.Keyboard().enabled());
  EXPECT_TRUE(two.Keyboard().enabled());
  EXPECT_TRUE(one.VRRightHand().enabled());
  int right = 0, left = 0;
  two.Keyboard().rightInteract()->performed.Add([&](const InputCallbackContext&) { ++right; });
  two.Keyboard().leftInteract()->performed.Add([&](const InputCallbackContext&) { ++left; });
  // This only changes the device state; the handlers run inside InputActionUpdate::Run.
  engine::Input::SetMouseButton(1, true);
  engine::InputActionUpdate::Run();
  EXPECT_EQ(right, 1);
  EXPECT_EQ(left, 0);
}

TEST_F(WrapperTest, SimulatedControllerPosesAndTriggerReachTheRightHandMap) {
  engine::XR::StartSimulated();
  InputActions_quom q;
  q.Enable();
  int presses = 0;
  q.VRRightHand().Interact()->performed.Add([&](const InputCallbackContext&) { ++presses; });
  engine::XR::Update(0.02f);
  engine::InputActionUpdate::Run();
  EXPECT_GT(q.VRRightHand().Position()->ReadValue<engine::Vector3>().y, 1.0f);
  engine::Input::SetKey(engine::KeyCode::SPACE, true);
  engine::XR::Update(0.02f);
  engine::InputActionUpdate::Run();
  EXPECT_EQ(presses, 0);  // the headset takes keys only while the game asks for VR input
  // Space has been held since before this switch, yet it counts as a new press once the headset
  // starts to read it.
  engine::XR::SetVRInputActive(true);
  engine::XR::Update(0.02f);
  engine::InputActionUpdate::Run();
  EXPECT_EQ(presses, 1);
}

TEST_F(WrapperTest, AMissingFileMapOrActionLogsOneLineAndLeavesTheWrapperUnusable) {
  std::string text;
  ASSERT_TRUE(engine::ReadTextFile(engine::InputActionAsset::ContentPath("inputActions_quom"), text));
  engine::Json asset = engine::Json::parse(text);
  engine::Json noMap = asset;
  // Index 1 is the "VR Head" map, the name the log line must give.
  noMap["maps"].erase(1);
  engine::Json noAction = asset;
  noAction["maps"][2]["actions"].erase(2);
  noAction["maps"][2]["bindings"].erase(3);
  struct Case { std::string text; const char* line; };
  const Case cases[] = {{"[broken", "test.json"},
                        {noMap.dump(), "no map \"VR Head\""},
                        {noAction.dump(), "no action \"Tracking State\" in the map \"VR LeftHand\""}};
  for (const Case& c : cases) {
    // The capture has to exist before the wrapper, because the constructor does the parsing and
    // logging.
    engine::LogCapture log;
    InputActions_quom q(c.text, "test.json");
    EXPECT_FALSE(q.usable());
    // Actions of an unusable wrapper are null, so callers must check before dereferencing them,
    // while Enable and SetCallbacks still accept the call.
    EXPECT_EQ(q.Keyboard().movement(), nullptr);
    // Loading stops at the first problem, hence one line; the ASSERT also keeps lines()[0] from
    // being read on an empty list.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(c.line), std::string::npos) << log.lines()[0].text;
    q.Enable();
    q.Keyboard().SetCallbacks(nullptr);  // binds nothing, breaks nothing
  }
}

}  // namespace
