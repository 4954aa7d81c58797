#pragma once
// A phone host played on the desktop (--mobile): it answers the host calls from a profile
// (content/settings/mobile/host.json by default) and logs what a real host would show.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/PhoneHost.h"

namespace engine {

// What the simulated host answers. Keys of the profile file are the field names.
struct HostProfile {
  bool                       noAds = false;        // "isNoAds"
  std::optional<std::string> sdkType;              // "getSdkType" (a channel name); absent: the call fails
  std::optional<std::string> serviceId;            // "getServiceId"; absent or null: the call fails
  std::string                analyticsKey;         // "getAnalysis"
  std::string                analyticsChannel;     // meta-data ANALYTICS_CHANNEL
  bool                       requireThreeMinutes = false;
  bool                       onlyPellow          = false;
  bool                       isCn                = false;
  bool                       videoReady          = true;  // "isVideoReady"
  bool                       interstitialReady   = true;  // "isInterReady"
  bool                       nativeReady         = true;  // "isBigNativeAdReady"
  bool                       permissionGranted   = true;  // "requestPermission"
  bool                       hasVibrator         = true;
  float                      adSeconds           = 5;     // how long a video plays, > 0
  std::map<std::string, std::string> metaData;            // besides SDK_TYPE and ANALYTICS_CHANNEL
};

// Reads a profile. False (with outError) when the text is not a JSON object; a field of the wrong
// type keeps its default and adds a line to outWarnings.
bool ParseHostProfile(std::string_view text, HostProfile& out, std::string& outError,
                      std::vector<std::string>* outWarnings = nullptr);

class SimulatedPhoneHost : public PhoneHost {
public:
  explicit SimulatedPhoneHost(HostProfile profile);
  // The profile file; nullptr (logged) when it cannot be read: the run then has no host.
  static std::shared_ptr<SimulatedPhoneHost> Load(const std::string& path);

  const HostProfile& profile() const { return m_profile; }

  HostAnswer Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>& args) override;
  std::string ClassHandle() const override { return "SimulatedHostActivity.class"; }
  std::string ActivityHandle() const override { return "SimulatedHostActivity@desktop"; }
  std::optional<std::map<std::string, std::string>> ApplicationMetaData() override;
  std::shared_ptr<Vibrator> GetVibratorService(std::string_view name) override;
  bool ShowToast(const std::string& text, int duration) override;
  bool ShowAlertDialog(const AlertDialogSpec& dialog) override;
  void SystemExit(int code) override;

private:
  HostProfile m_profile;
};

}  // namespace engine
