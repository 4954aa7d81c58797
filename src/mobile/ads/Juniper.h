#pragma once
// The JUNIPER channel's adapter: class-wide state only; creating one does nothing.

namespace quom {

class Juniper {
public:
  static constexpr float interstitialLimitTime  = 180;
  inline static double   last_interstitial_time = 0;
  inline static double   last_fullVideo_time    = -180;

  static bool  IsNormal();    // status 1 or 3
  static bool  IsFrequant();  // status 4
  static float fullScreenLimitTime() { return IsFrequant() ? 30.0f : 180.0f; }

  static void ShowInterstitial();
  static void PlayFullVideo();

  static void ResetClassState();
};

}  // namespace quom
