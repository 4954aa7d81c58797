#include "mobile/BrenkSdk.h"

#include "engine/app/Platform.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "mobile/AdManager.h"
#include "mobile/LoadingVideoAdsProcess.h"
#include "mobile/ads/Farrow.h"
#include "mobile/ads/Gallin.h"
#include "mobile/ads/Holtmere.h"
#include "mobile/ads/Juniper.h"
#include "mobile/ServerAnswers.h"

namespace quom {

REGISTER_COMPONENT(BrenkSdk);
REGISTER_COMPONENT(SdkConfig);

// [SECTION] Class-wide state and clock

namespace {
std::function<double()> g_clock;
}

double BrenkSdk::Now() { return g_clock ? g_clock() : double(engine::Time::unscaledTime()); }
void BrenkSdk::SetClock(std::function<double()> clock) { g_clock = std::move(clock); }

void BrenkSdk::ResetClassState() {
  instance         = nullptr;
  isNoAds          = false;
  hostActivity.clear();
  adServerOverride.clear();
  g_clock = nullptr;
  last_video_load_time  = 0;
  last_update_load_ad   = 0;
  last_full_screen_time = 0;
  last_common_cheat_rewardvideo_time.reset();
  last_common_cheat_intervalAd_time.reset();
  last_cheat_reward_video_time.reset();
  cheatVideoFirstFlag          = false;
  CommonCheatAd::_timeInterval = -1;
  Gallin::ResetClassState();
  Holtmere::ResetClassState();
  Farrow::ResetClassState();
  Juniper::ResetClassState();
  AdManager::Instance                = nullptr;
  LoadingVideoAdsProcess::_instance = nullptr;
}

bool BrenkSdk::OnPhone() { return engine::AppPlatform::platform() == engine::RuntimePlatform::ANDROID; }

std::string BrenkSdk::getAppVersion() { return engine::Platform::ApplicationVersion(); }

void BrenkSdk::Fields(engine::FieldVisitor& v) {
  v.Visit("DEBUG_LOG", DEBUG_LOG);
  v.Visit("loadingAdPref", loadingAdPref.name);
  v.Visit("commonCheatAds", commonCheatAds);
  v.Visit("commonCheatRewardVideoTimeInterval", commonCheatRewardVideoTimeInterval);
  v.Visit("noAdTime", noAdTime);
  v.Visit("editorSdkInfo", editorSdkInfo);
  v.Visit("m_serverAddress", m_serverAddress);
  v.Visit("m_serverConnectTimeout", m_serverConnectTimeout);
  v.Visit("m_serverReadTimeout", m_serverReadTimeout);
}

void BrenkSdk::LogD(const std::string& msg) const {
  if (DEBUG_LOG) engine::Log("<color=#00FFFFFF>" + msg + "</color>");
}

// [SECTION] Creation and start-up

void BrenkSdk::Awake() {
  gameObject()->SetName("BrenkSdk");
  if (BrenkSdk* first = instance.Get(); first && first != this) {
    // The bridge of an earlier scene stays; this copy goes without touching it.
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
  engine::DontDestroyOnLoad(gameObject());
  DropUnknownCheatAds();
  StartUp();
}

void BrenkSdk::DropUnknownCheatAds() {
  for (size_t i = commonCheatAds.size(); i-- > 0;) {
    if (commonCheatAds[i].named()) continue;
    engine::LogError("[BrenkSdk] forced-ad entry " + std::to_string(i) +
                     " names no known channel or ad type (sdkType, adType): left out");
    commonCheatAds.erase(commonCheatAds.begin() + std::ptrdiff_t(i));
  }
}

void BrenkSdk::StartUp() {
  engine::PhoneHost& host = engine::PhoneHost::Current();
  if (OnPhone()) {
    hostActivity = host.ActivityHandle();
    engine::Log("[BrenkSdk] host class " + host.ClassHandle() + ", activity " + hostActivity);
  }

  // Ads switch: asked also off the phone, where the failing call turns ads off.
  const engine::HostAnswer noAds = host.CallStatic("isNoAds");
  if (noAds.ok) {
    isNoAds = noAds.AsBool();
  } else {
    engine::Log(noAds.failure);
    engine::Log("catched a exception !!! isNoAds=true");
    isNoAds = true;
  }
  engine::Log(std::string("isNoAds=") + (isNoAds ? "True" : "False"));

  // Channel, on the phone only; with ads off a failing host falls back to the meta-data.
  if (OnPhone()) {
    std::string name;
    const engine::HostAnswer type = host.CallStatic("getSdkType");
    if (type.ok) {
      name = type.AsString();
    } else {
      if (isNoAds) {
        engine::Log("try getSdkType Failed");
        engine::Log(type.failure);
      } else {
        engine::LogError("[BrenkSdk] getSdkType failed (" + type.failure + "); the channel comes from the meta-data");
      }
      name = getMetaDataInCurrentActivity("SDK_TYPE");
    }
    if (auto parsed = engine::EnumParse<AdSdkType>(name)) {
      sdkType = *parsed;
    } else if (!name.empty()) {
      engine::LogError("[BrenkSdk] the channel \"" + engine::ClipForLog(name, 64) + "\" is not known; it stays NONE");
    }
  }

  if (OnPhone() && !isNoAds) {
    const engine::HostAnswer id = host.CallStatic("getServiceId");
    if (id.ok) serviceId = id.AsString();
    else engine::LogError("[BrenkSdk] getServiceId failed (" + id.failure + "): no server status");
    if (sdkType == AdSdkType::GALLIN) Gallin::requireThreeMinutes = host.CallStatic("requireThreeMinutes").AsBool();
  }

  if (!isNoAds) {
    statusRoutine = StartRoutine(GetServiceAdStatus());
    // Analytics only when the host reported the channel id it counts under.
    const std::string channel = getMetaDataInCurrentActivity("ANALYTICS_CHANNEL");
    if (!channel.empty()) {
      analysisId = GetAnalysis();
      if (!analysisId.empty()) {
        engine::Log("InitAnalysis!!!!!!!!!  analysisId=" + analysisId);
        engine::Analytics::Start(analysisId, channel);
      }
    }
  }
}

std::string BrenkSdk::Summary() const {
  return std::string("[BrenkSdk] summary: channel ") + std::string(engine::EnumName(sdkType)) + ", ads " +
         (isNoAds ? "off" : "on") + ", service id " + (serviceId ? *serviceId : std::string("none")) + ", status " +
         std::to_string(serviceAdStatus) + ", version " +
         (serviceGameVersion ? *serviceGameVersion : std::string("none")) + ", ad test " +
         (serviceIsAdTest ? "true" : "false") + ", forced-ad mode " + (IsCheat() ? "on" : "off") + ", service test " +
         (serviceTestBegan ? "on" : "off");
}

// [SECTION] Host calls and services

engine::HostAnswer BrenkSdk::HostCall(const char* method, const std::vector<engine::HostArg>& args) const {
  if (!OnPhone() || isNoAds) return {};
  engine::HostAnswer a = engine::PhoneHost::Current().CallStatic(method, args);
  if (!a.ok) engine::LogError(std::string("[BrenkSdk] ") + method + " failed: " + a.failure);
  return a;
}

engine::HostAnswer BrenkSdk::ActivityCall(const char* method, const std::vector<engine::HostArg>& args) const {
  if (!OnPhone() || isNoAds) return {};
  engine::HostAnswer a = engine::PhoneHost::Current().CallActivity(method, args);
  if (!a.ok) engine::LogError(std::string("[BrenkSdk] ") + method + " failed: " + a.failure);
  return a;
}

void BrenkSdk::ShowYinSiContents() { HostCall("showPrivacyInGame"); }

void BrenkSdk::showPersonalProtection() {
  if (sdkType == AdSdkType::KESTLE) HostCall("showPersonalProtection");
}

void BrenkSdk::JumpLeisureSubject() {
  if (!OnPhone() || isNoAds) return;
  BrenkSdk* sdk = instance.Get();
  if (!sdk) {
    engine::LogError("JumpLeisureSubject Failed ! Instance==null");
    return;
  }
  if (sdk->sdkType == AdSdkType::CORVEL || sdk->sdkType == AdSdkType::ISKRA) {
    sdk->HostCall("jumpLeisureSubject");
    return;
  }
  engine::LogError("JumpLeisureSubject Failed !   CurrentSdkType==" + std::string(engine::EnumName(sdk->sdkType)));
}

void BrenkSdk::SetGameRightBtn(float perX, float perY) {
  if (sdkType == AdSdkType::ISKRA) ActivityCall("setGameRightBtn", {perX, perY});
}

void BrenkSdk::ShowSplashAd() {
  if (sdkType == AdSdkType::ISKRA) ActivityCall("showSplashAd");
}

void BrenkSdk::ShowKefu() {
  if (sdkType == AdSdkType::ISKRA) ActivityCall("showKefu");
}

std::string BrenkSdk::GetMetaValue(const std::string& metaTag) { return HostCall("getMetaValue", {metaTag}).AsString(); }

std::string BrenkSdk::getMetaDataInCurrentActivity(const std::string& metaName) {
  if (!OnPhone()) return {};
  auto bundle = engine::PhoneHost::Current().ApplicationMetaData();
  if (!bundle) return {};
  auto it = bundle->find(metaName);
  return it == bundle->end() ? std::string() : it->second;
}

std::string BrenkSdk::GetAnalysis() { return HostCall("getAnalysis").AsString(); }

void BrenkSdk::showToast(const std::string& msg) {
  if (!OnPhone()) return;
  // The runnable holds the host and the text only; it reads nothing of the game.
  std::shared_ptr<engine::PhoneHost> host = engine::PhoneHost::CurrentShared();
  host->RunOnUiThread([weak = std::weak_ptr<engine::PhoneHost>(host), msg] {
    if (auto h = weak.lock())
      if (!h->ShowToast(msg, engine::kToastLong)) engine::LogError("[BrenkSdk] the toast could not be shown: " + msg);
  });
}

void BrenkSdk::PlayVibrate(int64_t milliseconds) {
  if (!OnPhone() || isNoAds || sdkType != AdSdkType::GALLIN) return;
  auto vibrator = engine::PhoneHost::Current().GetVibratorService(engine::kVibratorService);
  if (vibrator && vibrator->hasVibrator()) vibrator->vibrate(milliseconds);
}

void BrenkSdk::StopVibrate() {
  if (!OnPhone()) return;
  if (auto vibrator = engine::PhoneHost::Current().GetVibratorService(engine::kVibratorService)) vibrator->cancel();
}

void BrenkSdk::OnQuitGame() {
  if (!OnPhone()) return;
  if (!isNoAds) HostCall("quitGame");
  else NoAdQuit();
}

void BrenkSdk::NoAdQuit() {
  if (!OnPhone()) return;
  std::shared_ptr<engine::PhoneHost> host = engine::PhoneHost::CurrentShared();
  host->RunOnUiThread([weak = std::weak_ptr<engine::PhoneHost>(host)] {
    auto h = weak.lock();
    if (!h) return;
    engine::AlertDialogSpec dialog;
    dialog.title        = "确认退出？";
    dialog.positiveText = "确定";
    dialog.positive     = std::make_shared<AndroidDialogClickPositiveListener>();
    dialog.negativeText = "取消";
    dialog.negative     = std::make_shared<AndroidDialogClickNegativelistener>();
    if (!h->ShowAlertDialog(dialog)) engine::LogError("[BrenkSdk] the exit dialog could not be shown");
  });
}

void BrenkSdk::AndroidDialogClickPositiveListener::onClick(int, int) { engine::PhoneHost::Current().SystemExit(0); }
void BrenkSdk::AndroidDialogClickNegativelistener::onClick(int, int) {}

// [SECTION] Permissions

void BrenkSdk::RequestPermission(Permission permission, std::function<void()> onGranted, std::function<void()> onDenied) {
  if (!OnPhone() || isNoAds || sdkType != AdSdkType::BELLOW) {
    if (onGranted) onGranted();
    return;
  }
  const engine::HostAnswer answer = ActivityCall("requestPermission", {std::string(engine::EnumName(permission))});
  if (!answer.ok) {
    // Nobody will answer a request the host never took.
    if (onDenied) onDenied();
    return;
  }
  if (answer.AsBool()) {
    if (onGranted) onGranted();
    return;
  }
  permissionCallbacks[permission] = PermissionResult{permission, std::move(onGranted), std::move(onDenied)};
}

void BrenkSdk::OnPermissionResult(const std::string& result) {
  const size_t comma = result.find(',');
  if (comma == std::string::npos || result.find(',', comma + 1) != std::string::npos) {
    engine::Log("[BrenkSdk] OnPermissionResult ignored: \"" + engine::ClipForLog(result, 80) + "\" is not two parts");
    return;
  }
  const std::string name = std::string(TrimSpace(std::string_view(result).substr(0, comma)));
  const auto permission  = engine::EnumParse<Permission>(name);
  bool granted = false;
  if (!permission || !ParseBoolWord(std::string_view(result).substr(comma + 1), granted)) {
    engine::LogError("[BrenkSdk] OnPermissionResult ignored: \"" + engine::ClipForLog(result, 80) +
                     "\" names no permission or no true/false");
    return;
  }
  auto it = permissionCallbacks.find(*permission);
  if (it == permissionCallbacks.end()) {
    engine::LogError("permissionCallback doesn't contains permission:" + std::string(engine::EnumName(*permission)));
    return;
  }
  PermissionResult pending = std::move(it->second);
  permissionCallbacks.erase(it);
  if (granted && pending.onGranted) pending.onGranted();
  if (!granted && pending.onDenied) pending.onDenied();
}

// [SECTION] Host messages

void BrenkSdk::OnHostMessage(const std::string& method, const std::string& argument) {
  if (method == "OnPermissionResult") OnPermissionResult(argument);
  else if (method == "UpdateLastClosedBannerTime") Farrow::UpdateLastClosedBannerTime();
  else if (method == "TestSuc") engine::Log("watch video TestSuc=====================");
  else engine::LogError("[BrenkSdk] unknown host message \"" + engine::ClipForLog(method, 64) + "\"");
}

}  // namespace quom
