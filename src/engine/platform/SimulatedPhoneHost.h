#pragma once
// A phone host played on the desktop (--mobile): it answers the host calls from a profile
// (content/settings/mobile/host.json by default) and shows what the channel's SDK would, as
// placeholders drawn with the immediate-mode GUI (SimulatedPhoneHostAds.cpp), each show and close
// logged "[PhoneHost] <method>: ...".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Callback.h"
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
  ~SimulatedPhoneHost() override;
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
  // Also runs the placeholders' clocks; a full-screen one or a dialog holds the pointer.
  void Pump() override;

  // What shows now (tests).
  bool videoShowing() const { return bool(m_video); }
  bool bannerShowing() const { return bool(m_banner); }
  size_t dialogsShowing() const { return m_dialogs.size(); }
  size_t toastsShowing() const { return m_toasts.size(); }

private:
  struct Placeholder {
    std::string method;
    double      until    = 0;  // unscaled seconds; 0 for one that stays until closed
    int         position = 0;
    bool        reward   = false;
  };
  struct Note {
    std::string text;
    double      until = 0;
  };
  // The effect of a void host method: a placeholder shows or closes, or a line is logged.
  void Show(std::string_view method, const std::vector<HostArg>& args);
  void Draw();

  HostProfile                  m_profile;
  std::optional<Placeholder>   m_video, m_interstitial, m_banner, m_native;
  std::vector<Note>            m_toasts;
  std::vector<AlertDialogSpec> m_dialogs;
  CallbackKey                  m_panel;
  bool                         m_panelAdded = false;
};

}  // namespace engine
