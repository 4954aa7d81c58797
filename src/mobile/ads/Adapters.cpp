// The four channel adapters. Each "show" writes its debug line and makes its host call only on
// the phone, with ads on and the adapter's own channel at that moment.
#include "engine/core/Log.h"
#include "engine/platform/PhoneHost.h"
#include "mobile/BrenkSdk.h"
#include "mobile/ads/Farrow.h"
#include "mobile/ads/Gallin.h"
#include "mobile/ads/Holtmere.h"
#include "mobile/ads/Juniper.h"

namespace quom {

namespace {

// Without an SDK object the status reads as 1, which is normal for Farrow and Juniper and gives
// Gallin its 60 s limits.
int32_t Status() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  return sdk ? sdk->serviceAdStatus : 1;
}

void LogD(const std::string& line) {
  if (BrenkSdk* sdk = BrenkSdk::Instance()) sdk->LogD(line);
}

// The host call of an adapter of that channel.
void Show(AdSdkType channel, const char* method, const std::vector<engine::HostArg>& args = {}) {
  // Callers learn nothing of the outcome: a refused call returns silently and a failed one is only
  // logged. The times they stamp therefore count attempts, not ads that were really shown.
  BrenkSdk* sdk = BrenkSdk::Instance();
  if (!sdk || !BrenkSdk::OnPhone() || BrenkSdk::isNoAds || sdk->sdkType != channel) return;
  const engine::HostAnswer a = engine::PhoneHost::Current().CallStatic(method, args);
  if (!a.ok) engine::LogError(std::string("[BrenkSdk] ") + method + " failed: " + a.failure);
}

double Now() { return BrenkSdk::Now(); }

}  // namespace

// [SECTION] Gallin

bool Gallin::IsPingCeZhong() { return Status() == 3; }
bool Gallin::IsPingCeOver() { return Status() == 4; }

void Gallin::ShowInter() {
  LogD("Interstitial(Gallin)");
  Show(AdSdkType::GALLIN, "showInterstitialAd");
}

void Gallin::PlayFullVideo() {
  LogD("PlayFullVideo(Gallin)");
  Show(AdSdkType::GALLIN, "playFullVideo");
}

void Gallin::ShowInterstitial() {
  // The video has priority and each kind has its own timer. At status 1 with the initial times, a
  // call at 10 s shows an interstitial (10 + 60 > 60), one at 61 s a video, and one at 71 s an
  // interstitial again (71 - 10 > 60).
  if (Now() - last_fullVideo_time > fullScreenLimitTime()) {
    PlayFullVideo();
    last_fullVideo_time = Now();
  } else if (Now() - last_interstitial_time > interLimitTime()) {
    ShowInter();
    last_interstitial_time = Now();
  }
}

void Gallin::PlayFullVideoTime() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  // Another channel returns before the stamp, so its calls leave this timer alone. The timer is
  // shared with ShowInterstitial, so a video from either one delays the next in both.
  if (!sdk || sdk->sdkType != AdSdkType::GALLIN || Now() - last_fullVideo_time <= fullScreenLimitTime()) return;
  LogD("PlayFullVideoTime(Gallin)");
  last_fullVideo_time = Now();
  Show(AdSdkType::GALLIN, "playFullVideo");
}

// Exactly 180 s is enough here, while the other limits must be exceeded. The wait counts from 0
// until the first play, so if status 4 arrives later than 180 s the video is requested at once.
void Gallin::CheckShowInterSanfenZhong() {
  // Kept as the channel asks: no no-ad period here, and the full-screen window stays as it is.
  if (!requireThreeMinutes || Status() != 4 || Now() - last_inter_fullVideo_time < 180) return;
  // Stamping before the request makes a refused or failed one wait the full 180 s too, instead of
  // repeating on each call.
  last_inter_fullVideo_time = Now();
  PlayFullVideo();
}

// These are the same values as the initial ones in the class. The -60 lets an interstitial pass
// the 60 s limit as soon as the clock is above 0.
void Gallin::ResetClassState() {
  requireThreeMinutes       = false;
  last_interstitial_time    = -60;
  last_fullVideo_time       = 0;
  last_inter_fullVideo_time = 0;
}

// [SECTION] Holtmere

void Holtmere::ShowInter() {
  LogD("Interstitial(HOLT)");
  Show(AdSdkType::HOLT, "showInterstitialAd");
}

void Holtmere::PlayFullVideo() {
  LogD("PlayFullVideo(HOLT)");
  Show(AdSdkType::HOLT, "playFullVideo");
}

void Holtmere::PlayFullVideoTime() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  if (!sdk || sdk->sdkType != AdSdkType::HOLT || Now() - last_fullVideo_time <= fullScreenLimitTime) return;
  LogD("PlayFullVideoTime(HOLT)");
  // PlayFullVideo itself neither checks nor stamps the time, so the stamp has to be set here. It
  // also writes its own debug line, so a timed play logs two.
  last_fullVideo_time = Now();
  PlayFullVideo();
}

// [SECTION] Farrow

bool Farrow::IsNormal() { return Status() == 1 || Status() == 3; }
bool Farrow::IsFrequant() { return Status() == 4; }

bool Farrow::onlyPellow() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  if (!sdk || !BrenkSdk::OnPhone() || BrenkSdk::isNoAds || sdk->sdkType != AdSdkType::FARROW) return false;
  const engine::HostAnswer a = engine::PhoneHost::Current().CallStatic("onlyPellow");
  if (!a.ok) engine::LogError("[BrenkSdk] onlyPellow failed: " + a.failure);
  return a.AsBool();
}

// Testing the status first spares the host query at status 4. Otherwise each limit check may ask
// the host, even when the ad is then held back.
float Farrow::newInterstitialLimitTime() {
  if (IsFrequant()) return 30;
  return onlyPellow() ? 180.0f : 300.0f;
}

void Farrow::PlayFullVideo() {
  // The limit must be exceeded: at status 4, a video at 100 s blocks the next one up to and
  // including 130 s.
  if (Now() - last_fullVideo_time <= fullScreenLimitTime()) return;
  last_fullVideo_time = Now();
  LogD("PlayFullVideo(Farrow)");
  Show(AdSdkType::FARROW, "playFullVideo");
}

void Farrow::ShowInter() {
  LogD("Interstitial(Farrow)");
  Show(AdSdkType::FARROW, "showInterstitialAd");
}

void Farrow::ShowNewInterstitial() {
  if (Now() - last_newInterstitial_time <= newInterstitialLimitTime()) return;
  last_newInterstitial_time = Now();
  LogD("NewInterstitial(Farrow)");
  Show(AdSdkType::FARROW, "showNewInterstitialAd");
}

// Showing a banner stamps nothing. Only a reported close or a reset moves the time, so repeated
// calls in an open window all reach Show.
void Farrow::ShowBanner(int offset) {
  // A banner that is never reported closed does not hold the next one back.
  if (Now() - last_closed_banner_time > bannerLimitTime()) Show(AdSdkType::FARROW, "showBanner", {int32_t(offset)});
}

void Farrow::UpdateLastClosedBannerTime() {
  engine::Log("********* UpdateLastClosedBannerTime");
  last_closed_banner_time = Now();
}

// Each start value is minus the longest limit of its timer, so the first request passes once the
// clock is above 0.
void Farrow::ResetClassState() {
  last_closed_banner_time   = -180;
  last_fullVideo_time       = -180;
  last_newInterstitial_time = -300;
}

// [SECTION] Juniper

bool Juniper::IsNormal() { return Status() == 1 || Status() == 3; }
bool Juniper::IsFrequant() { return Status() == 4; }

void Juniper::ShowInterstitial() {
  if (Now() - last_interstitial_time <= interstitialLimitTime) return;
  last_interstitial_time = Now();
  LogD("NewInterstitial(Juniper)");
  Show(AdSdkType::JUNIPER, "showNewInterstitialAd");
}

void Juniper::PlayFullVideo() {
  if (Now() - last_fullVideo_time <= fullScreenLimitTime()) return;
  last_fullVideo_time = Now();
  LogD("PlayFullVideo(Juniper)");
  Show(AdSdkType::JUNIPER, "playFullVideo");
}

// The two timers start differently: the first interstitial waits until the clock passes 180 s,
// while the first video is free as soon as it is above 0.
void Juniper::ResetClassState() {
  last_interstitial_time = 0;
  last_fullVideo_time    = -180;
}

}  // namespace quom
