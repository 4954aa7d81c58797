#pragma once
// Typed access to the game's action asset "inputActions_quom" (content/input/): one value type
// per map with an accessor per action, the map's switch and a callback-interface registration.
// Every wrapper parses its own copy of the asset, so each has its own enable state.
//
// A missing or broken asset file, or a map or action the code needs that the file lacks, logs
// one line naming the file and what is missing; the wrapper is then unusable (usable() false,
// every action none) and its owner binds nothing, while the game runs on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputActions.h"

namespace quom {

// (accessor, name in the asset, callback operation), in the asset's action order.
#define QUOM_KEYBOARD_ACTIONS(X)                                                                    \
  X(miniprofiler, "miniprofiler", OnMiniprofiler) X(movement, "movement", OnMovement)                \
  X(extendRight, "extendRight", OnExtendRight) X(extendLeft, "extendLeft", OnExtendLeft)              \
  X(wave, "wave", OnWave) X(follow, "follow", OnFollow) X(pauseButton, "pauseButton", OnPauseButton)  \
  X(keyboardAlt, "keyboardAlt", OnKeyboardAlt) X(rightInteract, "rightInteract", OnRightInteract)     \
  X(leftInteract, "leftInteract", OnLeftInteract) X(mouseVelocity, "mouseVelocity", OnMouseVelocity)  \
  X(touchVelocity, "touchVelocity", OnTouchVelocity) X(touchVelocity2, "touchVelocity2", OnTouchVelocity2) \
  X(mousePosition, "mousePosition", OnMousePosition) X(touchPosition, "touchPosition", OnTouchPosition) \
  X(touchPosition2, "touchPosition2", OnTouchPosition2) X(crouch, "crouch", OnCrouch)                 \
  X(w, "w", OnW) X(a, "a", OnA) X(s, "s", OnS) X(d, "d", OnD)
#define QUOM_VR_HEAD_ACTIONS(X) X(Position, "Position", OnPosition) X(Rotation, "Rotation", OnRotation)
#define QUOM_VR_HAND_ACTIONS(X)                                                                     \
  X(Position, "Position", OnPosition) X(Rotation, "Rotation", OnRotation)                             \
  X(TrackingState, "Tracking State", OnTrackingState) X(HapticDevice, "Haptic Device", OnHapticDevice) \
  X(Move, "Move", OnMove) X(Select, "Select", OnSelect) X(Grab, "Grab", OnGrab)                       \
  X(Interact, "Interact", OnInteract) X(Pause, "Pause", OnPause)
#define QUOM_VR_LEFT_HAND_ACTIONS(X) QUOM_VR_HAND_ACTIONS(X) X(Newaction, "New action", OnNewaction)
#define QUOM_VR_RIGHT_HAND_ACTIONS(X) QUOM_VR_HAND_ACTIONS(X)

class InputActions_quom {
public:
  using Context = engine::InputCallbackContext;
  static constexpr const char* kAssetName = "inputActions_quom";

  // Parses content/input/inputActions_quom.json.
  InputActions_quom();
  // Parses the given text (source names it in the log).
  InputActions_quom(std::string_view assetText, std::string source);
  ~InputActions_quom();
  InputActions_quom(const InputActions_quom&)            = delete;
  InputActions_quom& operator=(const InputActions_quom&) = delete;

  bool usable() const { return bool(m_asset); }
  engine::InputActionAsset* asset() const { return m_asset.get(); }
  // Destroys the parsed asset; the wrapper is unusable afterwards.
  void Dispose();

  // [Asset forwards] each does nothing (or reads empty) on an unusable wrapper
  std::optional<engine::InputBinding> bindingMask() const;
  void SetBindingMask(std::optional<engine::InputBinding> mask);
  std::optional<std::vector<std::string>> devices() const;
  void SetDevices(std::optional<std::vector<std::string>> devices);
  std::vector<engine::InputControlScheme> controlSchemes() const;
  bool Contains(const engine::InputAction* action) const;
  std::vector<engine::InputAction*> GetEnumerator() const;  // every action of the asset
  void Enable();
  void Disable();
  std::vector<engine::InputBinding> bindings() const;
  engine::InputAction* FindAction(std::string_view actionNameOrId, bool throwIfNotFound = false) const;
  int FindBinding(const engine::InputBinding& bindingMask, engine::InputAction*& outAction) const;

  // The "Touch" scheme; its index is looked up on first use. Nullptr when there is none.
  const engine::InputControlScheme* TouchScheme();
  int32_t touchSchemeLookups = 0;  // how often the index was looked up

#define QUOM_IA_OPERATION(acc, name, op) virtual void op(const Context& context) = 0;
  struct IKeyboardActions {
    virtual ~IKeyboardActions() = default;
    QUOM_KEYBOARD_ACTIONS(QUOM_IA_OPERATION)
  };
  struct IVRHeadActions {
    virtual ~IVRHeadActions() = default;
    QUOM_VR_HEAD_ACTIONS(QUOM_IA_OPERATION)
  };
  struct IVRLeftHandActions {
    virtual ~IVRLeftHandActions() = default;
    QUOM_VR_LEFT_HAND_ACTIONS(QUOM_IA_OPERATION)
  };
  struct IVRRightHandActions {
    virtual ~IVRRightHandActions() = default;
    QUOM_VR_RIGHT_HAND_ACTIONS(QUOM_IA_OPERATION)
  };
#undef QUOM_IA_OPERATION

#define QUOM_IA_ACCESSOR(acc, name, op) engine::InputAction* acc() const;
#define QUOM_IA_MAP_VALUE(Type, Iface, LIST)                                                         \
  struct Type {                                                                                      \
    InputActions_quom* m_Wrapper = nullptr;                                                          \
    explicit Type(InputActions_quom* wrapper) : m_Wrapper(wrapper) {}                                \
    LIST(QUOM_IA_ACCESSOR)                                                                           \
    engine::InputActionMap* Get() const;                                                             \
    operator engine::InputActionMap*() const { return Get(); }                                       \
    void Enable() const;                                                                             \
    void Disable() const;                                                                            \
    bool enabled() const;                                                                            \
    void SetCallbacks(Iface* instance) const;                                                        \
  };
  QUOM_IA_MAP_VALUE(KeyboardActions, IKeyboardActions, QUOM_KEYBOARD_ACTIONS)
  QUOM_IA_MAP_VALUE(VRHeadActions, IVRHeadActions, QUOM_VR_HEAD_ACTIONS)
  QUOM_IA_MAP_VALUE(VRLeftHandActions, IVRLeftHandActions, QUOM_VR_LEFT_HAND_ACTIONS)
  QUOM_IA_MAP_VALUE(VRRightHandActions, IVRRightHandActions, QUOM_VR_RIGHT_HAND_ACTIONS)
#undef QUOM_IA_MAP_VALUE
#undef QUOM_IA_ACCESSOR

  KeyboardActions    Keyboard() { return KeyboardActions(this); }
  VRHeadActions      VRHead() { return VRHeadActions(this); }
  VRLeftHandActions  VRLeftHand() { return VRLeftHandActions(this); }
  VRRightHandActions VRRightHand() { return VRRightHandActions(this); }

  // [Lookups made at construction] none on an unusable wrapper
#define QUOM_IA_FIELD(prefix, acc) engine::InputAction* prefix##acc = nullptr;
#define QUOM_IA_KEYBOARD_FIELD(acc, name, op) QUOM_IA_FIELD(m_Keyboard_, acc)
#define QUOM_IA_HEAD_FIELD(acc, name, op) QUOM_IA_FIELD(m_VRHead_, acc)
#define QUOM_IA_LEFT_FIELD(acc, name, op) QUOM_IA_FIELD(m_VRLeftHand_, acc)
#define QUOM_IA_RIGHT_FIELD(acc, name, op) QUOM_IA_FIELD(m_VRRightHand_, acc)
  engine::InputActionMap* m_Keyboard = nullptr;
  IKeyboardActions*       m_KeyboardActionsCallbackInterface = nullptr;
  QUOM_KEYBOARD_ACTIONS(QUOM_IA_KEYBOARD_FIELD)
  engine::InputActionMap* m_VRHead = nullptr;
  IVRHeadActions*         m_VRHeadActionsCallbackInterface = nullptr;
  QUOM_VR_HEAD_ACTIONS(QUOM_IA_HEAD_FIELD)
  engine::InputActionMap* m_VRLeftHand = nullptr;
  IVRLeftHandActions*     m_VRLeftHandActionsCallbackInterface = nullptr;
  QUOM_VR_LEFT_HAND_ACTIONS(QUOM_IA_LEFT_FIELD)
  engine::InputActionMap* m_VRRightHand = nullptr;
  IVRRightHandActions*    m_VRRightHandActionsCallbackInterface = nullptr;
  QUOM_VR_RIGHT_HAND_ACTIONS(QUOM_IA_RIGHT_FIELD)
#undef QUOM_IA_KEYBOARD_FIELD
#undef QUOM_IA_HEAD_FIELD
#undef QUOM_IA_LEFT_FIELD
#undef QUOM_IA_RIGHT_FIELD
#undef QUOM_IA_FIELD
  int32_t m_TouchSchemeIndex = -1;

private:
  void Build(std::unique_ptr<engine::InputActionAsset> asset, const std::string& source, const std::string& error);
  void Unbind();
  std::unique_ptr<engine::InputActionAsset> m_asset;
};

}  // namespace quom
