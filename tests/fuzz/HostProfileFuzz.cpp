// The simulated phone host's profile file.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/platform/SimulatedPhoneHost.h"

QUOM_FUZZ_TARGET(hostprofile) {
  quom::fuzz::Setup();
  engine::HostProfile profile;
  std::string error;
  std::vector<std::string> warnings;
  if (!engine::ParseHostProfile(std::string_view(reinterpret_cast<const char*>(data), size), profile, error, &warnings))
    return 0;
  // Written as a negated comparison so that NaN traps too, not only zero and negative values.
  if (!(profile.adSeconds > 0)) __builtin_trap();
  // Only an accepted profile reaches the host, whose static calls and metadata are then read back
  // from whatever values the bytes gave.
  engine::SimulatedPhoneHost host(profile);
  for (const char* method : {"isNoAds", "getSdkType", "getServiceId", "getAnalysis", "isVideoReady"})
    (void)host.CallStatic(method);
  (void)host.CallStatic("getMetaValue", {std::string("SDK_TYPE")});
  (void)host.ApplicationMetaData();
  return 0;
}
