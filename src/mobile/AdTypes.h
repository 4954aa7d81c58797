#pragma once
// The publisher's channels and ad formats, and the small records the bridge keeps of them.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Enum.h"
#include "engine/core/Fields.h"

namespace quom {

// The distribution channel; the host names it by member name.
#define QUOM_AD_SDK_TYPE_LIST(X)                                                                   \
  X(NONE, 0) X(CORVEL, 1) X(BELLOW, 2) X(CASK, 3) X(DUNMORE, 4) X(PELLOW, 5) X(FARROW, 6) X(GALLIN, 7) \
  X(HOLT, 8) X(ISKRA, 9) X(JUNIPER, 10) X(KESTLE, 11)
ENGINE_ENUM(AdSdkType, int32_t, QUOM_AD_SDK_TYPE_LIST)
#undef QUOM_AD_SDK_TYPE_LIST

// The extra ad of the forced-ad mode.
#define QUOM_AD_TYPE_LIST(X) X(None, 0) X(Interstitial, 1) X(FullScreenVideo, 2) X(RewardVideo, 3) X(Native, 4)
ENGINE_ENUM(AdType, int32_t, QUOM_AD_TYPE_LIST)
#undef QUOM_AD_TYPE_LIST

// A boolean word, "true" or "false" in any case (surrounding spaces allowed); false otherwise.
bool ParseBoolWord(std::string_view text, bool& out);

// A channel record: the channel and whether ads are off.
struct SdkInfo {
  AdSdkType sdkType = AdSdkType::NONE;
  bool      noAd    = false;

  SdkInfo() = default;
  SdkInfo(AdSdkType type, bool noAds) : sdkType(type), noAd(noAds) {}
  // {"sdkType": member name, "noAd": "True" or "False"}
  std::map<std::string, std::string> toDict() const;
  // From such a map; a missing or unknown value keeps the default.
  static SdkInfo toSdkInfo(const std::map<std::string, std::string>& dict);
  void Fields(engine::FieldVisitor& v);
};

// One channel's entry of the forced-ad mode: the extra ad between forced videos and its interval.
struct CommonCheatAd {
  static constexpr float DEFAULT_TIME_INTERVAL = 30;

  AdSdkType sdkType      = AdSdkType::NONE;
  AdType    adType       = AdType::None;
  float     timeInterval = DEFAULT_TIME_INTERVAL;  // seconds

  CommonCheatAd() = default;
  CommonCheatAd(AdSdkType type, AdType ad, float interval) : sdkType(type), adType(ad), timeInterval(interval) {}
  // Content names both enums by member; one it does not name right reads as no member at all.
  void Fields(engine::FieldVisitor& v);
  bool named() const;  // the channel and the ad type are members

  // The bridge's entry for its channel: its ad type (None without one) and its interval, fixed at
  // the first ask for the rest of the run (30 s without an entry; a negative or endless one reads
  // as 30 s, said once).
  inline static float _timeInterval = -1;
  static AdType GetAdTypeBySdkType();
  static float  GetTimeIntervalBySdkType();
};

}  // namespace quom
