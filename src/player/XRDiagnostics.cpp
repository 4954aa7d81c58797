/*
 * Binds to one XR device on enable and logs its primary button on each update, but only when the
 * command line or SetRequested asked for it.
 */
#include "player/XRDiagnostics.h"

#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(XR_VR_TEST);
REGISTER_COMPONENT(SteamVRQuomInput);

namespace {
const engine::Flag kXRDiagnostics("--xr-diagnostics", "logs the XR device at the diagnostics node and its primary button");
bool g_requested = false;
}  // namespace

// Either source is enough, so SetRequested(false) does not cancel the command line flag.
bool XR_VR_TEST::requested() { return g_requested || kXRDiagnostics.given(); }
void XR_VR_TEST::SetRequested(bool on) { g_requested = on; }

void XR_VR_TEST::OnEnable() {
  // Cleared first, so enabling without a request leaves no device from an earlier enable for
  // Update to poll.
  inputDevice = engine::XRInputDevice();
  if (!requested()) return;
  engine::XR::SetDiagnostics(true);  // on a headset: the runtime, the system and the hands' profiles
  engine::XR::Start();
  inputDevice = engine::XR::GetDeviceAtXRNode(XRnode);
  engine::LogError("[XR] Binded to " + inputDevice.name() + " @" + engine::CharacteristicsNames(inputDevice.characteristics()));
}

void XR_VR_TEST::Update() {
  if (!inputDevice.isValid()) return;
  bool pressed = false;
  inputDevice.TryGetFeatureValue(engine::XRFeature::PRIMARY_BUTTON, pressed);
  engine::Log(pressed ? "True" : "False");
}

}  // namespace quom
