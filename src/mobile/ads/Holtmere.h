#pragma once
// The HOLT channel's adapter: class-wide state only; creating one does nothing.

namespace quom {

class Holtmere {
public:
  static constexpr float fullScreenLimitTime = 30;
  inline static double   last_fullVideo_time = 0;

  static void ShowInter();
  static void ShowInterstitial() { ShowInter(); }
  static void PlayFullVideo();      // no limit
  static void PlayFullVideoTime();  // at most every 30 s, the first after 30 s

  static void ResetClassState() { last_fullVideo_time = 0; }
};

}  // namespace quom
