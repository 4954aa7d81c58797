#include "player/XRDiagnostics.h"

#include <algorithm>

#include "core/director/GameOptions.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(XR_VR_TEST);
REGISTER_COMPONENT(SteamVRQuomInput);

namespace {
bool g_requested = false;
}

bool XR_VR_TEST::requested() {
  const auto& args = GameOptions::arguments();
  return g_requested || std::find(args.begin(), args.end(), "--xr-diagnostics") != args.end();
}
void XR_VR_TEST::SetRequested(bool on) { g_requested = on; }

void XR_VR_TEST::OnEnable() {
  inputDevice = engine::XRInputDevice();
  if (!requested()) return;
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
