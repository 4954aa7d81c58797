/*
 * Counts and logs full-video requests and plays nothing; RequestFullVideo picks which kind by the
 * shared instance's sdkType.
 */
#include "player/standins/BrenkSdk.h"

#include "engine/core/Log.h"

namespace quom {

BrenkSdk BrenkSdk::instance;

void BrenkSdk::PlayFullVideo() {
  ++fullVideoRequests;
  engine::LogDebug("[BrenkSdk stand-in] PlayFullVideo: no port layer, no video");
}

void BrenkSdk::PlayFullVideoTime() {
  ++fullVideoTimeRequests;
  engine::LogDebug("[BrenkSdk stand-in] PlayFullVideoTime: no port layer, no video");
}

void BrenkSdk::RequestFullVideo() {
  if (instance.sdkType == AdSdkType::FARROW) PlayFullVideo();
  else PlayFullVideoTime();
}

void BrenkSdk::Reset() {
  // Also puts sdkType back to NONE, so later requests go to PlayFullVideoTime.
  instance              = BrenkSdk();
  fullVideoRequests     = 0;
  fullVideoTimeRequests = 0;
}

}  // namespace quom
