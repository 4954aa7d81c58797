/*
 * Stamps the moment a banner is reported closed, from which the banner limit counts.
 */
#include "mobile/ads/Farrow.h"

#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"

namespace quom {

void Farrow::UpdateLastClosedBannerTime() {
  engine::Log("********* UpdateLastClosedBannerTime");
  last_closed_banner_time = BrenkSdk::Now();
}

}  // namespace quom
