// The forced-ad mode on a fake clock: the scheduler's videos and extra ads, the forced-only
// operations, the timed ads of AdManager, and the video-loading overlay.
#include <nlohmann/json.hpp>

#include "engine/core/Json.h"
#include "engine/ui/UI.h"
#include "mobile/AdManager.h"
#include "mobile/LoadingVideoAdsProcess.h"
#include "mobile/MobileTestKit.h"
#include "mobile/ads/Gallin.h"

namespace quom::test {
namespace {

using Strings = std::vector<std::string>;
const Strings kNone;
const Strings kVideo{"playVideo"};

// Puts a bridge into forced-ad mode without a server, on a clock that the test moves by hand.
// Timings are then exact, and each check compares the host calls made at a given second.
class ForcedAdTest : public BridgeTest {
protected:
  // ResetProcessState undoes the test clock, so tests that reset in the middle call UseTestClock
  // again before creating their next bridge.
  void SetUp() override {
    BridgeTest::SetUp();
    UseTestClock();
  }
  // The phone on a channel in forced-ad mode (status 4 with a service id).
  BrenkSdk* Forced(const char* channel, std::vector<CommonCheatAd> list = {}, int32_t noAdTime = 0) {
    Phone(channel, nullptr);
    BrenkSdk* b = Bridge([&](BrenkSdk& s) {
      s.noAdTime = noAdTime;
      // An empty list leaves the bridge's built-in entries in place, which is how the FARROW
      // default of no extra ad gets tested.
      if (!list.empty()) s.commonCheatAds = list;
    });
    // Set after start-up, because start-up fills these fields itself. The mode needs both of them.
    b->serviceId       = "quom-test";
    b->serviceAdStatus = 4;
    host->ClearCalls();
    return b;
  }
};

// In forced-ad mode an ordinary ad request runs the scheduler, which picks what is shown. This
// full-screen request can therefore come out as playVideo, as an extra ad or as nothing.
const auto kHook = [] { BrenkSdk::PlayFullVideo(); };

TEST_F(ForcedAdTest, TheFirstRequestPlaysAVideoAndTheNext150sShowOnlyTheChannelsExtraAd) {
  Forced("FARROW");
  engine::LogCapture log;
  EXPECT_EQ(At(20, kHook), kVideo) << "the first forced video at once";
  EXPECT_TRUE(log.HasLine("PlayRewardVideo========"));
  EXPECT_EQ(At(30, kHook), kNone) << "FARROW's default extra ad is None";
  // The video played at 20, so this is exactly 150 s later and still too early. The wait must be
  // exceeded, which happens at 171.
  EXPECT_EQ(At(170, kHook), kNone);
  EXPECT_EQ(At(171, kHook), kVideo);

  struct Case {
    AdType  type;
    Strings extra;
  };
  const Case cases[] = {{AdType::Interstitial, {"showNewInterstitialAd"}},
                        {AdType::FullScreenVideo, {"playFullVideo"}},
                        {AdType::RewardVideo, {"playVideo"}},
                        {AdType::Native, {"isBigNativeAdReady", "showBigNativeAd"}},
                        {AdType::None, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::EnumName(c.type)));
    ResetProcessState();
    UseTestClock();
    BrenkSdk* b = Forced("FARROW", {{AdSdkType::FARROW, c.type, 30}});
    // A native ad is shown only if the host reports one ready, so the Native case makes two calls.
    // The other types do not ask.
    host->Answer("isBigNativeAdReady", engine::HostAnswer::Of(int32_t(1)));
    EXPECT_EQ(At(20, kHook), kVideo);
    EXPECT_EQ(At(21, kHook), c.extra) << "the first extra ad is due at once";
    EXPECT_EQ(At(40, [&] { b->ShowInterstitial(); }), kNone) << "19 s after it";
    // The last extra ad was at 21, so 31 s have passed and the 30 s interval is over. Other
    // request methods are used here on purpose: they drive the same scheduler and share its
    // timers.
    EXPECT_EQ(At(52, [&] { b->ShowBigNativeTop(); }), c.extra);
    // Both are due now: 151 s since the video at 20 and 119 s since the extra ad at 52. The video
    // wins.
    EXPECT_EQ(At(171, [] { BrenkSdk::PlayFullVideoTime(); }), kVideo) << "the video due takes the request";
    engine::Destroy(b->gameObject());
  }
}

TEST_F(ForcedAdTest, OnGallinTheFirstExtraAdWaitsForAForcedVideoAndTheIntervalIsReadOnce) {
  BrenkSdk* b = Forced("GALLIN", {{AdSdkType::GALLIN, AdType::Interstitial, 30}});
  EXPECT_EQ(At(20, kHook), kVideo);
  EXPECT_EQ(At(21, kHook), kNone) << "the extra-ad time starts with the video";
  // Counted from the video at 20, this is 31 s, just over the interval of 30.
  EXPECT_EQ(At(51, kHook), Strings{"showInterstitialAd"});
  b->commonCheatAds[0].timeInterval = 100;  // read once: no effect
  b->commonCheatAds[0].adType       = AdType::FullScreenVideo;  // read on every run
  // Only 31 s after the ad at 51, so it is due under the remembered 30 but would not be under the
  // new 100. The ad type, in contrast, has already changed.
  EXPECT_EQ(At(82, kHook), Strings{"playFullVideo"});
  EXPECT_EQ(CommonCheatAd::GetTimeIntervalBySdkType(), 30);
}

TEST_F(ForcedAdTest, AnEntryWithABadIntervalReadsAsThirtyAndBadNamesAreLeftOut) {
  for (float bad : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    ResetProcessState();
    UseTestClock();
    Forced("FARROW", {{AdSdkType::FARROW, AdType::Interstitial, bad}});
    engine::LogCapture log;
    EXPECT_EQ(CommonCheatAd::GetTimeIntervalBySdkType(), 30) << bad;
    // The second call returns the remembered fallback, so the complaint is logged once and not on
    // each read.
    EXPECT_EQ(CommonCheatAd::GetTimeIntervalBySdkType(), 30);
    EXPECT_EQ(log.Count("the forced-ad interval"), 1u) << "said once";
  }
  // Content naming no channel or no ad type: those entries are left out, each with a line.
  ResetProcessState();
  engine::LogCapture log;
  Phone("FARROW", nullptr);
  // The first three entries are rejected in turn for an unknown channel, an unknown ad type and a
  // missing ad type. The fourth is valid and must survive its bad neighbours.
  engine::Json fields = engine::Json::parse(R"({"commonCheatAds": [
      {"sdkType": "MOONLIGHT", "adType": "None", "timeInterval": 30},
      {"sdkType": "FARROW", "adType": "Banner", "timeInterval": 30},
      {"sdkType": "FARROW", "timeInterval": 30},
      {"sdkType": "GALLIN", "adType": "Native", "timeInterval": 5}]})");
  BrenkSdk* b = Bridge([&](BrenkSdk& s) { engine::ReadFields(&s, fields, "test bridge"); });
  ASSERT_EQ(b->commonCheatAds.size(), 1u);
  EXPECT_EQ(b->commonCheatAds[0].sdkType, AdSdkType::GALLIN);
  EXPECT_EQ(b->commonCheatAds[0].adType, AdType::Native);
  EXPECT_EQ(log.Count("[BrenkSdk] forced-ad entry"), 3u);
}

TEST_F(ForcedAdTest, TheCheatVideoKeepsItsOwnTimerAndTheCommonOneSharesTheSchedulers) {
  BrenkSdk* b = Forced("FARROW");
  int actions = 0;
  auto action = [&] { ++actions; };
  // The arguments that matter here are the interval and the last flag, which lets the action run
  // even before a forced video has played. When no video is due, the action may run in its place.
  EXPECT_EQ(At(10, [&] { b->PlayCheatVideo(30.0f, false, action, false); }), kNone) << "its timer starts at 0";
  EXPECT_EQ(actions, 0) << "no forced video yet";
  EXPECT_EQ(At(11, [&] { b->PlayCheatVideo(30.0f, false, action, true); }), kNone);
  EXPECT_EQ(actions, 1) << "asked to act before any video";
  // 31 s since the timer's start at 0. The video plays instead of the action, so the count stays
  // at 1 until the call at 40, which comes 9 s later.
  EXPECT_EQ(At(31, [&] { b->PlayCheatVideo(30.0f, false, action, false); }), kVideo);
  EXPECT_TRUE(BrenkSdk::cheatVideoFirstFlag);
  EXPECT_EQ(At(40, [&] { b->PlayCheatVideo(30.0f, false, action, false); }), kNone);
  EXPECT_EQ(actions, 2) << "between videos once one played";
  EXPECT_EQ(At(41, [&] { b->PlayCheatVideo(std::nullopt, false, action, false); }), kVideo) << "no interval: every call";
  EXPECT_FALSE(BrenkSdk::last_common_cheat_rewardvideo_time.has_value()) << "not the scheduler's timer";

  EXPECT_EQ(At(100, [&] { b->PlayCommonCheatVideo(60); }), kVideo);
  // Only 5 s have passed since the common video at 100. The scheduler wants more than 150 s, while
  // the next common call passes its own limit of 60 with 61.
  EXPECT_EQ(At(105, kHook), kNone) << "the scheduler's video waits on the same timer";
  EXPECT_EQ(At(161, [&] { b->PlayCommonCheatVideo(60); }), kVideo);

  b->serviceAdStatus = 1;  // the forced-only operations do nothing outside the mode
  // At 500 all the intervals used are long over, so the status alone can be what holds these calls
  // back.
  EXPECT_EQ(At(500, [&] {
              b->PlayCommonCheatVideo(1);
              b->PlayCheatVideo(1.0f, true, action, true);
              b->ShowCheatBannerTop();
              b->ShowCheatNativeIcon();
            }),
            kNone);
  b->serviceAdStatus = 4;
  EXPECT_EQ(At(501, [&] { b->ShowCheatBannerBottom(); }), Strings{"showBanner"});
  EXPECT_EQ(engine::DescribeHostArgs(host->calls[0].args), "(1)");
}

TEST_F(ForcedAdTest, AdManagerPlaysAVideoEvery240sAndAFullScreenVideo120sAfterEach) {
  Forced("FARROW");
  AdManager* manager = Spawn<AdManager>("AdManager");
  EXPECT_EQ(AdManager::Instance.Get(), manager);
  engine::LogCapture log;
  struct Tick {
    double  time;
    Strings calls;
  };
  // Both timers work from the last video. It plays at 241, the full-screen video follows 121 s
  // later at 362, and the next video comes at 482, 241 s after the first. The ticks at 360, 480
  // and 601 fall just short of a limit.
  const Tick ticks[] = {{239, kNone},  {241, kVideo}, {360, kNone}, {362, {"playFullVideo"}}, {480, kNone},
                        {482, kVideo}, {601, kNone},  {603, {"playFullVideo"}}};
  for (const Tick& t : ticks) EXPECT_EQ(At(t.time, [&] { manager->Update(); }), t.calls) << t.time;
  EXPECT_EQ(log.Count("<color=#00FFFFFF>AD Video Circle Cheat</color>"), 2u);
  EXPECT_EQ(log.Count("<color=#00FFFFFF>AD Full Video Circle Cheat</color>"), 2u);

  // In a longer no-ad period the first video is only logged, yet its time is taken.
  ResetProcessState();
  UseTestClock();
  // The no-ad period lasts 300 s. The video due at 241 falls inside it and is only logged, but the
  // full-screen video is still counted from 241 and plays at 362, when the period is over.
  Forced("FARROW", {}, 300);
  AdManager* quiet = Spawn<AdManager>("AdManager");
  engine::LogCapture quietLog;
  EXPECT_EQ(At(241, [&] { quiet->Update(); }), kNone);
  EXPECT_TRUE(quietLog.HasLine("<color=yellow>In No Ad Time (PlayRewardVideoAbsolutely)</color>"));
  EXPECT_EQ(At(362, [&] { quiet->Update(); }), Strings{"playFullVideo"});
}

TEST_F(ForcedAdTest, OnGallinOutsideTheModeAdManagerPlaysAFullScreenVideoEvery120s) {
  Phone("GALLIN", nullptr);
  Bridge();
  AdManager* manager = Spawn<AdManager>("AdManager");
  engine::LogCapture log;
  EXPECT_EQ(At(119, [&] { manager->Update(); }), kNone);
  EXPECT_EQ(At(121, [&] { manager->Update(); }), Strings{"playFullVideo"});
  // A full-screen video started by AdManager also moves the time Gallin keeps, so the two do not
  // count separately.
  EXPECT_EQ(Gallin::last_fullVideo_time, 121) << "its own full-screen window starts again";
  EXPECT_EQ(At(200, [&] { manager->Update(); }), kNone);
  EXPECT_EQ(At(242, [&] { manager->Update(); }), Strings{"playFullVideo"});
  EXPECT_EQ(log.Count("<color=#00FFFFFF>AD FullVideo Circle</color>"), 2u);
  // Moves the timer to the current clock time, 242, without playing anything.
  manager->ResetFullVideoTime();
  EXPECT_EQ(manager->last_fullvideo_time, 242);
}

TEST_F(ForcedAdTest, WithoutAReadyVideoDunmoreShowsTheFailureForASecondAndTwoFailuresHideByTheFirst) {
  BrenkSdk* b = Forced("DUNMORE");
  b->loadingAdPref.name = "LoadingVideoAds";
  host->Answer("isVideoReady", engine::HostAnswer::Of(int32_t(0)));
  host->Answer("isCn", engine::HostAnswer::Of(true));
  engine::LogCapture log;
  // The readiness answer of 0 stops the video request, and isCn then picks the language of the
  // failure text.
  EXPECT_EQ(At(20, kHook), (Strings{"isVideoReady", "isCn"})) << "no video call";
  LoadingVideoAdsProcess* overlay = LoadingVideoAdsProcess::Instance();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->message(), "视频加载失败!!");
  EXPECT_TRUE(log.HasLine("[LoadingVideoAdsProcess] 视频加载失败!!"));
  EXPECT_TRUE(overlay->loading_ads->activeSelf());
  // The second failure comes at 0.5 s, and its own second would end at 1.5. The overlay is still
  // visible at 0.95 and hidden at 1.05, so the first failure's timer decides and the second does
  // not extend it.
  world->RunFor(0.5f);
  host->Answer("isCn", engine::HostAnswer::Of(false));
  BrenkSdk::PlayRewardVideoAbsolutely();
  EXPECT_EQ(LoadingVideoAdsProcess::Instance(), overlay) << "one overlay";
  EXPECT_EQ(overlay->message(), "Video Loading Fail !!");
  world->RunFor(0.45f);
  EXPECT_TRUE(overlay->loading_ads->activeSelf());
  world->RunFor(0.1f);
  EXPECT_FALSE(overlay->loading_ads->activeSelf()) << "hidden 1 s after the first";
  overlay->ResetLoadingHint();
  overlay->ProcessLoadingResult(false, false);
  EXPECT_EQ(overlay->message(), LoadingVideoAdsProcess::kLoadingText);
  EXPECT_TRUE(overlay->loading_ads->activeSelf());

  // A bridge without the overlay's template says so and skips the hint.
  ResetProcessState();
  UseTestClock();
  BrenkSdk* bare = Forced("DUNMORE");
  bare->loadingAdPref.name = "NoSuchOverlay";
  host->Answer("isVideoReady", engine::HostAnswer::Of(int32_t(0)));
  engine::LogCapture missing;
  // The returned calls are ignored: this part checks that a missing template ends in a log line
  // rather than a crash.
  At(20, kHook);
  EXPECT_TRUE(missing.Contains("[LoadingVideoAdsProcess] the bridge's loading overlay template \"NoSuchOverlay\" is missing"));
}

}  // namespace
}  // namespace quom::test
