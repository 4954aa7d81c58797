// The XR layer on a runtime behind the installed loader (the test runtime): the session's life,
// what reaches the device layer, and the way back to the simulated headset when the runtime
// refuses or is lost. No GL context here: the sessions are headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <openxr/openxr.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputActions.h"
#include "engine/xr/SessionTestKit.h"

namespace engine {
namespace {

namespace rt = quom_test_xr;

// Reads one input control by its path. The assertions below take what they need from the four
// components: a button or an axis in x, a stick's second axis in y, a rotation in x to w. Nothing
// here reports a failed lookup, so a mistyped path shows only through the value that is compared.
Vector4 Control(const std::string& path) {
  Vector4 v;
  InputControls::Read(path, v);
  return v;
}

using OpenXRSessionTest = XRSessionTest;

TEST_F(OpenXRSessionTest, ASessionReachesFocusRunsItsFramesAndEndsAtTheGamesEnd) {
  // The capture has to exist before the start, because the line naming the runtime and the system
  // is logged while the session comes up.
  LogCapture log;
  StartFocused();
  EXPECT_TRUE(log.HasLine("[XR] OpenXR runtime Quom Test Runtime, system Quom Test Headset")) << log.lines().size();
  EXPECT_EQ(log.Count("[XR]"), 1u);
  EXPECT_FALSE(XR::simulated());
  EXPECT_EQ(rt::record().graphics, "headless");
  EXPECT_EQ(XR::GetDeviceAtXRNode(XRNode::HEAD).name(), "Quom Test Headset");
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RIGHT_HAND).characteristics() & uint32_t(InputDeviceCharacteristics::SIMULATED));
  // Each game frame is one frame of the runtime's: waited, begun and ended.
  const uint64_t waited = rt::record().framesWaited;
  Frames(5);
  EXPECT_EQ(rt::record().framesWaited, waited + 5);
  // Equal totals, not only equal growth over the five frames, so the frames that led up to focus
  // were closed as well.
  EXPECT_EQ(rt::record().framesEnded, rt::record().framesWaited);

  XR::EndSession();
  EXPECT_TRUE(log.HasLine("[XR] OpenXR session ended")) << rt::CallList();
  // The runtime lists only its lifecycle calls. Waits, polls and the destruction of spaces are not
  // in the list, so these four names stand next to each other even if frames ran between them.
  const std::string calls = rt::CallList();
  EXPECT_NE(calls.find("xrRequestExitSession, xrEndSession, xrDestroySession, xrDestroyInstance"), std::string::npos) << calls;
  EXPECT_FALSE(rt::record().instanceLive);
  EXPECT_TRUE(XR::simulated());
  EXPECT_EQ(rt::MisuseList(), "");
}

TEST_F(OpenXRSessionTest, ARefusingRuntimeLeavesTheSimulatedHeadsetWithOneLine) {
  // The setter is a plain function pointer, so the lambdas in the table can capture nothing and
  // work only on the config they are given. Cases that name no manifest use the test runtime's.
  struct Case {
    const char* what;
    void (*set)(rt::Config&);
    const char* line;
    const char* manifest = QUOM_TEST_XR_MANIFEST;
  };
  const Case cases[] = {
      {"a manifest naming no runtime", [](rt::Config&) {},
       "[XR] The OpenXR runtime could not be loaded: using the simulated XR device", "/nonexistent/quom_runtime.json"},
      {"a refused instance", [](rt::Config& c) { c.instanceResult = XR_ERROR_RUNTIME_FAILURE; },
       "[XR] The OpenXR runtime refused an instance (XR_ERROR_RUNTIME_FAILURE): using the simulated XR device"},
      {"no headset", [](rt::Config& c) { c.hasHeadset = false; },
       "[XR] OpenXR runtime Quom Test Runtime has no headset (XR_ERROR_FORM_FACTOR_UNAVAILABLE): using the simulated XR device"},
      {"a refused session", [](rt::Config& c) { c.sessionResult = XR_ERROR_LIMIT_REACHED; },
       "[XR] OpenXR runtime Quom Test Runtime, system Quom Test Headset: the session was refused (XR_ERROR_LIMIT_REACHED): "
       "using the simulated XR device"},
      {"none of the game's profiles", [](rt::Config& c) { c.profiles = {"/interaction_profiles/khr/generic"}; },
       "[XR] OpenXR runtime Quom Test Runtime, system Quom Test Headset: it takes none of the controllers' profiles: using "
       "the simulated XR device"},
      // Last: the loader keeps the extensions it read when it loaded the runtime until an
      // instance is made, so a runtime that offers less from one case to the next would
      // confuse the next case (no real runtime changes its offer while loaded).
      {"no session without graphics", [](rt::Config& c) { c.offerHeadless = false; },
       "[XR] The OpenXR runtime does not offer XR_MND_headless: using the simulated XR device"},
  };
  for (const Case& c : cases) {
    // The reset restores the default config, so it comes before the case's own change, and both
    // come before the start, which is when the instance and the session read the config.
    rt::Reset();
    XR::Reset();
    c.set(rt::config());
    // Set again for each case: the first one points the loader at a missing file, and that value
    // would otherwise still be in the environment for the next.
    setenv("XR_RUNTIME_JSON", c.manifest, 1);
    LogCapture log;
    XR::Start();
    // Several frames, so that a fallback that tried again or logged again each frame would fail
    // the count of one line below.
    Frames(3);
    EXPECT_TRUE(log.HasLine(c.line)) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_EQ(log.Count("[XR]"), 1u) << c.what;
    EXPECT_TRUE(XR::simulated()) << c.what;
    EXPECT_EQ(XR::GetDeviceAtXRNode(XRNode::RIGHT_HAND).name(), "Simulated XR Controller - Right") << c.what;
    EXPECT_FALSE(rt::record().instanceLive) << c.what;
    EXPECT_EQ(rt::MisuseList(), "") << c.what;
  }
  // The loader drops what it read of the runtime with a refused instance.
  rt::Reset();
  XR::Reset();
  rt::config().instanceResult = XR_ERROR_RUNTIME_FAILURE;
  XR::Start();
}

// Each case starts a focused session, takes it away in a different manner and runs five frames.
// The game must count all five, log one line and end on the simulated devices with no instance
// left in the runtime.
TEST_F(OpenXRSessionTest, ALostOrEndedSessionMidGameFallsBackOnceAndTheFramesGoOn) {
  struct Case {
    const char* what;
    void (*lose)();
    const char* line;
  };
  const Case cases[] = {
      {"session loss pending", [] { rt::LoseSession(false); },
       "[XR] The OpenXR runtime lost the session: using the simulated XR device"},
      {"session lost inside a frame", [] { rt::LoseSession(true); },
       "[XR] The OpenXR runtime lost the session: using the simulated XR device"},
      {"instance lost", [] { rt::LoseInstance(); }, "[XR] The OpenXR runtime was lost: using the simulated XR device"},
      {"the runtime ends the session", [] { rt::StopSession(false); },
       "[XR] The OpenXR runtime ended the session: using the simulated XR device"},
  };
  for (const Case& c : cases) {
    rt::Reset();
    XR::Reset();
    // An assertion that fails inside this helper returns from the helper only. The case would go
    // on and fail again below with its own name.
    StartFocused();
    // Made after the start, so the line that greets the runtime is not among those counted and the
    // fallback's line must be the only one.
    LogCapture log;
    c.lose();
    const uint64_t frames = Time::frameCount();
    Frames(5);
    EXPECT_EQ(Time::frameCount(), frames + 5) << c.what;
    EXPECT_TRUE(log.HasLine(c.line)) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_EQ(log.Count("[XR]"), 1u) << c.what;
    EXPECT_TRUE(XR::simulated()) << c.what;
    EXPECT_TRUE(XR::GetDeviceAtXRNode(XRNode::HEAD).isValid()) << c.what;
    EXPECT_EQ(XR::GetDeviceAtXRNode(XRNode::HEAD).name(), "Simulated XR Head") << c.what;
    EXPECT_FALSE(rt::record().instanceLive) << c.what;
    EXPECT_EQ(rt::MisuseList(), "") << c.what;
  }
}

// The runtime stops a focused session and offers it again. The game has to end it and begin it
// anew on the same session, without falling back to the simulated devices.
TEST_F(OpenXRSessionTest, ARuntimeThatStopsAndIsReadyAgainKeepsTheHeadset) {
  StartFocused();
  LogCapture log;
  rt::StopSession(true);
  Frames(1);
  EXPECT_FALSE(XR::sessionFocused());
  // After the new begin the runtime climbs one state for each ended frame: synchronized, visible,
  // focused. Ten frames leave room for that and for the game to poll the events.
  for (int i = 0; i < 10 && !XR::sessionFocused(); ++i) Frames(1);
  EXPECT_TRUE(XR::sessionFocused()) << rt::CallList();
  EXPECT_FALSE(XR::simulated());
  EXPECT_EQ(log.Count("[XR]"), 0u);
  const std::string calls = rt::CallList();
  // The two names side by side show that the session was neither destroyed nor created again
  // between its end and its new begin.
  EXPECT_NE(calls.find("xrEndSession, xrBeginSession"), std::string::npos) << calls;
  EXPECT_EQ(rt::MisuseList(), "");
}

TEST_F(OpenXRSessionTest, HeadAndControllerPosesAndButtonsReachTheDeviceLayer) {
  StartFocused();
  // Needed for the button checks: the end of this test shows the same controls resting at zero
  // once this is off.
  XR::SetVRInputActive(true);
  rt::Pose head;
  head.position[0] = 0.1f, head.position[1] = 1.7f, head.position[2] = 0.3f;
  // A quaternion holds the half angle: sin 22.5 degrees is 0.3827 and cos 22.5 degrees is 0.9239.
  // The pose is given in the game's frame, so the runtime mirrors it into its own and the game
  // must mirror it back to the same numbers.
  head.rotation[1] = 0.38268343f, head.rotation[3] = 0.92387953f;  // 45 degrees about up
  rt::SetHeadPose(head, rt::Frame::GAME);
  rt::Pose grip, aim;
  grip.position[0] = 0.3f, grip.position[1] = 1.2f, grip.position[2] = 0.4f;
  aim.position[0] = 0.31f, aim.position[1] = 1.21f, aim.position[2] = 0.45f;
  aim.rotation[0] = 0.25881905f, aim.rotation[3] = 0.96592583f;  // 30 degrees about right
  rt::SetHandPose(rt::RIGHT, grip, aim, rt::Frame::GAME);
  rt::SetControl(rt::RIGHT, "trigger", 0.75f);
  rt::SetControl(rt::RIGHT, "primary2DAxis", 0.5f, -0.25f);
  rt::SetControl(rt::LEFT, "secondaryButton", 1);
  Frames(1);
  const float eps = 1e-4f;
  auto near3 = [&](const Vector4& v, float x, float y, float z) {
    return std::fabs(v.x - x) < eps && std::fabs(v.y - y) < eps && std::fabs(v.z - z) < eps;
  };
  EXPECT_TRUE(near3(Control("<XRHMD>/centerEyePosition"), 0.1f, 1.7f, 0.3f));
  const Vector4 headRotation = Control("<XRHMD>/centerEyeRotation");
  EXPECT_NEAR(headRotation.y, 0.38268343f, eps);
  EXPECT_NEAR(headRotation.w, 0.92387953f, eps);
  EXPECT_TRUE(near3(Control("<XRController>{RightHand}/devicePosition"), 0.3f, 1.2f, 0.4f));
  EXPECT_TRUE(near3(Control("<XRController>{RightHand}/pointerPosition"), 0.31f, 1.21f, 0.45f));
  EXPECT_NEAR(Control("<XRController>{RightHand}/pointerRotation").x, 0.25881905f, eps);
  EXPECT_EQ(Control("<XRController>{RightHand}/trackingState").x, float(kXRTrackingPosition | kXRTrackingRotation));
  EXPECT_FLOAT_EQ(Control("<XRController>{RightHand}/trigger").x, 0.75f);
  // The test set only the trigger, to 0.75. The button has to follow from that value.
  EXPECT_EQ(Control("<XRController>{RightHand}/triggerButton").x, 1.0f);
  EXPECT_FLOAT_EQ(Control("<XRController>{RightHand}/primary2DAxis").y, -0.25f);
  EXPECT_EQ(Control("<XRController>{LeftHand}/secondaryButton").x, 1.0f);
  EXPECT_EQ(Control("<XRController>{RightHand}/secondaryButton").x, 0.0f);

  // Out of VR the buttons rest and the poses go on.
  XR::SetVRInputActive(false);
  // The runtime still holds the trigger at 0.75 and the left button down, so the zeros below come
  // from the game's side, while the moved grip shows that poses still pass.
  grip.position[0] = 0.2f;
  rt::SetHandPose(rt::RIGHT, grip, aim, rt::Frame::GAME);
  Frames(1);
  EXPECT_EQ(Control("<XRController>{RightHand}/trigger").x, 0.0f);
  EXPECT_EQ(Control("<XRController>{LeftHand}/secondaryButton").x, 0.0f);
  EXPECT_NEAR(Control("<XRController>{RightHand}/devicePosition").x, 0.2f, eps);
}

TEST_F(OpenXRSessionTest, AControllerThatStopsTrackingStaysWhereItWasLastSeen) {
  StartFocused();
  rt::Pose grip;
  grip.position[0] = 0.3f, grip.position[1] = 1.1f, grip.position[2] = 0.2f;
  rt::SetHandPose(rt::LEFT, grip, grip, rt::Frame::GAME);
  Frames(1);
  // Tracking goes first and the hand moves after it, so a position of -5 appearing in the device
  // would mean that an untracked pose was used.
  rt::SetHandTracked(rt::LEFT, false);
  grip.position[0] = -5;  // not seen any more
  rt::SetHandPose(rt::LEFT, grip, grip, rt::Frame::GAME);
  Frames(2);
  XRInputDevice left = XR::GetDeviceAtXRNode(XRNode::LEFT_HAND);
  // These start at the opposite of what is expected, so a read that reports success without
  // writing its value fails the checks.
  bool    tracked = true;
  int32_t state   = -1;
  Vector3 position;
  EXPECT_TRUE(left.TryGetFeatureValue(XRFeature::IS_TRACKED, tracked));
  EXPECT_FALSE(tracked);
  EXPECT_TRUE(left.TryGetFeatureValue(XRFeature::TRACKING_STATE, state));
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(left.TryGetFeatureValue(XRFeature::DEVICE_POSITION, position));
  EXPECT_NEAR(position.x, 0.3f, 1e-4f);
  // The other hand goes on.
  EXPECT_EQ(Control("<XRController>{RightHand}/isTracked").x, 1.0f);
  // The runtime kept the -5 given while the hand was untracked, and it shows as soon as the pose
  // is valid again.
  rt::SetHandTracked(rt::LEFT, true);
  Frames(1);
  EXPECT_NEAR(Control("<XRController>{LeftHand}/devicePosition").x, -5.0f, 1e-4f);
}

TEST_F(OpenXRSessionTest, ControllersAreBoundThroughTheProfilesTheRuntimeTakes) {
  // A runtime that knows only the simple controller: the other suggestions are refused, the
  // simple one is bound, and its select button is the trigger.
  rt::config().profiles = {"/interaction_profiles/khr/simple_controller"};
  // The touch controller comes first, but its suggestions are refused with the profile list above,
  // so it has none and the runtime binds the second entry.
  rt::config().controllerProfiles = {"/interaction_profiles/oculus/touch_controller", "/interaction_profiles/khr/simple_controller"};
  LogCapture log;
  XR::SetDiagnostics(true);
  StartFocused();
  XR::SetVRInputActive(true);
  // Only accepted suggestions are recorded, so the size is the number of profiles the runtime
  // took, not the number the game tried.
  EXPECT_EQ(rt::record().suggested.size(), 1u);
  EXPECT_EQ(rt::record().boundProfile[rt::RIGHT], "/interaction_profiles/khr/simple_controller");
  EXPECT_TRUE(log.HasLine("[XR] Interaction profiles: left hand /interaction_profiles/khr/simple_controller, right hand "
                          "/interaction_profiles/khr/simple_controller"));
  EXPECT_TRUE(log.Contains("[XR] The runtime took no bindings for /interaction_profiles/oculus/touch_controller"));
  EXPECT_TRUE(log.Contains("[XR] Runtime Quom Test Runtime, system Quom Test Headset"));
  // The runtime turns this into a fully pulled trigger, and the simple controller's select click
  // is read from the trigger at half travel.
  rt::SetControl(rt::RIGHT, "triggerButton", 1);
  Frames(1);
  EXPECT_EQ(Control("<XRController>{RightHand}/triggerButton").x, 1.0f);

  // A controller switched off leaves its node; it comes back as a new device.
  XRInputDevice before = XR::GetDeviceAtXRNode(XRNode::LEFT_HAND);
  rt::SetHandConnected(rt::LEFT, false);
  Frames(1);
  EXPECT_FALSE(before.isValid());
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::LEFT_HAND).isValid());
  EXPECT_TRUE(XR::GetDeviceAtXRNode(XRNode::RIGHT_HAND).isValid());
  EXPECT_TRUE(log.HasLine("[XR] Interaction profiles: left hand none, right hand /interaction_profiles/khr/simple_controller"));
  rt::SetHandConnected(rt::LEFT, true);
  Frames(1);
  EXPECT_TRUE(XR::GetDeviceAtXRNode(XRNode::LEFT_HAND).isValid());
  // The old handle must stay dead after the reconnection: the node holds a new device and does not
  // revive the former one.
  EXPECT_FALSE(before.isValid());
  EXPECT_EQ(rt::MisuseList(), "");
}

}  // namespace
}  // namespace engine
