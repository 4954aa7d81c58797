#pragma once
// Checks that an XR device is seen: binds to the device at one node when enabled and logs its
// primary button every frame. Runs only when the run asks for XR diagnostics.

#include "engine/core/Component.h"
#include "engine/xr/XR.h"

namespace quom {

class XR_VR_TEST : public engine::Component {
public:
  // [Content]
  engine::XRNode        XRnode = engine::XRNode::RIGHT_HAND;
  engine::XRInputDevice inputDevice;

  void Fields(engine::FieldVisitor& v) override { v.Visit("XRnode", XRnode); }
  void OnEnable() override;
  void Update() override;

  // Whether this run asked for the diagnostics (the command line; tests set it).
  static bool requested();
  static void SetRequested(bool on);
};

// A marker scenes may carry; it does nothing.
class SteamVRQuomInput : public engine::Component {};

}  // namespace quom
