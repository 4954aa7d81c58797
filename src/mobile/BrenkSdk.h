#pragma once
// The phone build's single bridge to the publisher's host activity. At creation it asks the host
// whether ads are on and for the channel, fetches the publisher server's ad status and starts
// analytics; it offers the host's privacy pages, toasts, vibration, exit dialog, meta-data and
// camera permission to the port's scenes, and takes the host's messages. The rest of the game
// calls only the two ad hooks, PlayFullVideo and PlayFullVideoTime.
//
// Off the phone (every platform but ANDROID) it keeps its bookkeeping and calls no host: the game
// runs without ads.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/platform/PhoneHost.h"
#include "mobile/AdTypes.h"

namespace engine {
struct RequestOptions;
}

namespace quom {

class BrenkSdk : public engine::Component, public engine::HostMessageReceiver {
public:
#define QUOM_BRENK_PERMISSION_LIST(X) X(CAMERA, 0)
  ENGINE_ENUM_NESTED(Permission, int32_t, QUOM_BRENK_PERMISSION_LIST)
#undef QUOM_BRENK_PERMISSION_LIST

  // A pending permission request; either callback may be empty.
  struct PermissionResult {
    Permission            permission = Permission::CAMERA;
    std::function<void()> onGranted;
    std::function<void()> onDenied;
  };

  // The exit dialog's buttons: the positive one ends the process with 0, the negative does nothing.
  class AndroidDialogClickPositiveListener : public engine::DialogClickListener {
  public:
    void onClick(int dialog, int which) override;
  };
  class AndroidDialogClickNegativelistener : public engine::DialogClickListener {
  public:
    void onClick(int dialog, int which) override;
  };

  // [Content]
  bool                       DEBUG_LOG = true;   // writes LogD's lines
  engine::TemplateRef        loadingAdPref;      // the video-loading overlay
  std::vector<CommonCheatAd> commonCheatAds = {{AdSdkType::BELLOW, AdType::None, 30},
                                               {AdSdkType::CORVEL, AdType::None, 30},
                                               {AdSdkType::FARROW, AdType::None, 30},
                                               {AdSdkType::GALLIN, AdType::None, 30}};
  float   commonCheatRewardVideoTimeInterval = 150;  // seconds between forced reward-format videos
  int32_t noAdTime                           = 0;    // seconds from app start without any ad
  SdkInfo editorSdkInfo;
  // The publisher's server: "http://host:port" or "file://" + a folder standing for it (a
  // relative folder lies in the content folder). --ad-server gives another.
  std::string m_serverAddress        = "file://settings/mobile/servers/normal";
  float       m_serverConnectTimeout = 5;  // seconds, > 0
  float       m_serverReadTimeout    = 5;  // seconds, > 0

  // [Run time]
  AdSdkType                  sdkType = AdSdkType::NONE;  // the channel, from the host at start-up
  std::string                analysisId;                 // the analytics app key the host reported
  std::optional<std::string> serviceId;                  // this build's id on the server; none without
  int32_t                    serviceAdStatus = 1;        // the server's ad status
  std::optional<std::string> serviceGameVersion;         // the game version the server names
  bool                       serviceIsAdTest = false;    // the server's ad-test flag
  int32_t                    ad_duration            = 180;  // seconds between timed interstitials
  double                     last_interstitial_time = 0;
  std::map<Permission, PermissionResult> permissionCallbacks;
  bool serviceTestBegan = false;  // service-test mode began (the status then stays 4)
  engine::RoutineHandle statusRoutine;  // the server status fetch while it runs

  // [Class-wide state] one copy for the program; ResetClassState puts it back.
  inline static engine::Ref<BrenkSdk> instance;
  inline static bool                  isNoAds = false;  // ads off, or the host cannot be reached
  inline static std::string           hostActivity;     // the host activity's handle, on the phone
  inline static std::string           adServerOverride; // --ad-server
  // Ad timing, unscaled seconds since the app started.
  inline static double                last_video_load_time  = 0;
  inline static double                last_update_load_ad   = 0;
  inline static double                last_full_screen_time = 0;
  inline static std::optional<double> last_common_cheat_rewardvideo_time;
  inline static std::optional<double> last_common_cheat_intervalAd_time;
  inline static std::optional<double> last_cheat_reward_video_time;
  inline static bool                  cheatVideoFirstFlag = false;  // a forced video has played
  static void ResetClassState();

  // Unscaled seconds since the app started: the clock of every ad time. Tests may replace it.
  static double Now();
  static void   SetClock(std::function<double()> clock);  // empty: the engine's unscaled time

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;   // the first ad load, 2.5 s later
  void Update() override;  // the periodic reload and GALLIN's three-minute check
  void OnHostMessage(const std::string& method, const std::string& argument) override;

  // [Accessors]
  static BrenkSdk*   Instance() { return instance.Get(); }
  static bool        IsNoAds() { return isNoAds; }
  AdSdkType          CurrentSdkType() const { return sdkType; }
  const SdkInfo&     EditorSdkInfo() const { return editorSdkInfo; }
  static std::string getAppVersion();
  static bool        OnPhone();  // the platform is ANDROID
  bool               needAnalysis() const { return !analysisId.empty(); }
  // The line "[BrenkSdk] summary: ..." written at the end of a run.
  std::string        Summary() const;

  // Writes "<color=#00FFFFFF>msg</color>" when DEBUG_LOG is set.
  void LogD(const std::string& msg) const;

  // [Host services]
  void               ShowYinSiContents();
  void               showPersonalProtection();
  static void        JumpLeisureSubject();
  void               SetGameRightBtn(float perX, float perY);
  void               ShowSplashAd();
  void               ShowKefu();
  std::string        GetMetaValue(const std::string& metaTag);
  std::string        getMetaDataInCurrentActivity(const std::string& metaName);
  std::string        GetAnalysis();
  static void        showToast(const std::string& msg);
  void               PlayVibrate(int64_t milliseconds);
  void               StopVibrate();
  void               OnQuitGame();
  void               NoAdQuit();
  void               RequestPermission(Permission permission, std::function<void()> onGranted,
                                       std::function<void()> onDenied);
  void               OnPermissionResult(const std::string& result);

  // [Ad server status] (BrenkSdkServer.cpp)
  bool            serviceControl() const { return serviceId && !serviceId->empty(); }
  bool            IsCheat() const { return serviceControl() && serviceAdStatus == 4; }
  bool            IsServiceTest() const;
  engine::Routine GetServiceAdStatus();
  // The server's address as requests use it (file folders resolved from the content folder).
  std::string     ServerAddress() const;

  // [Ads] (BrenkSdkAds.cpp) Every request passes the no-ad period first (it logs
  // "<color=yellow>In No Ad Time (name)</color>"), then the forced-ad mode takes the hooks, the
  // interstitials and the native ads, then the channel's adapter and its limits.
  // The game's two hooks: PlayFullVideo when the channel is FARROW, else PlayFullVideoTime. Both
  // return at once and do nothing before the bridge exists.
  static void PlayFullVideo();
  static void PlayFullVideoTime();
  // What the book and the objectives call: the hook their channel asks for.
  static void RequestFullVideo();
  bool        IsNoAdTime() const { return Now() <= double(noAdTime); }
  static void PlayFullVideoAbsolutely();    // no limits
  static void PlayRewardVideoAbsolutely();  // no limits; DUNMORE without a video shows the failure hint
  void ShowInterstitial();
  void ShowInterstitialAbsolutely();
  void ShowInterstitialTime();  // at most every ad_duration
  void ShowNewInterstitial();
  void ShowBannerTop() { ShowBanner(0); }
  void ShowBannerBottom() { ShowBanner(1); }
  void ShowBanner(int offset);  // 0 top, 1 bottom
  void CloseBanner();
  void ShowBigNativeTop();
  void ShowBigNativeBottom();
  void ShowBigNative();  // the centre
  void ShowBigNative(int offset);
  void CloseBigNative();
  void LoadBigNative(int width, int height);
  void LoadBigNativeNormal() { LoadBigNative(-1, -1); }
  void ShowStreamBigNativeTop() { ShowStreamBigNative(0, 0); }
  void ShowStreamBigNativeBottom() { ShowStreamBigNative(0, 2); }
  void ShowStreamBigNative(int nativeSize, int offset);
  void LoadStreamBigNative();
  void CloseStreamBigNative();
  bool IsBigNativeAdReady();
  void LoadNativeIcon();
  void ShowNativeIcon();
  void ShowNativeIcon(float perX, float perY);
  void CloseNativeIcon();
  void InitInterstitial();
  void LoadInterstitial();
  bool IsInterAdReady();
  void LoadVideo();
  bool CheckVideo();
  bool IsVideoReady();  // also reloads the video at most every 60 s while none is ready
  void UpdateLoadAds();  // every 70 s: interstitial, video and native ad

  // [Forced-ad mode] (BrenkSdkCheat.cpp)
  // The scheduler that takes the requests in forced-ad mode.
  void CheckCommonCheatRewardVideoTimeOut();
  void ShowCommonCheatAd(const std::function<void()>& callback);  // the callback is not used
  void ShowCheatInterstitial();
  void PlayCheatFullVideo();
  void ShowCheatBigNativeTop();
  void ShowCheatBigNativeBottom();
  void ShowCheatNativeIcon();
  void ShowCheatNativeIcon(float perX, float perY);
  void ShowCheatBannerTop();
  void ShowCheatBannerBottom();
  // A reward-format video at most every timeInterval (none: every call); between them the
  // interval action, once a forced video played or when actionFirstTime.
  void PlayCheatVideo(std::optional<float> timeInterval, bool showFirstTime, const std::function<void()>& intervalAction,
                      bool actionFirstTime);
  // A reward-format video at most every interval, on the scheduler's timer.
  void PlayCommonCheatVideo(float interval);

  // [Editor ad simulation] no effect in this build.
  void SimAllAds() {}
  void SimShowInterstitial() {}
  void SimShowNewInterstitial() {}
  void SimPlayVideo() {}
  void SimPlayFullVideo() {}
  void SimShowBannerTop() {}
  void SimShowBannerBottom() {}
  void SimShowBigNativeTop() {}
  void SimShowBigNativeBottom() {}
  void ShowZhongGao() {}
  void CloseAllConflictAds(const std::string&) {}
  bool SimAdsStatus(const std::string&, bool) { return false; }

private:
  void StartUp();
  // Leaves out forced-ad entries whose channel or ad type content did not name right.
  void DropUnknownCheatAds();
  // Logs "<color=yellow>In No Ad Time (name)</color>" and answers true in the no-ad period.
  bool NoAdCheck(const char* name) const;
  // In forced-ad mode hands the request to the scheduler and answers true.
  bool ForcedAdCheck();
  void ShowCheatBanner(int position);
  engine::Routine FirstLoad();
  // The host call when on the phone with ads on; a failure is logged and answers nothing.
  engine::HostAnswer HostCall(const char* method, const std::vector<engine::HostArg>& args = {}) const;
  engine::HostAnswer ActivityCall(const char* method, const std::vector<engine::HostArg>& args = {}) const;
  void               EnterServiceTestMode();
  engine::RequestOptions ServerOptions() const;
};

// A scene component with no fields and no operations (channel configuration lives in the host).
class SdkConfig : public engine::Component {};

}  // namespace quom
