// Input-action assets.
//
// [SECTION] Device control table
// [SECTION] Control paths
// [SECTION] Callback context
// [SECTION] Reading controls
// [SECTION] Parsing
// [SECTION] Actions, maps, assets
// [SECTION] The frame update
#include "engine/input/InputActions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {

// [SECTION] Device control table

namespace {
// Two layers under the same path keys: what devices report, and what scripts force. Read looks at
// overrides first. The transparent std::less<> lets find and lower_bound take a string_view
// without building a string, and the sorted order is what RemoveDevice relies on.
struct ControlTable {
  std::map<std::string, Vector4, std::less<>> device;
  std::map<std::string, Vector4, std::less<>> overrides;
};
// Built on first use, so a caller that runs during static initialisation still finds a constructed
// table.
ControlTable& Controls() {
  static ControlTable t;
  return t;
}
}  // namespace

// Writes the device layer alone. An override on the same path stays in place and keeps hiding this
// value until it is cleared. The key string is only built when the path is new.
void InputControls::Set(std::string_view path, const Vector4& value) {
  auto& m = Controls().device;
  if (auto it = m.find(path); it != m.end()) it->second = value;
  else m.emplace(std::string(path), value);
}
void InputControls::Remove(std::string_view path) {
  auto& m = Controls().device;
  if (auto it = m.find(path); it != m.end()) m.erase(it);
}
// Paths with a common prefix lie side by side in the sorted map, so the walk starts at the first
// match and stops at the first miss. The prefix "<XRController>{LeftHand}" drops that hand's
// controls and keeps those of the right hand; an empty prefix drops every device value. Overrides
// are untouched.
void InputControls::RemoveDevice(std::string_view prefix) {
  auto& m = Controls().device;
  for (auto it = m.lower_bound(prefix); it != m.end() && std::string_view(it->first).starts_with(prefix);) it = m.erase(it);
}
// Leaves out as it was when it returns false, so a caller that needs a default must set it
// beforehand, as ReadSource does.
bool InputControls::Read(std::string_view path, Vector4& out) {
  const ControlTable& t = Controls();
  // An override answers even when no device has ever reported the path, which lets a script stand
  // in for absent hardware.
  if (auto it = t.overrides.find(path); it != t.overrides.end()) {
    out = it->second;
    return true;
  }
  if (auto it = t.device.find(path); it != t.device.end()) {
    out = it->second;
    return true;
  }
  return false;
}
// The forced value holds across frames, whatever the device writes, until ClearOverrides or Reset.
void InputControls::Override(std::string_view path, const Vector4& value) {
  auto& m = Controls().overrides;
  if (auto it = m.find(path); it != m.end()) it->second = value;
  else m.emplace(std::string(path), value);
}
void InputControls::ClearOverrides() { Controls().overrides.clear(); }
// Drops both layers, so a table control reads as missing until a device or a script writes it
// again.
void InputControls::Reset() { Controls() = ControlTable{}; }

// [SECTION] Control paths

std::optional<ControlPath> ControlPath::Parse(std::string_view path) {
  // Splits "<device>{usage}/control", where the usage is optional. "<XRController>{LeftHand}/grip"
  // gives XRController, LeftHand and grip. This is only about form; whether the names mean
  // anything is decided in Resolve.
  if (path.size() < 3 || path.front() != '<') return std::nullopt;
  const size_t close = path.find('>');
  // A closing bracket at index 1 means "<>", a device without a name.
  if (close == std::string_view::npos || close < 2) return std::nullopt;
  ControlPath out;
  out.device = std::string(path.substr(1, close - 1));
  std::string_view rest = path.substr(close + 1);
  if (!rest.empty() && rest.front() == '{') {
    const size_t end = rest.find('}');
    if (end == std::string_view::npos) return std::nullopt;
    // "{}" leaves the usage empty, which looks the same afterwards as a path without braces.
    out.usage = std::string(rest.substr(1, end - 1));
    rest      = rest.substr(end + 1);
  }
  // Demands the slash and at least one character behind it. Later slashes stay in the control
  // name, so "touch0/position" comes through whole.
  if (rest.size() < 2 || rest.front() != '/') return std::nullopt;
  out.control = std::string(rest.substr(1));
  return out;
}

namespace {

// Tells ReadSource and ApplyControlValue which part of the input state a path stands for. NONE
// marks a path that is acceptable but has nothing to read, which differs from an unknown path.
enum class Source { NONE, KEY, MOUSE_BUTTON, MOUSE_DELTA, MOUSE_POSITION, MOUSE_SCROLL, TOUCH_POSITION, TOUCH_DELTA, TOUCH_PRESS, TABLE };

// One row of the keyboard lookup. Names are compared exactly, so case matters: "leftShift" is
// found and "LeftShift" is not.
struct KeyName {
  std::string_view name;
  KeyCode          key;
};
constexpr KeyName kKeyNames[] = {
    {"a", KeyCode::A}, {"b", KeyCode::B}, {"c", KeyCode::C}, {"d", KeyCode::D}, {"e", KeyCode::E},
    {"f", KeyCode::F}, {"g", KeyCode::G}, {"h", KeyCode::H}, {"i", KeyCode::I}, {"j", KeyCode::J},
    {"k", KeyCode::K}, {"l", KeyCode::L}, {"m", KeyCode::M}, {"n", KeyCode::N}, {"o", KeyCode::O},
    {"p", KeyCode::P}, {"q", KeyCode::Q}, {"r", KeyCode::R}, {"s", KeyCode::S}, {"t", KeyCode::T},
    {"u", KeyCode::U}, {"v", KeyCode::V}, {"w", KeyCode::W}, {"x", KeyCode::X}, {"y", KeyCode::Y},
    {"z", KeyCode::Z}, {"0", KeyCode::ALPHA0}, {"1", KeyCode::ALPHA1}, {"2", KeyCode::ALPHA2},
    {"3", KeyCode::ALPHA3}, {"4", KeyCode::ALPHA4}, {"5", KeyCode::ALPHA5}, {"6", KeyCode::ALPHA6},
    {"7", KeyCode::ALPHA7}, {"8", KeyCode::ALPHA8}, {"9", KeyCode::ALPHA9}, {"space", KeyCode::SPACE},
    {"enter", KeyCode::RETURN}, {"escape", KeyCode::ESCAPE}, {"tab", KeyCode::TAB},
    {"backspace", KeyCode::BACKSPACE}, {"delete", KeyCode::DELETE_KEY}, {"upArrow", KeyCode::UP_ARROW},
    {"downArrow", KeyCode::DOWN_ARROW}, {"leftArrow", KeyCode::LEFT_ARROW}, {"rightArrow", KeyCode::RIGHT_ARROW},
    {"leftShift", KeyCode::LEFT_SHIFT}, {"rightShift", KeyCode::RIGHT_SHIFT}, {"leftCtrl", KeyCode::LEFT_CONTROL},
    {"rightCtrl", KeyCode::RIGHT_CONTROL}, {"leftAlt", KeyCode::LEFT_ALT}, {"rightAlt", KeyCode::RIGHT_ALT},
    {"f1", KeyCode::F1}, {"f2", KeyCode::F2}, {"f3", KeyCode::F3}, {"f4", KeyCode::F4}, {"f5", KeyCode::F5},
    {"f6", KeyCode::F6}, {"f7", KeyCode::F7}, {"f8", KeyCode::F8}, {"f9", KeyCode::F9}, {"f10", KeyCode::F10},
    {"f11", KeyCode::F11}, {"f12", KeyCode::F12}, {"home", KeyCode::HOME}, {"end", KeyCode::END},
    {"pageUp", KeyCode::PAGE_UP}, {"pageDown", KeyCode::PAGE_DOWN}, {"insert", KeyCode::INSERT},
    {"minus", KeyCode::MINUS}, {"equals", KeyCode::EQUALS}, {"comma", KeyCode::COMMA},
    {"period", KeyCode::PERIOD}, {"slash", KeyCode::SLASH},
};

// The controls of the XR layouts; their devices write the values into InputControls.
constexpr std::string_view kHeadControls[] = {"centerEyePosition", "centerEyeRotation", "devicePosition",
                                              "deviceRotation", "trackingState", "isTracked"};
// Resolve accepts these for the left and the right hand alike. A name missing here makes the path
// unknown even if a device writes a value for it, so a new control must be added to the list too.
constexpr std::string_view kControllerControls[] = {
    "devicePosition", "deviceRotation", "pointerPosition", "pointerRotation", "trackingState", "isTracked",
    "primary2DAxis", "primary2DAxisClick", "grip", "gripPressed", "trigger", "triggerButton",
    "primaryButton", "secondaryButton", "menu"};

// Touch paths carry a single digit, so ten fingers, 0 to 9, is also the most the path form can
// express.
constexpr int kMaxTouches = 10;

// A path after lookup, kept by the action's reader so the per-frame reads need not parse text
// again.
struct Resolved {
  Source      source = Source::NONE;
  int         index  = 0;  // key, button or touch number
  std::string path;        // the table key for TABLE
};

template <size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Resolves a path; nullopt for a path the input system does not know.
std::optional<Resolved> Resolve(std::string_view path) {
  Resolved r;
  // An empty path is a binding left unassigned, not an error: it resolves to NONE, so Enable skips
  // it without logging.
  if (path.empty()) return r;
  auto parsed = ControlPath::Parse(path);
  if (!parsed) return std::nullopt;
  const ControlPath& p = *parsed;
  // A usage on the keyboard is not accepted. Such a path skips this block, matches none of the
  // later ones and ends as unknown.
  if (p.device == "Keyboard" && p.usage.empty()) {
    for (const KeyName& k : kKeyNames)
      if (k.name == p.control) {
        r.source = Source::KEY;
        r.index  = int(k.key);
        return r;
      }
    return std::nullopt;
  }
  if (p.device == "Mouse" && p.usage.empty()) {
    if (p.control == "leftButton") r = {Source::MOUSE_BUTTON, 0, {}};
    else if (p.control == "rightButton") r = {Source::MOUSE_BUTTON, 1, {}};
    else if (p.control == "middleButton") r = {Source::MOUSE_BUTTON, 2, {}};
    else if (p.control == "delta") r.source = Source::MOUSE_DELTA;
    else if (p.control == "position") r.source = Source::MOUSE_POSITION;
    else if (p.control == "scroll") r.source = Source::MOUSE_SCROLL;
    else return std::nullopt;
    return r;
  }
  if (p.device == "Touchscreen" && p.usage.empty()) {
    // touchN/position|delta|press
    if (p.control.size() < 7 || !p.control.starts_with("touch")) return std::nullopt;
    const size_t slash = p.control.find('/');
    // The slash has to be at index 6, right after "touch" and one digit. "touch10/press" has it at
    // index 7 and is refused.
    if (slash != 6) return std::nullopt;
    const char digit = p.control[5];
    if (digit < '0' || digit > '9' || digit - '0' >= kMaxTouches) return std::nullopt;
    r.index = digit - '0';
    const std::string_view what = std::string_view(p.control).substr(slash + 1);
    if (what == "position") r.source = Source::TOUCH_POSITION;
    else if (what == "delta") r.source = Source::TOUCH_DELTA;
    else if (what == "press") r.source = Source::TOUCH_PRESS;
    else return std::nullopt;
    return r;
  }
  const bool head = p.device == "XRHMD" && p.usage.empty();
  // A controller path must name its hand. "<XRController>/grip" has no usage and is therefore
  // unknown.
  const bool hand = p.device == "XRController" && (p.usage == "LeftHand" || p.usage == "RightHand");
  if (head || hand) {
    // A wildcard names the device as a whole (a haptic output): no input control to read.
    if (p.control == "*") return r;
    if (head ? !Listed(kHeadControls, p.control) : !Listed(kControllerControls, p.control)) return std::nullopt;
    r.source = Source::TABLE;
    // The whole path, usage included, is the table key, so a device has to report its value under
    // exactly the same spelling as the binding.
    r.path   = std::string(path);
    return r;
  }
  return std::nullopt;
}

// Logs each unknown path once per process.
void LogUnknownPath(const std::string& path, const std::string& action) {
  // Keyed by the path alone: when a second action uses the same bad path, nothing more is logged,
  // and the message names only the first action.
  static std::set<std::string> logged;
  if (!logged.insert(path).second) return;
  LogError("[Input] Unknown control path \"" + path + "\" (action " + action + "): it binds nothing");
}

// Reads one control now; false when the control does not exist (an XR control nobody reports).
bool ReadSource(const Resolved& r, Vector4& out) {
  // Zeroed before anything else, so the cases need only fill the components they have, and a
  // failed table read leaves zeros rather than an old value.
  out = Vector4::zero();
  switch (r.source) {
    case Source::NONE: return false;
    // While the keyboard is captured, keys read as up but still exist. A held key therefore looks
    // released to its action, which then gets its cancel.
    case Source::KEY: out.x = Input::GetKey(KeyCode(r.index)) && !Input::keyboardCaptured() ? 1.0f : 0.0f; return true;
    case Source::MOUSE_BUTTON: out.x = Input::GetMouseButton(r.index) ? 1.0f : 0.0f; return true;
    case Source::MOUSE_DELTA: {
      const Vector2 d = Input::mouseDelta();
      out = Vector4(d.x, d.y, 0, 0);
      return true;
    }
    case Source::MOUSE_POSITION: {
      const Vector2 p = Input::mousePosition();
      out = Vector4(p.x, p.y, 0, 0);
      return true;
    }
    case Source::MOUSE_SCROLL: {
      const Vector2 s = Input::mouseScrollDelta();
      out = Vector4(s.x, s.y, 0, 0);
      return true;
    }
    case Source::TOUCH_POSITION:
    case Source::TOUCH_DELTA:
    case Source::TOUCH_PRESS: {
      const auto& touches = Input::touches();
      // The number is a place in the current touch list. Returning true keeps the binding present
      // with a value of zero, so an absent finger is a control at rest rather than a missing one.
      if (r.index >= int(touches.size())) return true;  // no such finger: zeros
      const Touch& t = touches[size_t(r.index)];
      // A touch that has just ended can still be in the list, so the phase is checked and press
      // reads 0 for it.
      const bool   up = t.phase == TouchPhase::ENDED || t.phase == TouchPhase::CANCELED;
      if (r.source == Source::TOUCH_POSITION) out = Vector4(t.position.x, t.position.y, 0, 0);
      else if (r.source == Source::TOUCH_DELTA) out = Vector4(t.deltaPosition.x, t.deltaPosition.y, 0, 0);
      else out.x = up ? 0.0f : 1.0f;
      return true;
    }
    // Apart from NONE, this is the only source that can be missing. That is what lets a value
    // action pass over an XR binding and use a later one.
    case Source::TABLE: return InputControls::Read(r.path, out);
  }
  return false;
}

// An exact test with no tolerance. Value actions treat such a reading as the control being
// released.
bool IsDefault(const Vector4& v) { return v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0; }

// Radial dead zone for sticks: below the inner radius nothing, above the outer full tilt.
constexpr float kStickDeadzoneMin = 0.125f;
constexpr float kStickDeadzoneMax = 0.925f;
// Rescales the length and keeps the direction. A tilt of 0.525 gives (0.525 - 0.125) / 0.8 = 0.5,
// so the output grows from 0 at the inner radius instead of jumping. A tilt of 0.95 would give
// about 1.03 and is capped at 1.
Vector4 StickDeadzone(const Vector4& v) {
  const float mag = std::sqrt(v.x * v.x + v.y * v.y);
  // Also keeps the divisions below away from a length of zero.
  if (mag < kStickDeadzoneMin) return Vector4::zero();
  const float scaled = std::min(1.0f, (mag - kStickDeadzoneMin) / (kStickDeadzoneMax - kStickDeadzoneMin));
  return Vector4(v.x / mag * scaled, v.y / mag * scaled, 0, 0);
}

}  // namespace

// Stricter than Resolve: the empty path and the "*" device path resolve without error, but they
// offer no control, so they count as not known here.
bool IsKnownControlPath(std::string_view path) {
  auto r = Resolve(path);
  return r && r->source != Source::NONE;
}

// The writing counterpart of ReadSource: it resolves the path the same way and feeds the value
// into the input state. False means that the path has no control and nothing was changed.
bool ApplyControlValue(std::string_view path, const Vector4& value) {
  auto r = Resolve(path);
  if (!r || r->source == Source::NONE) return false;
  // Keys, buttons and touches only have two states, so the value is cut at one half, the same
  // threshold that button actions and ReadValueAsButton use.
  const bool pressed = value.magnitude() >= 0.5f;
  const Vector2 v2(value.x, value.y);
  switch (r->source) {
    case Source::KEY: Input::SetKey(KeyCode(r->index), pressed); break;
    case Source::MOUSE_BUTTON: Input::SetMouseButton(r->index, pressed); break;
    // A scripted place is not a motion: it must not turn a view that follows the mouse.
    case Source::MOUSE_POSITION: Input::WarpMouse(v2); break;
    case Source::MOUSE_DELTA:
      // The first report only places the mouse; the second one is the motion.
      Input::SetMousePosition(Input::mousePosition());
      // The motion is added to the position the first call reported, so the pointer ends up moved
      // by v2 from where it was.
      Input::SetMousePosition(Input::mousePosition() + v2);
      break;
    case Source::MOUSE_SCROLL: Input::AddScroll(v2); break;
    case Source::TOUCH_POSITION:
    case Source::TOUCH_DELTA:
    case Source::TOUCH_PRESS: {
      // Scripted fingers use ids far from the window's own.
      const int64_t finger = 1000 + r->index;
      const auto& touches = Input::touches();
      auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == finger; });
      // An ended or cancelled touch may still be listed, but it counts as lifted, so the next
      // report begins a new touch instead of moving the old one.
      const bool down = it != touches.end() && it->phase != TouchPhase::ENDED && it->phase != TouchPhase::CANCELED;
      // A press takes the finger's last position. A finger that is not in the list starts from a
      // default Vector2.
      const Vector2 at = it != touches.end() ? it->position : Vector2();
      if (r->source == Source::TOUCH_PRESS) {
        // Only a change of state is sent: pressing a finger that is down, or lifting one that is
        // not, does nothing.
        if (pressed && !down) Input::SetTouch(finger, at, TouchPhase::BEGAN);
        else if (!pressed && down) Input::SetTouch(finger, at, TouchPhase::ENDED);
      } else {
        // A delta counts from the finger's last position, a position replaces it. With the finger
        // at (10, 20), a delta of (5, 0) moves it to (15, 20).
        const Vector2 target = r->source == Source::TOUCH_DELTA ? at + v2 : v2;
        // A position or delta for a finger that is not down begins the touch, so a script need not
        // send a press first.
        Input::SetTouch(finger, target, down ? TouchPhase::MOVED : TouchPhase::BEGAN);
      }
      break;
    }
    // Goes to the override layer, so it beats the device's own reports and stays until the
    // overrides are cleared.
    case Source::TABLE: InputControls::Override(r->path, value); break;
    case Source::NONE: return false;
  }
  return true;
}

// [SECTION] Callback context

template <> float InputCallbackContext::ReadValue<float>() const { return m_value.x; }
template <> int32_t InputCallbackContext::ReadValue<int32_t>() const {
  // The limit of 2.0e9 lies inside the int32_t range of about 2.147e9, so the conversion below
  // cannot overflow. NaN, infinities and larger values read as 0.
  if (!std::isfinite(m_value.x) || std::fabs(m_value.x) > 2.0e9f) return 0;
  // lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  return int32_t(std::lround(m_value.x));
}
template <> bool InputCallbackContext::ReadValue<bool>() const { return ReadValueAsButton(); }
template <> Vector2 InputCallbackContext::ReadValue<Vector2>() const { return {m_value.x, m_value.y}; }
template <> Vector3 InputCallbackContext::ReadValue<Vector3>() const { return {m_value.x, m_value.y, m_value.z}; }
template <> Quaternion InputCallbackContext::ReadValue<Quaternion>() const {
  // A rotation nobody reports reads as identity, not as a zero quaternion.
  if (IsDefault(m_value)) return Quaternion::identity();
  // Brings the four reported components to unit length, so handlers get a proper rotation even
  // from slightly drifted input.
  return Quaternion::Normalize(Quaternion(m_value.x, m_value.y, m_value.z, m_value.w));
}
template <> Vector4 InputCallbackContext::ReadValue<Vector4>() const { return m_value; }
// Uses the length of the whole vector, not one axis. A stick at (0.4, 0.4) has length 0.57 and
// counts as pressed although neither axis reaches one half.
bool InputCallbackContext::ReadValueAsButton() const { return m_value.magnitude() >= 0.5f; }
// Refers to the path text held by the binding that caused the callback. A handler that wants to
// keep it should copy it, since it lives only as long as that binding. Without a binding, an empty
// string is returned.
const std::string& InputCallbackContext::control() const {
  static const std::string none;
  return m_control ? *m_control : none;
}

// [SECTION] Reading controls

// One binding (or composite) of an action, resolved to its controls.
struct InputAction::Reader {
  // One control together with the direction it pushes in. SINGLE is for plain bindings; Enable
  // leaves out composite parts that have no direction.
  struct Part {
    Resolved control;
    enum class Role { SINGLE, UP, DOWN, LEFT, RIGHT } role = Role::SINGLE;
  };
  // The binding pointer leads into the map's own binding list, so that list must not grow or move
  // while the action is enabled.
  struct Entry {
    const InputBinding* binding = nullptr;  // the binding (the composite for a composite)
    std::vector<Part>   parts;              // one control, or a composite's parts
    bool                composite = false;
    bool                deadzone  = false;
    Vector4             last;               // last value read (pass-through changes)
    bool                lastKnown = false;
  };
  // Kept in the order of the map's bindings. Value actions depend on this, as the first entry
  // whose control exists wins.
  std::vector<Entry> entries;

  // The entry's value now; false when none of its controls exists.
  static bool ReadEntry(const Entry& e, Vector4& out) {
    out = Vector4::zero();
    if (!e.composite) {
      if (e.parts.empty() || !ReadSource(e.parts.front().control, out)) return false;
      if (e.deadzone) out = StickDeadzone(out);
      return true;
    }
    // Parts whose control is missing are skipped, and the composite exists as soon as one part
    // does. Opposite directions cancel: up and down together give 0. Up and right give (1, 1),
    // which becomes about (0.71, 0.71).
    bool any = false;
    Vector2 v;
    for (const Part& p : e.parts) {
      Vector4 raw;
      if (!ReadSource(p.control, raw)) continue;
      any = true;
      const float amount = std::clamp(raw.magnitude(), 0.0f, 1.0f);
      switch (p.role) {
        case Part::Role::UP: v.y += amount; break;
        case Part::Role::DOWN: v.y -= amount; break;
        case Part::Role::LEFT: v.x -= amount; break;
        case Part::Role::RIGHT: v.x += amount; break;
        case Part::Role::SINGLE: break;
      }
    }
    // Diagonals are normalised, so two keys walk no faster than one.
    if (v.sqrMagnitude() > 0) v = v.normalized();
    out = Vector4(v.x, v.y, 0, 0);
    return any;
  }
};


// [SECTION] Parsing

namespace {

// A missing optional field succeeds and leaves out at its default. A field of the wrong type fails
// even when optional, so a typing mistake in the asset is reported rather than skipped.
bool GetString(const Json& obj, const char* key, std::string& out, std::string& err, const std::string& where,
               bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (!required) return true;
    err = where + ": missing \"" + key + "\"";
    return false;
  }
  if (!it->is_string()) {
    err = where + ": \"" + key + "\" is not a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool GetBool(const Json& obj, const char* key, bool& out, std::string& err, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_boolean()) {
    err = where + ": \"" + key + "\" is not true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

// Null has two meanings: an absent optional list leaves err alone, while a missing required one or
// a wrong type fills it. Callers tell them apart by err being empty, so err must be empty before
// the call. The pointer leads into the parsed document and is valid only as long as that is.
const Json* GetArray(const Json& obj, const char* key, std::string& err, const std::string& where, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) err = where + ": missing \"" + key + "\"";
    return nullptr;
  }
  if (!it->is_array()) {
    err = where + ": \"" + key + "\" is not a list";
    return nullptr;
  }
  return &*it;
}

std::optional<InputActionType> ParseType(const std::string& t) {
  if (t == "Button") return InputActionType::BUTTON;
  if (t == "Value") return InputActionType::VALUE;
  if (t == "PassThrough") return InputActionType::PASS_THROUGH;
  return std::nullopt;
}

// The pieces are views into the argument, so its text must outlive the result. Empty pieces are
// dropped: "A;;B;" gives "A" and "B".
std::vector<std::string_view> SplitGroups(std::string_view groups) {
  std::vector<std::string_view> out;
  while (!groups.empty()) {
    const size_t semi = groups.find(';');
    std::string_view g = groups.substr(0, semi);
    if (!g.empty()) out.push_back(g);
    if (semi == std::string_view::npos) break;
    groups = groups.substr(semi + 1);
  }
  return out;
}

// Whether a binding's groups hold any of the wanted ones.
bool SharesGroup(const std::vector<std::string_view>& wanted, std::string_view groups) {
  // With nothing wanted the answer is false, so callers first check that their list has entries
  // when an empty mask should let everything pass.
  const auto have = SplitGroups(groups);
  return std::any_of(wanted.begin(), wanted.end(),
                     [&](std::string_view g) { return std::find(have.begin(), have.end(), g) != have.end(); });
}

}  // namespace

// All or nothing: the first error returns null, and the partly built asset is freed with its
// unique_ptr. Pass err in empty, because absent optional lists are told from malformed ones by err
// alone.
std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text, std::string& err) {
  Json root;
  JsonLimits limits;
  // 4 << 20 is 4,194,304 bytes, the same cap Load puts on reading the file. The depth limit bounds
  // how far nested input can go.
  limits.maxBytes = size_t(4) << 20;
  limits.maxDepth = 16;
  if (!ParseJson(text, root, err, limits)) return nullptr;
  if (!root.is_object()) {
    err = "the asset is not a JSON object";
    return nullptr;
  }
  std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
  if (!GetString(root, "name", asset->m_name, err, "asset", false)) return nullptr;
  const Json* maps = GetArray(root, "maps", err, "asset", true);
  if (!maps) return nullptr;
  for (size_t mi = 0; mi < maps->size(); ++mi) {
    const Json& mj   = (*maps)[mi];
    std::string where = "map " + std::to_string(mi);
    if (!mj.is_object()) {
      err = where + " is not an object";
      return nullptr;
    }
    std::unique_ptr<InputActionMap> map(new InputActionMap());
    // A plain back pointer. The asset owns the map and sits on the heap, so its address stays the
    // same when the unique_ptr is handed to the caller.
    map->m_asset = asset.get();
    if (!GetString(mj, "name", map->m_name, err, where, true) || !GetString(mj, "id", map->m_id, err, where, false))
      return nullptr;
    where = "map \"" + map->m_name + "\"";
    // Checked before the map joins the asset, or it would find itself. The search also covers ids,
    // so a name equal to an earlier map's id is refused as well.
    if (asset->FindActionMap(map->m_name)) {
      err = where + " appears twice";
      return nullptr;
    }
    const Json* actions = GetArray(mj, "actions", err, where, true);
    if (!actions) return nullptr;
    for (size_t ai = 0; ai < actions->size(); ++ai) {
      const Json& aj = (*actions)[ai];
      std::string awhere = where + " action " + std::to_string(ai);
      if (!aj.is_object()) {
        err = awhere + " is not an object";
        return nullptr;
      }
      std::unique_ptr<InputAction> a(new InputAction());
      a->m_map = map.get();
      std::string type;
      // The chain stops at the first failure, so err holds the message for that field and is not
      // overwritten by later ones.
      if (!GetString(aj, "name", a->m_name, err, awhere, true) || !GetString(aj, "type", type, err, awhere, true) ||
          !GetString(aj, "id", a->m_id, err, awhere, false) ||
          !GetString(aj, "expectedControlType", a->m_expectedControlType, err, awhere, false) ||
          !GetString(aj, "processors", a->m_processors, err, awhere, false) ||
          !GetString(aj, "interactions", a->m_interactions, err, awhere, false) ||
          !GetBool(aj, "initialStateCheck", a->m_initialStateCheck, err, awhere))
        return nullptr;
      auto t = ParseType(type);
      if (!t) {
        err = awhere + " (" + a->m_name + "): unknown type \"" + type + "\"";
        return nullptr;
      }
      if (map->FindAction(a->m_name)) {
        err = where + ": action \"" + a->m_name + "\" appears twice";
        return nullptr;
      }
      a->m_type = *t;
      map->m_actions.push_back(std::move(a));
    }
    // Read after the actions because each binding must name an action of this map, and that check
    // needs the full list.
    if (const Json* bindings = GetArray(mj, "bindings", err, where, false)) {
      for (size_t bi = 0; bi < bindings->size(); ++bi) {
        const Json& bj = (*bindings)[bi];
        std::string bwhere = where + " binding " + std::to_string(bi);
        if (!bj.is_object()) {
          err = bwhere + " is not an object";
          return nullptr;
        }
        // Paths are stored as text without being checked. An unknown one does not fail the load;
        // it is logged when an action using it is enabled.
        InputBinding b;
        if (!GetString(bj, "name", b.name, err, bwhere, false) || !GetString(bj, "id", b.id, err, bwhere, false) ||
            !GetString(bj, "path", b.path, err, bwhere, false) ||
            !GetString(bj, "interactions", b.interactions, err, bwhere, false) ||
            !GetString(bj, "processors", b.processors, err, bwhere, false) ||
            !GetString(bj, "groups", b.groups, err, bwhere, false) ||
            !GetString(bj, "action", b.action, err, bwhere, true) ||
            !GetBool(bj, "isComposite", b.isComposite, err, bwhere) ||
            !GetBool(bj, "isPartOfComposite", b.isPartOfComposite, err, bwhere))
          return nullptr;
        if (!map->FindAction(b.action)) {
          err = bwhere + ": no action \"" + b.action + "\" in the map";
          return nullptr;
        }
        map->m_bindings.push_back(std::move(b));
      }
    } else if (!err.empty()) {
      // Only reached when the list is there but malformed. A map without any bindings is fine.
      return nullptr;
    }
    asset->m_maps.push_back(std::move(map));
  }
  if (const Json* schemes = GetArray(root, "controlSchemes", err, "asset", false)) {
    for (size_t si = 0; si < schemes->size(); ++si) {
      const Json& sj = (*schemes)[si];
      const std::string where = "control scheme " + std::to_string(si);
      if (!sj.is_object()) {
        err = where + " is not an object";
        return nullptr;
      }
      InputControlScheme s;
      if (!GetString(sj, "name", s.name, err, where, true) ||
          !GetString(sj, "bindingGroup", s.bindingGroup, err, where, false))
        return nullptr;
      if (const Json* devices = GetArray(sj, "devices", err, where, false)) {
        for (const Json& dj : *devices) {
          InputControlScheme::Device d;
          if (!dj.is_object() || !GetString(dj, "devicePath", d.devicePath, err, where, true) ||
              !GetBool(dj, "isOptional", d.isOptional, err, where) || !GetBool(dj, "isOR", d.isOR, err, where)) {
            // The object test fails without writing a message, whereas the field readers write
            // their own, so an empty err here means the entry was not an object.
            if (err.empty()) err = where + ": a device is not an object";
            return nullptr;
          }
          s.devices.push_back(std::move(d));
        }
      } else if (!err.empty()) {
        return nullptr;
      }
      asset->m_schemes.push_back(std::move(s));
    }
  } else if (!err.empty()) {
    return nullptr;
  }
  return asset;
}

std::string InputActionAsset::ContentPath(std::string_view name) {
  return Content::NamedPath("input", name, ".json", "input-action asset");
}

std::unique_ptr<InputActionAsset> InputActionAsset::Load(std::string_view name, std::string& err) {
  const std::string path = ContentPath(name);
  // An empty path is how a refused name shows up here; no file access has been tried by then.
  if (path.empty()) {
    err = "the input-action asset name \"" + std::string(name) + "\" is not a plain name";
    return nullptr;
  }
  std::string text;
  std::string readError;
  if (!ReadTextFile(path, text, size_t(4) << 20, &readError)) {
    err = path + ": " + (readError.empty() ? "cannot be read" : readError);
    return nullptr;
  }
  // A fresh string, so FromJson starts with an empty error and the file path can be put in front
  // of its message.
  std::string parseError;
  auto asset = FromJson(text, parseError);
  if (!asset) err = path + ": " + parseError;
  return asset;
}

// [SECTION] Actions, maps, assets

namespace {
// The enabled actions, in the order they were enabled.
std::vector<InputAction*>& Enabled() {
  // Holds plain pointers and owns nothing. Enable adds an action, and both Disable and the
  // destructor take it out, so an address found in this list belongs to a living action.
  static std::vector<InputAction*> list;
  return list;
}
}  // namespace

// Going away is no cancellation: the listeners may be gone already.
InputAction::~InputAction() {
  // Without this, the next Run would follow a pointer to a destroyed action.
  auto& list = Enabled();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The pointers lead into the map's list and are valid only while it stays unchanged. Composites
// and their parts are included as separate bindings.
std::vector<const InputBinding*> InputAction::bindings() const {
  std::vector<const InputBinding*> out;
  if (!m_map) return out;
  for (const InputBinding& b : m_map->bindings())
    if (b.action == m_name) out.push_back(&b);
  return out;
}

void InputAction::Enable() {
  // A second Enable changes nothing: the reader, the current value and the place in the update
  // order are kept.
  if (enabled()) return;
  // Resolve the bindings the asset lets through, once per enable.
  m_reader = std::make_unique<Reader>();
  const InputActionAsset* asset = m_map ? m_map->asset() : nullptr;
  // The composite that the following parts belong to, or null. It points into the entries vector,
  // which may move when it grows, so each push below either comes after this is cleared or sets it
  // anew.
  Reader::Entry* composite = nullptr;
  if (m_map) {
    for (const InputBinding& b : m_map->bindings()) {
      if (b.action != m_name) {
        // A plain or composite binding of another action ends the run of parts. A part of another
        // action leaves the current composite open.
        if (!b.isPartOfComposite) composite = nullptr;
        continue;
      }
      if (b.isComposite) {
        // Cleared before the checks, so when this composite is refused its parts find no owner and
        // are skipped too, instead of joining the previous one.
        composite = nullptr;
        if (b.path != "2DVector") {
          LogUnknownPath(b.path, m_name);
          continue;
        }
        if (asset && !asset->BindingActive(b)) continue;
        m_reader->entries.push_back({&b, {}, true, false, {}, false});
        composite = &m_reader->entries.back();
        continue;
      }
      if (b.isPartOfComposite) {
        if (!composite) continue;
        auto r = Resolve(b.path);
        if (!r) {
          LogUnknownPath(b.path, m_name);
          continue;
        }
        using Role = Reader::Part::Role;
        Role role = b.name == "up" ? Role::UP : b.name == "down" ? Role::DOWN
                  : b.name == "left" ? Role::LEFT : b.name == "right" ? Role::RIGHT : Role::SINGLE;
        // Parts with a name other than the four directions add nothing to a 2D vector, so they are
        // left out.
        if (role == Role::SINGLE) continue;
        composite->parts.push_back({std::move(*r), role});
        continue;
      }
      composite = nullptr;
      if (asset && !asset->BindingActive(b)) continue;
      auto r = Resolve(b.path);
      if (!r) {
        LogUnknownPath(b.path, m_name);
        continue;
      }
      // Empty and whole-device paths get no entry, so they cannot be chosen as a value action's
      // source.
      if (r->source == Source::NONE) continue;
      Reader::Entry e{&b, {}, false, b.processors == "StickDeadzone", {}, false};
      e.parts.push_back({std::move(*r), Reader::Part::Role::SINGLE});
      m_reader->entries.push_back(std::move(e));
    }
  }
  // The baseline is what the controls read now, so a key already held is not a press; an
  // initial-state check reports the current value in the next update instead.
  m_value = Vector4::zero();
  // Records the present reading of each entry, so a pass-through action reports only what changes
  // after this point.
  for (Reader::Entry& e : m_reader->entries) e.lastKnown = Reader::ReadEntry(e, e.last);
  m_pendingInitialCheck = m_initialStateCheck;
  // Without the check, the current reading becomes the old value. A trigger held at 0.8 counts as
  // already pressed, so started comes only after it has been let go and pulled again. With the
  // check, the value stays zero and the next update reports the held control.
  if (!m_initialStateCheck) {
    Vector4 v;
    for (const Reader::Entry& e : m_reader->entries)
      if (e.lastKnown) {
        v = e.last;
        break;
      }
    if (m_type == InputActionType::BUTTON) {
      float best = 0;
      // A button takes the strongest entry, as UpdateFromControls does. Missing controls were read
      // as zeros and so cannot win.
      for (const Reader::Entry& e : m_reader->entries) best = std::max(best, e.last.magnitude());
      v = Vector4(best, 0, 0, 0);
    }
    m_value = v;
  }
  m_phase = InputActionPhase::WAITING;
  // Comes after the reader and phase are set, because Run updates whatever it finds in this list.
  Enabled().push_back(this);
  InputActionUpdate::EnsureSystem();
}

void InputAction::Disable() {
  if (!enabled()) return;
  auto& list = Enabled();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Must be taken before the phase is overwritten. A pass-through action stays PERFORMED after its
  // first report, so it gets a cancel here as well.
  const bool inProgress = m_phase == InputActionPhase::STARTED || m_phase == InputActionPhase::PERFORMED;
  m_phase   = InputActionPhase::DISABLED;
  m_value   = Vector4::zero();
  m_reader.reset();
  // Last on purpose: the handler may enable the action again or destroy it, so no member is
  // touched after the call.
  if (inProgress) canceled.Invoke(InputCallbackContext(this, InputActionPhase::CANCELED, Vector4::zero()));
}

// The first match in list order wins. The check for an empty id keeps an empty search text from
// matching an action just because it has no id.
InputAction* InputActionMap::FindAction(std::string_view nameOrId) const {
  for (const auto& a : m_actions)
    if (a->name() == nameOrId || (!a->id().empty() && a->id() == nameOrId)) return a.get();
  return nullptr;
}

void InputActionMap::Enable() {
  for (const auto& a : m_actions) a->Enable();
}
void InputActionMap::Disable() {
  for (const auto& a : m_actions) a->Disable();
}
// True as soon as one action is enabled, so it does not mean that the whole map is on.
bool InputActionMap::enabled() const {
  return std::any_of(m_actions.begin(), m_actions.end(), [](const auto& a) { return a->enabled(); });
}

InputActionAsset::~InputActionAsset() = default;

InputActionMap* InputActionAsset::FindActionMap(std::string_view nameOrId) const {
  for (const auto& m : m_maps)
    if (m->name() == nameOrId || (!m->id().empty() && m->id() == nameOrId)) return m.get();
  return nullptr;
}

// Takes "map/action" or a bare name. The text is split at the first slash; a bare name goes
// through the maps in order and the first one that has it wins.
InputAction* InputActionAsset::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
  InputAction* found = nullptr;
  if (const size_t slash = nameOrId.find('/'); slash != std::string_view::npos) {
    if (InputActionMap* m = FindActionMap(nameOrId.substr(0, slash))) found = m->FindAction(nameOrId.substr(slash + 1));
  } else {
    for (const auto& m : m_maps)
      if ((found = m->FindAction(nameOrId))) break;
  }
  // The flag only decides whether a miss is logged. Null is returned either way, so callers have
  // to check the result.
  if (!found && throwIfNotFound)
    LogError("[Input] No action \"" + std::string(nameOrId) + "\" in the asset " + m_name);
  return found;
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
  for (size_t i = 0; i < m_schemes.size(); ++i)
    if (m_schemes[i].name == name) return int(i);
  return -1;
}

// The index counts across all maps and so matches the order of allBindings. If the first map has
// three bindings, a hit on the second binding of the next map gives 3 + 1 = 4. On a miss it
// returns -1 and a null action.
int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& outAction) const {
  outAction = nullptr;
  int index = 0;
  const auto maskGroups = SplitGroups(mask.groups);
  for (const auto& m : m_maps)
    for (const InputBinding& b : m->bindings()) {
      // Each field set in the mask must match. A mask without id, path or groups matches nothing,
      // rather than the first binding.
      bool match = !mask.id.empty() || !mask.path.empty() || !maskGroups.empty();
      if (!mask.id.empty() && b.id != mask.id) match = false;
      if (!mask.path.empty() && b.path != mask.path) match = false;
      if (!maskGroups.empty() && !SharesGroup(maskGroups, b.groups)) match = false;
      if (match) {
        outAction = m->FindAction(b.action);
        return index;
      }
      ++index;
    }
  return -1;
}

bool InputActionAsset::Contains(const InputAction* action) const {
  return action && action->actionMap() && action->actionMap()->asset() == this;
}

std::vector<InputAction*> InputActionAsset::allActions() const {
  std::vector<InputAction*> out;
  for (const auto& m : m_maps)
    for (const auto& a : m->actions()) out.push_back(a.get());
  return out;
}

// Returns copies, so changing them does not change the asset.
std::vector<InputBinding> InputActionAsset::allBindings() const {
  std::vector<InputBinding> out;
  for (const auto& m : m_maps) out.insert(out.end(), m->bindings().begin(), m->bindings().end());
  return out;
}

void InputActionAsset::Enable() {
  for (const auto& m : m_maps) m->Enable();
}
void InputActionAsset::Disable() {
  for (const auto& m : m_maps) m->Disable();
}

// Decides whether Enable gives a binding an entry. The outcome is fixed in the reader at that
// moment and is not asked again during the frame update.
bool InputActionAsset::BindingActive(const InputBinding& b) const {
  if (m_bindingMask) {
    const auto maskGroups = SplitGroups(m_bindingMask->groups);
    // One shared group is enough. When the mask names groups, a binding without any group is left
    // out.
    if (!maskGroups.empty() && !SharesGroup(maskGroups, b.groups)) return false;
    if (!m_bindingMask->path.empty() && b.path != m_bindingMask->path) return false;
  }
  // A composite's path names its kind, such as "2DVector", and no device, so there is nothing to
  // compare with the device list.
  if (m_devices && !b.isComposite) {
    auto p = ControlPath::Parse(b.path);
    // A path that cannot be parsed passes, so that Enable goes on to resolve it and logs it if it
    // is unknown.
    if (!p) return true;
    // The list may write a device with or without the angle brackets. The usage is not part of the
    // comparison, so "<XRController>" lets both hands through.
    const std::string device = "<" + p->device + ">";
    if (std::none_of(m_devices->begin(), m_devices->end(),
                     [&](const std::string& d) { return d == device || d == p->device; }))
      return false;
  }
  return true;
}

// [SECTION] The frame update

namespace {
bool Same(const Vector4& a, const Vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
// Compares addresses and never follows the pointer, so it may be asked about an action that has
// been destroyed.
bool StillEnabled(const InputAction* a) {
  const auto& list = Enabled();
  return std::find(list.begin(), list.end(), a) != list.end();
}
}  // namespace

bool InputAction::Raise(InputActionCallback& callback, InputActionPhase phase, const Vector4& value,
                        const InputBinding* by) {
  // Set before the call, so a handler that looks at the action sees the new phase. After a cancel
  // the action rests in WAITING, ready to start again.
  m_phase = phase == InputActionPhase::CANCELED ? InputActionPhase::WAITING : phase;
  callback.Invoke(InputCallbackContext(this, phase, value, by ? &by->path : nullptr));
  // A handler may have disabled or even destroyed this action: only its address is safe to use.
  return StillEnabled(this);
}

// Runs once per action in each Run. Any Raise may end with this object gone or its reader
// replaced, so after a false result the code returns without touching members.
void InputAction::UpdateFromControls() {
  Reader& reader = *m_reader;
  const bool initial    = m_pendingInitialCheck;
  // Cleared before any handler runs, so the initial check is used for a single update.
  m_pendingInitialCheck = false;
  const bool active     = m_phase == InputActionPhase::STARTED || m_phase == InputActionPhase::PERFORMED;
  switch (m_type) {
    case InputActionType::BUTTON: {
      float best = 0;
      const InputBinding* by = nullptr;
      for (Reader::Entry& e : reader.entries) {
        e.lastKnown = Reader::ReadEntry(e, e.last);
        // The strict comparison keeps the earlier binding on a tie and leaves by null when
        // everything reads zero.
        if (e.lastKnown && e.last.magnitude() > best) {
          best = e.last.magnitude();
          by   = e.binding;
        }
      }
      // Compares the last update with this one at one half. Readings of 0.3, 0.7, 0.6, 0.4 give
      // started and performed at 0.7, nothing at 0.6 and canceled at 0.4.
      const bool was = m_value.x >= 0.5f, now = best >= 0.5f;
      m_value = Vector4(best, 0, 0, 0);
      if (now && (!was || initial) && !active) {
        if (!Raise(started, InputActionPhase::STARTED, m_value, by)) return;
        Raise(performed, InputActionPhase::PERFORMED, m_value, by);
      } else if (!now && was && active) {
        Raise(canceled, InputActionPhase::CANCELED, Vector4::zero(), by);
      }
      return;
    }
    case InputActionType::VALUE: {
      // The first binding whose control exists wins.
      Vector4 v;
      const InputBinding* by = nullptr;
      // Reads every entry, even once the winner is known, to keep each last value current. Being
      // present decides, not the size of the value: a control at rest still wins over a later one
      // that is moved.
      for (Reader::Entry& e : reader.entries) {
        e.lastKnown = Reader::ReadEntry(e, e.last);
        if (e.lastKnown && !by) {
          v  = e.last;
          by = e.binding;
        }
      }
      // Nothing is raised while the value stays the same. The initial check gets past this, since
      // a control that is held still has to be reported once.
      if (Same(v, m_value) && !initial) return;
      m_value = v;
      // Zero means released. For readings of 0, 0.4, 0.7, 0 the action raises started and
      // performed, then performed, then canceled; an action that was never active stays silent.
      if (IsDefault(v)) {
        if (active) Raise(canceled, InputActionPhase::CANCELED, v, by);
        return;
      }
      if (!active && !Raise(started, InputActionPhase::STARTED, v, by)) return;
      Raise(performed, InputActionPhase::PERFORMED, v, by);
      return;
    }
    // Each entry reports its own changes and none takes precedence. There is no started or
    // canceled here, so the phase stays PERFORMED after the first report.
    case InputActionType::PASS_THROUGH: {
      for (size_t i = 0; i < reader.entries.size(); ++i) {
        Reader::Entry& e = reader.entries[i];
        Vector4 v;
        // A control that has gone keeps its last value, so if it comes back with the same reading
        // no change is reported.
        if (!Reader::ReadEntry(e, v)) continue;
        const bool changed = !Same(v, e.last) || initial;
        // Stored before the handler runs, because the entry may no longer exist afterwards.
        e.last      = v;
        e.lastKnown = true;
        if (!changed) continue;
        m_value = v;
        // The handler may disable (and enable again) the action, which replaces the reader.
        if (!Raise(performed, InputActionPhase::PERFORMED, v, e.binding) || m_reader.get() != &reader) return;
      }
      return;
    }
  }
}

namespace {

// Ties the update to the frame: the World calls Input on its systems, and this one passes the call
// on to Run.
class InputActionSystem final : public WorldSystem {
public:
  void Input() override { InputActionUpdate::Run(); }
  int  order() const override { return 130; }  // after the window's events, scripts and XR devices
};

}  // namespace

void InputActionUpdate::EnsureSystem() {
  // Each Enable comes through here, so the system exists once an action has been enabled in the
  // current World. With no World, nothing is created.
  if (World* w = World::Current()) w->GetOrCreateSystem<InputActionSystem>();
}

int InputActionUpdate::enabledActionCount() { return int(Enabled().size()); }

void InputActionUpdate::Run() {
  // Callbacks may enable, disable or destroy actions: walk a snapshot and skip any action that
  // left the list meanwhile.
  static std::vector<InputAction*> snapshot;
  // Marks where this call's part begins. If an outer Run holds three actions, a nested one starts
  // at 3, adds its own behind them and cuts back to 3 at the end, leaving the outer part as it
  // was.
  const size_t base = snapshot.size();  // re-entrant calls stack their snapshots
  snapshot.insert(snapshot.end(), Enabled().begin(), Enabled().end());
  const size_t end = snapshot.size();
  // Walks by index, since a nested Run may grow the vector and move its memory, which would break
  // iterators.
  for (size_t i = base; i < end; ++i) {
    InputAction* a = snapshot[i];
    const auto& list = Enabled();
    // The membership test has to come first: the pointer may belong to a destroyed action, and
    // only a hit in the list makes it valid to look at its reader.
    if (std::find(list.begin(), list.end(), a) == list.end() || !a->m_reader) continue;
    a->UpdateFromControls();
  }
  // Gives back only this call's part. The memory is kept, so later frames seldom need to allocate.
  snapshot.resize(base);
}

}  // namespace engine
