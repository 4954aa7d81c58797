#pragma once
// Inside engine/xr: the device records the backends fill.

#include <string>

#include "engine/math/Math.h"

namespace engine {

struct XRPose {
  Vector3    position;
  Quaternion rotation = Quaternion::identity();
  int32_t    trackingState = 0;  // kXRTrackingPosition | kXRTrackingRotation
};

struct XRControllerInputs {
  XRPose  pose;  // grip
  XRPose  aim;   // pointer
  Vector2 stick;
  bool    stickClick = false;
  float   grip = 0, trigger = 0;  // 0..1
  bool    primaryButton = false, secondaryButton = false, menu = false;
};

// The headset played from the keyboard and mouse (XR.h lists the keys).
struct SimulatedXR {
  enum class Canned { NONE, WAVE, BECKON, PALM, HUG };
  float headYaw = 0, headPitch = 0;  // degrees
  float aimYaw = 0, aimPitch = 0;    // the right controller's aim relative to the head
  Canned canned = Canned::NONE;
  float  cannedTime = 0;
  XRPose             head;
  XRControllerInputs left, right;

  void Update(float dt, bool takeInput);
  void StartCanned(Canned c);
  static float CannedSeconds(Canned c);
  void ComputePoses();
};

// Writes a device's controls into InputControls; slot 0 head, 1 left hand, 2 right hand.
void WriteDevicePose(int slot, const XRPose& pose);
void WriteControllerInputs(int slot, const XRControllerInputs& inputs);

// Whether the loader has a runtime manifest to load (the variable XR_RUNTIME_JSON or an active
// runtime's file); without one it has nothing to load and would only print its own complaints.
bool OpenXRRuntimeManifestExists();

}  // namespace engine
