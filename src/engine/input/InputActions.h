#pragma once
// Input-action assets: named maps of actions fed by bindings to device controls, parsed from a
// JSON text. Every parsed asset is its own copy with its own enable state. An enabled action
// reads its controls once per frame, in the frame's input phase, and reports through three
// multicast callbacks:
//   Button       started and performed on press (press point 0.5), canceled on release
//   Value        started on leaving its default, performed on each change, canceled at default
//   PassThrough  performed on each change of a binding, zero included
//
// Control paths: "<Keyboard>/w", "<Mouse>/leftButton|rightButton|middleButton|delta|position|scroll",
// "<Touchscreen>/touch0/position|delta|press" (touches by order of arrival), and the XR layouts
// "<XRHMD>/..." and "<XRController>{LeftHand|RightHand}/..." whose values the XR devices write
// into InputControls. An empty path binds nothing; an unknown one logs once and binds nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;

#define ENGINE_INPUT_ACTION_TYPE_LIST(X) X(BUTTON, 0) X(VALUE, 1) X(PASS_THROUGH, 2)
ENGINE_ENUM(InputActionType, int32_t, ENGINE_INPUT_ACTION_TYPE_LIST)

#define ENGINE_INPUT_ACTION_PHASE_LIST(X) X(DISABLED, 0) X(WAITING, 1) X(STARTED, 2) X(PERFORMED, 3) X(CANCELED, 4)
ENGINE_ENUM(InputActionPhase, int32_t, ENGINE_INPUT_ACTION_PHASE_LIST)

// [SECTION] Device controls beyond the keyboard, mouse and touch screen

// The values of device controls that are not polled from Input (the XR devices), by full path.
// A control "exists" while its device reports it. Overrides (input scripts) win over the device
// until they are cleared.
class InputControls {
public:
  static void Set(std::string_view path, const Vector4& value);
  static void Remove(std::string_view path);
  static void RemoveDevice(std::string_view devicePrefix);  // every control whose path starts with it
  static bool Read(std::string_view path, Vector4& outValue);
  static void Override(std::string_view path, const Vector4& value);
  static void ClearOverrides();
  static void Reset();  // everything, overrides included
};

// The parts of a control path: "<XRController>{RightHand}/trigger" is device "XRController",
// usage "RightHand", control "trigger".
struct ControlPath {
  std::string device;
  std::string usage;
  std::string control;
  static std::optional<ControlPath> Parse(std::string_view path);
};

// Whether a control path names a control the input system knows (an empty path does not).
bool IsKnownControlPath(std::string_view path);
// Drives a control as its device would (input scripts): keys and buttons press at 0.5, a mouse
// delta moves the mouse, a touch press of 1 puts the finger down, XR controls are overridden.
// False for an unknown path.
bool ApplyControlValue(std::string_view path, const Vector4& value);

// [SECTION] Callback context

// What a callback reads. The default context (overlay events) has no action and reads zeros.
class InputCallbackContext {
public:
  InputCallbackContext() = default;
  // control: the path that drove it (kept by the caller for the callback's duration), or none.
  InputCallbackContext(InputAction* action, InputActionPhase phase, const Vector4& value,
                       const std::string* control = nullptr)
      : m_action(action), m_phase(phase), m_value(value), m_control(control) {}

  InputAction*       action() const { return m_action; }
  InputActionPhase   phase() const { return m_phase; }
  const std::string& control() const;  // the path that drove it; empty when none
  bool started() const { return m_phase == InputActionPhase::STARTED; }
  bool performed() const { return m_phase == InputActionPhase::PERFORMED; }
  bool canceled() const { return m_phase == InputActionPhase::CANCELED; }

  template <class T> T ReadValue() const;  // float, int32_t, bool, Vector2, Vector3, Quaternion, Vector4
  bool ReadValueAsButton() const;          // at or above the press point 0.5
  const Vector4& rawValue() const { return m_value; }

private:
  InputAction*     m_action = nullptr;
  InputActionPhase m_phase  = InputActionPhase::WAITING;
  Vector4          m_value;
  const std::string* m_control = nullptr;
};

template <> float InputCallbackContext::ReadValue<float>() const;
template <> int32_t InputCallbackContext::ReadValue<int32_t>() const;
template <> bool InputCallbackContext::ReadValue<bool>() const;
template <> Vector2 InputCallbackContext::ReadValue<Vector2>() const;
template <> Vector3 InputCallbackContext::ReadValue<Vector3>() const;
template <> Quaternion InputCallbackContext::ReadValue<Quaternion>() const;
template <> Vector4 InputCallbackContext::ReadValue<Vector4>() const;

using InputActionCallback = Callback<void(const InputCallbackContext&)>;

// [SECTION] Asset records

struct InputBinding {
  std::string name;        // empty, or the composite's or its part's name
  std::string id;
  std::string path;        // control path, composite kind ("2DVector") or empty
  std::string interactions;
  std::string processors;  // "StickDeadzone" or empty
  std::string groups;      // control-scheme groups, ';'-separated
  std::string action;      // the action it feeds (its name within the map)
  bool        isComposite       = false;
  bool        isPartOfComposite = false;
};

struct InputControlScheme {
  struct Device {
    std::string devicePath;
    bool        isOptional = false;
    bool        isOR       = false;
  };
  std::string         name;
  std::string         bindingGroup;
  std::vector<Device> devices;
};

// [SECTION] Actions, maps, assets

class InputAction {
public:
  InputAction(const InputAction&)            = delete;
  InputAction& operator=(const InputAction&) = delete;
  ~InputAction();

  const std::string& name() const { return m_name; }
  const std::string& id() const { return m_id; }
  InputActionType    type() const { return m_type; }
  const std::string& expectedControlType() const { return m_expectedControlType; }
  bool               initialStateCheck() const { return m_initialStateCheck; }
  InputActionMap*    actionMap() const { return m_map; }
  InputActionPhase   phase() const { return m_phase; }
  bool               enabled() const { return m_phase != InputActionPhase::DISABLED; }
  // The bindings of this action, in the map's order.
  std::vector<const InputBinding*> bindings() const;

  void Enable();
  void Disable();  // an action in progress is canceled

  // The value the action last read (its default when nothing drives it).
  template <class T> T ReadValue() const { return InputCallbackContext(nullptr, m_phase, m_value).ReadValue<T>(); }

  InputActionCallback started;
  InputActionCallback performed;
  InputActionCallback canceled;

private:
  friend class InputActionMap;
  friend class InputActionAsset;
  friend class InputActionUpdate;
  InputAction() = default;
  struct Reader;  // resolved controls (InputActions.cpp)
  void UpdateFromControls();
  // Runs one callback; false when the action is no longer enabled afterwards.
  bool Raise(InputActionCallback& callback, InputActionPhase phase, const Vector4& value, const InputBinding* by);

  std::string             m_name, m_id, m_expectedControlType, m_processors, m_interactions;
  InputActionType         m_type              = InputActionType::BUTTON;
  bool                    m_initialStateCheck = false;
  InputActionMap*         m_map               = nullptr;
  InputActionPhase        m_phase             = InputActionPhase::DISABLED;
  Vector4                 m_value;
  bool                    m_pendingInitialCheck = false;
  std::unique_ptr<Reader> m_reader;
};

class InputActionMap {
public:
  InputActionMap(const InputActionMap&)            = delete;
  InputActionMap& operator=(const InputActionMap&) = delete;

  const std::string& name() const { return m_name; }
  const std::string& id() const { return m_id; }
  InputActionAsset*  asset() const { return m_asset; }
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return m_actions; }
  const std::vector<InputBinding>&                 bindings() const { return m_bindings; }
  // The action of that name or id; nullptr when there is none.
  InputAction* FindAction(std::string_view nameOrId) const;

  void Enable();
  void Disable();
  bool enabled() const;  // any of its actions is enabled

private:
  friend class InputActionAsset;
  InputActionMap() = default;
  std::string                               m_name, m_id;
  InputActionAsset*                         m_asset = nullptr;
  std::vector<std::unique_ptr<InputAction>> m_actions;
  std::vector<InputBinding>                 m_bindings;
};

class InputActionAsset {
public:
  InputActionAsset(const InputActionAsset&)            = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;
  ~InputActionAsset();

  // Parses an asset text. Returns nullptr on a fault, described in outError.
  static std::unique_ptr<InputActionAsset> FromJson(std::string_view text, std::string& outError);
  // Reads content/input/<name>.json; nullptr (and outError) when it is missing or broken.
  static std::unique_ptr<InputActionAsset> Load(std::string_view name, std::string& outError);
  static std::string ContentPath(std::string_view name);  // the file Load reads

  const std::string& name() const { return m_name; }
  const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return m_maps; }
  const std::vector<InputControlScheme>&              controlSchemes() const { return m_schemes; }

  InputActionMap* FindActionMap(std::string_view nameOrId) const;
  // "map/action", an action name (first map that has it) or an id. With throwIfNotFound a miss
  // is logged as an error; either way the result is nullptr.
  InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
  // Index of the scheme of that name, -1 when there is none.
  int FindControlSchemeIndex(std::string_view name) const;
  // Index (over all bindings, map by map) of the first binding matching the mask (by id, path
  // or groups, whichever the mask sets), and its action; -1 and nullptr when none matches.
  int FindBinding(const InputBinding& mask, InputAction*& outAction) const;
  bool Contains(const InputAction* action) const;
  std::vector<InputAction*>  allActions() const;
  std::vector<InputBinding>  allBindings() const;

  void Enable();
  void Disable();

  // Only bindings matching the mask's groups (or path) are read; none reads all.
  const std::optional<InputBinding>& bindingMask() const { return m_bindingMask; }
  void SetBindingMask(std::optional<InputBinding> mask) { m_bindingMask = std::move(mask); }
  // Only bindings to these devices ("<Keyboard>", "<Touchscreen>", ...) are read; none reads all.
  const std::optional<std::vector<std::string>>& devices() const { return m_devices; }
  void SetDevices(std::optional<std::vector<std::string>> devices) { m_devices = std::move(devices); }
  bool BindingActive(const InputBinding& binding) const;

private:
  InputActionAsset() = default;
  std::string                                  m_name;
  std::vector<std::unique_ptr<InputActionMap>> m_maps;
  std::vector<InputControlScheme>              m_schemes;
  std::optional<InputBinding>                  m_bindingMask;
  std::optional<std::vector<std::string>>      m_devices;
};

// [SECTION] The frame update

// Reads every enabled action's controls and runs their callbacks. The world does it in the
// input phase once an action has been enabled; tests may call Run directly.
class InputActionUpdate {
public:
  static void Run();
  static int  enabledActionCount();
  // Makes sure the current world runs the update in its input phase.
  static void EnsureSystem();
};

}  // namespace engine
