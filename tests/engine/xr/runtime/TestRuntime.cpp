// A small OpenXR runtime for the tests: a test double behind the real loader. The loader finds
// it through its manifest (XR_RUNTIME_JSON) and the game's XR layer talks to it as to any
// runtime. It offers a headless session and a GL one that makes its swapchain images in the
// game's own context, plays scripted head and controller poses and buttons, refuses what a test
// tells it to, checks the order of the calls the API prescribes and records what it was asked.
// Only the calls the game makes are answered; everything else is unsupported.
//
// [SECTION] State
// [SECTION] Poses
// [SECTION] Script
// [SECTION] Instance and system
// [SECTION] Session and events
// [SECTION] Spaces and views
// [SECTION] Swapchains and frames
// [SECTION] Actions
// [SECTION] Dispatch and negotiation
// [SECTION] Controls
#include <nlohmann/json.hpp>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/xr/TestRuntime.h"

// Keeps a symbol visible outside the shared library even when the build hides symbols by default.
// The loader needs the negotiation function by name, and the suites link against the control
// functions.
#define TEST_XR_EXPORT __attribute__((visibility("default")))

namespace T = quom_test_xr;

namespace {
// A structure of the API with its type set and the rest zero (the API's way to start one).
template <class T>
T XrStruct(XrStructureType type) {
  // Inside this template T is the structure's type and hides the namespace alias of the same name.
  // The empty braces zero the whole structure, so its next pointer is null before the type is set.
  T v{};
  v.type = type;
  return v;
}
}  // namespace

// [SECTION] State

struct XrInstance_T {
  // Which extensions the instance was created with. They decide later which graphics bindings
  // xrCreateSession accepts and whether the OpenGL requirements function can be looked up.
  bool opengl = false, egl = false, headless = false;
  // Set by xrGetOpenGLGraphicsRequirementsKHR. A session with a GL binding is refused until this
  // is true.
  bool requirementsAsked = false;
  // Once set, the checked calls return an instance-lost error, while xrPollEvent first hands out
  // what is left in the queue below.
  bool lost = false;
  std::deque<XrEventDataBuffer> events;  // instance-wide (loss)
};

// Declared ahead because the session, its spaces and its actions hold pointers to one another.
struct XrActionSet_T;
struct XrAction_T;
struct XrSwapchain_T;
struct XrSpace_T;

// The API's handles are pointers to these structs, so a handle may be followed only after Live has
// found it in the global sets. A session owns its swapchains and spaces, and each of those is also
// listed in the global state, so both places have to be updated together.
struct XrSession_T {
  XrInstance instance = XR_NULL_HANDLE;
  enum class Graphics { HEADLESS, XLIB, EGL } graphics = Graphics::HEADLESS;
  void* glContext = nullptr;  // the binding's context
  // Where the runtime has taken the session, which can be ahead of what the game has learned,
  // since the game hears of a change only when it polls the event. The order checks use this
  // value.
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  // Running lasts from xrBeginSession to xrEndSession. The exit flag means the game asked to
  // leave, runtimeStop means the runtime stopped the session itself, and readyAgain then chooses
  // what follows the end: ready once more, or exiting.
  bool running = false, exitRequested = false, readyAgain = false, runtimeStop = false;
  // A lost session fails every call that goes through CHECK_SESSION. The second flag only arms the
  // loss, and the next successful xrBeginFrame carries it out.
  bool lost = false, loseAtBegin = false;
  std::deque<XrEventDataBuffer> events;
  // frames
  uint64_t waited = 0, begun = 0, ended = 0;  // counts; a frame is begun after its wait
  // The display time the last xrWaitFrame gave out. xrEndFrame must hand back exactly this value.
  XrTime   lastPredicted = 0;
  bool     frameOpen = false;  // begun, not ended
  // actions
  bool attached = false;
  // The action sets attached to this session. xrSyncActions refreshes the actions in them, and a
  // set leaves the list when it is destroyed.
  std::vector<XrActionSet_T*> sets;
  // The interaction profile of each hand, indexed by Hand. The null path means that no profile is
  // bound, as for a controller that is switched off.
  XrPath bound[2] = {XR_NULL_PATH, XR_NULL_PATH};
  bool   connected[2] = {true, true};
  bool   synced = false;
  std::set<XrSwapchain_T*> swapchains;
  std::set<XrSpace_T*>     spaces;
  // A framebuffer made the first time an eye's pixel is read back, and deleted with the session if
  // the session's context is current then.
  GLuint readFbo = 0;
};

// Either a reference space or a controller pose. The action flag tells which: refType counts when
// it is false, poseAction and hand when it is true.
struct XrSpace_T {
  XrSession session = XR_NULL_HANDLE;
  bool      action  = false;
  XrReferenceSpaceType refType = XR_REFERENCE_SPACE_TYPE_STAGE;
  XrAction_T* poseAction = nullptr;
  int         hand = -1;  // an action space's hand
  // The pose the game gave at creation, inside the reference space or the action's pose. It is
  // composed last when the space is located.
  XrPosef     offset{{0, 0, 0, 1}, {0, 0, 0}};
};

// Owns its actions: destroying the set destroys them. Once attached, it takes no new actions.
struct XrActionSet_T {
  XrInstance instance = XR_NULL_HANDLE;
  std::string name;
  std::vector<XrAction_T*> actions;
  bool attached = false;
};

// One action with a separate state for each hand. The game reads the state as the last
// xrSyncActions left it, not the live controller, so a control changed between two syncs is not
// seen until the second.
struct XrAction_T {
  XrActionSet_T* set = nullptr;
  std::string    name;
  XrActionType   type = XR_ACTION_TYPE_BOOLEAN_INPUT;
  // The hand paths the action was created with. A state query for a hand that is not among them is
  // refused.
  std::vector<XrPath> subactions;
  struct State {
    bool  active = false, changed = false;
    float x = 0, y = 0;  // boolean and float in x
    XrTime lastChange = 0;
  } state[2];
};

// An image goes through acquire, wait and release in that order, one at a time. The three index
// and flag fields below hold where the chain is in that round.
struct XrSwapchain_T {
  XrSession session = XR_NULL_HANDLE;
  int64_t   format  = 0;
  uint32_t  width = 0, height = 0;
  std::vector<GLuint> images;
  int  next = 0;          // the image the next acquire hands out
  int  acquired = -1;     // acquired and not yet released
  bool waited = false;    // the acquired image was waited for
  // Stays -1 until the first release. xrEndFrame refuses a layer while this is -1, and it is the
  // image whose centre is read back.
  int  released = -1;     // the last released image
};

namespace {

// A physical controller, apart from any binding. Poses are in the stage and in OpenXR's frame, and
// the trigger and squeeze are kept as analogue values from which the click forms are worked out.
struct HandDevice {
  XrPosef grip{{0, 0, 0, 1}, {0, 0, 0}}, aim{{0, 0, 0, 1}, {0, 0, 0}};
  bool  tracked = true;
  float trigger = 0, squeeze = 0, stickX = 0, stickY = 0;
  bool  stickClick = false, primary = false, secondary = false, menu = false;
};

// One timed value of a script. The count tells how many of the four values the text gave, so a
// pose with too few numbers can be ignored instead of being read as zeros.
struct ScriptRecord {
  double      t = 0;
  std::string path;
  float       value[4] = {0, 0, 0, 0};
  int         count = 0;
};

// Everything the runtime knows, shared by the API's calls and the test controls. The sets hold the
// live handles and are what Live looks into. There is no locking.
struct State {
  T::Config config;
  T::Record record;
  std::set<XrInstance> instances;
  std::set<XrSession>  sessions;
  std::set<XrSpace>    spaces;
  std::set<XrActionSet> actionSets;
  std::set<XrAction>   actions;
  std::set<XrSwapchain> swapchains;
  // Paths are only ever added. Reset leaves the list as it is, so a number handed out earlier in
  // the process still names the same string.
  std::vector<std::string> paths;  // XrPath n is paths[n - 1]
  XrPosef head{{0, 0, 0, 1}, {0, 1.6f, 0}};
  bool    headTracked = true;
  HandDevice hands[2];
  std::vector<ScriptRecord> script;
  // The first record not yet played. It only moves forward while the script runs, which works
  // because the records are sorted by time.
  size_t scriptNext = 0;
  // Set by LoadScript, after which xrCreateInstance leaves the environment's script unread and
  // plays the one given. Reset clears it.
  bool   scriptFromEnvironment = false;
  std::string controllerSuggestionsNote;
};

// Built at the first use, so the control functions and the loader's calls reach the same object
// whichever comes first.
State& G() {
  static State s;
  return s;
}

// Puts the head and both controllers back at rest. It runs at Reset and again when an instance is
// created, so poses set before the game starts its XR layer do not survive into the session.
void ResetDevice() {
  State& g = G();
  g.head        = XrPosef{{0, 0, 0, 1}, {0, 1.6f, 0}};
  g.headTracked = true;
  // The controllers rest where the game's simulated headset holds them.
  for (int h = 0; h < 2; ++h) {
    g.hands[h]          = HandDevice{};
    // In OpenXR's frame, where -z is forward: a quarter of a metre to the side, 1.25 up and 0.35
    // ahead. The game sees the same point with z at +0.35. The aim pose then starts equal to the
    // grip.
    g.hands[h].grip.position = XrVector3f{h == T::RIGHT ? 0.25f : -0.25f, 1.25f, -0.35f};
    g.hands[h].aim      = g.hands[h].grip;
  }
}

// Notes a broken rule and returns the given result, so a check can record and refuse in one
// statement. A few callers pass XR_SUCCESS or ignore the return, to note the misuse and still go
// on. Refusals that a test configured do not come through here, which keeps the list empty when
// only those happen.
XrResult Misuse(const std::string& what, XrResult result) {
  G().record.misuses.push_back(what);
  return result;
}

// xrCreateInstance, xrCreateSession and others call this before their checks, so an attempt that
// is refused is listed too.
void Call(const char* name) { G().record.calls.push_back(name); }

template <class H>
bool Live(const std::set<H>& set, H h) {
  // Looks the pointer up without following it, so a handle that was already destroyed is
  // recognised rather than read. Callers must do this before they touch the object.
  return h != XR_NULL_HANDLE && set.count(h) > 0;
}

// The two-call idiom: a capacity of 0 asks for the count.
template <class T1, class T2>
XrResult Fill(uint32_t capacity, uint32_t* countOut, T1* out, const std::vector<T2>& items,
              const std::function<void(T1&, const T2&)>& put) {
  // The count is written before the capacity is judged, so a caller with too small an array still
  // learns the size it needs. With two views and a capacity of 1, the count becomes 2, the result
  // is a size error and no element is written.
  if (!countOut) return XR_ERROR_VALIDATION_FAILURE;
  *countOut = uint32_t(items.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < items.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  for (size_t i = 0; i < items.size(); ++i) put(out[i], items[i]);
  return XR_SUCCESS;
}

// The same idiom for text, where the count includes the terminating zero: "/user/hand/left" has 15
// characters and asks for a capacity of 16.
XrResult FillString(uint32_t capacity, uint32_t* countOut, char* out, const std::string& s) {
  if (!countOut) return XR_ERROR_VALIDATION_FAILURE;
  *countOut = uint32_t(s.size() + 1);
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < s.size() + 1) return XR_ERROR_SIZE_INSUFFICIENT;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return XR_SUCCESS;
}

// Gives equal strings the same number, adding the string if it is new. Numbers start at 1, since 0
// is the API's null path: the first string stored is path 1 at index 0.
XrPath PathOf(const std::string& s) {
  auto& paths = G().paths;
  auto it = std::find(paths.begin(), paths.end(), s);
  if (it != paths.end()) return XrPath(it - paths.begin() + 1);
  paths.push_back(s);
  return XrPath(paths.size());
}
// Null for the null path and for a number never handed out. The pointer goes into the vector, so
// it must not be kept across a call to PathOf, which may add a string and move the storage.
const std::string* StringOf(XrPath p) {
  auto& paths = G().paths;
  if (p == XR_NULL_PATH || p > paths.size()) return nullptr;
  return &paths[size_t(p - 1)];
}

// The Hand value of a top-level hand path, or -1 for anything else, an unknown path included.
// Callers test for the negative value before they use it as an index.
int HandOfPath(XrPath p) {
  const std::string* s = StringOf(p);
  if (!s) return -1;
  if (*s == "/user/hand/left") return T::LEFT;
  if (*s == "/user/hand/right") return T::RIGHT;
  return -1;
}

// Starts at one second rather than zero, because the locating calls reject a time that is not
// positive. At the default period frame 0 is at 1,000,000,000 ns and frame 60 about one second
// later.
XrTime TimeOfFrame(uint64_t frame) {
  return XrTime(1000000000) + XrTime(double(frame) * G().config.framePeriod * 1e9);
}

// Copies the event into the API's general buffer with the rest zeroed. The event must be no larger
// than that buffer and must start with its type, by which the game tells events apart.
void Push(std::deque<XrEventDataBuffer>& queue, const void* event, size_t size) {
  XrEventDataBuffer b{};
  std::memcpy(&b, event, size);
  queue.push_back(b);
}

// Moves the session at once and leaves an event for the game to find. Several calls in a row
// therefore leave the session in the last state, while the game still receives each step in order.
void QueueState(XrSession s, XrSessionState state) {
  XrEventDataSessionStateChanged e = XrStruct<XrEventDataSessionStateChanged>(XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED);
  e.session = s;
  e.state   = state;
  e.time    = TimeOfFrame(s->waited);
  s->state  = state;
  G().record.sessionState = state;
  Push(s->events, &e, sizeof(e));
}

// The event says only that something changed. The game then asks xrGetCurrentInteractionProfile
// for each hand, so the new bindings have to be in place before this is queued.
void QueueProfileChanged(XrSession s) {
  XrEventDataInteractionProfileChanged e = XrStruct<XrEventDataInteractionProfileChanged>(XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED);
  e.session = s;
  Push(s->events, &e, sizeof(e));
}

// xrCreateSession allows one session at a time, so the first in the set is the only one. With
// none, the null handle makes the test controls that use it do nothing.
XrSession LiveSession() {
  auto& sessions = G().sessions;
  return sessions.empty() ? XR_NULL_HANDLE : *sessions.begin();
}

// [SECTION] Poses
// OpenXR's frame is right-handed with -z forward; the game's is left-handed with +z forward:
// a point mirrors its z, a rotation its x and y.

struct Q {
  float x, y, z, w;
};
// The quaternion product: the result rotates by b first and then by a. The order matters in
// Compose, where a is the parent's rotation.
Q Mul(Q a, Q b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The conjugate, which is the inverse only for a quaternion of unit length. Poses set by a test or
// a script are not normalised here.
Q Inv(Q q) { return {-q.x, -q.y, -q.z, q.w}; }
// Treats the vector as a quaternion with w at 0 and takes q, v and the inverse of q in that order.
// The w of the result is dropped.
XrVector3f Rotate(Q q, XrVector3f v) {
  Q p = Mul(Mul(q, Q{v.x, v.y, v.z, 0}), Inv(q));
  return {p.x, p.y, p.z};
}
Q ToQ(const XrQuaternionf& q) { return {q.x, q.y, q.z, q.w}; }
XrQuaternionf ToXr(Q q) { return {q.x, q.y, q.z, q.w}; }

// a then b: b expressed in a's frame, to a's parent.
XrPosef Compose(const XrPosef& a, const XrPosef& b) {
  // The child's position is turned by the parent's rotation before the parent's position is added.
  // A head at (0, 1.6, 0) with no rotation and an eye at (-0.032, 0, 0) give (-0.032, 1.6, 0).
  const XrVector3f r = Rotate(ToQ(a.orientation), b.position);
  return XrPosef{ToXr(Mul(ToQ(a.orientation), ToQ(b.orientation))),
                 {a.position.x + r.x, a.position.y + r.y, a.position.z + r.z}};
}
// Composed with p on either side, this gives the identity. The position has to be turned by the
// inverse rotation and then negated, because it will be applied after that rotation.
XrPosef Inverse(const XrPosef& p) {
  const Q inv = Inv(ToQ(p.orientation));
  const XrVector3f t = Rotate(inv, p.position);
  return XrPosef{ToXr(inv), {-t.x, -t.y, -t.z}};
}

// A pose in OpenXR's frame passes through unchanged. A game pose is mirrored: the point (0.3, 1.2,
// 0.4) becomes (0.3, 1.2, -0.4), and a turn about up with y at 0.3827 becomes -0.3827, since
// mirroring one axis reverses the turns about the other two.
XrPosef FromControl(const T::Pose& p, T::Frame frame) {
  XrPosef out{{p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]}, {p.position[0], p.position[1], p.position[2]}};
  if (frame == T::Frame::GAME) {
    out.position.z    = -out.position.z;
    out.orientation.x = -out.orientation.x;
    out.orientation.y = -out.orientation.y;
  }
  return out;
}
// Copies without changing the frame, so the view poses in the record stay in OpenXR's.
T::Pose ToControl(const XrPosef& p) {
  T::Pose out;
  out.position[0] = p.position.x;
  out.position[1] = p.position.y;
  out.position[2] = p.position.z;
  out.rotation[0] = p.orientation.x;
  out.rotation[1] = p.orientation.y;
  out.rotation[2] = p.orientation.z;
  out.rotation[3] = p.orientation.w;
  return out;
}

// The runtime's LOCAL space starts where a standing head is (the stage is the floor).
const XrPosef kLocalOrigin{{0, 0, 0, 1}, {0, 1.6f, 0}};

// [SECTION] Script
// The records name the game's XR controls; the runtime plays them on its own head and
// controllers. Records for other devices (keyboard, mouse) are the game's and are skipped.

void ApplyControl(int hand, const std::string& control, const float* v, int count) {
  // Sets one control of a hand from its game name. Scripts and SetControl both come through here.
  // A name that matches nothing is ignored, and so is a pose with too few numbers.
  HandDevice& d = G().hands[hand];
  const float x = count > 0 ? v[0] : 0, y = count > 1 ? v[1] : 0;
  // Reads three values, and the lambda after it four, without a check of their own. The count
  // tests in the chain below must come before them.
  auto pose3 = [&](XrPosef& p) { p.position = XrVector3f{v[0], v[1], -v[2]}; };
  auto rot4  = [&](XrPosef& p) { p.orientation = XrQuaternionf{-v[0], -v[1], v[2], v[3]}; };
  // The button names write the same analogue field as the axis names, so of "trigger" and
  // "triggerButton" the one applied last counts. A triggerButton of 0.5 sets the trigger to 1, and
  // 0.4 sets it to 0. Any tracking state but zero counts as tracked.
  if (control == "devicePosition" && count >= 3) pose3(d.grip);
  else if (control == "deviceRotation" && count >= 4) rot4(d.grip);
  else if (control == "pointerPosition" && count >= 3) pose3(d.aim);
  else if (control == "pointerRotation" && count >= 4) rot4(d.aim);
  else if (control == "primary2DAxis") d.stickX = x, d.stickY = y;
  else if (control == "primary2DAxisClick") d.stickClick = x >= 0.5f;
  else if (control == "grip") d.squeeze = x;
  else if (control == "gripPressed") d.squeeze = x >= 0.5f ? 1.0f : 0.0f;
  else if (control == "trigger") d.trigger = x;
  else if (control == "triggerButton") d.trigger = x >= 0.5f ? 1.0f : 0.0f;
  else if (control == "primaryButton") d.primary = x >= 0.5f;
  else if (control == "secondaryButton") d.secondary = x >= 0.5f;
  else if (control == "menu") d.menu = x >= 0.5f;
  else if (control == "trackingState" || control == "isTracked") d.tracked = x != 0;
}

void ApplyRecord(const ScriptRecord& r) {
  const std::string& p = r.path;
  State& g = G();
  const float* v = r.value;
  // A search from the end limited to position 0 tests only whether the path starts with the
  // prefix.
  if (p.rfind("<XRHMD>/", 0) == 0) {
    // The prefix has 8 characters, so what remains is the bare control name.
    const std::string c = p.substr(8);
    if ((c == "centerEyePosition" || c == "devicePosition") && r.count >= 3) g.head.position = XrVector3f{v[0], v[1], -v[2]};
    else if ((c == "centerEyeRotation" || c == "deviceRotation") && r.count >= 4) g.head.orientation = XrQuaternionf{-v[0], -v[1], v[2], v[3]};
    else if (c == "trackingState" || c == "isTracked") g.headTracked = r.count > 0 && v[0] != 0;
    // Headset records end here, whether or not the control was known. Only other paths are tried
    // against the two hands, and one that fits neither changes nothing.
    return;
  }
  for (int h = 0; h < 2; ++h) {
    const std::string prefix = h == T::LEFT ? "<XRController>{LeftHand}/" : "<XRController>{RightHand}/";
    if (p.rfind(prefix, 0) == 0) ApplyControl(h, p.substr(prefix.size()), v, r.count);
  }
}

// Turns the text into records sorted by time. Only text that is not a JSON list fails the call: a
// single record that lacks a time, a path or a value is skipped and the rest still play.
bool ParseScript(const std::string& text, std::vector<ScriptRecord>& out, std::string& error) {
  // The last argument turns exceptions off, so broken text comes back as a discarded value, tested
  // next.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    error = "not a JSON list of records";
    return false;
  }
  // Cleared only after the text proved to be a list, so a failed load leaves the caller's former
  // records untouched.
  out.clear();
  for (const auto& rec : j) {
    if (!rec.is_object() || !rec.contains("t") || !rec["t"].is_number()) continue;
    if (!rec.contains("path") || !rec["path"].is_string() || !rec.contains("value")) continue;
    ScriptRecord r;
    r.t    = rec["t"].get<double>();
    r.path = rec["path"].get<std::string>();
    const auto& v = rec["value"];
    if (v.is_number()) {
      r.value[0] = v.get<float>();
      r.count    = 1;
    } else if (v.is_array()) {
      // Elements that are not numbers are left out and those beyond the fourth are dropped, so the
      // count never passes the size of the value array.
      for (const auto& e : v)
        if (e.is_number() && r.count < 4) r.value[r.count++] = e.get<float>();
    }
    out.push_back(r);
  }
  // The sort is stable, so records with the same time play in the order they were written and the
  // last of them wins.
  std::stable_sort(out.begin(), out.end(), [](const ScriptRecord& a, const ScriptRecord& b) { return a.t < b.t; });
  return true;
}

// The script's time is the session's: frame n plays at n frame periods.
void PlayScript(uint64_t frame) {
  State& g = G();
  // The small addition keeps a record due exactly on a frame from slipping to the next through
  // rounding. A record at 0.5 s plays at frame 30 with the default period, and one at 0 before the
  // first frame.
  const double now = double(frame) * g.config.framePeriod + 1e-9;
  while (g.scriptNext < g.script.size() && g.script[g.scriptNext].t <= now) ApplyRecord(g.script[g.scriptNext++]);
}

// Loads the script named in the environment. A file that cannot be read or parsed leaves a line on
// stderr and an empty script, and the runtime then runs with whatever poses the test sets.
void LoadEnvironmentScript() {
  const char* file = std::getenv("QUOM_TEST_XR_SCRIPT");
  // An unset variable and an empty one both mean no script.
  if (!file || !*file) return;
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string error;
  // The stream is bad when the file did not open. In that case the parser never runs and the error
  // text stays empty, which is why the message falls back to "unreadable".
  if (!in || !ParseScript(ss.str(), G().script, error)) {
    std::fprintf(stderr, "[test runtime] cannot play %s: %s\n", file, error.empty() ? "unreadable" : error.c_str());
    G().script.clear();
  }
  G().scriptNext = 0;
}

// [SECTION] Instance and system

constexpr XrSystemId kSystem = 1;

// One list for both the enumeration and the check in xrCreateInstance, so an extension can be
// enabled only if the same config also offers it.
std::vector<std::string> OfferedExtensions() {
  const T::Config& c = G().config;
  std::vector<std::string> out;
  if (c.offerOpenGL) out.push_back(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME);
  if (c.offerEgl) out.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  if (c.offerHeadless) out.push_back(XR_MND_HEADLESS_EXTENSION_NAME);
  return out;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layerName, uint32_t capacity, uint32_t* count,
                                                                     XrExtensionProperties* props) {
  // The runtime has no API layers, so a question about one is refused, while a null or empty name
  // asks about the runtime itself.
  if (layerName && *layerName) return XR_ERROR_API_LAYER_NOT_PRESENT;
  return Fill<XrExtensionProperties, std::string>(capacity, count, props, OfferedExtensions(),
                                                  [](XrExtensionProperties& p, const std::string& name) {
                                                    std::strncpy(p.extensionName, name.c_str(), XR_MAX_EXTENSION_NAME_SIZE - 1);
                                                    p.extensionVersion = 1;
                                                  });
}

// Builds the instance only after the configured refusal and the limit of one were tested. Each
// enabled extension is compared with the offered list, and nothing is registered in the global
// state until all have passed.
XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out) {
  Call("xrCreateInstance");
  State& g = G();
  if (!info || !out || info->type != XR_TYPE_INSTANCE_CREATE_INFO) return Misuse("xrCreateInstance: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // The refusal a test asked for. It is returned as it is and not noted as a misuse, since the
  // game did nothing wrong.
  if (g.config.instanceResult != XR_SUCCESS) return XrResult(g.config.instanceResult);
  if (!g.instances.empty()) return XR_ERROR_LIMIT_REACHED;
  auto* inst = new XrInstance_T;
  const auto offered = OfferedExtensions();
  g.record.enabledExtensions.clear();
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    const std::string name = info->enabledExtensionNames[i];
    if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
      // The instance is not in the global set yet, so nothing else would free it on this way out.
      delete inst;
      return Misuse("xrCreateInstance: extension not offered: " + name, XR_ERROR_EXTENSION_NOT_PRESENT);
    }
    g.record.enabledExtensions.push_back(name);
    if (name == XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) inst->opengl = true;
    if (name == XR_MNDX_EGL_ENABLE_EXTENSION_NAME) inst->egl = true;
    if (name == XR_MND_HEADLESS_EXTENSION_NAME) inst->headless = true;
  }
  // The requirements function a GL session depends on belongs to the OpenGL extension, so the EGL
  // one alone is not accepted.
  if (inst->egl && !inst->opengl) {
    delete inst;
    return Misuse("xrCreateInstance: XR_MNDX_egl_enable needs XR_KHR_opengl_enable", XR_ERROR_VALIDATION_FAILURE);
  }
  g.instances.insert(inst);
  g.record.instanceLive = true;
  // Skipped when the test loaded its own script. Either way the script starts from its first
  // record below, so a second instance replays it from the beginning.
  if (!g.scriptFromEnvironment) LoadEnvironmentScript();
  ResetDevice();
  g.scriptNext = 0;
  *out = inst;
  return XR_SUCCESS;
}

// Declared here because destroying an instance takes its sessions and action sets with it, and
// those functions come later.
XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession s);
XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet set);

// Tests only that the handle is live, not whether the instance was lost, so a game can still clean
// up after a loss.
XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance inst) {
  Call("xrDestroyInstance");
  State& g = G();
  if (!Live(g.instances, inst)) return Misuse("xrDestroyInstance: not an instance", XR_ERROR_HANDLE_INVALID);
  // Runs over a copy, because each destruction erases from the global set and would invalidate an
  // iterator into it. The same holds for the action sets below.
  for (XrSession s : std::vector<XrSession>(g.sessions.begin(), g.sessions.end()))
    if (s->instance == inst) DestroySession(s);
  for (XrActionSet a : std::vector<XrActionSet>(g.actionSets.begin(), g.actionSets.end()))
    if (a->instance == inst) DestroyActionSet(a);
  g.instances.erase(inst);
  delete inst;
  g.record.instanceLive = false;
  return XR_SUCCESS;
}

// Calls on a lost instance fail.
#define CHECK_INSTANCE(inst)                                                                        \
  do {                                                                                              \
    if (!Live(G().instances, inst)) return Misuse(std::string(__func__) + ": not an instance", XR_ERROR_HANDLE_INVALID); \
    if ((inst)->lost) return XR_ERROR_INSTANCE_LOST;                                                \
  } while (0)

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance inst, XrInstanceProperties* props) {
  CHECK_INSTANCE(inst);
  if (!props || props->type != XR_TYPE_INSTANCE_PROPERTIES) return Misuse("xrGetInstanceProperties: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  props->runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
  std::strncpy(props->runtimeName, G().config.runtimeName.c_str(), XR_MAX_RUNTIME_NAME_SIZE - 1);
  return XR_SUCCESS;
}

// Two different answers for a missing headset: a form factor other than a head-mounted display is
// never supported, while a configured absence reports it as unavailable for now. Neither is noted
// as a misuse.
XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance inst, const XrSystemGetInfo* info, XrSystemId* out) {
  CHECK_INSTANCE(inst);
  if (!info || !out || info->type != XR_TYPE_SYSTEM_GET_INFO) return Misuse("xrGetSystem: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  if (!G().config.hasHeadset) return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
  *out = kSystem;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance inst, XrSystemId system, XrSystemProperties* props) {
  CHECK_INSTANCE(inst);
  if (system != kSystem) return Misuse("xrGetSystemProperties: bad system", XR_ERROR_SYSTEM_INVALID);
  if (!props || props->type != XR_TYPE_SYSTEM_PROPERTIES) return Misuse("xrGetSystemProperties: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  props->systemId = kSystem;
  props->vendorId = 0;
  std::strncpy(props->systemName, G().config.systemName.c_str(), XR_MAX_SYSTEM_NAME_SIZE - 1);
  props->graphicsProperties.maxSwapchainImageWidth  = 4096;
  props->graphicsProperties.maxSwapchainImageHeight = 4096;
  props->graphicsProperties.maxLayerCount           = 16;
  props->trackingProperties.orientationTracking = XR_TRUE;
  props->trackingProperties.positionTracking    = XR_TRUE;
  return XR_SUCCESS;
}

// Stereo is the only configuration. xrBeginSession and the view calls refuse any other.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance inst, XrSystemId system, uint32_t capacity, uint32_t* count,
                                                            XrViewConfigurationType* out) {
  CHECK_INSTANCE(inst);
  if (system != kSystem) return Misuse("xrEnumerateViewConfigurations: bad system", XR_ERROR_SYSTEM_INVALID);
  return Fill<XrViewConfigurationType, XrViewConfigurationType>(capacity, count, out, {XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO},
                                                                [](XrViewConfigurationType& o, const XrViewConfigurationType& v) { o = v; });
}

// Two views with the same size and a single sample. The type of each element is left as the caller
// set it. The upper size of 4096 is the one xrCreateSwapchain enforces.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance inst, XrSystemId system, XrViewConfigurationType type,
                                                                uint32_t capacity, uint32_t* count, XrViewConfigurationView* out) {
  CHECK_INSTANCE(inst);
  if (system != kSystem) return Misuse("xrEnumerateViewConfigurationViews: bad system", XR_ERROR_SYSTEM_INVALID);
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  const T::Config& c = G().config;
  return Fill<XrViewConfigurationView, int>(capacity, count, out, {0, 1}, [&](XrViewConfigurationView& v, const int&) {
    v.recommendedImageRectWidth       = c.eyeWidth;
    v.recommendedImageRectHeight      = c.eyeHeight;
    v.maxImageRectWidth               = 4096;
    v.maxImageRectHeight              = 4096;
    v.recommendedSwapchainSampleCount = 1;
    v.maxSwapchainSampleCount         = 1;
  });
}

// Only the opaque mode is offered, and xrEndFrame refuses a frame that names another.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance inst, XrSystemId system, XrViewConfigurationType type,
                                                               uint32_t capacity, uint32_t* count, XrEnvironmentBlendMode* out) {
  CHECK_INSTANCE(inst);
  if (system != kSystem) return Misuse("xrEnumerateEnvironmentBlendModes: bad system", XR_ERROR_SYSTEM_INVALID);
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  return Fill<XrEnvironmentBlendMode, XrEnvironmentBlendMode>(capacity, count, out, {XR_ENVIRONMENT_BLEND_MODE_OPAQUE},
                                                              [](XrEnvironmentBlendMode& o, const XrEnvironmentBlendMode& v) { o = v; });
}

XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance inst, XrSystemId system, XrGraphicsRequirementsOpenGLKHR* req) {
  CHECK_INSTANCE(inst);
  if (system != kSystem) return Misuse("xrGetOpenGLGraphicsRequirementsKHR: bad system", XR_ERROR_SYSTEM_INVALID);
  if (!req || req->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) return Misuse("xrGetOpenGLGraphicsRequirementsKHR: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  req->minApiVersionSupported = XR_MAKE_VERSION(G().config.minGLVersionMajor, G().config.minGLVersionMinor, 0);
  req->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  // Kept on the instance, not the session, because the game must ask before any session exists.
  inst->requirementsAsked = true;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance inst, const char* s, XrPath* out) {
  CHECK_INSTANCE(inst);
  // A path starts with a slash, has no empty part and does not end in a slash. An empty string
  // fails at the first character, before the test that looks at the one before its end.
  if (!s || !out || s[0] != '/' || std::strstr(s, "//") || s[std::strlen(s) - 1] == '/')
    return Misuse(std::string("xrStringToPath: bad path ") + (s ? s : "(null)"), XR_ERROR_PATH_FORMAT_INVALID);
  *out = PathOf(s);
  return XR_SUCCESS;
}

// A number never handed out is a misuse. Otherwise the usual two calls apply: capacity 0 for the
// length, then the text.
XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance inst, XrPath path, uint32_t capacity, uint32_t* count, char* out) {
  CHECK_INSTANCE(inst);
  const std::string* s = StringOf(path);
  if (!s) return Misuse("xrPathToString: bad path", XR_ERROR_PATH_INVALID);
  return FillString(capacity, count, out, *s);
}

XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance inst, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
  CHECK_INSTANCE(inst);
  const char* name = nullptr;
  switch (value) {
// The reflection header's list applies this macro to each result code, so every named code gets
// its own case without being written out here. A value outside the list gets the general name
// below.
#define TEST_XR_RESULT_CASE(n, v) \
  case v: name = #n; break;
    XR_LIST_ENUM_XrResult(TEST_XR_RESULT_CASE)
#undef TEST_XR_RESULT_CASE
    default: break;
  }
  std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", name ? name : "XR_UNKNOWN_RESULT");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance inst, XrStructureType value, char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
  CHECK_INSTANCE(inst);
  // Only the number is written after the prefix, not the type's name.
  std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_STRUCTURE_TYPE_%d", int(value));
  return XR_SUCCESS;
}

// [SECTION] Session and events

#define CHECK_SESSION(s)                                                                            \
  do {                                                                                              \
    if (!Live(G().sessions, s)) return Misuse(std::string(__func__) + ": not a session", XR_ERROR_HANDLE_INVALID); \
    if ((s)->instance->lost) return XR_ERROR_INSTANCE_LOST;                                         \
    if ((s)->lost) return XR_ERROR_SESSION_LOST;                                                    \
  } while (0)

// Finds the graphics binding in the next chain and checks it against the extensions and the
// current context. Then it makes the session and leaves two events for the game, idle and ready.
// The refusal set by a test is returned only after the game's own arguments were checked, so a
// misuse is noted even in a test that refuses the session.
XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance inst, const XrSessionCreateInfo* info, XrSession* out) {
  Call("xrCreateSession");
  CHECK_INSTANCE(inst);
  State& g = G();
  if (!info || !out || info->type != XR_TYPE_SESSION_CREATE_INFO) return Misuse("xrCreateSession: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (info->systemId != kSystem) return Misuse("xrCreateSession: bad system", XR_ERROR_SYSTEM_INVALID);
  if (!g.sessions.empty()) return Misuse("xrCreateSession: a session exists", XR_ERROR_LIMIT_REACHED);
  // Without a binding in the chain the session stays headless, which is allowed only when the
  // headless extension was enabled.
  XrSession_T::Graphics graphics = XrSession_T::Graphics::HEADLESS;
  void* context = nullptr;
  // Structures of other types in the chain are passed over. If both kinds of binding are present,
  // the later one decides.
  for (auto* next = static_cast<const XrBaseInStructure*>(info->next); next; next = next->next) {
    if (next->type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) {
      if (!inst->opengl) return Misuse("xrCreateSession: an Xlib binding without XR_KHR_opengl_enable", XR_ERROR_VALIDATION_FAILURE);
      const auto* b = reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR*>(next);
      // The context must be current on the calling thread, because the runtime makes and reads its
      // swapchain textures directly in it with no context of its own.
      if (!b->xDisplay || !b->glxContext || glXGetCurrentContext() != b->glxContext)
        return Misuse("xrCreateSession: the Xlib binding's context is not the current one", XR_ERROR_GRAPHICS_DEVICE_INVALID);
      graphics = XrSession_T::Graphics::XLIB;
      context  = b->glxContext;
    } else if (next->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX) {
      if (!inst->egl) return Misuse("xrCreateSession: an EGL binding without XR_MNDX_egl_enable", XR_ERROR_VALIDATION_FAILURE);
      const auto* b = reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(next);
      if (!b->getProcAddress || !b->display || !b->context || eglGetCurrentContext() != b->context)
        return Misuse("xrCreateSession: the EGL binding's context is not the current one", XR_ERROR_GRAPHICS_DEVICE_INVALID);
      graphics = XrSession_T::Graphics::EGL;
      context  = b->context;
    }
  }
  if (graphics == XrSession_T::Graphics::HEADLESS && !inst->headless)
    return Misuse("xrCreateSession: no graphics binding, and XR_MND_headless is not enabled", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  // Applies to GL sessions alone. A headless one has no version to agree on.
  if (graphics != XrSession_T::Graphics::HEADLESS && !inst->requirementsAsked)
    return Misuse("xrCreateSession: xrGetOpenGLGraphicsRequirementsKHR was not called", XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING);
  if (g.config.sessionResult != XR_SUCCESS) return XrResult(g.config.sessionResult);
  auto* s      = new XrSession_T;
  s->instance  = inst;
  s->graphics  = graphics;
  s->glContext = context;
  g.sessions.insert(s);
  g.record.sessionLive   = true;
  g.record.exitRequested = false;
  g.record.graphics = graphics == XrSession_T::Graphics::HEADLESS ? "headless" : graphics == XrSession_T::Graphics::XLIB ? "xlib" : "egl";
  // Both events are queued at once, so the session is already in the ready state when this
  // returns, although the game learns it only by polling.
  QueueState(s, XR_SESSION_STATE_IDLE);
  QueueState(s, XR_SESSION_STATE_READY);
  *out = s;
  return XR_SUCCESS;
}

// Declared ahead because destroying a session destroys its swapchains and spaces first.
XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space);
XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain sc);
bool ContextCurrent(XrSession s);

// Like the destruction of an instance, this works on a lost session. The children go first,
// because each of them reaches back into the session to take itself off its lists.
XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession s) {
  Call("xrDestroySession");
  State& g = G();
  if (!Live(g.sessions, s)) return Misuse("xrDestroySession: not a session", XR_ERROR_HANDLE_INVALID);
  for (XrSwapchain sc : std::vector<XrSwapchain>(s->swapchains.begin(), s->swapchains.end())) DestroySwapchain(sc);
  for (XrSpace sp : std::vector<XrSpace>(s->spaces.begin(), s->spaces.end())) DestroySpace(sp);
  // A framebuffer name means something only in its own context, so without that context the delete
  // is left out.
  if (s->readFbo && ContextCurrent(s)) glDeleteFramebuffers(1, &s->readFbo);
  g.sessions.erase(s);
  delete s;
  g.record.sessionLive = false;
  return XR_SUCCESS;
}

// Valid only in the ready state and not while running. Frames are accepted from here on, and the
// climb to focus starts with the first one ended.
XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession s, const XrSessionBeginInfo* info) {
  Call("xrBeginSession");
  CHECK_SESSION(s);
  if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO) return Misuse("xrBeginSession: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (s->running) return Misuse("xrBeginSession: already running", XR_ERROR_SESSION_RUNNING);
  if (s->state != XR_SESSION_STATE_READY) return Misuse("xrBeginSession: not ready", XR_ERROR_SESSION_NOT_READY);
  if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return Misuse("xrBeginSession: not the stereo view configuration", XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
  s->running       = true;
  // Forgets an earlier stop by the runtime. While this flag is set, xrEndFrame does not move the
  // session up, and a session begun again would stay at ready.
  s->runtimeStop   = false;
  s->frameOpen     = false;
  return XR_SUCCESS;
}

// Down from where the session is to stopping, one state at a time.
void QueueStopping(XrSession s) {
  // Separate tests rather than a chain of alternatives, because each queued state changes what the
  // next test sees. From focused the game gets visible, synchronized and stopping; from ready it
  // gets stopping alone.
  if (s->state == XR_SESSION_STATE_FOCUSED) QueueState(s, XR_SESSION_STATE_VISIBLE);
  if (s->state == XR_SESSION_STATE_VISIBLE) QueueState(s, XR_SESSION_STATE_SYNCHRONIZED);
  QueueState(s, XR_SESSION_STATE_STOPPING);
}

// Only starts the way out: the session goes down to stopping and keeps running. The game must
// still poll the events and call xrEndSession, which then sends exiting.
XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession s) {
  Call("xrRequestExitSession");
  CHECK_SESSION(s);
  if (!s->running) return Misuse("xrRequestExitSession: not running", XR_ERROR_SESSION_NOT_RUNNING);
  s->exitRequested         = true;
  G().record.exitRequested = true;
  QueueStopping(s);
  return XR_SUCCESS;
}

// Accepted only while running and in the stopping state, so a game cannot end a session the
// runtime has not stopped.
XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession s) {
  Call("xrEndSession");
  CHECK_SESSION(s);
  if (!s->running) return Misuse("xrEndSession: not running", XR_ERROR_SESSION_NOT_RUNNING);
  if (s->state != XR_SESSION_STATE_STOPPING) return Misuse("xrEndSession: not stopping", XR_ERROR_SESSION_NOT_STOPPING);
  s->running   = false;
  s->frameOpen = false;
  QueueState(s, XR_SESSION_STATE_IDLE);
  // The game's own request to exit wins over readyAgain. A stop by the runtime leads to ready or
  // exiting as the test chose, and if neither party asked for the stop, the session stays idle.
  if (s->exitRequested || (s->runtimeStop && !s->readyAgain)) QueueState(s, XR_SESSION_STATE_EXITING);
  else if (s->runtimeStop && s->readyAgain) QueueState(s, XR_SESSION_STATE_READY);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance inst, XrEventDataBuffer* out) {
  // Does not use the usual instance check, because that fails on a lost instance and the event
  // announcing the loss would never arrive.
  if (!Live(G().instances, inst)) return Misuse("xrPollEvent: not an instance", XR_ERROR_HANDLE_INVALID);
  if (!out) return Misuse("xrPollEvent: no buffer", XR_ERROR_VALIDATION_FAILURE);
  // The loss events still arrive on a lost instance; then nothing more.
  if (!inst->events.empty()) {
    *out = inst->events.front();
    inst->events.pop_front();
    return XR_SUCCESS;
  }
  // Reached only with the instance's queue empty, so the loss is announced first and each later
  // poll fails.
  if (inst->lost) return XR_ERROR_INSTANCE_LOST;
  // The session's lost flag is not tested, so a lost session's events are still delivered, the
  // pending loss among them. One call hands out one event, and the game polls until none is left.
  for (XrSession s : G().sessions) {
    if (s->instance != inst || s->events.empty()) continue;
    *out = s->events.front();
    s->events.pop_front();
    return XR_SUCCESS;
  }
  return XR_EVENT_UNAVAILABLE;
}

// [SECTION] Spaces and views

std::vector<XrReferenceSpaceType> OfferedSpaces() {
  // View and local are present in every config. The stage can be switched off, which leaves the
  // game the local space with its origin 1.6 metres above the floor.
  std::vector<XrReferenceSpaceType> out = {XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
  if (G().config.offerStage) out.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
  return out;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession s, uint32_t capacity, uint32_t* count, XrReferenceSpaceType* out) {
  CHECK_SESSION(s);
  return Fill<XrReferenceSpaceType, XrReferenceSpaceType>(capacity, count, out, OfferedSpaces(),
                                                          [](XrReferenceSpaceType& o, const XrReferenceSpaceType& v) { o = v; });
}

// The space is entered in the global set, by which handles are checked, and in the session's, by
// which it is destroyed with the session.
XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession s, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
  CHECK_SESSION(s);
  if (!info || !out || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) return Misuse("xrCreateReferenceSpace: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  const auto offered = OfferedSpaces();
  if (std::find(offered.begin(), offered.end(), info->referenceSpaceType) == offered.end())
    return Misuse("xrCreateReferenceSpace: a space not offered", XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
  auto* sp    = new XrSpace_T;
  sp->session = s;
  sp->refType = info->referenceSpaceType;
  sp->offset  = info->poseInReferenceSpace;
  G().spaces.insert(sp);
  s->spaces.insert(sp);
  *out = sp;
  return XR_SUCCESS;
}

// No check for a lost session here, so spaces can be cleaned up after a loss. The session must
// still exist, since the space is taken off its list.
XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace sp) {
  State& g = G();
  if (!Live(g.spaces, sp)) return Misuse("xrDestroySpace: not a space", XR_ERROR_HANDLE_INVALID);
  sp->session->spaces.erase(sp);
  g.spaces.erase(sp);
  delete sp;
  return XR_SUCCESS;
}

// The component a pose action is bound to on a hand ("grip/pose", "aim/pose"); "" when none.
std::string BoundComponent(XrSession s, const XrAction_T* action, int hand);

// Where a space is in the stage, and whether that is known.
bool SpaceInStage(const XrSpace_T* sp, XrPosef& out) {
  // Brings every kind of space to the stage, so that two of them can be related there. The pose is
  // meaningful only when the result is true: the view space fills it in even while the head is not
  // tracked.
  const State& g = G();
  if (!sp->action) {
    switch (sp->refType) {
      case XR_REFERENCE_SPACE_TYPE_STAGE: out = sp->offset; return true;
      case XR_REFERENCE_SPACE_TYPE_LOCAL: out = Compose(kLocalOrigin, sp->offset); return true;
      case XR_REFERENCE_SPACE_TYPE_VIEW: out = Compose(g.head, sp->offset); return g.headTracked;
      default: return false;
    }
  }
  const int hand = sp->hand;
  // Controllers are known only while the session has focus and the hand is tracked. The pose a
  // test last set is kept meanwhile and counts again afterwards.
  if (hand < 0 || sp->session->state != XR_SESSION_STATE_FOCUSED || !g.hands[hand].tracked) return false;
  // The binding decides which physical pose the action follows. An action without one on this
  // hand, as after the controller was switched off, has no known place.
  const std::string component = BoundComponent(sp->session, sp->poseAction, hand);
  if (component == "grip/pose") out = Compose(g.hands[hand].grip, sp->offset);
  else if (component == "aim/pose") out = Compose(g.hands[hand].aim, sp->offset);
  else return false;
  return true;
}

// Finds the space relative to the base from the poses as they stand now. The time is only checked
// to be positive: no motion is predicted or remembered.
XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* location) {
  State& g = G();
  if (!Live(g.spaces, space) || !Live(g.spaces, base)) return Misuse("xrLocateSpace: not a space", XR_ERROR_HANDLE_INVALID);
  CHECK_SESSION(space->session);
  if (!location || location->type != XR_TYPE_SPACE_LOCATION) return Misuse("xrLocateSpace: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (time <= 0) return Misuse("xrLocateSpace: no time", XR_ERROR_TIME_INVALID);
  XrPosef a, b;
  // The second space is looked at only if the first is known, and neither pose is read below
  // unless both were filled in.
  const bool known = SpaceInStage(space, a) && SpaceInStage(base, b);
  if (!known) {
    // An unknown place is an answer and not an error: the call succeeds with no valid flags, and
    // the pose in the structure is left as it was.
    location->locationFlags = 0;
    return XR_SUCCESS;
  }
  // Both poses are in the stage, so the inverse of the base takes the other into the base's frame.
  // A head at 1.6 metres located in the local space, whose origin is also at 1.6, comes out with y
  // at 0.
  location->pose          = Compose(Inverse(b), a);
  location->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                            XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession s, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                                           uint32_t* count, XrView* views) {
  CHECK_SESSION(s);
  if (!info || !state || info->type != XR_TYPE_VIEW_LOCATE_INFO || state->type != XR_TYPE_VIEW_STATE)
    return Misuse("xrLocateViews: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  if (!Live(G().spaces, info->space)) return Misuse("xrLocateViews: not a space", XR_ERROR_HANDLE_INVALID);
  if (info->displayTime <= 0) return Misuse("xrLocateViews: no time", XR_ERROR_TIME_INVALID);
  const State& g = G();
  XrPosef base;
  // The base is filled in only when the head is tracked and the space is known. The lambda below
  // reads it only in that case.
  const bool known = g.headTracked && SpaceInStage(info->space, base);
  // The state flags are set even when the caller only asks for the number of views.
  state->viewStateFlags = known ? (XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                                   XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT)
                                : 0;
  return Fill<XrView, int>(capacity, count, views, {0, 1}, [&](XrView& v, const int& eye) {
    // Noted without refusing the call: the result passed is ignored and the view is still filled
    // in.
    if (v.type != XR_TYPE_VIEW) Misuse("xrLocateViews: a view without its type", XR_SUCCESS);
    // Each eye sits half of the distance between them from the head's middle. With the default
    // 0.064 the left is at x -0.032 and the right at 0.032, turned like the head.
    const XrPosef eyeInHead{{0, 0, 0, 1}, {eye == 0 ? -g.config.ipd / 2 : g.config.ipd / 2, 0, 0}};
    // Without tracking the views get an identity pose with a unit rotation, and the zero flags
    // tell the game not to rely on it.
    v.pose = known ? Compose(Inverse(base), Compose(g.head, eyeInHead)) : XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
    // A little wider toward each eye's own side, as headsets are.
    v.fov = eye == 0 ? XrFovf{-0.9f, 0.7f, 0.8f, -0.85f} : XrFovf{-0.7f, 0.9f, 0.8f, -0.85f};
  });
}

// [SECTION] Swapchains and frames

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession s, uint32_t capacity, uint32_t* count, int64_t* out) {
  CHECK_SESSION(s);
  if (s->graphics == XrSession_T::Graphics::HEADLESS) return Misuse("xrEnumerateSwapchainFormats: a headless session", XR_ERROR_VALIDATION_FAILURE);
  // Refused formats are still in this list. The game finds out only when xrCreateSwapchain fails
  // and has to try the next one itself.
  return Fill<int64_t, int64_t>(capacity, count, out, G().config.swapchainFormats, [](int64_t& o, const int64_t& v) { o = v; });
}

// Compares the thread's current context with the one given at xrCreateSession, through the window
// system the session uses. A headless session has none, so the answer is false.
bool ContextCurrent(XrSession s) {
  if (s->graphics == XrSession_T::Graphics::XLIB) return glXGetCurrentContext() == s->glContext;
  if (s->graphics == XrSession_T::Graphics::EGL) return eglGetCurrentContext() == s->glContext;
  return false;
}

// Makes three textures in the game's own context. A successful return means they are allocated,
// listed with the session and recorded by their format.
XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession s, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
  CHECK_SESSION(s);
  State& g = G();
  if (!info || !out || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) return Misuse("xrCreateSwapchain: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (s->graphics == XrSession_T::Graphics::HEADLESS) return Misuse("xrCreateSwapchain: a headless session", XR_ERROR_VALIDATION_FAILURE);
  if (!ContextCurrent(s)) return Misuse("xrCreateSwapchain: the session's context is not current", XR_ERROR_GRAPHICS_DEVICE_INVALID);
  const auto& offered = g.config.swapchainFormats;
  // Asking for a format that was never listed is a misuse. A listed one that the test refuses
  // returns the same error a few lines on without being noted.
  if (std::find(offered.begin(), offered.end(), info->format) == offered.end())
    return Misuse("xrCreateSwapchain: a format not offered", XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
  const auto& refused = g.config.refusedFormats;
  if (std::find(refused.begin(), refused.end(), info->format) != refused.end()) return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
  // Fits what the view configuration reported: at most 4096 a side and one sample, here with one
  // face, one layer and one mip level.
  if (info->width == 0 || info->height == 0 || info->width > 4096 || info->height > 4096 || info->sampleCount != 1 ||
      info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1)
    return Misuse("xrCreateSwapchain: bad size, samples, faces, layers or mips", XR_ERROR_VALIDATION_FAILURE);
  if (!(info->usageFlags & XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT)) return Misuse("xrCreateSwapchain: not a colour attachment", XR_ERROR_VALIDATION_FAILURE);
  auto* sc    = new XrSwapchain_T;
  sc->session = s;
  sc->format  = info->format;
  sc->width   = info->width;
  sc->height  = info->height;
  sc->images.resize(3);
  glGenTextures(3, sc->images.data());
  // The context is the game's, so the texture it had bound is put back after the new ones were set
  // up. Otherwise the game's next texture call would land on a swapchain image.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  for (GLuint t : sc->images) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(info->format), GLsizei(info->width), GLsizei(info->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // With a single mip level the default minifying filter, which expects a full chain, would
    // leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  g.swapchains.insert(sc);
  s->swapchains.insert(sc);
  g.record.swapchainFormats.push_back(info->format);
  *out = sc;
  return XR_SUCCESS;
}

// Also used by the destruction of a session. If the context is not current, the textures are left
// alone and the misuse is noted, but the swapchain is still taken off both lists and freed.
XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain sc) {
  State& g = G();
  if (!Live(g.swapchains, sc)) return Misuse("xrDestroySwapchain: not a swapchain", XR_ERROR_HANDLE_INVALID);
  if (ContextCurrent(sc->session)) glDeleteTextures(GLsizei(sc->images.size()), sc->images.data());
  else Misuse("xrDestroySwapchain: the session's context is not current", XR_SUCCESS);
  sc->session->swapchains.erase(sc);
  g.swapchains.erase(sc);
  delete sc;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain sc, uint32_t capacity, uint32_t* count, XrSwapchainImageBaseHeader* out) {
  if (!Live(G().swapchains, sc)) return Misuse("xrEnumerateSwapchainImages: not a swapchain", XR_ERROR_HANDLE_INVALID);
  CHECK_SESSION(sc->session);
  // The two-call idiom is written out here instead of using Fill, because each element's type must
  // be checked before its image is written, and a wrong one has to stop the call.
  if (!count) return XR_ERROR_VALIDATION_FAILURE;
  *count = uint32_t(sc->images.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < sc->images.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  auto* images = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(out);
  for (size_t i = 0; i < sc->images.size(); ++i) {
    if (images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return Misuse("xrEnumerateSwapchainImages: not GL images", XR_ERROR_VALIDATION_FAILURE);
    images[i].image = sc->images[i];
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain sc, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
  if (!Live(G().swapchains, sc)) return Misuse("xrAcquireSwapchainImage: not a swapchain", XR_ERROR_HANDLE_INVALID);
  CHECK_SESSION(sc->session);
  if (!index) return Misuse("xrAcquireSwapchainImage: no index", XR_ERROR_VALIDATION_FAILURE);
  // One image at a time. The game must release the last one before it takes another.
  if (sc->acquired >= 0) return Misuse("xrAcquireSwapchainImage: an image is acquired already", XR_ERROR_CALL_ORDER_INVALID);
  sc->acquired = sc->next;
  sc->waited   = false;
  // The images go round in order: 0, 1, 2 and then 0 again.
  sc->next     = (sc->next + 1) % int(sc->images.size());
  *index       = uint32_t(sc->acquired);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain sc, const XrSwapchainImageWaitInfo* info) {
  if (!Live(G().swapchains, sc)) return Misuse("xrWaitSwapchainImage: not a swapchain", XR_ERROR_HANDLE_INVALID);
  CHECK_SESSION(sc->session);
  if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) return Misuse("xrWaitSwapchainImage: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // Exactly one wait for each acquired image. It returns at once and ignores the timeout, since
  // nothing else uses the textures.
  if (sc->acquired < 0 || sc->waited) return Misuse("xrWaitSwapchainImage: nothing to wait for", XR_ERROR_CALL_ORDER_INVALID);
  sc->waited = true;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain sc, const XrSwapchainImageReleaseInfo*) {
  if (!Live(G().swapchains, sc)) return Misuse("xrReleaseSwapchainImage: not a swapchain", XR_ERROR_HANDLE_INVALID);
  CHECK_SESSION(sc->session);
  // Releasing without the wait is refused, even though no real waiting happens, so that the game
  // keeps to the order that other runtimes need.
  if (sc->acquired < 0 || !sc->waited) return Misuse("xrReleaseSwapchainImage: no waited image", XR_ERROR_CALL_ORDER_INVALID);
  // Remembered for xrEndFrame, which reads this image. It stays the last released one while the
  // next is acquired.
  sc->released = sc->acquired;
  sc->acquired = -1;
  sc->waited   = false;
  return XR_SUCCESS;
}

// Starts a frame: it plays the script up to this moment and gives out the time the frame will be
// shown. It does not block, so the tests run as fast as they can.
XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession s, const XrFrameWaitInfo*, XrFrameState* state) {
  CHECK_SESSION(s);
  if (!s->running) return Misuse("xrWaitFrame: not running", XR_ERROR_SESSION_NOT_RUNNING);
  if (!state || state->type != XR_TYPE_FRAME_STATE) return Misuse("xrWaitFrame: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // Waits and begins must alternate. A second wait is accepted only after the first frame was
  // begun.
  if (s->waited > s->begun) return Misuse("xrWaitFrame: the last wait has no begin yet", XR_ERROR_CALL_ORDER_INVALID);
  // Played with the count before it goes up, so the first frame plays what is due at time 0, and
  // the poses are in place before the game locates anything for this frame.
  PlayScript(s->waited);
  ++s->waited;
  ++G().record.framesWaited;
  s->lastPredicted              = TimeOfFrame(s->waited);
  state->predictedDisplayTime   = s->lastPredicted;
  state->predictedDisplayPeriod = XrDuration(G().config.framePeriod * 1e9);
  // While ready or synchronized the frames must still be waited for, begun and ended, but the game
  // is told not to draw.
  state->shouldRender = (s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED) ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession s, const XrFrameBeginInfo*) {
  CHECK_SESSION(s);
  if (!s->running) return Misuse("xrBeginFrame: not running", XR_ERROR_SESSION_NOT_RUNNING);
  // Each begin uses up one wait.
  if (s->begun >= s->waited) return Misuse("xrBeginFrame: no wait before it", XR_ERROR_CALL_ORDER_INVALID);
  ++s->begun;
  // A frame begun while the last one was never ended replaces it. The answer is then
  // XR_FRAME_DISCARDED, which is a success code, and the frame is open as usual.
  const bool discarded = s->frameOpen;
  s->frameOpen = true;
  if (s->loseAtBegin) {
    // Lost while the game is inside the frame: the next calls fail.
    s->loseAtBegin = false;
    // Built here rather than with QueueState, so that the event carries the time of this frame.
    XrEventDataSessionStateChanged e = XrStruct<XrEventDataSessionStateChanged>(XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED);
    e.session = s;
    e.state   = XR_SESSION_STATE_LOSS_PENDING;
    e.time    = s->lastPredicted;
    Push(s->events, &e, sizeof(e));
    s->state = XR_SESSION_STATE_LOSS_PENDING;
    G().record.sessionState = s->state;
    // Set after the checks at the top, so this call still succeeds and the game is inside an open
    // frame when its next call fails with the session lost.
    s->lost  = true;
  }
  return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

// The centre pixel of a released swapchain image, read through a framebuffer of our own.
uint32_t CentrePixel(XrSession s, const XrSwapchain_T* sc, const XrRect2Di& rect) {
  // Without a released image or the right context the answer is 0, a transparent black that cannot
  // be taken for an opaque drawn colour.
  if (sc->released < 0 || !ContextCurrent(s)) return 0;
  // The game's read framebuffer is put back after the pixel was taken, for the same reason as the
  // texture binding at creation.
  GLint previousRead = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  if (!s->readFbo) glGenFramebuffers(1, &s->readFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->readFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sc->images[size_t(sc->released)], 0);
  uint8_t px[4] = {0, 0, 0, 0};
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    glReadPixels(rect.offset.x + rect.extent.width / 2, rect.offset.y + rect.extent.height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
  // Red goes into the highest byte and alpha into the lowest, so an opaque red (255, 0, 0, 255)
  // reads as 0xFF0000FF. The middle of a 64 by 48 rectangle at the origin is the pixel (32, 24).
  return uint32_t(px[0]) << 24 | uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
}

// Checks one projection layer and records what each eye submitted. The left eye is recorded before
// the right one is checked, so a layer refused for its right view has already replaced the left
// eye's values.
XrResult CheckProjection(XrSession s, const XrCompositionLayerProjection* layer) {
  State& g = G();
  if (!Live(g.spaces, layer->space) || layer->space->session != s) return Misuse("xrEndFrame: a layer's space is not the session's", XR_ERROR_HANDLE_INVALID);
  if (layer->viewCount != 2 || !layer->views) return Misuse("xrEndFrame: a projection without two views", XR_ERROR_VALIDATION_FAILURE);
  for (uint32_t eye = 0; eye < 2; ++eye) {
    const XrCompositionLayerProjectionView& v = layer->views[eye];
    if (v.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) return Misuse("xrEndFrame: a view without its type", XR_ERROR_VALIDATION_FAILURE);
    XrSwapchain sc = v.subImage.swapchain;
    if (!Live(g.swapchains, sc) || sc->session != s) return Misuse("xrEndFrame: a view's swapchain is not the session's", XR_ERROR_HANDLE_INVALID);
    // A swapchain can be shown only between its release and the next acquire: it needs at least
    // one released image and none in the game's hands.
    if (sc->released < 0) return Misuse("xrEndFrame: a view's swapchain has no released image", XR_ERROR_LAYER_INVALID);
    if (sc->acquired >= 0) return Misuse("xrEndFrame: a view's swapchain image is still acquired", XR_ERROR_LAYER_INVALID);
    const XrRect2Di& r = v.subImage.imageRect;
    // Negative offsets and empty sizes are ruled out first, because the sums are then compared as
    // unsigned numbers.
    if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
        uint32_t(r.offset.x + r.extent.width) > sc->width || uint32_t(r.offset.y + r.extent.height) > sc->height)
      return Misuse("xrEndFrame: a view's rectangle leaves its image", XR_ERROR_SWAPCHAIN_RECT_INVALID);
    const XrQuaternionf& q = v.pose.orientation;
    // Compares the squared length with 1 and allows a hundredth of difference, so ordinary
    // rounding passes while a zero quaternion is refused.
    if (std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1) > 0.01f) return Misuse("xrEndFrame: a view's rotation is not a unit quaternion", XR_ERROR_POSE_INVALID);
    g.record.viewPose[eye] = ToControl(v.pose);
    g.record.viewFov[eye][0] = v.fov.angleLeft;
    g.record.viewFov[eye][1] = v.fov.angleRight;
    g.record.viewFov[eye][2] = v.fov.angleUp;
    g.record.viewFov[eye][3] = v.fov.angleDown;
    g.record.eyeCentre[eye] = CentrePixel(s, sc, r);
  }
  return XR_SUCCESS;
}

// Closes the frame after checking its time, its blend mode and every layer. A frame without layers
// is accepted, which is how a headless session and one that is not visible end theirs.
XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession s, const XrFrameEndInfo* info) {
  CHECK_SESSION(s);
  State& g = G();
  if (!info || info->type != XR_TYPE_FRAME_END_INFO) return Misuse("xrEndFrame: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (!s->running) return Misuse("xrEndFrame: not running", XR_ERROR_SESSION_NOT_RUNNING);
  if (!s->frameOpen) return Misuse("xrEndFrame: no frame begun", XR_ERROR_CALL_ORDER_INVALID);
  // The time must be the very value the last xrWaitFrame predicted, so a game that works out its
  // own is caught.
  if (info->displayTime != s->lastPredicted) return Misuse("xrEndFrame: not the predicted display time", XR_ERROR_TIME_INVALID);
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) return Misuse("xrEndFrame: a blend mode not offered", XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
  if (info->layerCount > 0 && s->graphics == XrSession_T::Graphics::HEADLESS) return Misuse("xrEndFrame: layers from a headless session", XR_ERROR_LAYER_INVALID);
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    const XrCompositionLayerBaseHeader* layer = info->layers ? info->layers[i] : nullptr;
    if (!layer) return Misuse("xrEndFrame: a null layer", XR_ERROR_LAYER_INVALID);
    if (layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) return Misuse("xrEndFrame: a layer that is not a projection", XR_ERROR_LAYER_INVALID);
    // Only failures stop here. The test for failure looks at negative results, so a success code
    // other than XR_SUCCESS would pass too.
    if (XrResult r = CheckProjection(s, reinterpret_cast<const XrCompositionLayerProjection*>(layer)); XR_FAILED(r)) return r;
    ++g.record.layersSubmitted;
  }
  // Reached only when every layer was accepted. A refused call leaves the frame open and does not
  // count it as ended.
  s->frameOpen = false;
  ++s->ended;
  ++g.record.framesEnded;
  // A running session that shows its frames goes on to focus, a state a frame.
  if (g.config.autoFocus && !s->exitRequested && !s->runtimeStop) {
    // A chain of alternatives, because each step changes the state and separate tests would run
    // through all of them in one frame. From ready, three ended frames lead to focused.
    if (s->state == XR_SESSION_STATE_READY) QueueState(s, XR_SESSION_STATE_SYNCHRONIZED);
    else if (s->state == XR_SESSION_STATE_SYNCHRONIZED) QueueState(s, XR_SESSION_STATE_VISIBLE);
    else if (s->state == XR_SESSION_STATE_VISIBLE) QueueState(s, XR_SESSION_STATE_FOCUSED);
  }
  return XR_SUCCESS;
}

// [SECTION] Actions

struct ProfileInfo {
  // A controller model as bindings see it. The component names leave out the "input/" part of a
  // path but keep "output/", which is how the suggestion check cuts them.
  const char* path;
  std::vector<std::string> left, right;  // the components a binding may name
};

// Built once at the first use. The two models with a stick share one list and add their own
// buttons, and only the touch controller differs between hands: x and y on the left, a and b on
// the right.
const std::vector<ProfileInfo>& KnownProfiles() {
  static const std::vector<ProfileInfo> profiles = [] {
    const std::vector<std::string> simple = {"select/click", "menu/click", "grip/pose", "aim/pose", "output/haptic"};
    const std::vector<std::string> stick  = {"squeeze/value", "trigger/value", "trigger/touch", "thumbstick", "thumbstick/x",
                                             "thumbstick/y", "thumbstick/click", "thumbstick/touch", "grip/pose", "aim/pose",
                                             "output/haptic"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const auto touchLeft  = with({"x/click", "x/touch", "y/click", "y/touch", "menu/click", "thumbrest/touch"}, stick);
    const auto touchRight = with({"a/click", "a/touch", "b/click", "b/touch", "system/click", "thumbrest/touch"}, stick);
    const auto index = with({"system/click", "system/touch", "a/click", "a/touch", "b/click", "b/touch", "squeeze/force",
                             "trigger/click", "trackpad", "trackpad/x", "trackpad/y", "trackpad/force", "trackpad/touch"},
                            stick);
    return std::vector<ProfileInfo>{{"/interaction_profiles/khr/simple_controller", simple, simple},
                                    {"/interaction_profiles/oculus/touch_controller", touchLeft, touchRight},
                                    {"/interaction_profiles/valve/index_controller", index, index}};
  }();
  return profiles;
}

// Null for a model the runtime does not know. The config can offer only a choice among the known
// ones, since xrSuggestInteractionProfileBindings requires both.
const ProfileInfo* Profile(const std::string& path) {
  for (const ProfileInfo& p : KnownProfiles())
    if (path == p.path) return &p;
  return nullptr;
}

// Holds a plain pointer to the action, so it must be dropped before the action is freed. The path
// is kept in full, as the hand is read from it later.
struct Suggestion {
  XrAction_T* action;
  std::string path;  // "/user/hand/right/input/trigger/value"
};
// What the game suggested, by profile path. It is kept outside the main state, so Reset has to
// clear it separately, or a later test could bind a profile its own game never suggested.
std::unordered_map<std::string, std::vector<Suggestion>>& Suggestions() {
  static std::unordered_map<std::string, std::vector<Suggestion>> s;
  return s;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance inst, const XrActionSetCreateInfo* info, XrActionSet* out) {
  CHECK_INSTANCE(inst);
  if (!info || !out || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) return Misuse("xrCreateActionSet: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // Both the plain name and the one shown to users must be there.
  if (!*info->actionSetName || !*info->localizedActionSetName) return Misuse("xrCreateActionSet: no name", XR_ERROR_NAME_INVALID);
  auto* set     = new XrActionSet_T;
  set->instance = inst;
  set->name     = info->actionSetName;
  G().actionSets.insert(set);
  *out = set;
  return XR_SUCCESS;
}

// Takes the action out of its set and out of every suggestion before freeing it, since both hold
// its pointer.
XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction a) {
  State& g = G();
  if (!Live(g.actions, a)) return Misuse("xrDestroyAction: not an action", XR_ERROR_HANDLE_INVALID);
  auto& list = a->set->actions;
  list.erase(std::remove(list.begin(), list.end(), a), list.end());
  for (auto& [profile, suggestions] : Suggestions())
    suggestions.erase(std::remove_if(suggestions.begin(), suggestions.end(), [&](const Suggestion& s) { return s.action == a; }),
                      suggestions.end());
  g.actions.erase(a);
  delete a;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet set) {
  State& g = G();
  if (!Live(g.actionSets, set)) return Misuse("xrDestroyActionSet: not an action set", XR_ERROR_HANDLE_INVALID);
  // A copy again, because destroying an action removes it from the list being walked.
  for (XrAction a : std::vector<XrAction>(set->actions.begin(), set->actions.end())) DestroyAction(a);
  // Sessions keep pointers to their attached sets, and xrSyncActions walks them, so the set leaves
  // every session before it is freed.
  for (XrSession s : g.sessions) s->sets.erase(std::remove(s->sets.begin(), s->sets.end(), set), s->sets.end());
  g.actionSets.erase(set);
  delete set;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet set, const XrActionCreateInfo* info, XrAction* out) {
  State& g = G();
  if (!Live(g.actionSets, set)) return Misuse("xrCreateAction: not an action set", XR_ERROR_HANDLE_INVALID);
  CHECK_INSTANCE(set->instance);
  if (!info || !out || info->type != XR_TYPE_ACTION_CREATE_INFO) return Misuse("xrCreateAction: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // Attaching freezes a set: the bindings were settled with the actions it had then.
  if (set->attached) return Misuse("xrCreateAction: the set is attached", XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
  auto* a = new XrAction_T;
  a->set  = set;
  a->name = info->actionName;
  a->type = info->actionType;
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
    // Only the two hands can tell the states of an action apart here. The action is not registered
    // yet, so it is freed on the spot.
    if (HandOfPath(info->subactionPaths[i]) < 0) {
      delete a;
      return Misuse("xrCreateAction: a subaction path that is not a hand", XR_ERROR_PATH_UNSUPPORTED);
    }
    a->subactions.push_back(info->subactionPaths[i]);
  }
  set->actions.push_back(a);
  g.actions.insert(a);
  *out = a;
  return XR_SUCCESS;
}

// Checks a profile's bindings one by one against the components the controller really has, then
// stores them for the attach. A second suggestion for the same profile replaces the first.
XRAPI_ATTR XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance inst, const XrInteractionProfileSuggestedBinding* s) {
  CHECK_INSTANCE(inst);
  State& g = G();
  if (!s || s->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING) return Misuse("xrSuggestInteractionProfileBindings: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  const std::string* profilePath = StringOf(s->interactionProfile);
  if (!profilePath) return Misuse("xrSuggestInteractionProfileBindings: bad profile path", XR_ERROR_PATH_INVALID);
  Call("xrSuggestInteractionProfileBindings");
  const ProfileInfo* profile = Profile(*profilePath);
  const auto& offered = g.config.profiles;
  // A profile the runtime does not take is refused without a note, because a game is expected to
  // suggest several and keep those that are accepted.
  if (!profile || std::find(offered.begin(), offered.end(), *profilePath) == offered.end()) return XR_ERROR_PATH_UNSUPPORTED;
  for (XrActionSet set : g.actionSets)
    if (set->instance == inst && set->attached) return Misuse("xrSuggestInteractionProfileBindings: after attach", XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
  // Both lists are filled apart from the stored ones and moved in at the end, so one bad binding
  // leaves the earlier suggestions of this profile as they were.
  std::vector<Suggestion> list;
  std::vector<std::string> recorded;
  for (uint32_t i = 0; i < s->countSuggestedBindings; ++i) {
    const XrActionSuggestedBinding& b = s->suggestedBindings[i];
    if (!Live(g.actions, b.action)) return Misuse("xrSuggestInteractionProfileBindings: not an action", XR_ERROR_HANDLE_INVALID);
    const std::string* path = StringOf(b.binding);
    if (!path) return Misuse("xrSuggestInteractionProfileBindings: bad binding path", XR_ERROR_PATH_INVALID);
    int hand = -1;
    std::string component;
    for (int h = 0; h < 2; ++h) {
      const std::string prefix = h == T::LEFT ? "/user/hand/left/" : "/user/hand/right/";
      if (path->rfind(prefix, 0) != 0) continue;
      hand = h;
      std::string rest = path->substr(prefix.size());
      // The path "/user/hand/right/input/trigger/value" leaves "trigger/value", while
      // "/user/hand/right/output/haptic" leaves "output/haptic". Any other form leaves an empty
      // component, which no profile lists.
      if (rest.rfind("input/", 0) == 0) component = rest.substr(6);
      else if (rest.rfind("output/", 0) == 0) component = rest;
    }
    // A path that belongs to neither hand takes the right-hand list here, but the negative hand is
    // refused in the next test before the list matters.
    const auto& valid = hand == T::LEFT ? profile->left : profile->right;
    if (hand < 0 || std::find(valid.begin(), valid.end(), component) == valid.end())
      return Misuse("xrSuggestInteractionProfileBindings: " + *path + " is not a control of " + *profilePath, XR_ERROR_PATH_UNSUPPORTED);
    const bool pose = component.size() > 5 && component.compare(component.size() - 5, 5, "/pose") == 0;
    const bool haptic = component == "output/haptic";
    // Works in both directions: a pose action needs a pose component and nothing else may take
    // one, and the same goes for vibration and the haptic output. Boolean, float and stick actions
    // are not told apart here.
    if ((b.action->type == XR_ACTION_TYPE_POSE_INPUT) != pose || (b.action->type == XR_ACTION_TYPE_VIBRATION_OUTPUT) != haptic)
      return Misuse("xrSuggestInteractionProfileBindings: " + *path + " does not suit action " + b.action->name, XR_ERROR_PATH_UNSUPPORTED);
    list.push_back({b.action, *path});
    recorded.push_back(b.action->name + " " + *path);
  }
  Suggestions()[*profilePath] = std::move(list);
  g.record.suggested[*profilePath] = std::move(recorded);
  return XR_SUCCESS;
}

// The profile a hand's controller is used as: the first of its own with suggestions.
void BindProfiles(XrSession s) {
  State& g = G();
  for (int h = 0; h < 2; ++h) {
    // Starts from no binding, so a hand whose controller was switched off, or for which no profile
    // has suggestions, ends with the null path and an empty name in the record.
    s->bound[h] = XR_NULL_PATH;
    if (s->connected[h])
      for (const std::string& p : g.config.controllerProfiles)
        if (Suggestions().count(p) && !Suggestions()[p].empty()) {
          s->bound[h] = PathOf(p);
          break;
        }
    const std::string* name = StringOf(s->bound[h]);
    g.record.boundProfile[h] = name ? *name : "";
  }
}

// Fixes the action sets for the life of the session and binds the controllers from the suggestions
// made so far. After this the instance takes no more suggestions.
XRAPI_ATTR XrResult XRAPI_CALL AttachSessionActionSets(XrSession s, const XrSessionActionSetsAttachInfo* info) {
  Call("xrAttachSessionActionSets");
  CHECK_SESSION(s);
  if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO) return Misuse("xrAttachSessionActionSets: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (s->attached) return Misuse("xrAttachSessionActionSets: attached already", XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
  for (uint32_t i = 0; i < info->countActionSets; ++i) {
    XrActionSet set = info->actionSets[i];
    if (!Live(G().actionSets, set)) return Misuse("xrAttachSessionActionSets: not an action set", XR_ERROR_HANDLE_INVALID);
    set->attached = true;
    s->sets.push_back(set);
  }
  s->attached = true;
  // The profiles are settled before the event is queued, so a game that asks on receiving it gets
  // the new ones.
  BindProfiles(s);
  QueueProfileChanged(s);
  return XR_SUCCESS;
}

std::string BoundComponent(XrSession s, const XrAction_T* action, int hand) {
  // Empty when the hand has no profile. The first suggestion for the action on this hand decides,
  // so a second path for the same action and hand has no effect.
  const std::string* profile = StringOf(s->bound[hand]);
  if (!profile) return "";
  // Only inputs match, so a vibration action comes back as unbound and its state is never active.
  const std::string prefix = hand == T::LEFT ? "/user/hand/left/input/" : "/user/hand/right/input/";
  for (const Suggestion& sug : Suggestions()[*profile])
    if (sug.action == action && sug.path.rfind(prefix, 0) == 0) return sug.path.substr(prefix.size());
  return "";
}

// A component's value on the physical controller: x (and y for a stick).
void ComponentValue(const HandDevice& d, const std::string& c, float& x, float& y) {
  // Zero is the answer for components the device does not model, such as the touch and force ones,
  // so they can be bound and stay at rest.
  x = y = 0;
  // A click follows from the analogue value at half travel: a trigger at 0.75 clicks and one at
  // 0.4 does not. The simple controller's select is read from the trigger as well.
  auto click = [](float v) { return v >= 0.5f ? 1.0f : 0.0f; };
  if (c == "trigger/value") x = d.trigger;
  else if (c == "trigger/click" || c == "select/click") x = click(d.trigger);
  else if (c == "squeeze/value") x = d.squeeze;
  else if (c == "squeeze/click") x = click(d.squeeze);
  else if (c == "thumbstick" || c == "trackpad") x = d.stickX, y = d.stickY;
  else if (c == "thumbstick/x" || c == "trackpad/x") x = d.stickX;
  else if (c == "thumbstick/y" || c == "trackpad/y") x = d.stickY;
  else if (c == "thumbstick/click" || c == "trackpad/click") x = d.stickClick ? 1.0f : 0.0f;
  else if (c == "a/click" || c == "x/click") x = d.primary ? 1.0f : 0.0f;
  else if (c == "b/click" || c == "y/click") x = d.secondary ? 1.0f : 0.0f;
  else if (c == "menu/click") x = d.menu ? 1.0f : 0.0f;
}

// Takes a snapshot of the controllers into the actions. All the listed sets are checked before the
// first state changes, so a refused call leaves the last snapshot whole.
XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession s, const XrActionsSyncInfo* info) {
  CHECK_SESSION(s);
  State& g = G();
  if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO) return Misuse("xrSyncActions: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
    XrActionSet set = info->activeActionSets[i].actionSet;
    if (!Live(g.actionSets, set)) return Misuse("xrSyncActions: not an action set", XR_ERROR_HANDLE_INVALID);
    if (std::find(s->sets.begin(), s->sets.end(), set) == s->sets.end()) return Misuse("xrSyncActions: a set not attached", XR_ERROR_ACTIONSET_NOT_ATTACHED);
  }
  const bool focused = s->state == XR_SESSION_STATE_FOCUSED;
  for (XrActionSet_T* set : s->sets)
    for (XrAction_T* a : set->actions)
      for (int h = 0; h < 2; ++h) {
        XrAction_T::State& st = a->state[h];
        // Without focus nothing counts as bound, so every action goes inactive with a value of
        // zero, whatever the controllers hold.
        const std::string component = focused ? BoundComponent(s, a, h) : "";
        float x = 0, y = 0;
        if (!component.empty()) ComponentValue(g.hands[h], component, x, y);
        // A boolean action may be bound to an analogue component. A squeeze of 0.6 then reads as
        // pressed and 0.3 as released.
        if (a->type == XR_ACTION_TYPE_BOOLEAN_INPUT) x = x >= 0.5f ? 1.0f : 0.0f;
        // Uses the activity and values of the last sync, so it must come before they are
        // overwritten. An action that was inactive until now is not reported as changed, even if
        // its control is already held down.
        st.changed = st.active && !component.empty() && (st.x != x || st.y != y);
        if (st.changed) st.lastChange = s->lastPredicted;
        st.active = !component.empty();
        st.x      = x;
        st.y      = y;
      }
  s->synced = true;
  // Not having focus is reported with a success code, so a game that tests only for failures goes
  // on and reads inactive actions.
  return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

// Shared by the four state queries. It checks the action, its type and the attachment of its set,
// and copies the snapshot of the hand asked for.
XrResult StateOf(XrSession s, const XrActionStateGetInfo* info, XrActionType type, XrAction_T::State& out) {
  State& g = G();
  if (!info || info->type != XR_TYPE_ACTION_STATE_GET_INFO) return Misuse("xrGetActionState: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (!Live(g.actions, info->action)) return Misuse("xrGetActionState: not an action", XR_ERROR_HANDLE_INVALID);
  XrAction_T* a = info->action;
  if (a->type != type) return Misuse("xrGetActionState: action " + a->name + " is of another type", XR_ERROR_ACTION_TYPE_MISMATCH);
  if (std::find(s->sets.begin(), s->sets.end(), a->set) == s->sets.end()) return Misuse("xrGetActionState: its set is not attached", XR_ERROR_ACTIONSET_NOT_ATTACHED);
  // Without a hand the left one answers if it is active, otherwise the right, active or not. The
  // two are not combined.
  if (info->subactionPath == XR_NULL_PATH) {
    out = a->state[0].active ? a->state[0] : a->state[1];
    return XR_SUCCESS;
  }
  const int hand = HandOfPath(info->subactionPath);
  // Even a real hand path is refused when the action was not created with it.
  if (hand < 0 || std::find(a->subactions.begin(), a->subactions.end(), info->subactionPath) == a->subactions.end())
    return Misuse("xrGetActionState: a subaction path the action was not made with", XR_ERROR_PATH_UNSUPPORTED);
  out = a->state[hand];
  return XR_SUCCESS;
}

// What every value state reports beside its value.
template <class Out>
XrResult FillChange(const XrAction_T::State& st, Out* out) {
  // The change is relative to the sync before the last one, so asking twice between syncs gives
  // the same answer.
  out->changedSinceLastSync = st.changed ? XR_TRUE : XR_FALSE;
  out->lastChangeTime       = st.lastChange;
  out->isActive             = st.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateBoolean(XrSession s, const XrActionStateGetInfo* info, XrActionStateBoolean* out) {
  CHECK_SESSION(s);
  XrAction_T::State st;
  if (XrResult r = StateOf(s, info, XR_ACTION_TYPE_BOOLEAN_INPUT, st); XR_FAILED(r)) return r;
  out->currentState = st.x >= 0.5f ? XR_TRUE : XR_FALSE;
  return FillChange(st, out);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateFloat(XrSession s, const XrActionStateGetInfo* info, XrActionStateFloat* out) {
  CHECK_SESSION(s);
  XrAction_T::State st;
  if (XrResult r = StateOf(s, info, XR_ACTION_TYPE_FLOAT_INPUT, st); XR_FAILED(r)) return r;
  out->currentState = st.x;
  return FillChange(st, out);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateVector2f(XrSession s, const XrActionStateGetInfo* info, XrActionStateVector2f* out) {
  CHECK_SESSION(s);
  XrAction_T::State st;
  if (XrResult r = StateOf(s, info, XR_ACTION_TYPE_VECTOR2F_INPUT, st); XR_FAILED(r)) return r;
  out->currentState = XrVector2f{st.x, st.y};
  return FillChange(st, out);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStatePose(XrSession s, const XrActionStateGetInfo* info, XrActionStatePose* out) {
  CHECK_SESSION(s);
  XrAction_T::State st;
  if (XrResult r = StateOf(s, info, XR_ACTION_TYPE_POSE_INPUT, st); XR_FAILED(r)) return r;
  // Only tells whether a pose is bound. Where the hand is comes from locating an action space,
  // which can fail on its own when tracking stops.
  out->isActive = st.active ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

// Ties a space to a pose action on one hand. What the action is bound to is looked up each time
// the space is located, so the space may be made before the sets are attached and follows later
// profile changes.
XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession s, const XrActionSpaceCreateInfo* info, XrSpace* out) {
  CHECK_SESSION(s);
  State& g = G();
  if (!info || !out || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) return Misuse("xrCreateActionSpace: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (!Live(g.actions, info->action) || info->action->type != XR_ACTION_TYPE_POSE_INPUT)
    return Misuse("xrCreateActionSpace: not a pose action", XR_ERROR_ACTION_TYPE_MISMATCH);
  const int hand = HandOfPath(info->subactionPath);
  if (hand < 0) return Misuse("xrCreateActionSpace: not a hand", XR_ERROR_PATH_UNSUPPORTED);
  auto* sp       = new XrSpace_T;
  sp->session    = s;
  sp->action     = true;
  sp->poseAction = info->action;
  sp->hand       = hand;
  sp->offset     = info->poseInActionSpace;
  g.spaces.insert(sp);
  s->spaces.insert(sp);
  *out = sp;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession s, XrPath topLevel, XrInteractionProfileState* out) {
  CHECK_SESSION(s);
  if (!out || out->type != XR_TYPE_INTERACTION_PROFILE_STATE) return Misuse("xrGetCurrentInteractionProfile: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  // The profiles are settled by the attach, so a question before it is a misuse and not an empty
  // answer.
  if (!s->attached) return Misuse("xrGetCurrentInteractionProfile: no action sets attached", XR_ERROR_ACTIONSET_NOT_ATTACHED);
  const int hand = HandOfPath(topLevel);
  if (hand < 0) return Misuse("xrGetCurrentInteractionProfile: not a hand", XR_ERROR_PATH_UNSUPPORTED);
  // The null path here means that this hand has no profile at the moment. It is a successful
  // answer.
  out->interactionProfile = s->bound[hand];
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ApplyHapticFeedback(XrSession s, const XrHapticActionInfo* info, const XrHapticBaseHeader* header) {
  CHECK_SESSION(s);
  State& g = G();
  if (!info || !header || info->type != XR_TYPE_HAPTIC_ACTION_INFO || header->type != XR_TYPE_HAPTIC_VIBRATION)
    return Misuse("xrApplyHapticFeedback: bad arguments", XR_ERROR_VALIDATION_FAILURE);
  if (!Live(g.actions, info->action) || info->action->type != XR_ACTION_TYPE_VIBRATION_OUTPUT)
    return Misuse("xrApplyHapticFeedback: not a haptic action", XR_ERROR_ACTION_TYPE_MISMATCH);
  // The header's type was checked above, so the structure can be read as a vibration. Without
  // focus the call still succeeds, but the pulse is left out of the record.
  const auto* v = reinterpret_cast<const XrHapticVibration*>(header);
  // Only a focused session reaches the controllers.
  if (s->state == XR_SESSION_STATE_FOCUSED) g.record.haptics.push_back({HandOfPath(info->subactionPath), v->amplitude, v->duration});
  return XR_SUCCESS;
}

// Accepted and ignored: a recorded vibration is not shortened or removed.
XRAPI_ATTR XrResult XRAPI_CALL StopHapticFeedback(XrSession s, const XrHapticActionInfo*) {
  CHECK_SESSION(s);
  return XR_SUCCESS;
}

// [SECTION] Dispatch and negotiation

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance inst, const char* name, PFN_xrVoidFunction* function);

// One function the loader can ask for by name. A call absent from the table is reported as
// unsupported.
struct Entry {
  const char* name;
  PFN_xrVoidFunction fn;
  bool global;            // callable without an instance
  const char* extension;  // needs this extension on the instance
};

// For the usual entries: they need a live instance and no extension. The cast gives every function
// the one general pointer type the API returns, and callers cast it back.
#define TEST_XR_FN(n, f) Entry{n, reinterpret_cast<PFN_xrVoidFunction>(f), false, nullptr}
const Entry kEntries[] = {
    Entry{"xrEnumerateInstanceExtensionProperties", reinterpret_cast<PFN_xrVoidFunction>(EnumerateInstanceExtensionProperties), true, nullptr},
    Entry{"xrCreateInstance", reinterpret_cast<PFN_xrVoidFunction>(CreateInstance), true, nullptr},
    TEST_XR_FN("xrGetInstanceProcAddr", GetInstanceProcAddr),
    TEST_XR_FN("xrDestroyInstance", DestroyInstance),
    TEST_XR_FN("xrGetInstanceProperties", GetInstanceProperties),
    TEST_XR_FN("xrPollEvent", PollEvent),
    TEST_XR_FN("xrResultToString", ResultToString),
    TEST_XR_FN("xrStructureTypeToString", StructureTypeToString),
    TEST_XR_FN("xrGetSystem", GetSystem),
    TEST_XR_FN("xrGetSystemProperties", GetSystemProperties),
    TEST_XR_FN("xrEnumerateEnvironmentBlendModes", EnumerateEnvironmentBlendModes),
    TEST_XR_FN("xrCreateSession", CreateSession),
    TEST_XR_FN("xrDestroySession", DestroySession),
    TEST_XR_FN("xrEnumerateReferenceSpaces", EnumerateReferenceSpaces),
    TEST_XR_FN("xrCreateReferenceSpace", CreateReferenceSpace),
    TEST_XR_FN("xrCreateActionSpace", CreateActionSpace),
    TEST_XR_FN("xrLocateSpace", LocateSpace),
    TEST_XR_FN("xrDestroySpace", DestroySpace),
    TEST_XR_FN("xrEnumerateViewConfigurations", EnumerateViewConfigurations),
    TEST_XR_FN("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews),
    TEST_XR_FN("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats),
    TEST_XR_FN("xrCreateSwapchain", CreateSwapchain),
    TEST_XR_FN("xrDestroySwapchain", DestroySwapchain),
    TEST_XR_FN("xrEnumerateSwapchainImages", EnumerateSwapchainImages),
    TEST_XR_FN("xrAcquireSwapchainImage", AcquireSwapchainImage),
    TEST_XR_FN("xrWaitSwapchainImage", WaitSwapchainImage),
    TEST_XR_FN("xrReleaseSwapchainImage", ReleaseSwapchainImage),
    TEST_XR_FN("xrBeginSession", BeginSession),
    TEST_XR_FN("xrEndSession", EndSession),
    TEST_XR_FN("xrRequestExitSession", RequestExitSession),
    TEST_XR_FN("xrWaitFrame", WaitFrame),
    TEST_XR_FN("xrBeginFrame", BeginFrame),
    TEST_XR_FN("xrEndFrame", EndFrame),
    TEST_XR_FN("xrLocateViews", LocateViews),
    TEST_XR_FN("xrStringToPath", StringToPath),
    TEST_XR_FN("xrPathToString", PathToString),
    TEST_XR_FN("xrCreateActionSet", CreateActionSet),
    TEST_XR_FN("xrDestroyActionSet", DestroyActionSet),
    TEST_XR_FN("xrCreateAction", CreateAction),
    TEST_XR_FN("xrDestroyAction", DestroyAction),
    TEST_XR_FN("xrSuggestInteractionProfileBindings", SuggestInteractionProfileBindings),
    TEST_XR_FN("xrAttachSessionActionSets", AttachSessionActionSets),
    TEST_XR_FN("xrGetCurrentInteractionProfile", GetCurrentInteractionProfile),
    TEST_XR_FN("xrGetActionStateBoolean", GetActionStateBoolean),
    TEST_XR_FN("xrGetActionStateFloat", GetActionStateFloat),
    TEST_XR_FN("xrGetActionStateVector2f", GetActionStateVector2f),
    TEST_XR_FN("xrGetActionStatePose", GetActionStatePose),
    TEST_XR_FN("xrSyncActions", SyncActions),
    TEST_XR_FN("xrApplyHapticFeedback", ApplyHapticFeedback),
    TEST_XR_FN("xrStopHapticFeedback", StopHapticFeedback),
    Entry{"xrGetOpenGLGraphicsRequirementsKHR", reinterpret_cast<PFN_xrVoidFunction>(GetOpenGLGraphicsRequirementsKHR), false,
          XR_KHR_OPENGL_ENABLE_EXTENSION_NAME},
};
#undef TEST_XR_FN

// Finds a function by its API name. With the null instance only the global ones are given out, and
// a handle that is neither null nor live is refused before the table is searched.
XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance inst, const char* name, PFN_xrVoidFunction* function) {
  if (!name || !function) return XR_ERROR_VALIDATION_FAILURE;
  *function = nullptr;
  const bool live = Live(G().instances, inst);
  if (inst != XR_NULL_HANDLE && !live) return XR_ERROR_HANDLE_INVALID;
  for (const Entry& e : kEntries) {
    if (std::strcmp(e.name, name) != 0) continue;
    if (!live && !e.global) return XR_ERROR_HANDLE_INVALID;
    // Stands for the entry's extension, since the OpenGL one is the only extension named in the
    // table. Such entries are not global, so the instance is known to be live here.
    if (e.extension && !inst->opengl) return XR_ERROR_FUNCTION_UNSUPPORTED;
    *function = e.fn;
    return XR_SUCCESS;
  }
  return XR_ERROR_FUNCTION_UNSUPPORTED;
}

// The loader's side of the negotiation, as the loader interface describes it.
enum LoaderInterfaceStruct {
  // The order of these values is part of the interface with the loader and must not change.
  LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
  LOADER_INTERFACE_STRUCT_LOADER_INFO,
  LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
  LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
};
// Must match the loader's own structure field for field, because the loader fills it in and its
// size is compared with this one.
struct NegotiateLoaderInfo {
  LoaderInterfaceStruct structType;
  uint32_t  structVersion;
  size_t    structSize;
  uint32_t  minInterfaceVersion;
  uint32_t  maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};
// The loader sets the first three fields and the runtime fills in the rest during the negotiation.
struct NegotiateRuntimeRequest {
  LoaderInterfaceStruct structType;
  uint32_t  structVersion;
  size_t    structSize;
  uint32_t  runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};
constexpr uint32_t kLoaderRuntimeInterfaceVersion = 1;

}  // namespace

// The loader looks this function up by its plain name, hence the C linkage and the export. It is
// the first thing called, and through the pointer it hands back the loader reaches everything
// else.
extern "C" TEST_XR_EXPORT XrResult XRAPI_CALL xrNegotiateLoaderRuntimeInterface(const NegotiateLoaderInfo* loader,
                                                                               NegotiateRuntimeRequest* request) {
  if (!loader || !request || loader->structType != LOADER_INTERFACE_STRUCT_LOADER_INFO || loader->structVersion != 1 ||
      loader->structSize != sizeof(NegotiateLoaderInfo) || request->structType != LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST ||
      request->structVersion != 1 || request->structSize != sizeof(NegotiateRuntimeRequest))
    return XR_ERROR_INITIALIZATION_FAILED;
  // The loader gives a range of interface versions and the runtime has one, so it agrees only if 1
  // lies within the range.
  if (loader->minInterfaceVersion > kLoaderRuntimeInterfaceVersion || loader->maxInterfaceVersion < kLoaderRuntimeInterfaceVersion)
    return XR_ERROR_INITIALIZATION_FAILED;
  request->runtimeInterfaceVersion = kLoaderRuntimeInterfaceVersion;
  request->runtimeApiVersion       = XR_CURRENT_API_VERSION;
  request->getInstanceProcAddr     = GetInstanceProcAddr;
  return XR_SUCCESS;
}

// [SECTION] Controls

namespace quom_test_xr {

// Ends with no live handles, the default config and an empty record. References from config() and
// record() stay usable, because the objects are assigned and not replaced.
TEST_XR_EXPORT void Reset() {
  State& g = G();
  // Goes first, while the handles are still listed. The calls and misuses this teardown notes are
  // wiped with the record just below, so they do not leak into the next test.
  for (XrInstance inst : std::vector<XrInstance>(g.instances.begin(), g.instances.end())) DestroyInstance(inst);
  g.config = Config{};
  g.record = Record{};
  g.script.clear();
  g.scriptNext = 0;
  // The environment's script is loaded again at the next instance, unless the test loads one of
  // its own before that.
  g.scriptFromEnvironment = false;
  Suggestions().clear();
  ResetDevice();
}

TEST_XR_EXPORT Config& config() { return G().config; }
TEST_XR_EXPORT const Record& record() { return G().record; }

namespace {
std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}
}  // namespace

TEST_XR_EXPORT std::string CallList() { return Join(G().record.calls); }
TEST_XR_EXPORT std::string MisuseList() { return Join(G().record.misuses); }

// Takes effect at once, without an event. The game sees it the next time it locates a space or its
// views.
TEST_XR_EXPORT void SetHeadPose(const Pose& pose, Frame frame) { G().head = FromControl(pose, frame); }
TEST_XR_EXPORT void SetHandPose(Hand hand, const Pose& grip, const Pose& aim, Frame frame) {
  G().hands[hand].grip = FromControl(grip, frame);
  G().hands[hand].aim  = FromControl(aim, frame);
}
TEST_XR_EXPORT void SetHandTracked(Hand hand, bool tracked) { G().hands[hand].tracked = tracked; }
TEST_XR_EXPORT void SetHeadTracked(bool tracked) { G().headTracked = tracked; }
TEST_XR_EXPORT void SetControl(Hand hand, const std::string& control, float x, float y) {
  // Always two values, so the stick gets both axes, while the pose controls, which need three or
  // four, are ignored. Those are set with SetHandPose.
  const float v[2] = {x, y};
  ApplyControl(hand, control, v, 2);
}

// Needs a session: without one the call has no effect, and a new session starts with both hands
// connected.
TEST_XR_EXPORT void SetHandConnected(Hand hand, bool connected) {
  XrSession s = LiveSession();
  if (!s) return;
  s->connected[hand] = connected;
  // Before the attach there is nothing to bind. The flag is kept and the attach takes it into
  // account.
  if (!s->attached) return;
  BindProfiles(s);
  QueueProfileChanged(s);
}

TEST_XR_EXPORT bool LoadScript(const std::string& text, std::string& outError) {
  State& g = G();
  // On bad text the former script and its place in time stay as they were.
  if (!ParseScript(text, g.script, outError)) return false;
  g.scriptNext            = 0;
  g.scriptFromEnvironment = true;  // the test's script, not the environment's
  return true;
}

TEST_XR_EXPORT void PushSessionState(int32_t state) {
  // The state is not checked, so a test can send the game a step out of order. The order checks of
  // the later calls then go by the state pushed here.
  if (XrSession s = LiveSession()) QueueState(s, XrSessionState(state));
}

TEST_XR_EXPORT void StopSession(bool readyAgain) {
  XrSession s = LiveSession();
  if (!s || !s->running) return;
  // Besides choosing what follows xrEndSession, this keeps the frames that the game still ends on
  // the way down from lifting the session towards focus again.
  s->runtimeStop = true;
  s->readyAgain  = readyAgain;
  QueueStopping(s);
}

TEST_XR_EXPORT void LoseSession(bool midFrame) {
  XrSession s = LiveSession();
  if (!s) return;
  if (midFrame) {
    // Nothing is told to the game yet. The flag waits for the next frame to begin, so the loss
    // falls between calls the game makes in one go.
    s->loseAtBegin = true;
    return;
  }
  // The state and its event come before the flag. The event still reaches the game, since polling
  // does not test the session's flag.
  QueueState(s, XR_SESSION_STATE_LOSS_PENDING);
  s->lost = true;
}

TEST_XR_EXPORT void LoseInstance() {
  State& g = G();
  if (g.instances.empty()) return;
  XrInstance inst = *g.instances.begin();
  XrEventDataInstanceLossPending e = XrStruct<XrEventDataInstanceLossPending>(XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING);
  e.lossTime = XrTime(1);
  // The event goes into the instance's own queue, which xrPollEvent empties before it reports the
  // loss. Once that is read, polling fails and the session's waiting events are not delivered.
  Push(inst->events, &e, sizeof(e));
  inst->lost = true;
}

}  // namespace quom_test_xr
