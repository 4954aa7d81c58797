// XR devices.
//
// [SECTION] Names and handles
// [SECTION] Device table
// [SECTION] Simulated device
// [SECTION] Backend and frame
// [SECTION] Tracked pose driver
#include "engine/xr/XR.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"
#include "engine/xr/OpenXRSession.h"
#include "engine/xr/XRPrivate.h"

namespace engine {

// Keeps a table of three tracked devices (head, left hand, right hand) and, on each update, writes
// their poses and buttons into the shared input controls, from an OpenXR session or else from a
// headset simulated with mouse and keys. Game code gets a device handle and reads its features
// back from those same controls, so both sources look alike to it. Start picks the source once; a
// session that fails or ends gives way to the simulation. One process-wide State holds slots,
// session and simulation. The pose driver at the end moves a transform through input actions and
// starts the whole on being enabled.
REGISTER_COMPONENT(TrackedPoseDriver);

// [SECTION] Names and handles

std::string CharacteristicsNames(uint32_t flags) {
  // Names come out in the enum's own order, whatever the flags. Bits without an enum value are
  // dropped, so flags made only of such bits give NONE, as 0 does.
  std::string out;
  for (InputDeviceCharacteristics c : EnumTraits<InputDeviceCharacteristics>::values) {
    const uint32_t bit = uint32_t(c);
    if (bit == 0 || (flags & bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += EnumName(c);
  }
  return out.empty() ? std::string("NONE") : out;
}

namespace {

// One device slot per tracked place: head, left hand, right hand.
enum Slot { HEAD_SLOT = 0, LEFT_SLOT = 1, RIGHT_SLOT = 2, SLOT_COUNT = 3 };

// Detaching clears only present; name and generation stay behind until the next device takes the
// slot. A handle is therefore checked against both present and generation.
struct DeviceSlot {
  std::string name;
  uint32_t    characteristics = 0;
  uint64_t    generation      = 0;  // bumps when a device arrives; 0 while none sits here
  bool        present         = false;
};

struct State {
  bool started = false, simulated = false, vrInput = false, diagnostics = false;
  // Starts at 1 because generation 0 marks an empty slot and an invalid handle.
  uint64_t nextGeneration = 1;
  std::array<DeviceSlot, SLOT_COUNT> slots;
  SimulatedXR simulation;
  std::unique_ptr<OpenXRSession> session;  // the runtime's headset, when one is in use
};
// Built on first use, so a call from another file's static initialiser still finds a constructed
// State.
State& S() {
  static State s;
  return s;
}

// The eyes, the center eye and the head all share the head's slot, so they read the same pose.
// Other nodes give -1, which must be tested before it is used as an index.
int SlotOf(XRNode node) {
  switch (node) {
    case XRNode::LEFT_EYE:
    case XRNode::RIGHT_EYE:
    case XRNode::CENTER_EYE:
    case XRNode::HEAD: return HEAD_SLOT;
    case XRNode::LEFT_HAND: return LEFT_SLOT;
    case XRNode::RIGHT_HAND: return RIGHT_SLOT;
    default: return -1;
  }
}

// The trailing slash matters: PathOf appends the control's name directly. Detach and Reset hand
// the same string to InputControls to drop a device's controls.
const char* PrefixOf(int slot) {
  switch (slot) {
    case HEAD_SLOT: return "<XRHMD>/";
    case LEFT_SLOT: return "<XRController>{LeftHand}/";
    case RIGHT_SLOT: return "<XRController>{RightHand}/";
    default: return "";
  }
}

// The control that carries a feature; the head has only its pose.
const char* ControlOf(int slot, XRFeature f) {
  // The first switch holds what head and hands both have; after it the head leaves with nullptr,
  // so asking the head for a button or a trigger fails instead of reading a path nobody writes.
  const bool head = slot == HEAD_SLOT;
  switch (f) {
    case XRFeature::DEVICE_POSITION: return head ? "centerEyePosition" : "devicePosition";
    case XRFeature::DEVICE_ROTATION: return head ? "centerEyeRotation" : "deviceRotation";
    case XRFeature::TRACKING_STATE: return "trackingState";
    case XRFeature::IS_TRACKED: return "isTracked";
    default: break;
  }
  if (head) return nullptr;
  switch (f) {
    case XRFeature::PRIMARY_BUTTON: return "primaryButton";
    case XRFeature::SECONDARY_BUTTON: return "secondaryButton";
    case XRFeature::TRIGGER_BUTTON: return "triggerButton";
    case XRFeature::GRIP_BUTTON: return "gripPressed";
    case XRFeature::PRIMARY_2D_AXIS_CLICK: return "primary2DAxisClick";
    case XRFeature::MENU_BUTTON: return "menu";
    case XRFeature::TRIGGER: return "trigger";
    case XRFeature::GRIP: return "grip";
    case XRFeature::PRIMARY_2D_AXIS: return "primary2DAxis";
    case XRFeature::POINTER_POSITION: return "pointerPosition";
    case XRFeature::POINTER_ROTATION: return "pointerRotation";
    default: return nullptr;
  }
}

// A control's full path, made once per slot and control so the per-frame writes allocate nothing.
const std::string& PathOf(int slot, std::string_view control) {
  // The transparent comparison (std::less<>) lets find take the string_view without building a
  // string. A std::map does not move its nodes, so references returned earlier stay good when
  // further paths are added.
  static std::array<std::map<std::string, std::string, std::less<>>, SLOT_COUNT> cache;
  auto& paths = cache[size_t(slot)];
  auto it = paths.find(control);
  if (it == paths.end()) it = paths.emplace(std::string(control), std::string(PrefixOf(slot)) + std::string(control)).first;
  return it->second;
}

// Clears the result before anything can fail, so the overloads below can unpack it even after a
// false return. A valid handle implies a slot of 0 or more, which is why SlotOf is not tested
// again here.
bool ReadFeature(const XRInputDevice& d, XRFeature f, Vector4& out) {
  out = Vector4::zero();
  if (!d.isValid()) return false;
  const int slot = SlotOf(d.node());
  const char* control = ControlOf(slot, f);
  if (!control) return false;
  return InputControls::Read(PathOf(slot, control), out);
}

}  // namespace

// A handle outlives neither its device nor a replacement in the same slot. If the left controller
// came as generation 2, left and returned as 4, a handle taken with 2 stays invalid although the
// slot is filled again.
bool XRInputDevice::isValid() const {
  const int slot = SlotOf(m_node);
  if (slot < 0 || m_generation == 0) return false;
  const DeviceSlot& s = S().slots[size_t(slot)];
  return s.present && s.generation == m_generation;
}

bool XRInputDevice::TryGetFeatureValue(XRFeature f, bool& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  // Uses the length of the whole value, so analog controls work as buttons too: a trigger at 0.6
  // is true, at 0.4 false, and a stick at (0.4, 0.4), length about 0.57, is true.
  out = ok && v.magnitude() >= 0.5f;
  return ok;
}
bool XRInputDevice::TryGetFeatureValue(XRFeature f, float& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  // Only the first component: a two-axis control gives its x here. A failed read gives 0.
  out = v.x;
  return ok;
}
bool XRInputDevice::TryGetFeatureValue(XRFeature f, int32_t& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  // Controls hold floats, so whole numbers such as the tracking state are rounded back, halves
  // away from zero. NaN and infinity become 0, and the clamp to a billion either way keeps the
  // conversion within int32_t, outside which the cast would be undefined.
  out = std::isfinite(v.x) ? int32_t(std::lround(std::clamp(v.x, -1e9f, 1e9f))) : 0;
  return ok;
}
bool XRInputDevice::TryGetFeatureValue(XRFeature f, Vector2& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  out = Vector2(v.x, v.y);
  return ok;
}
bool XRInputDevice::TryGetFeatureValue(XRFeature f, Vector3& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  out = Vector3(v.x, v.y, v.z);
  return ok;
}
bool XRInputDevice::TryGetFeatureValue(XRFeature f, Quaternion& out) const {
  Vector4 v;
  const bool ok = ReadFeature(*this, f, v);
  // Failure gives identity, since the zeroed value is no rotation. A good value is normalized
  // because controls hold four plain floats that nothing keeps at unit length.
  out = ok ? Quaternion::Normalize(Quaternion(v.x, v.y, v.z, v.w)) : Quaternion::identity();
  return ok;
}

// [SECTION] Device table

std::string XR::ControlPrefix(XRNode node) {
  // A node without a slot gives an empty prefix.
  const int slot = SlotOf(node);
  return slot < 0 ? std::string() : std::string(PrefixOf(slot));
}

// The handle copies name, characteristics and generation as they are now; values are looked up
// anew at each read. With no device present only the node is filled in, and the caller must ask
// again once one arrives.
XRInputDevice XR::GetDeviceAtXRNode(XRNode node) {
  XRInputDevice d;
  d.m_node = node;
  const int slot = SlotOf(node);
  if (slot < 0) return d;
  const DeviceSlot& s = S().slots[size_t(slot)];
  if (!s.present) return d;
  d.m_name            = s.name;
  d.m_characteristics = s.characteristics;
  d.m_generation      = s.generation;
  return d;
}

namespace {
// Takes a fresh generation each time, which invalidates handles to the slot's former device. It
// writes no controls; those follow with the next WriteDevicePose and WriteControllerInputs.
void Attach(int slot, std::string name, uint32_t characteristics) {
  DeviceSlot& s     = S().slots[size_t(slot)];
  s.name            = std::move(name);
  s.characteristics = characteristics;
  s.generation      = S().nextGeneration++;
  s.present         = true;
}
}  // namespace

void WriteDevicePose(int slot, const XRPose& pose) {
  const bool head = slot == HEAD_SLOT;
  const Vector4 position(pose.position.x, pose.position.y, pose.position.z, 0);
  const Vector4 rotation(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w);
  InputControls::Set(PathOf(slot, head ? "centerEyePosition" : "devicePosition"), position);
  InputControls::Set(PathOf(slot, head ? "centerEyeRotation" : "deviceRotation"), rotation);
  // The head's pose goes out under both sets of names: features read the center eye controls,
  // while an action bound to devicePosition or deviceRotation gets the same values.
  if (head) {
    InputControls::Set(PathOf(slot, "devicePosition"), position);
    InputControls::Set(PathOf(slot, "deviceRotation"), rotation);
  }
  InputControls::Set(PathOf(slot, "trackingState"), Vector4(float(pose.trackingState), 0, 0, 0));
  // One tracking bit is enough: a device with a known rotation but no position still counts as
  // tracked. trackingState tells the two apart.
  InputControls::Set(PathOf(slot, "isTracked"), Vector4(pose.trackingState != 0 ? 1.0f : 0.0f, 0, 0, 0));
}

// The pressed controls are derived here from the analog values at 0.5, so both sources share one
// threshold: a grip of 0.5 is pressed, 0.49 is not. The pointer comes from the aim pose, separate
// from the device's own pose written by WriteDevicePose.
void WriteControllerInputs(int slot, const XRControllerInputs& in) {
  auto set = [&](const char* control, float x, float y = 0) { InputControls::Set(PathOf(slot, control), Vector4(x, y, 0, 0)); };
  InputControls::Set(PathOf(slot, "pointerPosition"), Vector4(in.aim.position.x, in.aim.position.y, in.aim.position.z, 0));
  InputControls::Set(PathOf(slot, "pointerRotation"),
                     Vector4(in.aim.rotation.x, in.aim.rotation.y, in.aim.rotation.z, in.aim.rotation.w));
  set("primary2DAxis", in.stick.x, in.stick.y);
  set("primary2DAxisClick", in.stickClick ? 1.0f : 0.0f);
  set("grip", in.grip);
  set("gripPressed", in.grip >= 0.5f ? 1.0f : 0.0f);
  set("trigger", in.trigger);
  set("triggerButton", in.trigger >= 0.5f ? 1.0f : 0.0f);
  set("primaryButton", in.primaryButton ? 1.0f : 0.0f);
  set("secondaryButton", in.secondaryButton ? 1.0f : 0.0f);
  set("menu", in.menu ? 1.0f : 0.0f);
}

// [SECTION] Simulated device

namespace {
// A mouse move of 450 pixels turns by 90 degrees.
constexpr float kMouseDegreesPerPixel = 0.2f;
constexpr float kCannedSeconds        = 3.0f;
constexpr float kHugSeconds           = 6.0f;
const Vector3   kHugBend(0, -0.5f, 0.15f);           // the head bending down and forward, in its yaw frame
const Vector3   kHugRightHand(0.28f, -0.45f, 0.65f);  // from the bent head, in its yaw frame
constexpr float kCannedBlend          = 0.3f;  // seconds into and out of a canned motion
const Vector3   kHeadHeight(0, 1.6f, 0);
const Vector3   kRightHandOffset(0.25f, -0.35f, 0.35f);  // from the head, in the head's yaw frame
// Where the simulated right hand sits on its controller (the usual grip of a full-hand
// controller): the canned motions are the hand's, the controller follows from them.
const Vector3    kGripHandPosition(-0.000290893f, 0.04441151f, -0.1133812f);
const Quaternion kGripHandRotation = Quaternion::Euler(16.92607f, 108.1964f, 154.5403f);
}  // namespace

void SimulatedXR::Update(float dt, bool takeInput) {
  if (takeInput) {
    const Vector2 d = Input::mouseDelta();
    // While Tab is held the mouse turns only the right hand's aim, and otherwise only the head.
    // Both pitches stop at 80 degrees, short of straight up or down; the yaws run on without
    // limit.
    if (Input::GetKey(KeyCode::TAB)) {
      aimYaw += d.x * kMouseDegreesPerPixel;
      aimPitch = std::clamp(aimPitch - d.y * kMouseDegreesPerPixel, -80.0f, 80.0f);
    } else {
      headYaw += d.x * kMouseDegreesPerPixel;
      headPitch = std::clamp(headPitch - d.y * kMouseDegreesPerPixel, -80.0f, 80.0f);
    }
    auto key = [](KeyCode k) { return Input::GetKey(k) ? 1.0f : 0.0f; };
    // Opposite keys cancel to 0. A diagonal gives (1, 1), longer than a real stick's reach, as it
    // is not normalized.
    left.stick  = Vector2(key(KeyCode::D) - key(KeyCode::A), key(KeyCode::W) - key(KeyCode::S));
    right.stick = Vector2(key(KeyCode::E) - key(KeyCode::Q), 0);
    left.stickClick       = Input::GetKey(KeyCode::LEFT_SHIFT);
    right.stickClick      = false;
    left.grip             = Input::GetMouseButton(0) ? 1.0f : 0.0f;
    right.grip            = Input::GetMouseButton(1) ? 1.0f : 0.0f;
    left.trigger          = key(KeyCode::LEFT_ALT);
    right.trigger         = key(KeyCode::SPACE);
    right.secondaryButton = Input::GetKey(KeyCode::ESCAPE);
    right.primaryButton   = Input::GetKey(KeyCode::RETURN);
    if (Input::GetKeyDown(KeyCode::ALPHA1)) StartCanned(Canned::WAVE);
    if (Input::GetKeyDown(KeyCode::ALPHA2)) StartCanned(Canned::BECKON);
    if (Input::GetKeyDown(KeyCode::ALPHA3)) StartCanned(Canned::PALM);
    if (Input::GetKeyDown(KeyCode::ALPHA4)) StartCanned(Canned::HUG);
  } else {
    // Not asked: the controllers rest, so no key leaks into VR actions.
    left  = XRControllerInputs{};
    right = XRControllerInputs{};
  }
  // Runs without input as well, so a motion already started plays to its end. The time is checked
  // before the poses are computed, so ComputePoses never sees one past the motion's length and its
  // blend weight cannot turn negative.
  if (canned != Canned::NONE) {
    cannedTime += dt;
    if (cannedTime >= CannedSeconds(canned)) canned = Canned::NONE;
  }
  ComputePoses();
}

float SimulatedXR::CannedSeconds(Canned c) { return c == Canned::HUG ? kHugSeconds : kCannedSeconds; }

// Replaces whatever motion is running; pressing the same key again starts it over from time 0.
void SimulatedXR::StartCanned(Canned c) {
  canned     = c;
  cannedTime = 0;
}

// Derives all poses afresh from the angles, the motion and its time, and keeps nothing between
// calls, so it may be called again without time passing. Hand places are worked out in the head's
// yaw frame first and turned into the tracking space at the end.
void SimulatedXR::ComputePoses() {
  const Quaternion yaw = Quaternion::Euler(0, headYaw, 0);
  head.position      = kHeadHeight;
  head.rotation      = Quaternion::Euler(headPitch, headYaw, 0);
  head.trackingState = kXRTrackingPosition | kXRTrackingRotation;

  Vector3    rightLocal = kRightHandOffset;
  // Head pitch is added here, but head yaw is not: it comes in when the result is multiplied by
  // yaw below. The hand so follows the head's turn, with the Tab aim on top.
  Quaternion rightTurn  = Quaternion::Euler(aimPitch + headPitch, aimYaw, 0);
  // The hand's axes: up along the fingers, forward out of the palm.
  Vector3    handLocal;
  Quaternion handTurn;
  switch (canned) {
    case Canned::WAVE: {  // raised beside the head, palm out, rocking sideways twice a second
      // Raised and still for a moment, then at an even pace with sharp turns, as a wave is.
      const float rocking = std::max(0.0f, cannedTime - 0.4f);
      // A triangle wave between -1 and 1 with a period of one second. At rocking 0.25 the inner
      // term is 0 and s is 1; at 0.5 s is 0; at 0.75 it is -1. The 0.25 shift makes it start from
      // 0, so the hand does not jump when the pause ends.
      const float s       = rocking > 0 ? 1 - 4 * std::fabs(std::fmod(rocking + 0.25f, 1.0f) - 0.5f) : 0.0f;
      handLocal = Vector3(0.3f + 0.1f * s, 0.1f, 0.3f);
      handTurn  = Quaternion::Euler(0, 0, 35 * s);
      break;
    }
    case Canned::BECKON:  // palm turned up and back toward the face, four rocks up and down
      handLocal = Vector3(0.2f, -0.25f, 0.35f);
      // The sine has a period of 0.8 seconds, so the angle reaches -145 at 0.2, -95 at 0.6, -145
      // at 1.0 and -95 at 1.4. The time is held at 1.4, exactly on a turning point, and the hand
      // rests there until the blend out.
      handTurn  = Quaternion::Euler(-120 - 25 * std::sin(std::min(cannedTime, 1.4f) * 2.5f * Mathf::PI), 0, 0);
      break;
    case Canned::PALM:  // held out before the face, palm up, fingers forward
      handLocal = Vector3(0.1f, -0.2f, 0.4f);
      handTurn  = Quaternion::Euler(-80, 0, 180);
      break;
    case Canned::HUG:  // low and wide, the palm turned in toward the other hand
      handLocal = kHugRightHand;
      handTurn  = Quaternion::Euler(0, -70, -90);
      break;
    case Canned::NONE: break;
  }
  float hug = 0;  // how far into the hug both hands and the head are
  if (canned != Canned::NONE) {
    // The hand moves into the motion and back out of it rather than jumping, as a hand does.
    const float      in    = std::min({1.0f, cannedTime / kCannedBlend, (CannedSeconds(canned) - cannedTime) / kCannedBlend});
    // The weight climbs over the first 0.3 seconds, stays at 1 and falls over the last 0.3. In a
    // three second motion it is 0.5 at 0.15 and again at 2.85, and full from 0.3 to 2.7.
    const float      w     = Mathf::SmoothStep(0, 1, in);
    // The head and the left hand take the same weight, so the three move as one body; in other
    // motions it stays 0 and they keep their rest.
    if (canned == Canned::HUG) hug = w;
    // The hand's rotation is the controller's times the grip's, so the controller's is the hand's
    // times the grip's inverse. The position is undone likewise: the grip offset, turned by the
    // controller, is taken off the wanted hand position.
    const Quaternion turnC = handTurn * Quaternion::Inverse(kGripHandRotation);
    rightLocal = Vector3::Lerp(rightLocal, handLocal - turnC * kGripHandPosition, w);
    rightTurn  = Quaternion::Slerp(rightTurn, turnC, w);
  }
  // Must come before the hands, which are placed from the head's position. In a full hug the head
  // drops from 1.6 to 1.1, and the right hand, 0.45 lower, ends at 0.65.
  head.position            = kHeadHeight + yaw * kHugBend * hug;
  right.pose.position      = head.position + yaw * rightLocal;
  right.pose.rotation      = yaw * rightTurn;
  right.pose.trackingState = head.trackingState;
  // The simulated controller points along its own pose; it has no separate aim.
  right.aim                = right.pose;
  // The left hand mirrors the right one's rest, and its hug.
  const Vector3 leftRest(-kRightHandOffset.x, kRightHandOffset.y, kRightHandOffset.z);
  const Vector3 leftHug(-kHugRightHand.x, kHugRightHand.y, kHugRightHand.z);
  const Vector3 leftLocal = Vector3::Lerp(leftRest, leftHug, hug);
  left.pose.position      = head.position + yaw * leftLocal;
  // Only the head's pitch and yaw turn the left hand at rest; the Tab aim is the right hand's
  // alone. The hug angles are the right hand's with yaw and roll negated.
  left.pose.rotation      = yaw * Quaternion::Slerp(Quaternion::Euler(headPitch, 0, 0), Quaternion::Euler(0, 70, 90), hug);
  left.pose.trackingState = head.trackingState;
  left.aim                = left.pose;
}

// [SECTION] Backend and frame

namespace {
// The side is left out and added on attaching, since each hand needs its own.
constexpr uint32_t kHand = uint32_t(InputDeviceCharacteristics::HELD_IN_HAND) |
                           uint32_t(InputDeviceCharacteristics::TRACKED_DEVICE) |
                           uint32_t(InputDeviceCharacteristics::CONTROLLER);
constexpr uint32_t kHead = uint32_t(InputDeviceCharacteristics::HEAD_MOUNTED) | uint32_t(InputDeviceCharacteristics::TRACKED_DEVICE);

class XRSystem final : public WorldSystem {
public:
  // The world ends with the game: a headset's session ends with it, properly.
  ~XRSystem() override { XR::EndSession(); }
  void Input() override { XR::Update(Time::unscaledDeltaTime()); }
  void Render() override {
    // Input may have dropped a failed session earlier in the same frame; then there is no frame to
    // end and nothing is done.
    if (S().session) S().session->Render();
  }
  int  order() const override { return 120; }  // after the window's events and input scripts, before actions
};

// Handles to the slot turn invalid and its controls go. Called for empty slots as well, when a
// session is given up and all three are cleared at once.
void Detach(int slot) {
  S().slots[size_t(slot)].present = false;
  InputControls::RemoveDevice(PrefixOf(slot));
}

void AttachSimulated() {
  constexpr uint32_t kSimulated = uint32_t(InputDeviceCharacteristics::SIMULATED);
  Attach(HEAD_SLOT, "Simulated XR Head", kHead | kSimulated);
  Attach(LEFT_SLOT, "Simulated XR Controller - Left", kHand | kSimulated | uint32_t(InputDeviceCharacteristics::LEFT));
  Attach(RIGHT_SLOT, "Simulated XR Controller - Right", kHand | kSimulated | uint32_t(InputDeviceCharacteristics::RIGHT));
  // From here on Update may run the simulation, though only while no session exists. Reset alone
  // clears the flag. The poses are computed now but reach the controls only with the next Update.
  S().simulated = true;
  S().simulation.ComputePoses();
}

// The runtime's devices sit in the slots while their controller has a profile bound.
void AttachRuntime(const XRSessionDevices& d) {
  State& s = S();
  // The head arrives with the first good update and stays as long as the session; only the
  // controllers come and go.
  if (!s.slots[HEAD_SLOT].present) Attach(HEAD_SLOT, s.session->systemName(), kHead);
  for (int h = 0; h < 2; ++h) {
    const int slot = h == 0 ? LEFT_SLOT : RIGHT_SLOT;
    // Acts on changes only. Attaching a controller anew each frame would give it a new generation
    // and invalidate the game's handles every time.
    if (d.handBound[h] && !s.slots[size_t(slot)].present)
      Attach(slot, s.session->systemName() + (h == 0 ? " Controller - Left" : " Controller - Right"),
             kHand | uint32_t(h == 0 ? InputDeviceCharacteristics::LEFT : InputDeviceCharacteristics::RIGHT));
    else if (!d.handBound[h] && s.slots[size_t(slot)].present)
      Detach(slot);
  }
}

// The runtime failed or went away: one line, and the simulated headset from here on.
void FallBack(const std::string& line) {
  State& s = S();
  // Must stay ahead of the reset: the text may be a reference to the session's own failure string,
  // which dies with the session.
  Log(line);
  s.session.reset();
  // All slots are emptied first, so no control of the runtime's devices lingers under the
  // simulated ones.
  for (int slot = 0; slot < SLOT_COUNT; ++slot) Detach(slot);
  AttachSimulated();
}

// Safe to repeat, as an existing system is reused. Without a current world nothing happens, and a
// later Start makes up for it.
void EnsureWorldSystem() {
  if (World* w = World::Current()) w->GetOrCreateSystem<XRSystem>();
}
}  // namespace

// The device source is chosen on the first call only, and not at all if StartSimulated came first.
// The world system is ensured on every call, so a world created later gets its updates too.
void XR::Start() {
  State& s = S();
  if (!s.started) {
    s.started = true;
    std::string line;
    s.session = OpenXRSession::Open(s.diagnostics, line);
    if (s.session) {
      Log("[XR] OpenXR runtime " + s.session->runtimeName() + ", system " + s.session->systemName());
      // Attaches the runtime's devices right away. If the session already fails in this call,
      // Update switches to the simulation itself.
      Update(0);
    } else {
      // An empty line means no runtime is installed, which gets the general message; otherwise the
      // line says what was missing or refused.
      Log(line.empty() ? std::string("[XR] No OpenXR runtime: using the simulated XR device") : line);
      AttachSimulated();
      Update(0);
    }
  }
  EnsureWorldSystem();
}

// Opens no runtime. After an earlier Start it changes nothing about the source, so a session
// already open stays in use.
void XR::StartSimulated() {
  State& s = S();
  if (!s.started) {
    s.started = true;
    AttachSimulated();
    Update(0);
  }
  EnsureWorldSystem();
}

// Does nothing without a session, so the world system can call it on destruction even after a
// fallback. The simulated devices then take the slots, leaving later readers a device to find.
void XR::EndSession() {
  State& s = S();
  if (!s.session) return;
  s.session->End();
  s.session.reset();
  for (int slot = 0; slot < SLOT_COUNT; ++slot) Detach(slot);
  AttachSimulated();
}

void XR::SetDiagnostics(bool on) {
  // Remembered as well as passed on, so a call made before Start still reaches the session when it
  // is opened.
  S().diagnostics = on;
  if (S().session) S().session->SetDiagnostics(on);
}

// Both are false while the headset is simulated.
bool XR::sessionRunning() { return S().session && S().session->running(); }
bool XR::sessionFocused() { return S().session && S().session->focused(); }

bool XR::started() { return S().started; }
bool XR::simulated() { return S().simulated; }
void XR::SetVRInputActive(bool active) { S().vrInput = active; }
bool XR::vrInputActive() { return S().vrInput; }

void XR::Update(float dt) {
  State& s = S();
  if (!s.started) return;
  if (s.session) {
    XRSessionDevices d;
    s.session->Input(d, s.vrInput);
    if (!s.session->failure().empty()) {
      // Destroys the session and attaches the simulated devices, then control falls through to the
      // simulation below, so this same update already writes its poses and no frame goes without
      // any.
      FallBack(s.session->failure());
    } else {
      // Comes before the writes: a controller that has just been bound is written in this very
      // update, and one that has just gone is skipped.
      AttachRuntime(d);
      WriteDevicePose(HEAD_SLOT, d.head);
      for (int h = 0; h < 2; ++h) {
        const int slot = h == 0 ? LEFT_SLOT : RIGHT_SLOT;
        if (!s.slots[size_t(slot)].present) continue;
        WriteDevicePose(slot, d.hands[h].pose);
        WriteControllerInputs(slot, d.hands[h]);
      }
      return;
    }
  }
  if (!s.simulated) return;
  s.simulation.Update(dt, s.vrInput);
  WriteDevicePose(HEAD_SLOT, s.simulation.head);
  WriteDevicePose(LEFT_SLOT, s.simulation.left.pose);
  WriteDevicePose(RIGHT_SLOT, s.simulation.right.pose);
  WriteControllerInputs(LEFT_SLOT, s.simulation.left);
  WriteControllerInputs(RIGHT_SLOT, s.simulation.right);
}

void XR::Reset() {
  // The cached paths in PathOf may stay, as they depend only on slot and control name and hold for
  // the next start too.
  for (int slot = 0; slot < SLOT_COUNT; ++slot) InputControls::RemoveDevice(PrefixOf(slot));
  S().session.reset();  // without ceremony
  S() = State{};
}

// [SECTION] Tracked pose driver

TrackedPoseDriver::TrackedPoseDriver()  = default;
TrackedPoseDriver::~TrackedPoseDriver() = default;

// Bind reads these strings once; changing them after the asset has loaded does not rebind the
// driver.
void TrackedPoseDriver::Fields(FieldVisitor& v) {
  v.Visit("m_actionAsset", m_actionAsset);
  v.Visit("m_positionAction", m_positionAction);
  v.Visit("m_rotationAction", m_rotationAction);
}

void TrackedPoseDriver::Bind() {
  // Runs at most once to a result. A loaded asset is kept, so disabling and enabling again does
  // not add the handlers twice, and a failed load is remembered, so its error is logged once
  // rather than at every enable.
  if (m_asset || m_loadFailed) return;
  std::string error;
  m_asset = InputActionAsset::Load(m_actionAsset, error);
  if (!m_asset) {
    m_loadFailed = true;
    LogError("[XR] TrackedPoseDriver on " + gameObject()->name() + ": " + error + "; the pose stays where it is");
    return;
  }
  auto find = [&](const std::string& path) -> InputAction* {
    // An empty path means the action is not wanted and passes silently, for instance in a driver
    // that follows rotation only. A path that finds nothing is logged, and the other action still
    // works.
    if (path.empty()) return nullptr;
    InputAction* a = m_asset->FindAction(path);
    if (!a) LogError("[XR] TrackedPoseDriver on " + gameObject()->name() + ": no action " + path + " in " +
                     InputActionAsset::ContentPath(m_actionAsset));
    return a;
  };
  m_position = find(m_positionAction);
  m_rotation = find(m_rotationAction);
  // The handlers keep this reference instead of a bare pointer and ask it at each call, so an
  // action performed after the driver is gone does nothing.
  Ref<TrackedPoseDriver> self(this);
  // The tags 1 and 2 give the two handlers of one driver separate keys. Both write local values,
  // so the pose is relative to the parent transform.
  if (m_position)
    m_position->performed.Add(CallbackKey::Tag(this, 1), [self](const InputCallbackContext& c) {
      if (TrackedPoseDriver* d = self.Get()) d->transform()->SetLocalPosition(c.ReadValue<Vector3>());
    });
  if (m_rotation)
    m_rotation->performed.Add(CallbackKey::Tag(this, 2), [self](const InputCallbackContext& c) {
      if (TrackedPoseDriver* d = self.Get()) d->transform()->SetLocalRotation(c.ReadValue<Quaternion>());
    });
}

// The order counts: Start brings up the devices, Bind fills the action pointers, and only then is
// there something to enable. After a failed load both pointers are null and the transform keeps
// its pose.
void TrackedPoseDriver::OnEnable() {
  XR::Start();
  Bind();
  if (m_position) m_position->Enable();
  if (m_rotation) m_rotation->Enable();
}

// The handlers stay subscribed; only the actions are switched off, and the next OnEnable switches
// them on again.
void TrackedPoseDriver::OnDisable() {
  if (m_position) m_position->Disable();
  if (m_rotation) m_rotation->Disable();
}

}  // namespace engine
