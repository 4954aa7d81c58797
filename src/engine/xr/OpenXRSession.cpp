// A session on an OpenXR runtime through the installed loader.
//
// [SECTION] Helpers
// [SECTION] Opening
// [SECTION] Actions
// [SECTION] Swapchains
// [SECTION] Events and frames
// [SECTION] Eyes
// [SECTION] Ending
#include "engine/xr/OpenXRSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/xr/OpenXRGraphics.h"

#include <openxr/openxr_reflection.h>
#include "engine/xr/SessionMachine.h"
#include "engine/xr/XR.h"

namespace engine {

// [SECTION] Helpers

namespace {

// Runs one headset session from opening to exit and turns what the runtime reports into the game's
// poses and controls. Open builds the instance, session, spaces, actions and swapchains in that
// order, as each needs the ones before it. Per frame, Input drains events, begins a frame and
// reads the devices; the eye pass then draws both eyes, and Render hands them to the runtime.
// These steps share the frame flags, the last seen poses and a failure line: once that line is
// set, frames and input stop. End asks the runtime for an orderly exit, and the destructor frees
// the handles.
constexpr const char* kFallback = ": using the simulated XR device";
// The header names it only where the window-system headers are in (OpenXRGraphics.cpp).
constexpr const char* kEglExtension = "XR_MNDX_egl_enable";
// Where a standing player's eyes are above the floor, for a runtime without a stage: its local
// space starts at the head.
constexpr float kStandingEyeHeight = 1.6f;
// GL internal formats for the eyes, best first: the engine renders in gamma space, so an sRGB
// image shows its bytes as they are.
constexpr int64_t kSwapchainFormats[] = {0x8C43 /*GL_SRGB8_ALPHA8*/, 0x8058 /*GL_RGBA8*/, 0x8C41 /*GL_SRGB8*/,
                                         0x8051 /*GL_RGB8*/};

// The result's name from the headers, so it can be told even without an instance.
std::string ResultName(XrResult r) {
  // The reflection header's list macro expands to one case per result it knows, so names follow
  // the installed headers. A code newer than those headers falls to the default and shows as its
  // number.
  switch (r) {
#define QUOM_XR_RESULT_NAME(name, value) \
  case name: return #name;
    XR_LIST_ENUM_XrResult(QUOM_XR_RESULT_NAME)
#undef QUOM_XR_RESULT_NAME
    default: return "XrResult " + std::to_string(int(r));
  }
}

// OpenXR is right-handed with -z forward; the game is left-handed with +z forward: a point
// mirrors its z, a rotation its x and y.
Vector3    ToGame(const XrVector3f& v) { return Vector3(v.x, v.y, -v.z); }
// A mirror flips the sense of turns about x and y. A quarter turn to the left about y is (0,
// 0.707, 0, 0.707) in OpenXR and becomes (0, -0.707, 0, 0.707), still a turn to the left in the
// game. Normalizing takes out the rounding error of the runtime's floats.
Quaternion ToGame(const XrQuaternionf& q) { return Quaternion::Normalize(Quaternion(-q.x, -q.y, q.z, q.w)); }

// Position and rotation are judged apart. If only the orientation is valid, the rotation is new,
// the position stays at the last seen one, and trackingState holds just the rotation bit, so a
// reader can tell a held value from a fresh one.
XRPose ToGame(const XrSpaceLocation& l, const XRPose& last) {
  XRPose p = last;  // what is not known stays where it was last seen
  p.trackingState = 0;
  if (l.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) {
    p.position = ToGame(l.pose.position);
    p.trackingState |= kXRTrackingPosition;
  }
  if (l.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) {
    p.rotation = ToGame(l.pose.orientation);
    p.trackingState |= kXRTrackingRotation;
  }
  return p;
}

bool HasExtension(const std::vector<XrExtensionProperties>& list, const char* name) {
  return std::any_of(list.begin(), list.end(), [&](const XrExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// The controls of the game's XR devices, as actions of one set.
enum ActionId {
  // The order is shared: these ids index kActions, Impl::actions and both columns of each row in
  // kProfiles. Moving or inserting one means changing all the tables alike, or a control silently
  // reads another's binding. ACTION_COUNT must stay last, as it sizes the arrays.
  GRIP_POSE, AIM_POSE, TRIGGER, SQUEEZE, STICK, STICK_CLICK, PRIMARY, SECONDARY, MENU, HAPTIC, ACTION_COUNT
};
struct ActionInfo {
  const char*  name;
  const char*  localized;
  XrActionType type;
};
// An id added without its row still compiles, as the array has a fixed size, but leaves a null
// name for MakeActions to copy.
constexpr ActionInfo kActions[ACTION_COUNT] = {
    {"grip_pose", "Grip pose", XR_ACTION_TYPE_POSE_INPUT},
    {"aim_pose", "Aim pose", XR_ACTION_TYPE_POSE_INPUT},
    {"trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT},
    {"grip", "Grip", XR_ACTION_TYPE_FLOAT_INPUT},
    {"stick", "Stick", XR_ACTION_TYPE_VECTOR2F_INPUT},
    {"stick_click", "Stick click", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"primary_button", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"secondary_button", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"haptic", "Haptic", XR_ACTION_TYPE_VIBRATION_OUTPUT},
};

// Suggested bindings: per profile, the component each action reads on a hand ("" for none).
struct ProfileBindings {
  const char* path;
  // Each component is joined to the hand's path with a slash: "/user/hand/left" and
  // "input/x/click" give "/user/hand/left/input/x/click". Use "" for an absent control, not a
  // shorter row: the slots left over would be null pointers, and MakeActions reads the first
  // character of each.
  const char* left[ACTION_COUNT];
  const char* right[ACTION_COUNT];
};
// Fills the first two slots of a column, GRIP_POSE and AIM_POSE, so the next string in each row
// belongs to TRIGGER.
#define QUOM_XR_POSES "input/grip/pose", "input/aim/pose"
// Some rows bind a click to a float action, such as select/click to TRIGGER or squeeze/click to
// SQUEEZE. The runtime converts these, so such a control reads 0 or 1 with nothing between.
const ProfileBindings kProfiles[] = {
    {"/interaction_profiles/khr/simple_controller",
     {QUOM_XR_POSES, "input/select/click", "", "", "", "", "", "input/menu/click", "output/haptic"},
     {QUOM_XR_POSES, "input/select/click", "", "", "", "", "", "input/menu/click", "output/haptic"}},
    {"/interaction_profiles/oculus/touch_controller",
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/value", "input/thumbstick", "input/thumbstick/click",
      "input/x/click", "input/y/click", "input/menu/click", "output/haptic"},
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/value", "input/thumbstick", "input/thumbstick/click",
      "input/a/click", "input/b/click", "", "output/haptic"}},
    {"/interaction_profiles/valve/index_controller",
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/value", "input/thumbstick", "input/thumbstick/click",
      "input/a/click", "input/b/click", "", "output/haptic"},
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/value", "input/thumbstick", "input/thumbstick/click",
      "input/a/click", "input/b/click", "", "output/haptic"}},
    {"/interaction_profiles/htc/vive_controller",
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/click", "input/trackpad", "input/trackpad/click", "", "",
      "input/menu/click", "output/haptic"},
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/click", "input/trackpad", "input/trackpad/click", "", "",
      "input/menu/click", "output/haptic"}},
    {"/interaction_profiles/microsoft/motion_controller",
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/click", "input/thumbstick", "input/thumbstick/click", "", "",
      "input/menu/click", "output/haptic"},
     {QUOM_XR_POSES, "input/trigger/value", "input/squeeze/click", "input/thumbstick", "input/thumbstick/click", "", "",
      "input/menu/click", "output/haptic"}},
};
#undef QUOM_XR_POSES

// Index 0 is left and 1 is right, as in handPath, the spaces, boundProfile and the devices' hands.
const char* const kHandPaths[2] = {"/user/hand/left", "/user/hand/right"};

}  // namespace

// Owns all the handles of one session and is destroyed whether or not Open went through, so each
// handle starts null and cleanup can cope with a half-built session. The eye pass captures this
// object's address, so it must not move while that pass is set.
struct OpenXRSession::Impl {
  bool        diagnostics = false;
  // failure is empty while all is well. Once set it is not cleared, and Input, DrawEyes and Render
  // then do nothing.
  std::string runtimeName, systemName, failure;

  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system   = XR_NULL_SYSTEM_ID;
  XrSession  session  = XR_NULL_HANDLE;
  XrSpace    appSpace = XR_NULL_HANDLE, viewSpace = XR_NULL_HANDLE;
  bool       stage    = false;
  Graphics::NativeContext context;  // api NONE: a headless session
  XrEnvironmentBlendMode  blendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  SessionMachine          machine;
  bool                    finished = false;  // the runtime ended the session the game asked to end
  bool                    opened   = false;  // Open went through: profile changes are news

  // actions
  XrActionSet actionSet = XR_NULL_HANDLE;
  XrAction    actions[ACTION_COUNT] = {};
  XrPath      handPath[2] = {XR_NULL_PATH, XR_NULL_PATH};
  XrSpace     gripSpace[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE}, aimSpace[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE};
  // Empty when the hand has no interaction profile; handBound is derived from that, and the hand's
  // buttons then rest.
  std::string boundProfile[2];
  std::vector<std::string> refusedProfiles;

  // frames and eyes
  XrFrameState frameState = XrStruct<XrFrameState>(XR_TYPE_FRAME_STATE);
  // True from a successful xrBeginFrame until EndFrame takes the frame over. The runtime wants
  // these calls in pairs, so this flag guards against ending a frame twice or leaving one open.
  bool         frameBegun = false;
  XrView       views[2]   = {XrStruct<XrView>(XR_TYPE_VIEW), XrStruct<XrView>(XR_TYPE_VIEW)};
  // Both are cleared when a frame begins. viewsKnown says the eye poses were located with valid
  // position and orientation; eyesDrawn says both images were filled and released, and only then
  // may EndFrame submit them.
  bool         viewsKnown = false, eyesDrawn = false;
  struct Eye {
    XrSwapchain                    swapchain = XR_NULL_HANDLE;
    int32_t                        width = 0, height = 0;
    // GL texture names that belong to the runtime and go with the swapchain. The camera draws into
    // target, the engine's own texture, and the result is copied to whichever image was acquired.
    std::vector<uint32_t>          images;
    std::shared_ptr<RenderTexture> target;
  } eyes[2];
  // Stays 0 until MakeSwapchains finds a format that works for both eyes, which is how it tells
  // success from an exhausted list.
  int64_t swapchainFormat = 0;

  XRSessionDevices last;  // the poses last seen

  ~Impl() { Destroy(); }

  bool graphics() const { return context.api != Graphics::NativeContext::Api::NONE; }
  std::string Name(XrResult r) const { return ResultName(r); }

  // A call failed while the session runs: the line to leave with. Losses have their own words.
  void Fail(const std::string& what, XrResult r) {
    // The first failure wins: later calls often fail as a consequence, and their words would hide
    // the cause.
    if (!failure.empty()) return;
    if (r == XR_ERROR_SESSION_LOST) failure = "[XR] The OpenXR runtime lost the session";
    else if (r == XR_ERROR_INSTANCE_LOST) failure = "[XR] The OpenXR runtime was lost";
    else failure = "[XR] OpenXR " + what + " failed (" + Name(r) + ")";
    // The suffix goes on every failure line, since End cuts exactly this many characters off
    // again.
    failure += kFallback;
  }
  bool Check(XrResult r, const char* what) {
    // Positive result codes count as success too. XR_SESSION_NOT_FOCUSED from xrSyncActions, for
    // instance, passes here and does not end the session.
    if (XR_SUCCEEDED(r)) return true;
    Fail(what, r);
    return false;
  }

  // Undoes the session's hold on the engine before freeing handles. The eye pass goes first
  // because its callback points at this object. Swapchains go before the session, and the session
  // before the instance that made it.
  void Destroy() {
    RenderSystem::SetEyePass(nullptr);
    // Covers a session that is still running, say after a failure or an unconfirmed exit; an
    // orderly stop has already given the pacing back in OnState.
    if (machine.running) Time::SetFramesPacedByDevice(false);
    if (graphics()) Graphics::SetVSync(true);
    for (Eye& e : eyes) {
      if (e.swapchain) xrDestroySwapchain(e.swapchain);
      e = Eye{};
    }
    // The spaces, actions and swapchains go with their session and instance.
    if (session) xrDestroySession(session);
    if (instance) xrDestroyInstance(instance);
    instance  = XR_NULL_HANDLE;
    session   = XR_NULL_HANDLE;
    actionSet = XR_NULL_HANDLE;
  }

  // [SECTION] Opening

  // Fills outLine and returns false when the runtime or its headset cannot be used.
  bool Open(std::string& outLine) {
    // The usual two calls: the first asks for the count, the second fills the list. With the
    // loader unable to reach a runtime, the first one already fails.
    uint32_t count = 0;
    if (XR_FAILED(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr))) {
      outLine = "[XR] The OpenXR runtime could not be loaded";
      outLine += kFallback;
      return false;
    }
    // Each element needs its type set before the runtime will fill it. Should the second call
    // fail, the list is emptied, and the check below then reports the first wanted extension as
    // not offered.
    std::vector<XrExtensionProperties> offered(count, XrStruct<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    if (XR_FAILED(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, offered.data()))) count = 0;
    offered.resize(count);

    // The binding the game's context allows: GLX, EGL, or none without a context.
    if (Graphics::ready()) context = Graphics::nativeContext();
    std::vector<const char*> wanted;
    switch (context.api) {
      case Graphics::NativeContext::Api::GLX: wanted = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME}; break;
      case Graphics::NativeContext::Api::EGL:
        wanted = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, kEglExtension};
        break;
      case Graphics::NativeContext::Api::NONE:
        // Graphics that are up but have no usable native context are refused. Going on would open
        // a headless session, and the game would draw nothing in the headset.
        if (Graphics::ready()) {
          outLine = std::string("[XR] The game's GL context is not one an OpenXR runtime can draw into") + kFallback;
          return false;
        }
        wanted = {XR_MND_HEADLESS_EXTENSION_NAME};
        break;
    }
    // Checked by hand so the line can name the missing extension; xrCreateInstance would refuse
    // the whole list with a single code.
    for (const char* name : wanted)
      if (!HasExtension(offered, name)) {
        outLine = std::string("[XR] The OpenXR runtime does not offer ") + name + kFallback;
        return false;
      }

    XrInstanceCreateInfo info = XrStruct<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    // The structure starts zeroed and at most size minus one characters are copied, so the last
    // byte remains as terminator.
    std::strncpy(info.applicationInfo.applicationName, "quom", XR_MAX_APPLICATION_NAME_SIZE - 1);
    std::strncpy(info.applicationInfo.engineName, "quom", XR_MAX_ENGINE_NAME_SIZE - 1);
    info.applicationInfo.applicationVersion = 1;
    info.applicationInfo.apiVersion         = XR_MAKE_VERSION(1, 0, 0);
    info.enabledExtensionCount              = uint32_t(wanted.size());
    info.enabledExtensionNames              = wanted.data();
    if (XrResult r = xrCreateInstance(&info, &instance); XR_FAILED(r)) {
      // After a refusal the handle is put back to null so that Destroy does not pass it to
      // xrDestroyInstance.
      instance = XR_NULL_HANDLE;
      outLine  = "[XR] The OpenXR runtime refused an instance (" + Name(r) + ")" + kFallback;
      return false;
    }
    XrInstanceProperties props = XrStruct<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    runtimeName = XR_SUCCEEDED(xrGetInstanceProperties(instance, &props)) ? props.runtimeName : "(unnamed)";

    XrSystemGetInfo systemInfo = XrStruct<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    if (XrResult r = xrGetSystem(instance, &systemInfo, &system); XR_FAILED(r)) {
      outLine = "[XR] OpenXR runtime " + runtimeName + " has no headset (" + Name(r) + ")" + kFallback;
      return false;
    }
    XrSystemProperties systemProps = XrStruct<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
    systemName = XR_SUCCEEDED(xrGetSystemProperties(instance, system, &systemProps)) ? systemProps.systemName : "(unnamed)";

    // The line is built whole in a temporary before it is assigned, so a caller may pass outLine
    // itself as the reason, as the ReadViews and MakeSpaces steps do.
    auto refuse = [&](const std::string& why) {
      outLine = "[XR] OpenXR runtime " + runtimeName + ", system " + systemName + ": " + why + kFallback;
      return false;
    };
    if (!ReadViews(outLine)) return refuse(outLine);
    if (graphics()) {
      // An extension function is not exported by the loader and has to be looked up through the
      // instance. The call is also required by the API: a session with a GL binding is refused if
      // the requirements were not asked for first.
      auto getRequirements = PFN_xrGetOpenGLGraphicsRequirementsKHR(nullptr);
      if (XR_FAILED(xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                          reinterpret_cast<PFN_xrVoidFunction*>(&getRequirements))) ||
          !getRequirements)
        return refuse("no GL requirements");
      XrGraphicsRequirementsOpenGLKHR req = XrStruct<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
      if (XrResult r = getRequirements(instance, system, &req); XR_FAILED(r)) return refuse("no GL requirements (" + Name(r) + ")");
      // The major number sits in the highest bits, then the minor, so a plain comparison orders
      // versions: 4.1 is below a required 4.3, and 4.5 is above it. The patch part is 0 on the
      // game's side.
      const XrVersion have = XR_MAKE_VERSION(context.glMajor, context.glMinor, 0);
      if (have < req.minApiVersionSupported)
        return refuse("it needs GL " + std::to_string(XR_VERSION_MAJOR(req.minApiVersionSupported)) + "." +
                      std::to_string(XR_VERSION_MINOR(req.minApiVersionSupported)) + ", the game has " +
                      std::to_string(context.glMajor) + "." + std::to_string(context.glMinor));
    }
    if (XrResult r = CreateSessionForContext(instance, system, context, &session); XR_FAILED(r)) {
      session = XR_NULL_HANDLE;
      return refuse("the session was refused (" + Name(r) + ")");
    }
    // The || chain stops at the first step that fails, with its reason in outLine. Swapchains come
    // last and only with graphics. What was made so far is freed when the caller drops the Impl.
    if (!MakeSpaces(outLine) || !MakeActions(outLine) || (graphics() && !MakeSwapchains(outLine))) return refuse(outLine);
    // Set only once nothing can fail any more, so the render system does not call into a session
    // that is half built.
    if (graphics()) RenderSystem::SetEyePass([this] { DrawEyes(); });
    return true;
  }

  bool ReadViews(std::string& why) {
    uint32_t count = 0;
    xrEnumerateEnvironmentBlendModes(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count, nullptr);
    std::vector<XrEnvironmentBlendMode> modes(count);
    // Opaque is taken wherever it is offered; otherwise the runtime's first mode is used, as its
    // list runs by preference. If the list is empty or cannot be read, blendMode keeps its
    // default, opaque.
    if (count && XR_SUCCEEDED(xrEnumerateEnvironmentBlendModes(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
                                                               count, &count, modes.data())))
      blendMode = std::find(modes.begin(), modes.end(), XR_ENVIRONMENT_BLEND_MODE_OPAQUE) != modes.end()
                      ? XR_ENVIRONMENT_BLEND_MODE_OPAQUE
                      : modes[0];
    XrViewConfigurationView configViews[2] = {XrStruct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW),
                                              XrStruct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW)};
    XrResult r = xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2, &count,
                                                   configViews);
    // The views are read in one call with room for two, so a runtime that needs more fails here
    // instead of writing past the array. A count below two is refused as well.
    if (XR_FAILED(r) || count != 2) {
      why = "no stereo view (" + Name(r) + ")";
      return false;
    }
    for (int e = 0; e < 2; ++e) {
      // The swapchains and eye targets take this size, and neither can be made with a side of
      // zero; a recommendation of 0 becomes 1.
      eyes[e].width  = int32_t(std::max<uint32_t>(1, configViews[e].recommendedImageRectWidth));
      eyes[e].height = int32_t(std::max<uint32_t>(1, configViews[e].recommendedImageRectHeight));
    }
    return true;
  }

  bool MakeSpaces(std::string& why) {
    uint32_t count = 0;
    xrEnumerateReferenceSpaces(session, 0, &count, nullptr);
    std::vector<XrReferenceSpaceType> types(count);
    if (count) xrEnumerateReferenceSpaces(session, count, &count, types.data());
    // A stage has its origin on the floor, so it is preferred. When the list cannot be read it is
    // empty, and the local space is used.
    stage = std::find(types.begin(), types.end(), XR_REFERENCE_SPACE_TYPE_STAGE) != types.end();
    XrReferenceSpaceCreateInfo info = XrStruct<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    // The identity pose: the quaternion is given as x, y, z, w, so its last 1 is w. With the local
    // space only y changes: an origin at -1.6 makes a head at the local origin read as 1.6 above
    // the floor.
    info.poseInReferenceSpace = XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
    info.referenceSpaceType   = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
    // Without a stage the floor is taken to be a standing height below where the head began.
    if (!stage) info.poseInReferenceSpace.position.y = -kStandingEyeHeight;
    if (XrResult r = xrCreateReferenceSpace(session, &info, &appSpace); XR_FAILED(r)) {
      why = "no " + std::string(stage ? "stage" : "local") + " space (" + Name(r) + ")";
      return false;
    }
    // The view space moves with the head, so locating it in appSpace gives the head's pose. The
    // info is reused, so the floor offset must be reset first, or the head would be off by it.
    info.referenceSpaceType   = XR_REFERENCE_SPACE_TYPE_VIEW;
    info.poseInReferenceSpace = XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
    if (XrResult r = xrCreateReferenceSpace(session, &info, &viewSpace); XR_FAILED(r)) {
      why = "no view space (" + Name(r) + ")";
      return false;
    }
    return true;
  }

  // [SECTION] Actions

  bool MakeActions(std::string& why) {
    XrActionSetCreateInfo setInfo = XrStruct<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::strncpy(setInfo.actionSetName, "quom", XR_MAX_ACTION_SET_NAME_SIZE - 1);
    std::strncpy(setInfo.localizedActionSetName, "Quom", XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE - 1);
    if (XrResult r = xrCreateActionSet(instance, &setInfo, &actionSet); XR_FAILED(r)) {
      why = "no action set (" + Name(r) + ")";
      return false;
    }
    // Must come before the actions are created, since each of them is declared with these two
    // paths.
    for (int h = 0; h < 2; ++h) xrStringToPath(instance, kHandPaths[h], &handPath[h]);
    for (int a = 0; a < ACTION_COUNT; ++a) {
      XrActionCreateInfo info = XrStruct<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
      std::strncpy(info.actionName, kActions[a].name, XR_MAX_ACTION_NAME_SIZE - 1);
      std::strncpy(info.localizedActionName, kActions[a].localized, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
      info.actionType          = kActions[a].type;
      // One action serves both hands, and the subaction path later tells which hand is asked for.
      // An action without these paths could not be read per hand.
      info.countSubactionPaths = 2;
      info.subactionPaths      = handPath;
      if (XrResult r = xrCreateAction(actionSet, &info, &actions[a]); XR_FAILED(r)) {
        why = std::string("no action ") + kActions[a].name + " (" + Name(r) + ")";
        return false;
      }
    }
    // Each profile on its own: a runtime that does not know one still takes the others.
    int taken = 0;
    for (const ProfileBindings& p : kProfiles) {
      std::vector<XrActionSuggestedBinding> bindings;
      for (int h = 0; h < 2; ++h)
        for (int a = 0; a < ACTION_COUNT; ++a) {
          const char* component = h == 0 ? p.left[a] : p.right[a];
          // An empty string means the hand lacks this control, so nothing is suggested for it. The
          // action then reads as inactive, which ReadControllers turns into rest.
          if (!*component) continue;
          XrPath path = XR_NULL_PATH;
          if (XR_SUCCEEDED(xrStringToPath(instance, (std::string(kHandPaths[h]) + "/" + component).c_str(), &path)))
            bindings.push_back({actions[a], path});
        }
      XrInteractionProfileSuggestedBinding suggested = XrStruct<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
      // The result carries over: if the profile's path fails, no suggestion is made, and the same
      // code ends up beside the profile in refusedProfiles.
      XrResult r = xrStringToPath(instance, p.path, &suggested.interactionProfile);
      suggested.countSuggestedBindings = uint32_t(bindings.size());
      suggested.suggestedBindings      = bindings.data();
      if (XR_SUCCEEDED(r)) r = xrSuggestInteractionProfileBindings(instance, &suggested);
      if (XR_SUCCEEDED(r)) ++taken;
      else refusedProfiles.push_back(std::string(p.path) + " (" + Name(r) + ")");
    }
    // One accepted profile is enough to go on, as the runtime may map other controllers onto it.
    // With none, no control could reach the game.
    if (taken == 0) {
      why = "it takes none of the controllers' profiles";
      return false;
    }
    for (int h = 0; h < 2; ++h) {
      XrActionSpaceCreateInfo info = XrStruct<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
      info.subactionPath     = handPath[h];
      info.poseInActionSpace = XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
      // The same info makes both spaces with only the action swapped. If the grip space fails, r
      // keeps that error and the aim space is not tried.
      info.action            = actions[GRIP_POSE];
      XrResult r             = xrCreateActionSpace(session, &info, &gripSpace[h]);
      info.action            = actions[AIM_POSE];
      if (XR_SUCCEEDED(r)) r = xrCreateActionSpace(session, &info, &aimSpace[h]);
      if (XR_FAILED(r)) {
        why = "no controller space (" + Name(r) + ")";
        return false;
      }
    }
    XrSessionActionSetsAttachInfo attach = XrStruct<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    attach.countActionSets = 1;
    attach.actionSets      = &actionSet;
    // Attaching freezes the set: actions and suggested bindings cannot be added afterwards, so
    // this follows the loops above. Syncing input and asking for the current profile both need an
    // attached set, so ReadProfiles comes after.
    if (XrResult r = xrAttachSessionActionSets(session, &attach); XR_FAILED(r)) {
      why = "the actions were refused (" + Name(r) + ")";
      return false;
    }
    ReadProfiles();
    return true;
  }

  // Runs once during opening and again on each change event. The names are cleared first, so a
  // hand whose controller went away ends as empty rather than keeping the old profile. While
  // opening, opened is still false and nothing is logged, because LogDetails prints the profiles
  // then.
  void ReadProfiles() {
    for (int h = 0; h < 2; ++h) {
      XrInteractionProfileState state = XrStruct<XrInteractionProfileState>(XR_TYPE_INTERACTION_PROFILE_STATE);
      boundProfile[h].clear();
      if (XR_FAILED(xrGetCurrentInteractionProfile(session, handPath[h], &state)) || state.interactionProfile == XR_NULL_PATH)
        continue;
      char     buffer[XR_MAX_PATH_LENGTH] = {};
      uint32_t length = 0;
      if (XR_SUCCEEDED(xrPathToString(instance, state.interactionProfile, sizeof buffer, &length, buffer))) boundProfile[h] = buffer;
    }
    if (diagnostics && opened) LogProfiles();
  }

  void LogProfiles() const {
    auto name = [](const std::string& p) { return p.empty() ? std::string("none") : p; };
    Log("[XR] Interaction profiles: left hand " + name(boundProfile[0]) + ", right hand " + name(boundProfile[1]));
  }

  void LogDetails() const {
    Log("[XR] Runtime " + runtimeName + ", system " + systemName + ", " + (stage ? "stage" : "local") + " space, " +
        (graphics() ? (context.api == Graphics::NativeContext::Api::GLX ? "GLX" : "EGL") : "headless") + " session");
    for (const std::string& p : refusedProfiles) Log("[XR] The runtime took no bindings for " + p);
    LogProfiles();
  }

  void ReadControllers(XRSessionDevices& out, bool vrInput) {
    // A null subaction path makes the set active for both hands at once.
    XrActiveActionSet active{actionSet, XR_NULL_PATH};
    XrActionsSyncInfo sync = XrStruct<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
    sync.countActiveActionSets = 1;
    sync.activeActionSets      = &active;
    // Action states hold still between syncs, so this has to come before the reads below. Without
    // it they would repeat the previous frame's values.
    if (!Check(xrSyncActions(session, &sync), "xrSyncActions")) return;
    for (int h = 0; h < 2; ++h) {
      XRControllerInputs& c = out.hands[h];
      // Both poses are located for the time the frame will be shown, not for now, so the hands
      // line up with the head and eyes, which use the same time.
      XrSpaceLocation grip = XrStruct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION), aim = XrStruct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
      if (!Check(xrLocateSpace(gripSpace[h], appSpace, frameState.predictedDisplayTime, &grip), "xrLocateSpace") ||
          !Check(xrLocateSpace(aimSpace[h], appSpace, frameState.predictedDisplayTime, &aim), "xrLocateSpace"))
        return;
      // The controls are reset, but the poses last seen go to ToGame as the fallback. A controller
      // that loses tracking stays in place instead of jumping to the origin.
      const XRControllerInputs seen = last.hands[h];
      c      = XRControllerInputs{};
      c.pose = ToGame(grip, seen.pose);
      c.aim  = ToGame(aim, seen.aim);
      out.handBound[h] = !boundProfile[h].empty();
      // Skipped after the poses are set, so hands keep moving even when the game does not take VR
      // input or the hand has no profile.
      if (!vrInput || !out.handBound[h]) continue;  // the buttons rest
      XrActionStateGetInfo get = XrStruct<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
      get.subactionPath = handPath[h];
      // A failed read or an inactive action gives 0, the same as a released control. The clamp
      // keeps whatever the runtime sends within 0 to 1: 1.02 becomes 1.
      auto number = [&](ActionId a) {
        XrActionStateFloat s = XrStruct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
        get.action = actions[a];
        return XR_SUCCEEDED(xrGetActionStateFloat(session, &get, &s)) && s.isActive ? std::clamp(s.currentState, 0.0f, 1.0f) : 0.0f;
      };
      auto button = [&](ActionId a) {
        XrActionStateBoolean s = XrStruct<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
        get.action = actions[a];
        return XR_SUCCEEDED(xrGetActionStateBoolean(session, &get, &s)) && s.isActive && s.currentState;
      };
      c.trigger         = number(TRIGGER);
      c.grip            = number(SQUEEZE);
      c.stickClick      = button(STICK_CLICK);
      c.primaryButton   = button(PRIMARY);
      c.secondaryButton = button(SECONDARY);
      c.menu            = button(MENU);
      XrActionStateVector2f stick = XrStruct<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
      get.action = actions[STICK];
      // Otherwise the stick keeps the centred value it got from the reset above.
      if (XR_SUCCEEDED(xrGetActionStateVector2f(session, &get, &stick)) && stick.isActive)
        c.stick = Vector2(stick.currentState.x, stick.currentState.y);
    }
  }

  // [SECTION] Swapchains

  bool MakeSwapchains(std::string& why) {
    uint32_t count = 0;
    if (XrResult r = xrEnumerateSwapchainFormats(session, 0, &count, nullptr); XR_FAILED(r)) {
      why = "no swapchain formats (" + Name(r) + ")";
      return false;
    }
    std::vector<int64_t> offered(count);
    if (count) xrEnumerateSwapchainFormats(session, count, &count, offered.data());
    std::string tried;
    // The best format of ours the runtime offers; one it lists but then refuses gives way to the next.
    for (int64_t format : kSwapchainFormats) {
      // The outer loop walks our own list, so our preference decides and not the order of the
      // runtime's.
      if (std::find(offered.begin(), offered.end(), format) == offered.end()) continue;
      XrResult r = XR_SUCCESS;
      // Both eyes must take the same format. If the left eye's swapchain is made and the right
      // one's is refused, the left is destroyed below before the next format is tried.
      for (Eye& e : eyes) {
        XrSwapchainCreateInfo info = XrStruct<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
        info.usageFlags  = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT;
        info.format      = format;
        info.sampleCount = 1;
        info.width       = uint32_t(e.width);
        info.height      = uint32_t(e.height);
        info.faceCount   = 1;
        info.arraySize   = 1;
        info.mipCount    = 1;
        r = xrCreateSwapchain(session, &info, &e.swapchain);
        if (XR_FAILED(r)) {
          e.swapchain = XR_NULL_HANDLE;
          break;
        }
      }
      if (XR_SUCCEEDED(r)) {
        swapchainFormat = format;
        break;
      }
      for (Eye& e : eyes)
        if (e.swapchain) xrDestroySwapchain(e.swapchain), e.swapchain = XR_NULL_HANDLE;
      // Collects each refusal for the final line, with the format in decimal: 0x8C43 shows as
      // 35907 followed by the result's name.
      tried += (tried.empty() ? "" : ", ") + std::to_string(format) + " " + Name(r);
    }
    if (!swapchainFormat) {
      why = "no swapchain in a format the game draws (" + (tried.empty() ? std::string("none offered") : tried) + ")";
      return false;
    }
    for (Eye& e : eyes) {
      xrEnumerateSwapchainImages(e.swapchain, 0, &count, nullptr);
      // The runtime reads the type of each element before it writes the texture name, so the whole
      // array is prepared and then passed as its base header type.
      std::vector<XrSwapchainImageOpenGLKHR> images(count, XrStruct<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
      if (XrResult r = xrEnumerateSwapchainImages(e.swapchain, count, &count,
                                                  reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
          XR_FAILED(r) || count == 0) {
        why = "no swapchain images (" + Name(r) + ")";
        return false;
      }
      for (const auto& i : images) e.images.push_back(i.image);
      e.target = std::make_shared<RenderTexture>(e.width, e.height, 24, true);
      e.target->name = "XR eye";
    }
    return true;
  }

  // [SECTION] Events and frames

  void PollEvents() {
    // Drains the queue, as several state changes can arrive between two frames. The buffer is made
    // afresh each time round because the runtime overwrites its type with that of the event.
    for (;;) {
      XrEventDataBuffer event = XrStruct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
      const XrResult r = xrPollEvent(instance, &event);
      if (r == XR_EVENT_UNAVAILABLE) return;
      if (!Check(r, "xrPollEvent")) return;
      switch (event.type) {
        // The text is left empty because Fail has its own words for a loss and ignores it.
        case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING: Fail("", XR_ERROR_INSTANCE_LOST); return;
        case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED: ReadProfiles(); break;
        case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
          const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
          if (changed.session != session) break;
          OnState(changed.state);
          // A failure or a finished exit makes the remaining events pointless, and the session may
          // no longer be usable.
          if (!failure.empty() || finished) return;
          break;
        }
        default: break;
      }
    }
  }

  void OnState(XrSessionState state) {
    if (diagnostics) {
      const char* name = "UNKNOWN";
      switch (state) {
#define QUOM_XR_STATE_NAME(n, v) \
  case n: name = #n + 17; break;  // without "XR_SESSION_STATE_"
        XR_LIST_ENUM_XrSessionState(QUOM_XR_STATE_NAME)
#undef QUOM_XR_STATE_NAME
        default: break;
      }
      Log(std::string("[XR] Session ") + name);
    }
    // The machine says what the new state calls for, and the calls are made here. It is told Begun
    // or Ended only after the runtime agreed, so its running flag does not get ahead of the real
    // session.
    switch (machine.OnState(state)) {
      case SessionMachine::Action::BEGIN: {
        XrSessionBeginInfo begin = XrStruct<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        if (!Check(xrBeginSession(session, &begin), "xrBeginSession")) return;
        machine.Begun();
        // From here xrWaitFrame in BeginFrame sets the pace, so the window's vsync is switched
        // off. The END case restores both, and Destroy does if the session never gets that far.
        Time::SetFramesPacedByDevice(true);
        if (graphics()) Graphics::SetVSync(false);
        break;
      }
      case SessionMachine::Action::END:
        // Cleared without xrEndFrame. If the flag stayed set, a later EndFrame would submit a
        // frame to a session that has stopped.
        frameBegun = false;  // a frame begun before stopping ends with the session
        if (!Check(xrEndSession(session), "xrEndSession")) return;
        machine.Ended();
        Time::SetFramesPacedByDevice(false);
        if (graphics()) Graphics::SetVSync(true);
        break;
      case SessionMachine::Action::LOST: Fail("", XR_ERROR_SESSION_LOST); break;
      case SessionMachine::Action::ENDED:
        // An end the game did not ask for is a failure, so the game falls back; FINISHED only sets
        // a flag for End to see.
        failure = std::string("[XR] The OpenXR runtime ended the session") + kFallback;
        break;
      case SessionMachine::Action::FINISHED: finished = true; break;
      case SessionMachine::Action::NONE: break;
    }
  }

  // Waits for and begins the next frame while the session runs.
  void BeginFrame() {
    // Waits, then begins, in the order the API demands. xrWaitFrame blocks until the runtime wants
    // the next frame and returns the display time that poses, views and xrEndFrame all use, so
    // nothing may be located before it.
    if (!machine.running || !failure.empty()) return;
    if (frameBegun) EndFrame();  // the last frame was never rendered: it ends empty
    if (!failure.empty()) return;
    frameState = XrStruct<XrFrameState>(XR_TYPE_FRAME_STATE);
    XrFrameWaitInfo wait = XrStruct<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    if (!Check(xrWaitFrame(session, &wait, &frameState), "xrWaitFrame")) return;
    XrFrameBeginInfo begin = XrStruct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (!Check(xrBeginFrame(session, &begin), "xrBeginFrame")) return;
    frameBegun = true;
    eyesDrawn  = false;
    viewsKnown = false;
  }

  void EndFrame() {
    if (!frameBegun) return;
    // Cleared before the call, so a frame that fails to end is not tried again.
    frameBegun = false;
    XrCompositionLayerProjectionView projection[2] = {
        XrStruct<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW),
        XrStruct<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW)};
    XrCompositionLayerProjection layer = XrStruct<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    const XrCompositionLayerBaseHeader* layers[1] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
    XrFrameEndInfo end = XrStruct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    end.displayTime          = frameState.predictedDisplayTime;
    end.environmentBlendMode = blendMode;
    // Without finished eyes the frame still ends, with a layer count of 0: the runtime shows
    // nothing of ours, but the begun frame is properly closed. That is the path for headless
    // sessions, untracked views and frames that need no drawing.
    if (eyesDrawn) {
      for (int e = 0; e < 2; ++e) {
        // The pose and field of view must be the ones the eye was drawn with, since the runtime
        // uses them to correct for head movement since then. They go back in OpenXR's own axes,
        // without ToGame.
        projection[e].pose                     = views[e].pose;
        projection[e].fov                      = views[e].fov;
        projection[e].subImage.swapchain       = eyes[e].swapchain;
        projection[e].subImage.imageRect       = XrRect2Di{{0, 0}, {eyes[e].width, eyes[e].height}};
        projection[e].subImage.imageArrayIndex = 0;
      }
      layer.space     = appSpace;
      layer.viewCount = 2;
      layer.views     = projection;
      end.layerCount  = 1;
      end.layers      = layers;
    }
    eyesDrawn = false;
    Check(xrEndFrame(session, &end), "xrEndFrame");
  }

  void ReadHeadAndEyes(XRSessionDevices& out) {
    XrSpaceLocation head = XrStruct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
    if (!Check(xrLocateSpace(viewSpace, appSpace, frameState.predictedDisplayTime, &head), "xrLocateSpace")) return;
    out.head = ToGame(head, last.head);
    // A headless session has no eyes to locate; viewsKnown stays false from BeginFrame, which
    // keeps DrawEyes out.
    if (!graphics()) return;
    XrViewLocateInfo info = XrStruct<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
    info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    info.displayTime           = frameState.predictedDisplayTime;
    info.space                 = appSpace;
    XrViewState state = XrStruct<XrViewState>(XR_TYPE_VIEW_STATE);
    uint32_t    count = 0;
    views[0] = views[1] = XrStruct<XrView>(XR_TYPE_VIEW);
    if (!Check(xrLocateViews(session, &info, &state, 2, &count, views), "xrLocateViews")) return;
    const XrViewStateFlags both = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
    // Both poses and both validity bits are needed. With orientation alone the eyes would have no
    // trusted place, so the frame is not drawn rather than drawn from a wrong point.
    viewsKnown = count == 2 && (state.viewStateFlags & both) == both;
  }

  // Events come first, because they can start or stop the session and so decide whether BeginFrame
  // does anything. The result is written to last only if nothing failed, so last keeps the poses
  // of the last good frame.
  void Input(XRSessionDevices& out, bool vrInput) {
    if (!failure.empty()) return;
    PollEvents();
    BeginFrame();
    if (!failure.empty()) return;
    out = last;
    // The controls rest while the session is not running or not focused; poses stay.
    for (XRControllerInputs& c : out.hands) {
      const XRPose pose = c.pose, aim = c.aim;
      c      = XRControllerInputs{};
      c.pose = pose;
      c.aim  = aim;
    }
    for (int h = 0; h < 2; ++h) out.handBound[h] = !boundProfile[h].empty();
    if (frameBegun) {
      ReadHeadAndEyes(out);
      // Focus is needed besides the game's own wish for VR input: while the runtime shows its menu
      // over the game, poses still update but presses do not come through.
      if (failure.empty()) ReadControllers(out, vrInput && machine.focused());
    }
    if (!failure.empty()) return;
    last = out;
    // Uses the same frame conditions as DrawEyes, so the window is left to the eye pass only when
    // that pass has something to mirror.
    RenderSystem::SetScreenFromEyePass(frameBegun && frameState.shouldRender && viewsKnown);
  }

  // [SECTION] Eyes

  // In the render phase, after the cameras: the main camera again from each eye, into the
  // runtime's images; the window mirrors the left eye.
  void DrawEyes() {
    if (!frameBegun || !frameState.shouldRender || !viewsKnown || !failure.empty()) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    const Matrix4x4 headInWorld = Matrix4x4::TRS(cam->transform()->position(), cam->transform()->rotation(), Vector3::one());
    const Matrix4x4 headInStage = Matrix4x4::TRS(last.head.position, last.head.rotation, Vector3::one());
    // Maps the tracked space into the world so that the tracked head lands on the main camera.
    // With equal rotations, a camera at x = 5 and a head at x = 0 shift everything by 5, so an eye
    // at 0.03 lands at 5.03.
    const Matrix4x4 stageToWorld = headInWorld * headInStage.inverse();
    const std::shared_ptr<RenderTexture> ownTarget = cam->targetTexture;
    // Keeps the projection from collapsing: a near plane of 0 becomes 0.001, and far is kept at
    // least 0.01 beyond it.
    const float near = std::max(cam->m_nearClipPlane, 1e-3f), far = std::max(cam->m_farClipPlane, near + 1e-2f);
    for (int e = 0; e < 2; ++e) {
      Eye& eye = eyes[e];
      uint32_t index = 0;
      XrSwapchainImageAcquireInfo acquire = XrStruct<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
      // Each image goes through acquire, wait, draw and release. The runtime picks the index,
      // which need not match the other eye's, and may still be reading the image until the wait
      // returns.
      if (!Check(xrAcquireSwapchainImage(eye.swapchain, &acquire, &index), "xrAcquireSwapchainImage")) break;
      XrSwapchainImageWaitInfo wait = XrStruct<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
      wait.timeout = XR_INFINITE_DURATION;
      if (!Check(xrWaitSwapchainImage(eye.swapchain, &wait), "xrWaitSwapchainImage")) break;
      const XrView& v = views[e];
      const Matrix4x4 eyeInStage = Matrix4x4::TRS(ToGame(v.pose.position), ToGame(v.pose.orientation), Vector3::one());
      cam->SetWorldToCameraMatrix((stageToWorld * eyeInStage).inverse());
      // The angles are signed and differ per eye, so the view is off centre. Left at -45 degrees
      // and right at 40 give tangents of about -1 and 0.84.
      cam->SetProjectionMatrix(Matrix4x4::PerspectiveOffCenter(std::tan(v.fov.angleLeft), std::tan(v.fov.angleRight),
                                                               std::tan(v.fov.angleDown), std::tan(v.fov.angleUp), near, far));
      cam->targetTexture = eye.target;
      RenderSystem::RenderCamera(*cam);
      // The camera belongs to the game, so its target and both matrices are restored right after
      // the draw, ahead of any early exit. Otherwise the next eye or frame would start from this
      // eye's view.
      cam->targetTexture = ownTarget;
      cam->ResetWorldToCameraMatrix();
      cam->ResetProjectionMatrix();
      const bool copied = index < eye.images.size() && CopyToExternalTexture(*eye.target, eye.images[index], eye.width, eye.height);
      XrSwapchainImageReleaseInfo release = XrStruct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
      // The image is released even when the copy failed, as an image held back would block later
      // acquires. Returning then leaves eyesDrawn false, so EndFrame submits no half-drawn pair.
      if (!Check(xrReleaseSwapchainImage(eye.swapchain, &release), "xrReleaseSwapchainImage") || !copied) return;
      if (e == 1) eyesDrawn = true;
    }
    if (eyesDrawn && Graphics::windowed()) BlitToScreen(*eyes[0].target);
  }

  // [SECTION] Ending

  void End() {
    // Ends politely but does not free anything; the handles go with the destructor. A session that
    // failed or is not running skips the exit request and goes straight to the log line.
    if (!session) return;
    bool confirmed = true;
    if (machine.running && failure.empty()) {
      // Closes a frame left open by Input, so that the loop below starts with none pending.
      EndFrame();
      // Set before the request, so the state changes that follow are already judged as an exit the
      // game wanted.
      machine.exitRequested = true;
      // The runtime walks the session down to its end and may want frames on the way; a few
      // seconds at most, so a runtime that never answers cannot hold the game.
      if (Check(xrRequestExitSession(session), "xrRequestExitSession"))
        for (int frame = 0; frame < 300 && !finished && failure.empty(); ++frame) {
          PollEvents();
          if (finished || !failure.empty()) break;
          // While running, empty frames keep the runtime moving and xrWaitFrame does the waiting.
          // Once stopped there is no frame to wait on, so it sleeps instead: 300 rounds of 10 ms
          // make about 3 seconds.
          if (machine.running) {
            BeginFrame();
            EndFrame();
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
      confirmed = finished;
    }
    // No fallback to the simulated device follows an ending, so that suffix is cut off. This
    // relies on every failure line ending in kFallback.
    if (!failure.empty()) Log(failure.substr(0, failure.size() - std::strlen(kFallback)) + " as the session ended");
    else if (confirmed) Log("[XR] OpenXR session ended");
    else Log("[XR] OpenXR session ended before the runtime confirmed it");
  }
};

// Gives null in two ways: with outLine empty when no runtime manifest was found, and with outLine
// filled when a runtime is there but could not be used. In the second case dropping impl frees
// whatever had been made.
std::unique_ptr<OpenXRSession> OpenXRSession::Open(bool diagnostics, std::string& outLine) {
  outLine.clear();
  if (!OpenXRRuntimeManifestExists()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->diagnostics = diagnostics;
  if (!impl->Open(outLine)) return nullptr;
  // Set only now, so the profiles read while opening were not logged on their own; later changes
  // will be.
  impl->opened = true;
  if (diagnostics) impl->LogDetails();
  return std::unique_ptr<OpenXRSession>(new OpenXRSession(std::move(impl)));
}

OpenXRSession::OpenXRSession(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
// Defined here and not in the header because destroying the unique_ptr needs the complete Impl.
OpenXRSession::~OpenXRSession() = default;

const std::string& OpenXRSession::runtimeName() const { return m->runtimeName; }
const std::string& OpenXRSession::systemName() const { return m->systemName; }
const std::string& OpenXRSession::failure() const { return m->failure; }
void OpenXRSession::Input(XRSessionDevices& devices, bool vrInput) { m->Input(devices, vrInput); }
void OpenXRSession::Render() {
  // Belongs after the eye pass: called earlier, eyesDrawn would still be false and the frame would
  // go out empty.
  if (m->failure.empty()) m->EndFrame();
}
void OpenXRSession::End() { m->End(); }
void OpenXRSession::SetDiagnostics(bool on) {
  // Turning diagnostics on midway logs the opening details then, as they were not logged at the
  // start; turning them on twice does not repeat them.
  if (on && !m->diagnostics) m->LogDetails();
  m->diagnostics = on;
}
bool OpenXRSession::focused() const { return m->machine.focused(); }
bool OpenXRSession::running() const { return m->machine.running; }

}  // namespace engine
