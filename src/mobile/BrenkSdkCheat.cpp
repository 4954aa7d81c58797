// The forced-ad mode: one scheduler takes the game's ad requests and shows a reward-format video
// at least every commonCheatRewardVideoTimeInterval seconds (the first at once) and, between
// those, the channel's extra ad of its commonCheatAds entry.
#include <cmath>

#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"

namespace quom {

// [SECTION] The channel's entry

namespace {
// The first matching entry wins, so a second one for the same channel has no effect. The pointer
// leads into the bridge's own vector: use it at once and don't keep it across a change to
// commonCheatAds.
const CommonCheatAd* EntryForChannel() {
  BrenkSdk* sdk = BrenkSdk::Instance();
  if (!sdk) return nullptr;
  for (const CommonCheatAd& entry : sdk->commonCheatAds)
    if (entry.sdkType == sdk->sdkType) return &entry;
  return nullptr;
}
}  // namespace

AdType CommonCheatAd::GetAdTypeBySdkType() {
  const CommonCheatAd* entry = EntryForChannel();
  return entry ? entry->adType : AdType::None;
}

float CommonCheatAd::GetTimeIntervalBySdkType() {
  // A negative _timeInterval means "not read yet". Once filled, the value is kept, so later
  // changes to the channel or its entry are not noticed while it stands.
  if (_timeInterval < 0) {
    const CommonCheatAd* entry = EntryForChannel();
    float interval = entry ? entry->timeInterval : DEFAULT_TIME_INTERVAL;
    // A negative or endless interval would never settle; it reads as the default, said once.
    if (!std::isfinite(interval) || interval < 0) {
      engine::LogError("[BrenkSdk] the forced-ad interval of the channel's entry is not a number of seconds; " +
                       std::to_string(int(DEFAULT_TIME_INTERVAL)) + " s instead");
      interval = DEFAULT_TIME_INTERVAL;
    }
    _timeInterval = interval;
  }
  return _timeInterval;
}

// [SECTION] The scheduler

void BrenkSdk::CheckCommonCheatRewardVideoTimeOut() {
  // Repeated here because the ShowCheat wrappers below call this method without going through
  // ForcedAdCheck.
  if (!IsCheat()) return;
  if (Now() <= double(noAdTime)) {
    engine::Log("<color=yellow>In No Ad Time (ShowCommonCheatAd)</color>");
    return;
  }
  const double interval = double(commonCheatRewardVideoTimeInterval);
  // Starting one interval in the past makes the first video due at once: with 150, a request at 5
  // s gives 5 + 150 = 155, which is above 150.
  if (!last_common_cheat_rewardvideo_time) last_common_cheat_rewardvideo_time = -interval;
  if (Now() - *last_common_cheat_rewardvideo_time > interval) {
    // GALLIN's extra ad waits a full interval after each of these videos: video at 5 s, interval
    // 30, extra ad after 35 s. Other channels start one interval in the past, so their first extra
    // ad is due on the next request.
    if (sdkType == AdSdkType::GALLIN) last_common_cheat_intervalAd_time = Now();
    last_common_cheat_rewardvideo_time = Now();
    PlayRewardVideoAbsolutely();
    return;
  }
  if (sdkType != AdSdkType::GALLIN && !last_common_cheat_intervalAd_time)
    last_common_cheat_intervalAd_time = -double(CommonCheatAd::GetTimeIntervalBySdkType());
  // The time can still be empty for GALLIN when PlayCommonCheatVideo played the last video; no
  // extra ad comes until this scheduler has played one.
  if (!last_common_cheat_intervalAd_time ||
      Now() - *last_common_cheat_intervalAd_time <= double(CommonCheatAd::GetTimeIntervalBySdkType()))
    return;
  switch (CommonCheatAd::GetAdTypeBySdkType()) {
    case AdType::Interstitial: ShowInterstitialAbsolutely(); break;
    case AdType::FullScreenVideo: PlayFullVideoAbsolutely(); break;
    // A reward video shown as the extra ad leaves last_common_cheat_rewardvideo_time alone, so the
    // main video keeps its own rhythm.
    case AdType::RewardVideo: PlayRewardVideoAbsolutely(); break;
    case AdType::Native: ShowBigNative(1); break;
    case AdType::None: break;
  }
  // Stamped whatever happened above, so an ad that failed to show, or type None, also waits a full
  // interval.
  last_common_cheat_intervalAd_time = Now();
}

// This and the four methods below are the same request: the kind of ad in the name is ignored, and
// the timers and the channel's entry decide what shows.
void BrenkSdk::ShowCommonCheatAd(const std::function<void()>&) { CheckCommonCheatRewardVideoTimeOut(); }
void BrenkSdk::ShowCheatInterstitial() { CheckCommonCheatRewardVideoTimeOut(); }
void BrenkSdk::PlayCheatFullVideo() { CheckCommonCheatRewardVideoTimeOut(); }
void BrenkSdk::ShowCheatBigNativeTop() { CheckCommonCheatRewardVideoTimeOut(); }
void BrenkSdk::ShowCheatBigNativeBottom() { CheckCommonCheatRewardVideoTimeOut(); }

// [SECTION] Forced-only operations

void BrenkSdk::ShowCheatNativeIcon() {
  if (IsCheat()) ShowNativeIcon();
}

void BrenkSdk::ShowCheatNativeIcon(float perX, float perY) {
  if (IsCheat()) ShowNativeIcon(perX, perY);
}

void BrenkSdk::ShowCheatBanner(int position) {
  if (!IsCheat() || isNoAds) return;
  const char* side = position == 0 ? "Top" : "Bottom";
  if (IsNoAdTime()) {
    engine::Log(std::string("<color=yellow>In No Ad Time (ShowCheatBanner") + side + ")</color>");
    return;
  }
  LogD(std::string("CheatBanner") + side);
  // Goes to the host for each channel, FARROW included, without the adapter that ShowBanner uses.
  HostCall("showBanner", {int32_t(position)});
}

void BrenkSdk::ShowCheatBannerTop() { ShowCheatBanner(0); }
void BrenkSdk::ShowCheatBannerBottom() { ShowCheatBanner(1); }

void BrenkSdk::PlayCheatVideo(std::optional<float> timeInterval, bool showFirstTime, const std::function<void()>& intervalAction,
                              bool actionFirstTime) {
  if (!IsCheat() || isNoAds) return;
  if (IsNoAdTime()) {
    engine::Log("<color=yellow>In No Ad Time (PlayCheatVideo)</color>");
    return;
  }
  // A call without an interval does not stamp the time, so it never delays the timed videos.
  if (!timeInterval) {
    LogD("CheatRewardVideo");
    HostCall("playVideo");
    return;
  }
  // Only the call that finds the time empty uses showFirstTime. With interval 60, true gives -60
  // and a request at 5 s plays (65 > 60); false gives 0 and the first video waits until after 60
  // s.
  if (!last_cheat_reward_video_time) last_cheat_reward_video_time = showFirstTime ? -double(*timeInterval) : 0.0;
  if (Now() - *last_cheat_reward_video_time > double(*timeInterval)) {
    LogD("CheatRewardVideo");
    cheatVideoFirstFlag = true;
    if (OnPhone()) {
      HostCall("playVideo");
      last_cheat_reward_video_time = Now();
    }
    return;
  }
  // The action has no spacing of its own: it runs on each qualifying call until the next video is
  // due.
  if (intervalAction && (actionFirstTime || cheatVideoFirstFlag)) intervalAction();
}

void BrenkSdk::PlayCommonCheatVideo(float interval) {
  if (!IsCheat() || isNoAds) return;
  if (IsNoAdTime()) {
    engine::Log("<color=yellow>In No Ad Time (PlayCommonCheatVideo)</color>");
    return;
  }
  // The time is shared with the scheduler, so a video from either delays the other. A call with
  // interval 60, made 70 s after the last video, plays and restarts the scheduler's wait.
  if (!last_common_cheat_rewardvideo_time) last_common_cheat_rewardvideo_time = -double(interval);
  if (Now() - *last_common_cheat_rewardvideo_time > double(interval)) {
    PlayRewardVideoAbsolutely();
    last_common_cheat_rewardvideo_time = Now();
  }
}

}  // namespace quom
