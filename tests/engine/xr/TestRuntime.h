#pragma once
// The controls of the test runtime (tests/engine/xr/runtime): what it offers, what it refuses,
// the head and controller it plays, and what the game asked of it. The runtime is a shared
// library the OpenXR loader loads through its manifest (XR_RUNTIME_JSON); the suites link the
// same library, so these functions reach the very state the loader's calls work on.
//
// Poses come in two frames: OPENXR is the runtime's own (right-handed, y up, -z forward), GAME is
// the one the game's XR devices report (left-handed, y up, +z forward), which the runtime turns
// into its own. Scripts (QUOM_TEST_XR_SCRIPT, or LoadScript) use the game's frame and the game's
// control paths, as input scripts do.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quom_test_xr {

enum class Frame { OPENXR, GAME };
enum Hand { LEFT = 0, RIGHT = 1 };

struct Pose {
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
};

// What the runtime is. Reset() restores these defaults; change them before the game starts its
// XR layer (the instance and the session read them when they are made).
struct Config {
  std::string runtimeName = "Quom Test Runtime";
  std::string systemName  = "Quom Test Headset";
  // Extensions offered.
  bool offerOpenGL   = true;  // XR_KHR_opengl_enable
  bool offerEgl      = true;  // XR_MNDX_egl_enable
  bool offerHeadless = true;  // XR_MND_headless
  int32_t instanceResult = 0;  // an XrResult: a failure refuses the instance
  bool    hasHeadset     = true;
  int32_t sessionResult  = 0;  // an XrResult: a failure refuses the session
  uint32_t minGLVersionMajor = 3, minGLVersionMinor = 0;
  bool offerStage = true;
  // GL internal formats offered for swapchains, best first; refused ones are listed but fail
  // at creation.
  std::vector<int64_t> swapchainFormats = {0x8C43 /*GL_SRGB8_ALPHA8*/, 0x8058 /*GL_RGBA8*/};
  std::vector<int64_t> refusedFormats;
  // Interaction profiles the runtime takes bindings for; the ones it knows are the simple
  // controller, the touch controller and the index controller.
  std::vector<std::string> profiles = {"/interaction_profiles/khr/simple_controller",
                                       "/interaction_profiles/oculus/touch_controller",
                                       "/interaction_profiles/valve/index_controller"};
  // The profiles the controllers can be used as, best first: the first with suggested
  // bindings is bound at attach.
  std::vector<std::string> controllerProfiles = {"/interaction_profiles/oculus/touch_controller",
                                                 "/interaction_profiles/khr/simple_controller"};
  bool     autoFocus = true;   // after the first frame: synchronized, visible, focused, a state a frame
  uint32_t eyeWidth = 64, eyeHeight = 48;
  double   framePeriod = 1.0 / 60;  // seconds
  float    ipd = 0.064f;            // metres
};

// What the game asked and submitted.
struct Record {
  std::vector<std::string> calls;     // lifecycle calls in order ("xrCreateSession", "xrBeginSession" ...)
  std::vector<std::string> misuses;   // calls made when the API forbids them, with why
  std::vector<std::string> enabledExtensions;
  std::string graphics;               // the session's binding: "headless", "xlib" or "egl"
  std::map<std::string, std::vector<std::string>> suggested;  // profile -> "action path" per binding
  std::string boundProfile[2];        // per hand; "" when none
  std::vector<int64_t> swapchainFormats;  // formats of the swapchains made
  uint64_t framesWaited = 0, framesEnded = 0, layersSubmitted = 0;
  uint32_t eyeCentre[2] = {0, 0};     // RGBA of each eye's last submitted image at its centre
  Pose     viewPose[2];               // each eye's last submitted pose (OpenXR frame)
  float    viewFov[2][4] = {};        // left, right, up, down angles (radians)
  struct Haptic { int hand; float amplitude; int64_t duration; };
  std::vector<Haptic> haptics;
  int32_t  sessionState = 0;          // an XrSessionState
  bool     sessionLive = false, instanceLive = false, exitRequested = false;
};

// Defaults, no script, no live objects (a live instance or session is dropped).
void Reset();
Config& config();
const Record& record();
// The calls' names in order, joined with ", " (a readable assertion message).
std::string CallList();
std::string MisuseList();

// [Head and controllers]
void SetHeadPose(const Pose& pose, Frame frame);
void SetHandPose(Hand hand, const Pose& grip, const Pose& aim, Frame frame);
void SetHandTracked(Hand hand, bool tracked);   // false: its poses stop being valid
void SetHeadTracked(bool tracked);
// A physical control of a controller as the game's device layer names it ("triggerButton",
// "grip", "primary2DAxis", "secondaryButton" ...), as a script record sets it.
void SetControl(Hand hand, const std::string& control, float x, float y = 0);
// A controller switched off (no profile bound) or on again; queues a profile change.
void SetHandConnected(Hand hand, bool connected);
// A script in the input-script format ([{"t": s, "path": "<XRController>{RightHand}/trigger",
// "value": 1}, ...]); its time starts at the session's first frame. False (and why) on bad text.
bool LoadScript(const std::string& text, std::string& outError);

// [Session events]
// Queues a session state change as if the runtime went there (any state, from any state).
void PushSessionState(int32_t xrSessionState);
// The runtime stops the session on its own (as when the user leaves the app from the
// headset's menu): it goes down to stopping; after the game ends the session it is ready again
// when readyAgain is set, else it sends exiting.
void StopSession(bool readyAgain);
// The session is about to be lost: now (a loss-pending event; every later call on it fails
// with XR_ERROR_SESSION_LOST), or in the middle of the next frame (at its xrBeginFrame).
void LoseSession(bool midFrame);
// The instance is about to be lost (an instance-loss event; later calls fail).
void LoseInstance();

}  // namespace quom_test_xr
