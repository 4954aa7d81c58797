#include "mobile/AdManager.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "mobile/BrenkSdk.h"
#include "mobile/ads/Gallin.h"

namespace quom {

REGISTER_COMPONENT(AdManager);

void AdManager::ResetFullVideoTime() { last_fullvideo_time = BrenkSdk::Now(); }

void AdManager::Update() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  if (!sdk) return;
  const double now = BrenkSdk::Now();
  if (sdk->IsCheat()) {
    if (now - last_video_time > 240) {
      engine::Log("<color=#00FFFFFF>AD Video Circle Cheat</color>");
      BrenkSdk::PlayRewardVideoAbsolutely();
      last_fullvideo_time = now;
      last_video_time     = now;
    }
    if (last_video_time == 0) return;
    if (now - last_fullvideo_time > 120) {
      engine::Log("<color=#00FFFFFF>AD Full Video Circle Cheat</color>");
      BrenkSdk::PlayFullVideoAbsolutely();
      last_fullvideo_time = now;
    }
  } else if (sdk->sdkType == AdSdkType::GALLIN && now - last_fullvideo_time > 120) {
    engine::Log("<color=#00FFFFFF>AD FullVideo Circle</color>");
    Gallin::last_fullVideo_time = now;
    BrenkSdk::PlayFullVideoAbsolutely();
    last_fullvideo_time = now;
  }
}

}  // namespace quom
