#pragma once
// The FARROW channel's adapter: class-wide state only; creating one does nothing. At status 4
// (frequent) every limit is 30 s.

namespace quom {

class Farrow {
public:
  inline static double last_closed_banner_time   = -180;  // when the host last reported a closed banner
  inline static double last_fullVideo_time       = -180;
  inline static double last_newInterstitial_time = -300;

  static bool  IsNormal();    // status 1 or 3
  static bool  IsFrequant();  // status 4
  // The host's "onlyPellow", asked anew each time (false off the phone, with ads off or on
  // another channel).
  static bool  onlyPellow();
  static float fullScreenLimitTime() { return IsFrequant() ? 30.0f : 180.0f; }
  static float newInterstitialLimitTime();
  static float interLimitTime() { return newInterstitialLimitTime(); }
  static float bannerLimitTime() { return IsFrequant() ? 30.0f : 180.0f; }

  static void PlayFullVideo();
  static void ShowInter();  // no limit
  static void ShowInterstitial() { ShowNewInterstitial(); }
  static void ShowNewInterstitial();
  static void ShowBanner(int offset);  // not within the limit after a closed banner
  // The host's banner-closed message: the banner limit restarts from now.
  static void UpdateLastClosedBannerTime();

  static void ResetClassState();
};

}  // namespace quom
