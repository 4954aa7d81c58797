// The ad hooks the game calls.
#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"

namespace quom {

bool BrenkSdk::NoAdCheck(const char* name) const {
  if (!IsNoAdTime()) return false;
  engine::Log(std::string("<color=yellow>In No Ad Time (") + name + ")</color>");
  return true;
}

void BrenkSdk::PlayFullVideo() {
  BrenkSdk* sdk = instance.Get();
  if (!sdk || sdk->NoAdCheck("PlayFullVideo")) return;
}

void BrenkSdk::PlayFullVideoTime() {
  BrenkSdk* sdk = instance.Get();
  if (!sdk || sdk->NoAdCheck("PlayFullVideoTime")) return;
}

void BrenkSdk::RequestFullVideo() {
  BrenkSdk* sdk = instance.Get();
  if (sdk && sdk->sdkType == AdSdkType::FARROW) PlayFullVideo();
  else PlayFullVideoTime();
}

}  // namespace quom
