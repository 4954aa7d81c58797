#pragma once
// XR devices: the head and the two hand controllers, looked up per node, with their poses,
// buttons and axes. The devices write their controls into InputControls under the XR layouts
// ("<XRHMD>/centerEyePosition", "<XRController>{RightHand}/grip", ...) once per frame in the
// input phase, so input actions and input scripts reach them like any other control.
//
// The backend is a session on the OpenXR runtime when the loader finds one with a headset (the
// simulated device takes over, with one log line, when the runtime refuses or is lost), else a
// simulated device that plays the headset from the keyboard and mouse while the game asks for
// VR input:
//   mouse           turns the head (with Tab held: aims the right controller)
//   W A S D         left stick            Q / E   right stick left / right
//   left Shift      left stick click      mouse buttons   left and right grip
//   left Alt/Space  left and right trigger  Escape  right secondary button  Enter  right primary button
//   1 / 2 / 3       a canned wave, beckon and open palm held out by the right hand (3 s each,
//                   its controller held in the usual grip)
//   4               a canned hug: the head bends down and both hands go low and wide before
//                   the body, closing round what stands there (6 s)

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {

class InputAction;
class InputActionAsset;

#define ENGINE_XR_NODE_LIST(X)                                                                      \
  X(LEFT_EYE, 0) X(RIGHT_EYE, 1) X(CENTER_EYE, 2) X(HEAD, 3) X(LEFT_HAND, 4) X(RIGHT_HAND, 5)       \
  X(GAME_CONTROLLER, 6) X(TRACKING_REFERENCE, 7) X(HARDWARE_TRACKER, 8)
ENGINE_ENUM(XRNode, int32_t, ENGINE_XR_NODE_LIST)

// Device characteristics, as bit flags.
#define ENGINE_XR_CHARACTERISTICS_LIST(X)                                                            \
  X(NONE, 0) X(HEAD_MOUNTED, 1) X(CAMERA, 2) X(HELD_IN_HAND, 4) X(HAND_TRACKING, 8) X(EYE_TRACKING, 16) \
  X(TRACKED_DEVICE, 32) X(CONTROLLER, 64) X(TRACKING_REFERENCE, 128) X(LEFT, 256) X(RIGHT, 512)       \
  X(SIMULATED, 1024)
ENGINE_ENUM(InputDeviceCharacteristics, uint32_t, ENGINE_XR_CHARACTERISTICS_LIST)
// The set flags by name, joined with ", " ("NONE" when none is set).
std::string CharacteristicsNames(uint32_t flags);

#define ENGINE_XR_FEATURE_LIST(X)                                                                    \
  X(PRIMARY_BUTTON, 0) X(SECONDARY_BUTTON, 1) X(TRIGGER_BUTTON, 2) X(GRIP_BUTTON, 3)                   \
  X(PRIMARY_2D_AXIS_CLICK, 4) X(MENU_BUTTON, 5) X(TRIGGER, 6) X(GRIP, 7) X(PRIMARY_2D_AXIS, 8)          \
  X(DEVICE_POSITION, 9) X(DEVICE_ROTATION, 10) X(POINTER_POSITION, 11) X(POINTER_ROTATION, 12)         \
  X(TRACKING_STATE, 13) X(IS_TRACKED, 14)
ENGINE_ENUM(XRFeature, int32_t, ENGINE_XR_FEATURE_LIST)

// Tracking-state bits of a pose.
inline constexpr int32_t kXRTrackingPosition = 1;
inline constexpr int32_t kXRTrackingRotation = 2;

// A device handle: what sat at a node when it was looked up. Reads go to the live values.
class XRInputDevice {
public:
  XRInputDevice() = default;
  bool               isValid() const;  // a device sits at the node now
  const std::string& name() const { return m_name; }
  uint32_t           characteristics() const { return m_characteristics; }
  XRNode             node() const { return m_node; }

  // False when the device is gone or does not report the feature (out then holds the default).
  bool TryGetFeatureValue(XRFeature feature, bool& out) const;
  bool TryGetFeatureValue(XRFeature feature, float& out) const;
  bool TryGetFeatureValue(XRFeature feature, int32_t& out) const;
  bool TryGetFeatureValue(XRFeature feature, Vector2& out) const;
  bool TryGetFeatureValue(XRFeature feature, Vector3& out) const;
  bool TryGetFeatureValue(XRFeature feature, Quaternion& out) const;

private:
  friend class XR;
  std::string m_name;
  uint32_t    m_characteristics = 0;
  XRNode      m_node            = XRNode::HEAD;
  uint64_t    m_generation      = 0;  // 0: never valid
};

class XR {
public:
  // Picks the backend once (logs which) and makes the current world update the devices in its
  // input phase. Safe to call often.
  static void Start();
  // Tests: the simulated device without probing for a runtime.
  static void StartSimulated();
  static bool started();
  static bool simulated();
  // The runtime's session: it runs the frame loop, and the game has the headset's focus.
  static bool sessionRunning();
  static bool sessionFocused();
  // Ends the runtime's session properly (the world's end does it); the simulated device takes
  // over. Nothing without a session.
  static void EndSession();
  // Also logs the runtime's and the system's names and each hand's interaction profile.
  static void SetDiagnostics(bool on);

  static XRInputDevice GetDeviceAtXRNode(XRNode node);
  // The control-path prefix of a node's device ("<XRController>{RightHand}/"); empty for none.
  static std::string ControlPrefix(XRNode node);

  // The game asks for VR input (VR mode); the simulated device reads the keyboard and mouse
  // only while asked.
  static void SetVRInputActive(bool active);
  static bool vrInputActive();

  // One frame of the devices (the world's input phase runs it).
  static void Update(float dt);
  static void Reset();  // tests: no backend, nothing asked
};

// Writes its object's local pose from a position and a rotation action, read from its own copy
// of a named action asset. Set the actions as "map/action".
class TrackedPoseDriver : public Component {
public:
  // [Content]
  std::string m_actionAsset    = "inputActions_quom";
  std::string m_positionAction;  // e.g. "VR RightHand/Position"; empty leaves the position alone
  std::string m_rotationAction;  // e.g. "VR RightHand/Rotation"; empty leaves the rotation alone

  TrackedPoseDriver();
  ~TrackedPoseDriver() override;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  InputAction* positionAction() const { return m_position; }
  InputAction* rotationAction() const { return m_rotation; }

private:
  void Bind();
  std::unique_ptr<InputActionAsset> m_asset;  // parsed on first enable
  InputAction*                      m_position   = nullptr;  // inside m_asset
  InputAction*                      m_rotation   = nullptr;
  bool                              m_loadFailed = false;
};

}  // namespace engine
