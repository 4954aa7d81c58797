/*
 * Loads an input action asset, finds its four maps and their actions by name, and keeps the
 * pointers for typed access. Both constructors end in Build, which keeps either a complete set of
 * pointers or none; without an asset the methods do nothing or give empty results. Macros walk one
 * action list per map to generate the lookups, the clearing, the accessors and the callback
 * binding, which keeps these in step. The per-map values read through their wrapper on each call,
 * so the wrapper must outlive them.
 */
#include "player/InputActions_quom.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/xr/XR.h"

namespace quom {

using engine::InputAction;
using engine::InputActionAsset;
using engine::InputActionMap;

InputActions_quom::InputActions_quom() {
  // The value -1 means that the index is not known yet; TouchScheme looks it up on first use.
  m_TouchSchemeIndex = -1;
  std::string error;
  auto asset = InputActionAsset::Load(kAssetName, error);
  Build(std::move(asset), InputActionAsset::ContentPath(kAssetName), error);
}

InputActions_quom::InputActions_quom(std::string_view text, std::string source) {
  m_TouchSchemeIndex = -1;
  std::string error;
  auto asset = InputActionAsset::FromJson(text, error);
  // Build logs the error text in place of the source when there is one, so the source name has to
  // be put in front of it here.
  if (!asset) error = source + ": " + error;
  Build(std::move(asset), source, error);
}

InputActions_quom::~InputActions_quom() = default;

void InputActions_quom::Build(std::unique_ptr<InputActionAsset> asset, const std::string& source,
                              const std::string& error) {
  // The source alone is logged when the loader gave no reason. Returning here leaves the object
  // without an asset, which the other methods check for.
  if (!asset) {
    engine::LogError("[Input] " + (error.empty() ? source : error) + "; the controls stay unbound");
    return;
  }
  // The lookups below search through m_asset, so it is stored before they run and released again
  // if one of them fails.
  m_asset = std::move(asset);
  // Maps and actions in field order; the first one missing ends the lookups.
  bool ok = true;
  // After a failure both helpers return null without searching, so only the first missing name is
  // logged and not everything that follows from it.
  auto map = [&](const char* name) -> InputActionMap* {
    if (!ok) return nullptr;
    InputActionMap* m = m_asset->FindActionMap(name);
    if (!m) {
      engine::LogError("[Input] " + source + ": no map \"" + name + "\"; the controls stay unbound");
      ok = false;
    }
    return m;
  };
  auto action = [&](InputActionMap* m, const char* name) -> InputAction* {
    if (!ok || !m) return nullptr;
    InputAction* a = m->FindAction(name);
    if (!a) {
      engine::LogError("[Input] " + source + ": no action \"" + name + "\" in the map \"" + m->name() +
                       "\"; the controls stay unbound");
      ok = false;
    }
    return a;
  };
// Each list entry turns into one assignment: an entry with the accessor X in the keyboard list
// becomes m_Keyboard_X = action(m_Keyboard, name). The lists pass three arguments, so the wrappers
// accept op although a lookup does not need it.
#define QUOM_IA_FIND(prefix, mapField, acc, name) prefix##acc = action(mapField, name);
#define QUOM_IA_FIND_KEYBOARD(acc, name, op) QUOM_IA_FIND(m_Keyboard_, m_Keyboard, acc, name)
#define QUOM_IA_FIND_HEAD(acc, name, op) QUOM_IA_FIND(m_VRHead_, m_VRHead, acc, name)
#define QUOM_IA_FIND_LEFT(acc, name, op) QUOM_IA_FIND(m_VRLeftHand_, m_VRLeftHand, acc, name)
#define QUOM_IA_FIND_RIGHT(acc, name, op) QUOM_IA_FIND(m_VRRightHand_, m_VRRightHand, acc, name)
  // Each map has to be found before its list is expanded, because the generated lookups read that
  // map field.
  m_Keyboard = map("Keyboard");
  QUOM_KEYBOARD_ACTIONS(QUOM_IA_FIND_KEYBOARD)
  m_VRHead = map("VR Head");
  QUOM_VR_HEAD_ACTIONS(QUOM_IA_FIND_HEAD)
  m_VRLeftHand = map("VR LeftHand");
  QUOM_VR_LEFT_HAND_ACTIONS(QUOM_IA_FIND_LEFT)
  m_VRRightHand = map("VR RightHand");
  QUOM_VR_RIGHT_HAND_ACTIONS(QUOM_IA_FIND_RIGHT)
#undef QUOM_IA_FIND_KEYBOARD
#undef QUOM_IA_FIND_HEAD
#undef QUOM_IA_FIND_LEFT
#undef QUOM_IA_FIND_RIGHT
#undef QUOM_IA_FIND
  if (!ok) {
    // The pointers refer to objects of the asset, so they are cleared before it is released. This
    // return also skips the XR start, which is reached only with a complete set.
    Unbind();
    m_asset.reset();
    return;
  }
  // The hand maps read the XR devices.
  engine::XR::Start();
}

// Only forgets pointers: callbacks are not removed from the actions. Both callers release the
// asset right afterwards, so using this alone would leave the listeners subscribed with no record
// of them.
void InputActions_quom::Unbind() {
// Expands the same lists as the lookup in Build, so an action added to a list is cleared here too.
#define QUOM_IA_CLEAR(prefix, acc) prefix##acc = nullptr;
#define QUOM_IA_CLEAR_KEYBOARD(acc, name, op) QUOM_IA_CLEAR(m_Keyboard_, acc)
#define QUOM_IA_CLEAR_HEAD(acc, name, op) QUOM_IA_CLEAR(m_VRHead_, acc)
#define QUOM_IA_CLEAR_LEFT(acc, name, op) QUOM_IA_CLEAR(m_VRLeftHand_, acc)
#define QUOM_IA_CLEAR_RIGHT(acc, name, op) QUOM_IA_CLEAR(m_VRRightHand_, acc)
  m_Keyboard = m_VRHead = m_VRLeftHand = m_VRRightHand = nullptr;
  QUOM_KEYBOARD_ACTIONS(QUOM_IA_CLEAR_KEYBOARD)
  QUOM_VR_HEAD_ACTIONS(QUOM_IA_CLEAR_HEAD)
  QUOM_VR_LEFT_HAND_ACTIONS(QUOM_IA_CLEAR_LEFT)
  QUOM_VR_RIGHT_HAND_ACTIONS(QUOM_IA_CLEAR_RIGHT)
#undef QUOM_IA_CLEAR_KEYBOARD
#undef QUOM_IA_CLEAR_HEAD
#undef QUOM_IA_CLEAR_LEFT
#undef QUOM_IA_CLEAR_RIGHT
#undef QUOM_IA_CLEAR
  m_KeyboardActionsCallbackInterface    = nullptr;
  // Without this, a later SetCallbacks would still take the earlier listener for a bound one.
  m_VRHeadActionsCallbackInterface      = nullptr;
  m_VRLeftHandActionsCallbackInterface  = nullptr;
  m_VRRightHandActionsCallbackInterface = nullptr;
}

// A second call finds nothing left and changes nothing. Action pointers handed out earlier must
// not be used after this.
void InputActions_quom::Dispose() {
  Unbind();
  m_asset.reset();
}

// [SECTION] Asset forwards

std::optional<engine::InputBinding> InputActions_quom::bindingMask() const {
  // After a failed build or a Dispose, the forwards from here on answer with an empty value, null,
  // false or -1.
  return m_asset ? m_asset->bindingMask() : std::nullopt;
}
void InputActions_quom::SetBindingMask(std::optional<engine::InputBinding> mask) {
  // A mask set while there is no asset is lost rather than kept for later; the same holds for the
  // devices.
  if (m_asset) m_asset->SetBindingMask(std::move(mask));
}
std::optional<std::vector<std::string>> InputActions_quom::devices() const {
  return m_asset ? m_asset->devices() : std::nullopt;
}
void InputActions_quom::SetDevices(std::optional<std::vector<std::string>> devices) {
  if (m_asset) m_asset->SetDevices(std::move(devices));
}
std::vector<engine::InputControlScheme> InputActions_quom::controlSchemes() const {
  return m_asset ? m_asset->controlSchemes() : std::vector<engine::InputControlScheme>{};
}
bool InputActions_quom::Contains(const InputAction* action) const { return m_asset && m_asset->Contains(action); }
std::vector<InputAction*> InputActions_quom::GetEnumerator() const {
  return m_asset ? m_asset->allActions() : std::vector<InputAction*>{};
}
void InputActions_quom::Enable() {
  if (m_asset) m_asset->Enable();
}
void InputActions_quom::Disable() {
  if (m_asset) m_asset->Disable();
}
std::vector<engine::InputBinding> InputActions_quom::bindings() const {
  return m_asset ? m_asset->allBindings() : std::vector<engine::InputBinding>{};
}
InputAction* InputActions_quom::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
  // The throw request only reaches an existing asset. Without one the answer is null even when
  // throwIfNotFound is true.
  return m_asset ? m_asset->FindAction(nameOrId, throwIfNotFound) : nullptr;
}
int InputActions_quom::FindBinding(const engine::InputBinding& mask, InputAction*& outAction) const {
  // Cleared first so that the caller does not read an old pointer when there is no asset to
  // search.
  outAction = nullptr;
  return m_asset ? m_asset->FindBinding(mask, outAction) : -1;
}

const engine::InputControlScheme* InputActions_quom::TouchScheme() {
  if (!m_asset) return nullptr;
  // A found index is kept, so later calls skip the search. A missing scheme leaves the index at
  // -1, so each further call searches again and raises touchSchemeLookups again.
  if (m_TouchSchemeIndex == -1) {
    ++touchSchemeLookups;
    m_TouchSchemeIndex = m_asset->FindControlSchemeIndex("Touch");
    if (m_TouchSchemeIndex == -1) return nullptr;
  }
  return &m_asset->controlSchemes()[size_t(m_TouchSchemeIndex)];
}

// [SECTION] Per-map values

#define QUOM_IA_DEFINE_ACCESSOR(Type, prefix, acc) \
  InputAction* InputActions_quom::Type::acc() const { return m_Wrapper->prefix##acc; }
// Generates the members of one map's value type; LIST is an action list that is expanded with the
// remove or the add step. SetCallbacks detaches the old listener before overwriting the field that
// remembers it. Null therefore only detaches, and passing the current listener again removes and
// adds it instead of subscribing it twice. Get reads the wrapper each time, so after Dispose it
// gives null and Enable does nothing.
#define QUOM_IA_DEFINE_MAP(Type, MapField, Iface, LIST)                                               \
  InputActionMap* InputActions_quom::Type::Get() const { return m_Wrapper->m_##MapField; }            \
  void InputActions_quom::Type::Enable() const {                                                     \
    if (InputActionMap* m = Get()) m->Enable();                                                      \
  }                                                                                                  \
  void InputActions_quom::Type::Disable() const {                                                    \
    if (InputActionMap* m = Get()) m->Disable();                                                     \
  }                                                                                                  \
  bool InputActions_quom::Type::enabled() const { return Get() && Get()->enabled(); }                \
  void InputActions_quom::Type::SetCallbacks(Iface* instance) const {                                \
    InputActions_quom* w = m_Wrapper;                                                                \
    if (Iface* old = w->m_##MapField##ActionsCallbackInterface) { LIST(QUOM_IA_REMOVE_##MapField) }  \
    w->m_##MapField##ActionsCallbackInterface = instance;                                            \
    if (instance) { LIST(QUOM_IA_ADD_##MapField) }                                                   \
  }

// One remove/add step per map, since the field prefix and the interface differ.
#define QUOM_IA_REMOVE_Keyboard(acc, name, op) QUOM_IA_STEP_REMOVE(Keyboard, IKeyboardActions, acc, op)
// The map macro picks these by pasting the map field onto the step's name. They may follow it in
// the file because a macro body is expanded only where it is used, further down.
#define QUOM_IA_ADD_Keyboard(acc, name, op) QUOM_IA_STEP_ADD(Keyboard, IKeyboardActions, acc, op)
#define QUOM_IA_REMOVE_VRHead(acc, name, op) QUOM_IA_STEP_REMOVE(VRHead, IVRHeadActions, acc, op)
#define QUOM_IA_ADD_VRHead(acc, name, op) QUOM_IA_STEP_ADD(VRHead, IVRHeadActions, acc, op)
#define QUOM_IA_REMOVE_VRLeftHand(acc, name, op) QUOM_IA_STEP_REMOVE(VRLeftHand, IVRLeftHandActions, acc, op)
#define QUOM_IA_ADD_VRLeftHand(acc, name, op) QUOM_IA_STEP_ADD(VRLeftHand, IVRLeftHandActions, acc, op)
#define QUOM_IA_REMOVE_VRRightHand(acc, name, op) QUOM_IA_STEP_REMOVE(VRRightHand, IVRRightHandActions, acc, op)
#define QUOM_IA_ADD_VRRightHand(acc, name, op) QUOM_IA_STEP_ADD(VRRightHand, IVRRightHandActions, acc, op)
// The names w, old and instance in the two steps are locals of the generated SetCallbacks, so the
// steps work only inside it. An action whose pointer is null is skipped.
#define QUOM_IA_STEP_REMOVE(MapField, Iface, acc, op)  \
  if (InputAction* a = w->m_##MapField##_##acc) {      \
    a->started.Remove(old, &Iface::op);                \
    a->performed.Remove(old, &Iface::op);              \
    a->canceled.Remove(old, &Iface::op);               \
  }
// One method receives all three phases of an action. The lines must mirror those of the remove
// step: a phase added only here would stay subscribed after the listener is replaced.
#define QUOM_IA_STEP_ADD(MapField, Iface, acc, op)     \
  if (InputAction* a = w->m_##MapField##_##acc) {      \
    a->started.Add(instance, &Iface::op);              \
    a->performed.Add(instance, &Iface::op);            \
    a->canceled.Add(instance, &Iface::op);             \
  }

// An entry with the accessor X defines KeyboardActions::X(), which returns the wrapper's
// m_Keyboard_X; name and op are not used for this.
#define QUOM_IA_KEYBOARD_ACCESSOR(acc, name, op) QUOM_IA_DEFINE_ACCESSOR(KeyboardActions, m_Keyboard_, acc)
#define QUOM_IA_HEAD_ACCESSOR(acc, name, op) QUOM_IA_DEFINE_ACCESSOR(VRHeadActions, m_VRHead_, acc)
#define QUOM_IA_LEFT_ACCESSOR(acc, name, op) QUOM_IA_DEFINE_ACCESSOR(VRLeftHandActions, m_VRLeftHand_, acc)
#define QUOM_IA_RIGHT_ACCESSOR(acc, name, op) QUOM_IA_DEFINE_ACCESSOR(VRRightHandActions, m_VRRightHand_, acc)
// The lists are expanded at namespace scope here, first for the accessors and then for the map
// members. A new list entry also needs its pointer field, its accessor declaration and a method op
// in the listener interface, or the expansion does not compile.
QUOM_KEYBOARD_ACTIONS(QUOM_IA_KEYBOARD_ACCESSOR)
QUOM_VR_HEAD_ACTIONS(QUOM_IA_HEAD_ACCESSOR)
QUOM_VR_LEFT_HAND_ACTIONS(QUOM_IA_LEFT_ACCESSOR)
QUOM_VR_RIGHT_HAND_ACTIONS(QUOM_IA_RIGHT_ACCESSOR)

QUOM_IA_DEFINE_MAP(KeyboardActions, Keyboard, IKeyboardActions, QUOM_KEYBOARD_ACTIONS)
QUOM_IA_DEFINE_MAP(VRHeadActions, VRHead, IVRHeadActions, QUOM_VR_HEAD_ACTIONS)
QUOM_IA_DEFINE_MAP(VRLeftHandActions, VRLeftHand, IVRLeftHandActions, QUOM_VR_LEFT_HAND_ACTIONS)
QUOM_IA_DEFINE_MAP(VRRightHandActions, VRRightHand, IVRRightHandActions, QUOM_VR_RIGHT_HAND_ACTIONS)

}  // namespace quom
