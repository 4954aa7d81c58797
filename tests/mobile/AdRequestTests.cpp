// Ad requests on a fake clock with the scripted host: the no-ad period, each channel's limits,
// native ads before a load, and the loading timers.
#include "mobile/MobileTestKit.h"
#include "mobile/ads/Farrow.h"
#include "mobile/ads/Gallin.h"

namespace quom::test {
namespace {

using Strings = std::vector<std::string>;

// Fixture for ad requests at chosen times. A test picks a channel and status with OnChannel, then
// makes requests through At, which gives back the names of the host calls made, so one comparison
// covers both whether an ad was shown and which host method was used.
class AdTest : public BridgeTest {
protected:
  void SetUp() override {
    BridgeTest::SetUp();
    UseTestClock();
  }
  // The phone on a channel at a server status, the start-up's calls forgotten.
  // With a service id, status 4 is the forced-ad mode; without one only the adapters' limits
  // follow it.
  BrenkSdk* OnChannel(const char* channel, int32_t status = 1, int32_t noAdTime = 0, bool serviceId = false) {
    Phone(channel, nullptr);
    // The no-ad period goes in through the setup callback, while the service id and status are set
    // on the finished bridge, after its start-up has run.
    BrenkSdk* b = Bridge([&](BrenkSdk& s) { s.noAdTime = noAdTime; });
    if (serviceId) b->serviceId = "quom-test";
    b->serviceAdStatus = status;
    host->ClearCalls();
    return b;
  }
};

// Runs each public request inside the no-ad period at status 1 and 4, and expects one log line and
// no host call. Several names in the log are shorter than the method: ShowBannerBottom logs
// ShowBanner.
TEST_F(AdTest, InTheNoAdPeriodEveryRequestOnlyLogsItsNameAlsoInForcedAdMode) {
  struct Case {
    const char*                     channel;
    std::function<void(BrenkSdk&)> request;
    const char*                     name;
  };
  const Case cases[] = {
      {"FARROW", [](BrenkSdk&) { BrenkSdk::PlayFullVideo(); }, "PlayFullVideo"},
      {"GALLIN", [](BrenkSdk&) { BrenkSdk::PlayFullVideoTime(); }, "PlayFullVideoTime"},
      {"HOLT", [](BrenkSdk&) { BrenkSdk::PlayFullVideoAbsolutely(); }, "PlayFullVideoAbsolutely"},
      {"HOLT", [](BrenkSdk&) { BrenkSdk::PlayRewardVideoAbsolutely(); }, "PlayRewardVideoAbsolutely"},
      {"JUNIPER", [](BrenkSdk& b) { b.ShowInterstitial(); }, "ShowInterstitial"},
      {"CORVEL", [](BrenkSdk& b) { b.ShowInterstitialAbsolutely(); }, "ShowInterstitialAbsolutely"},
      {"CORVEL", [](BrenkSdk& b) { b.ShowInterstitialTime(); }, "ShowInterstitialTime"},
      {"FARROW", [](BrenkSdk& b) { b.ShowNewInterstitial(); }, "ShowNewInterstitial"},
      {"PELLOW", [](BrenkSdk& b) { b.ShowBannerBottom(); }, "ShowBanner"},
      {"PELLOW", [](BrenkSdk& b) { b.ShowBigNative(1); }, "ShowBigNative"},
      {"PELLOW", [](BrenkSdk& b) { b.ShowStreamBigNativeTop(); }, "ShowStreamBigNative"},
      {"BELLOW", [](BrenkSdk& b) { b.ShowNativeIcon(); }, "ShowNativeIcon"},
      {"BELLOW", [](BrenkSdk& b) { b.ShowNativeIcon(0.5f, 0.25f); }, "ShowNativeIcon(0.5,0.25)"},
  };
  // With the service id set, status 1 is the normal mode and status 4 the forced-ad mode, so both
  // routes have to stop at the no-ad check.
  for (int32_t status : {1, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.channel) + " " + c.name + " status " + std::to_string(status));
      // SetUp runs once for the whole table, so each case resets the process state itself and then
      // installs the test clock again.
      ResetProcessState();
      UseTestClock();
      BrenkSdk* b = OnChannel(c.channel, status, 300, true);
      EXPECT_EQ(b->IsCheat(), status == 4);
      // Made anew for each case, so a line logged by an earlier case cannot satisfy the check.
      engine::LogCapture log;
      // The period is 300 s and the request comes at exactly 300, so the end of the period still
      // counts as inside it.
      EXPECT_EQ(At(300, [&] { c.request(*b); }), Strings{});
      EXPECT_TRUE(log.HasLine(std::string("<color=yellow>In No Ad Time (") + c.name + ")</color>"));
      EXPECT_FALSE(BrenkSdk::last_common_cheat_rewardvideo_time.has_value()) << "the scheduler never ran";
      engine::Destroy(b->gameObject());
    }
  }
}

// One channel's hook calls over time: (time, request) -> the host calls made.
struct Step {
  // Seconds on the ad clock, counted from zero and not from the previous step. It may go back
  // within a case, as when an interstitial at 10 follows a video at 191.
  double                          time;
  std::function<void(BrenkSdk&)> request;
  // The exact host calls in order, questions such as onlyPellow included; empty means the request
  // was refused.
  Strings                         calls;
};
const auto kFull     = [](BrenkSdk&) { BrenkSdk::PlayFullVideo(); };
const auto kFullTime = [](BrenkSdk&) { BrenkSdk::PlayFullVideoTime(); };
const auto kInter    = [](BrenkSdk& b) { b.ShowInterstitial(); };
const auto kBanner   = [](BrenkSdk& b) { b.ShowBannerBottom(); };
// Plays the host's part: the message makes no host call itself but starts the wait that later
// banner requests are held to.
const auto kClosed   = [](BrenkSdk& b) { b.OnHostMessage("UpdateLastClosedBannerTime", ""); };
const Strings kNone;
const Strings kPlay{"playFullVideo"};

// Walks each channel through a list of timed requests. Steps of a case share one bridge and its
// timers, so an expectation depends on the steps before it: for JUNIPER at status 4, a video at 10
// makes 35 too early (25 s) and 41 late enough (31 s).
TEST_F(AdTest, EachChannelsHooksKeepItsLimitsAtItsStatus) {
  struct Case {
    const char*       name;
    const char*       channel;
    int32_t           status;
    // The host's answer to onlyPellow. It shortens the FARROW interstitial wait at status 1: with
    // true, 181 s after the last one is enough; with false, 190 s is refused and 301 s is
    // accepted.
    bool              onlyPellow;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"PELLOW: the plain hook every call, the timed one after 180 s", "PELLOW", 1, false,
       {{10, kFull, kPlay}, {11, kFull, kPlay}, {20, kFullTime, kNone}, {181, kFullTime, kPlay}, {300, kFullTime, kNone},
        {362, kFullTime, kPlay}}},
      {"FARROW at status 1 without onlyPellow", "FARROW", 1, false,
       {{10, kFull, kPlay}, {100, kFullTime, kNone}, {191, kFull, kPlay},
        {10, kInter, {"onlyPellow", "showNewInterstitialAd"}}, {200, kInter, {"onlyPellow"}},
        {311, kInter, {"onlyPellow", "showNewInterstitialAd"}}}},
      {"FARROW at status 1 with onlyPellow", "FARROW", 1, true,
       {{10, kInter, {"onlyPellow", "showNewInterstitialAd"}}, {191, kInter, {"onlyPellow", "showNewInterstitialAd"}}}},
      {"FARROW at status 4: every 30 s", "FARROW", 4, false,
       {{10, kFull, kPlay}, {35, kFull, kNone}, {41, kFull, kPlay}, {10, kInter, {"showNewInterstitialAd"}},
        {41, kInter, {"showNewInterstitialAd"}}}},
      {"FARROW banners wait 180 s after the host reports one closed", "FARROW", 1, false,
       {{10, kBanner, {"showBanner"}}, {11, kBanner, {"showBanner"}}, {12, kClosed, kNone}, {100, kBanner, kNone},
        {193, kBanner, {"showBanner"}}}},
      {"GALLIN in review", "GALLIN", 3, false,
       {{10, kInter, {"showInterstitialAd"}}, {61, kInter, kNone}, {91, kInter, kPlay}, {100, kFullTime, kNone},
        {182, kFullTime, kPlay}}},
      {"GALLIN after the review", "GALLIN", 4, false,
       {{5, kFullTime, kNone}, {11, kFullTime, kPlay}, {22, kInter, kPlay}, {25, kInter, {"showInterstitialAd"}}}},
      {"GALLIN normally", "GALLIN", 1, false, {{30, kFullTime, kNone}, {61, kFullTime, kPlay}, {100, kFullTime, kNone}}},
      {"HOLT", "HOLT", 1, false,
       {{1, kFull, kPlay}, {2, kFull, kPlay}, {20, kFullTime, kNone}, {31, kFullTime, kPlay}, {50, kFullTime, kNone},
        {62, kFullTime, kPlay}, {63, kInter, {"showInterstitialAd"}}, {64, kInter, {"showInterstitialAd"}}}},
      {"JUNIPER", "JUNIPER", 1, false,
       {{10, kFull, kPlay}, {100, kFullTime, kNone}, {191, kFullTime, kPlay}, {10, kInter, kNone},
        {181, kInter, {"showNewInterstitialAd"}}, {300, kInter, kNone}}},
      {"JUNIPER at status 4", "JUNIPER", 4, false, {{10, kFull, kPlay}, {35, kFull, kNone}, {41, kFull, kPlay}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    UseTestClock();
    BrenkSdk* b = OnChannel(c.channel, c.status);
    // Set before the first step, because FARROW asks the host again on each interstitial request
    // at status 1.
    host->Answer("onlyPellow", engine::HostAnswer::Of(c.onlyPellow));
    for (const Step& s : c.steps) EXPECT_EQ(At(s.time, [&] { s.request(*b); }), s.calls) << "at " << s.time;
    // The bridge has to go before the next case creates its own in the same world.
    engine::Destroy(b->gameObject());
  }
  // Where no channel adapter works, the hooks do nothing outside the forced-ad mode.
  for (const char* channel : {"CORVEL", "BELLOW", "CASK", "DUNMORE", "ISKRA", "KESTLE", "NONE"}) {
    ResetProcessState();
    UseTestClock();
    // No service id is passed, so the forced-ad mode stays off and only a channel adapter could
    // show something.
    BrenkSdk* b = OnChannel(channel);
    EXPECT_EQ(At(500, [] { BrenkSdk::PlayFullVideo(); BrenkSdk::PlayFullVideoTime(); }), kNone) << channel;
    engine::Destroy(b->gameObject());
  }
}

// The wait counts from the close at 12: 40 is 28 s later and refused, 43 is 31 s later and shown.
TEST_F(AdTest, FarrowBannersAtStatusFourWaitThirtySecondsAfterAClose) {
  BrenkSdk* b = OnChannel("FARROW", 4);
  At(12, [&] { b->OnHostMessage("UpdateLastClosedBannerTime", ""); });
  EXPECT_EQ(Farrow::last_closed_banner_time, 12);
  EXPECT_EQ(At(40, [&] { b->ShowBannerTop(); }), kNone);
  EXPECT_EQ(At(43, [&] { b->ShowBannerTop(); }), Strings{"showBanner"});
  // The top banner is asked for with position 0, passed as a 32-bit integer; std::get throws if
  // the argument has another type.
  EXPECT_EQ(std::get<int32_t>(host->calls[0].args.at(0)), 0);
}

TEST_F(AdTest, GallinsThreeMinuteVideosIgnoreTheNoAdPeriodAndLeaveItsWindowAlone) {
  // The no-ad period of 1000 s covers every time used below, so each video that plays does so in
  // spite of it.
  BrenkSdk* b = OnChannel("GALLIN", 4, 1000);
  Gallin::requireThreeMinutes = true;
  BrenkSdk::last_update_load_ad = 1e9;  // the frame's reload stays out of the way
  EXPECT_EQ(At(179, [&] { b->Update(); }), kNone);
  // The limit is inclusive: 179 is too early, 180 plays and 181 is refused. The next is due at
  // 360, 180 s after the last.
  EXPECT_EQ(At(180, [&] { b->Update(); }), kPlay);
  EXPECT_EQ(At(181, [&] { b->Update(); }), kNone);
  EXPECT_EQ(At(360, [&] { b->Update(); }), kPlay);
  EXPECT_EQ(Gallin::last_fullVideo_time, 0) << "the full-screen window stays as it was";
  // 540 is again 180 s after the last video, so the status is the only thing left that can stop
  // it.
  b->serviceAdStatus = 1;
  EXPECT_EQ(At(540, [&] { b->Update(); }), kNone) << "status 4 only";
}

TEST_F(AdTest, ANativeAdAskedBeforeOneLoadedStartsALoadInstead) {
  BrenkSdk* b = OnChannel("PELLOW");
  // The host answers readiness as an integer, 0 for not ready and 1 for ready.
  host->Answer("isBigNativeAdReady", engine::HostAnswer::Of(int32_t(0)));
  engine::LogCapture log;
  EXPECT_EQ(At(20, [&] { b->ShowBigNativeBottom(); }), (Strings{"isBigNativeAdReady", "loadBigNativeAd"}));
  EXPECT_TRUE(log.HasLine("ShowBigNative Failed ! You need LoadBigNative first !"));
  EXPECT_EQ(engine::DescribeHostArgs(host->calls[1].args), "(-1, -1)");
  host->Answer("isBigNativeAdReady", engine::HostAnswer::Of(int32_t(1)));
  // Called without an offset, it takes the bottom position, sent to the host as 2.
  EXPECT_EQ(At(21, [&] { b->ShowBigNative(); }), (Strings{"isBigNativeAdReady", "showBigNativeAd"}));
  EXPECT_EQ(engine::DescribeHostArgs(host->calls[1].args), "(2)");
  EXPECT_TRUE(log.HasLine("<color=#00FFFFFF>ShowBigNativeBottom</color>")) << "any offset but 0 is the bottom";
  // The stream variant shows at once, without asking the host whether an ad is ready.
  EXPECT_EQ(At(22, [&] { b->ShowStreamBigNativeBottom(); }), Strings{"showBigNativeAd"});
  EXPECT_EQ(engine::DescribeHostArgs(host->calls[0].args), "(0, 2)");
}

// Covers two separate timers: the frame-driven loads, reached by stepping the world, and the
// reload inside IsVideoReady, reached by moving only the ad clock.
TEST_F(AdTest, LoadsRunAfterTwoAndAHalfSecondsThenEverySeventyAndAVideoIsReloadedAtMostEverySixty) {
  BrenkSdk* b = OnChannel("FARROW");
  engine::LogCapture log;
  // Frames on the game clock, the ad clock following it one frame behind. Steps of 1/16 s add
  // up exactly, so no frame lands on a limit by rounding.
  auto runTo = [&](double t) {
    while (now < t) {
      world->StepFrame(0.0625f);
      // Set after the step, so a frame sees the time at which the previous one ended. The frame
      // ending at 70.0625 still sees 70 and loads nothing; the next sees 70.0625 and loads, which
      // is the time in the log line below.
      now = engine::Time::time();
    }
  };
  runTo(2.25);
  EXPECT_EQ(host->Count("loadVideo"), 0u);
  runTo(2.75);
  // The first round has no interstitial load; that joins in the 70 s round.
  EXPECT_EQ(host->Names(), (Strings{"loadVideo", "loadBigNativeAd"}));
  host->ClearCalls();
  runTo(70);
  EXPECT_EQ(host->Names(), kNone) << "70 s is not more than 70";
  runTo(70.25);
  EXPECT_EQ(host->Names(), (Strings{"loadInterstitialAd", "loadVideo", "loadBigNativeAd"}));
  EXPECT_TRUE(log.HasLine("last_update_load_ad====70.0625")) << "logged with its time";
  host->Answer("isVideoReady", engine::HostAnswer::Of(int32_t(0)));
  // At moves the clock without running frames, so only the readiness question can load. 130 loads
  // although the 70 s round loaded a video 59.9375 s before; 150 is 20 s after this reload and
  // does not, 191 is 61 s after it and does.
  EXPECT_EQ(At(130, [&] { EXPECT_FALSE(b->IsVideoReady()); }), (Strings{"isVideoReady", "loadVideo"}));
  EXPECT_EQ(At(150, [&] { b->IsVideoReady(); }), Strings{"isVideoReady"});
  EXPECT_EQ(At(191, [&] { b->IsVideoReady(); }), (Strings{"isVideoReady", "loadVideo"}));
  host->Answer("isVideoReady", engine::HostAnswer::Of(int32_t(1)));
  // 109 s have passed since the last reload, so it is the ready answer that prevents another.
  EXPECT_EQ(At(300, [&] { EXPECT_TRUE(b->IsVideoReady()); }), Strings{"isVideoReady"});
}

TEST_F(AdTest, OffThePhoneNothingIsLoadedOrShownAndReadinessIsFalse) {
  // Built without choosing a phone channel first, which leaves the bridge off the phone.
  BrenkSdk* b = Bridge();
  // Later than the waits stepped through in the channel table, so a running timer does not explain
  // the false answers.
  now = 500;
  b->ShowInterstitialAbsolutely();
  BrenkSdk::PlayFullVideoAbsolutely();
  EXPECT_FALSE(b->IsBigNativeAdReady());
  EXPECT_FALSE(b->IsVideoReady());
  EXPECT_FALSE(b->IsInterAdReady());
  b->UpdateLoadAds();
  EXPECT_TRUE(BrenkSdk::isNoAds);
}

}  // namespace
}  // namespace quom::test
