// The bridge's ad requests: the no-ad period, the forced-ad hand-over, the channel adapters, and
// the loading and readiness calls.
#include <charconv>

#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"
#include "mobile/LoadingVideoAdsProcess.h"
#include "mobile/ads/Farrow.h"
#include "mobile/ads/Gallin.h"
#include "mobile/ads/Holtmere.h"
#include "mobile/ads/Juniper.h"

namespace quom {

namespace {
// A number as the log shows it: the shortest text that reads back as the same float.
std::string Shown(double value) {
  char buf[32];
  // Narrowing to float keeps the text short: 0.1f reads "0.1", not the long double expansion.
  // to_chars writes no terminator, so the string is bounded by end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), float(value));
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}
const char* TopOrBottom(int offset) { return offset == 0 ? "Top" : "Bottom"; }
}  // namespace

// [SECTION] Checks

bool BrenkSdk::NoAdCheck(const char* name) const {
  // The limit itself still counts as no-ad time: with noAdTime 30, a request at 30.0 s is refused
  // and one at 30.1 s passes.
  if (!IsNoAdTime()) return false;
  engine::Log(std::string("<color=yellow>In No Ad Time (") + name + ")</color>");
  return true;
}

// True means the request is used up, even when the scheduler found nothing due, so callers must
// return without showing their own ad.
bool BrenkSdk::ForcedAdCheck() {
  if (!IsCheat()) return false;
  CheckCommonCheatRewardVideoTimeOut();
  return true;
}

// [SECTION] The game's hooks

void BrenkSdk::PlayFullVideo() {
  BrenkSdk* sdk = instance.Get();
  // The order matters: the null test guards the calls after it, and the no-ad check ends the
  // request before the scheduler can run.
  if (!sdk || sdk->NoAdCheck("PlayFullVideo") || sdk->ForcedAdCheck()) return;
  switch (sdk->sdkType) {
    case AdSdkType::PELLOW:
      sdk->LogD("PlayFullVideoTime(PELLOW)");
      sdk->HostCall("playFullVideo");
      break;
    case AdSdkType::FARROW: Farrow::PlayFullVideo(); break;
    case AdSdkType::HOLT: Holtmere::PlayFullVideo(); break;
    case AdSdkType::JUNIPER: Juniper::PlayFullVideo(); break;
    default: break;
  }
}

void BrenkSdk::PlayFullVideoTime() {
  BrenkSdk* sdk = instance.Get();
  if (!sdk || sdk->NoAdCheck("PlayFullVideoTime") || sdk->ForcedAdCheck()) return;
  switch (sdk->sdkType) {
    case AdSdkType::PELLOW:
      // The stamp starts at 0, so the first 180 s of the app are refused as well: a request at 100
      // s does nothing, one at 200 s plays, and the next can play after 380 s. The stamp is
      // written before the host call, so a failed call also uses up the slot.
      if (Now() - last_full_screen_time > 180) {
        sdk->LogD("PlayFullVideoTime(PELLOW)");
        last_full_screen_time = Now();
        sdk->HostCall("playFullVideo");
      }
      break;
    case AdSdkType::FARROW: Farrow::PlayFullVideo(); break;
    case AdSdkType::GALLIN: Gallin::PlayFullVideoTime(); break;
    case AdSdkType::HOLT: Holtmere::PlayFullVideoTime(); break;
    case AdSdkType::JUNIPER: Juniper::PlayFullVideo(); break;
    default: break;
  }
}

void BrenkSdk::RequestFullVideo() {
  BrenkSdk* sdk = instance.Get();
  // Without a bridge this falls to PlayFullVideoTime, which makes its own null test.
  if (sdk && sdk->sdkType == AdSdkType::FARROW) PlayFullVideo();
  else PlayFullVideoTime();
}

// [SECTION] Videos without limits

void BrenkSdk::PlayFullVideoAbsolutely() {
  // ForcedAdCheck must stay out of here. The scheduler calls this method and stamps its interval
  // time only afterwards, so handing the request back would recurse without end.
  BrenkSdk* sdk = instance.Get();
  if (!sdk || sdk->NoAdCheck("PlayFullVideoAbsolutely")) return;
  sdk->LogD("PlayFullVideo");
  // These channels go straight to the host instead of through their adapters, which is how the
  // adapters' limits are passed by.
  switch (sdk->sdkType) {
    case AdSdkType::GALLIN:
    case AdSdkType::HOLT:
    case AdSdkType::FARROW:
    case AdSdkType::PELLOW:
    case AdSdkType::JUNIPER: sdk->HostCall("playFullVideo"); break;
    default: break;
  }
}

void BrenkSdk::PlayRewardVideoAbsolutely() {
  BrenkSdk* sdk = instance.Get();
  // HostCall has the phone and ads-on conditions too, but they are needed here so that the DUNMORE
  // branch and the log line below are not reached without them.
  if (!sdk || sdk->NoAdCheck("PlayRewardVideoAbsolutely") || !OnPhone() || isNoAds) return;
  if (sdk->sdkType == AdSdkType::DUNMORE && !sdk->CheckVideo()) {
    const bool isCn = sdk->HostCall("isCn").AsBool();
    // The hint needs a live overlay; without one the request ends with no message.
    if (LoadingVideoAdsProcess* overlay = LoadingVideoAdsProcess::Instance()) overlay->ProcessLoadingResult(true, isCn);
    return;
  }
  engine::Log("PlayRewardVideo========");
  sdk->HostCall("playVideo");
}

// [SECTION] Interstitials

void BrenkSdk::ShowInterstitial() {
  if (NoAdCheck("ShowInterstitial") || ForcedAdCheck()) return;
  switch (sdkType) {
    case AdSdkType::FARROW: Farrow::ShowInterstitial(); break;
    case AdSdkType::GALLIN: Gallin::ShowInterstitial(); break;
    case AdSdkType::HOLT: Holtmere::ShowInter(); break;
    case AdSdkType::JUNIPER: Juniper::ShowInterstitial(); break;
    // Channels without an adapter case have no spacing between interstitials here. The no-ad check
    // simply runs a second time inside the call.
    default: ShowInterstitialAbsolutely(); break;
  }
}

void BrenkSdk::ShowInterstitialAbsolutely() {
  if (NoAdCheck("ShowInterstitialAbsolutely")) return;
  // These two channels use the host's separate "new" interstitial call; the rest share the plain
  // one.
  if (sdkType == AdSdkType::JUNIPER || sdkType == AdSdkType::FARROW) {
    LogD("NewInterstitial(" + std::string(engine::EnumName(sdkType)) + ")");
    HostCall("showNewInterstitialAd");
  } else {
    LogD("Interstitial");
    HostCall("showInterstitialAd");
  }
}

void BrenkSdk::ShowInterstitialTime() {
  // With ad_duration 180 and no earlier ad, a request at 100 s is dropped, one at 200 s shows and
  // stamps 200, and the next needs a time above 380 s. This time is separate from the one the full
  // videos use.
  if (NoAdCheck("ShowInterstitialTime") || Now() - last_interstitial_time <= double(ad_duration)) return;
  last_interstitial_time = Now();
  LogD("Interstitial");
  HostCall("showInterstitialAd");
}

void BrenkSdk::ShowNewInterstitial() {
  if (NoAdCheck("ShowNewInterstitial")) return;
  if (sdkType == AdSdkType::JUNIPER) {
    Juniper::ShowInterstitial();
  } else if (sdkType == AdSdkType::FARROW) {
    Farrow::ShowNewInterstitial();
  } else {
    LogD("NewInterstitial");
    HostCall("showNewInterstitialAd");
  }
}

// [SECTION] Banners

void BrenkSdk::ShowBanner(int offset) {
  if (NoAdCheck("ShowBanner")) return;
  LogD(std::string("ShowBanner") + TopOrBottom(offset));
  // Tested after the log line, so a banner request can be seen in the log off the phone too, while
  // the FARROW adapter is reached only on the phone with ads on.
  if (!OnPhone() || isNoAds) return;
  if (sdkType == AdSdkType::FARROW) Farrow::ShowBanner(offset);
  else HostCall("showBanner", {int32_t(offset)});
}

void BrenkSdk::CloseBanner() {
  LogD("CloseBanner");
  HostCall("closeBanner");
}

// [SECTION] Native ads

void BrenkSdk::ShowBigNativeTop() {
  // The forced-ad check sits in these three wrappers and not in ShowBigNative(int), because the
  // scheduler calls that overload itself and would otherwise be sent back to its own start.
  if (!ForcedAdCheck()) ShowBigNative(0);
}
void BrenkSdk::ShowBigNativeBottom() {
  if (!ForcedAdCheck()) ShowBigNative(1);
}
void BrenkSdk::ShowBigNative() {
  if (!ForcedAdCheck()) ShowBigNative(2);
}

void BrenkSdk::ShowBigNative(int offset) {
  if (NoAdCheck("ShowBigNative")) return;
  // A request that finds no ad ready becomes a load and shows nothing later by itself; the caller
  // has to ask again.
  if (!IsBigNativeAdReady()) {
    engine::LogError("ShowBigNative Failed ! You need LoadBigNative first !");
    LoadBigNative(-1, -1);
    return;
  }
  LogD(std::string("ShowBigNative") + TopOrBottom(offset));
  HostCall("showBigNativeAd", {int32_t(offset)});
}

void BrenkSdk::LoadBigNative(int width, int height) {
  LogD("LoadBigNative");
  HostCall("loadBigNativeAd", {int32_t(width), int32_t(height)});
}

void BrenkSdk::CloseBigNative() {
  LogD("CloseBigNative");
  HostCall("closeBigNativeAd");
}

void BrenkSdk::ShowStreamBigNative(int nativeSize, int offset) {
  // NoAdCheck comes last because it logs: off the phone or with ads off, not even the no-ad line
  // is written.
  if (!OnPhone() || isNoAds || NoAdCheck("ShowStreamBigNative")) return;
  HostCall("showBigNativeAd", {int32_t(nativeSize), int32_t(offset)});
}

void BrenkSdk::LoadStreamBigNative() { HostCall("loadBigNativeAd"); }
void BrenkSdk::CloseStreamBigNative() { HostCall("closeStreamBigNativeAd"); }
bool BrenkSdk::IsBigNativeAdReady() { return HostCall("isBigNativeAdReady").AsBool(); }

void BrenkSdk::LoadNativeIcon() {
  if (sdkType == AdSdkType::BELLOW) ActivityCall("loadNativeIcon");
}

void BrenkSdk::ShowNativeIcon() {
  if (!OnPhone() || isNoAds || sdkType != AdSdkType::BELLOW || NoAdCheck("ShowNativeIcon")) return;
  ActivityCall("showNativeIcon");
}

void BrenkSdk::ShowNativeIcon(float perX, float perY) {
  if (!OnPhone() || isNoAds || sdkType != AdSdkType::BELLOW) return;
  // NoAdCheck takes a fixed name, so the test is repeated here to log the position, as in
  // "ShowNativeIcon(0.5,0.25)".
  if (IsNoAdTime()) {
    engine::Log("<color=yellow>In No Ad Time (ShowNativeIcon(" + Shown(perX) + "," + Shown(perY) + "))</color>");
    return;
  }
  ActivityCall("showNativeIcon", {perX, perY});
}

void BrenkSdk::CloseNativeIcon() {
  if (sdkType == AdSdkType::BELLOW) ActivityCall("closeNativeIcon");
}

// [SECTION] Loading and readiness

void BrenkSdk::InitInterstitial() { HostCall("initInterAd"); }
void BrenkSdk::LoadInterstitial() { HostCall("loadInterstitialAd"); }
bool BrenkSdk::IsInterAdReady() { return HostCall("isInterReady").AsBool(); }
void BrenkSdk::LoadVideo() { HostCall("loadVideo"); }
bool BrenkSdk::CheckVideo() { return HostCall("isVideoReady").AsBool(); }

// The answer is false even when this call starts a load; a later call sees the result. With the
// stamp at 0, a poll at 30 s only answers false, one at 61 s loads, and the next load from here
// waits until after 121 s. Loads started by UpdateLoadAds or FirstLoad do not move this stamp.
bool BrenkSdk::IsVideoReady() {
  if (CheckVideo()) return true;
  if (Now() - last_video_load_time > 60) {
    last_video_load_time = Now();
    LoadVideo();
  }
  return false;
}

void BrenkSdk::UpdateLoadAds() {
  // The stamp starts at 0, so the first round comes just after 70 s; FirstLoad covers the time
  // before it. Stamping ahead of the loads keeps a failing host from being asked again on the next
  // frame.
  if (Now() - last_update_load_ad <= 70) return;
  last_update_load_ad = Now();
  LoadInterstitial();
  LoadVideo();
  LoadBigNative(-1, -1);
  engine::Log("last_update_load_ad====" + Shown(last_update_load_ad));
}

// Loads the video and the native ad only; the interstitial waits for the first round of
// UpdateLoadAds.
engine::Routine BrenkSdk::FirstLoad() {
  co_await engine::Seconds(2.5);
  LoadVideo();
  LoadBigNative(-1, -1);
}

void BrenkSdk::Start() { StartRoutine(FirstLoad()); }

void BrenkSdk::Update() {
  // Cheap to call on each frame, as it returns at once until its period has passed.
  UpdateLoadAds();
  Gallin::CheckShowInterSanfenZhong();
}

}  // namespace quom
