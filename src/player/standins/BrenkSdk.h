#pragma once
// Stand-in for the mobile port layer's bridge until the port lands: it has no phone host and
// plays no video, so each full-video request is only logged.

#include <cstdint>

#include "engine/core/Enum.h"

namespace quom {

#define QUOM_AD_SDK_TYPE_LIST(X) X(NONE, 0) X(FARROW, 6)
ENGINE_ENUM(AdSdkType, int32_t, QUOM_AD_SDK_TYPE_LIST)
#undef QUOM_AD_SDK_TYPE_LIST

class BrenkSdk {
public:
  AdSdkType sdkType = AdSdkType::NONE;  // the publisher channel of the build

  static BrenkSdk instance;

  // Both return at once; the stand-in logs "[BrenkSdk stand-in] PlayFullVideo(Time): no video".
  static void PlayFullVideo();
  static void PlayFullVideoTime();
  // The request the book and the objectives make: PlayFullVideo on the FARROW channel, else
  // PlayFullVideoTime.
  static void RequestFullVideo();

  // Requests made since the last reset (tests read them).
  inline static int fullVideoRequests     = 0;
  inline static int fullVideoTimeRequests = 0;
  static void Reset();
};

}  // namespace quom
