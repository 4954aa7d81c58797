#pragma once
// The GALLIN channel's adapter: class-wide state only; creating one does nothing. Its limits
// follow the server's status: 3 while the channel reviews the build, 4 once the review is over.

namespace quom {

class Gallin {
public:
  inline static bool   requireThreeMinutes       = false;  // from the host at start-up
  inline static double last_interstitial_time    = -60;    // the interstitial window starts open
  inline static double last_fullVideo_time       = 0;
  inline static double last_inter_fullVideo_time = 0;

  static bool  IsPingCeZhong();  // status 3: in review
  static bool  IsPingCeOver();   // status 4: review over
  static float interLimitTime() { return IsPingCeOver() ? 10.0f : 60.0f; }
  static float fullScreenLimitTime() { return IsPingCeOver() ? 10.0f : IsPingCeZhong() ? 90.0f : 60.0f; }

  static void ShowInter();
  static void PlayFullVideo();
  // A full-screen video when its limit passed, else an interstitial when that limit passed.
  static void ShowInterstitial();
  static void PlayFullVideoTime();
  // Each frame: with requireThreeMinutes at status 4, a full-screen video every 180 s.
  static void CheckShowInterSanfenZhong();

  static void ResetClassState();
};

}  // namespace quom
