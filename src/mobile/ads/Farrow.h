#pragma once
// The FARROW channel's adapter: class-wide state only; creating one does nothing.

namespace quom {

class Farrow {
public:
  inline static double last_closed_banner_time = -180;  // when the host last reported a closed banner

  // The host's banner-closed message: the banner limit restarts from now.
  static void UpdateLastClosedBannerTime();
  static void ResetClassState() { last_closed_banner_time = -180; }
};

}  // namespace quom
