// What the bridge offers the port's scenes and the host: permissions and their result messages,
// the other host messages, toasts and the exit dialog on the host's UI thread, vibration, the
// channel-bound services, and the dp/px conversions.
#include "engine/render/Graphics.h"
#include "mobile/MobileTestKit.h"
#include "mobile/UIUtils.h"
#include "mobile/ads/Farrow.h"

namespace quom::test {
namespace {

using Strings    = std::vector<std::string>;
using Permission = BrenkSdk::Permission;

// The callbacks capture this, so a Counts must outlive each request that holds its callbacks and
// must stay at its address. A copy would count nothing: callbacks taken earlier keep writing to
// the original.
struct Counts {
  int granted = 0, denied = 0;
  std::function<void()> Granted() { return [this] { ++granted; }; }
  std::function<void()> Denied() { return [this] { ++denied; }; }
};

TEST_F(BridgeTest, OffTheBellowChannelAPermissionIsGrantedAtOnceWithoutAskingTheHost) {
  // The bridge is a process-wide instance, and a second one destroys itself at start-up. Each
  // round therefore resets the process state, sets up its phone and only then creates the bridge,
  // which it destroys again at the end.
  for (const char* channel : {"FARROW", "GALLIN", "NONE"}) {
    ResetProcessState();
    engine::ScriptedPhoneHost& h = Phone(channel);
    BrenkSdk* bridge = Bridge();
    Counts c;
    bridge->RequestPermission(Permission::CAMERA, c.Granted(), c.Denied());
    EXPECT_EQ(c.granted, 1) << channel;
    EXPECT_EQ(h.Count("requestPermission"), 0u) << channel;
    bridge->RequestPermission(Permission::CAMERA, nullptr, nullptr);  // no callbacks: nothing to call
    engine::Destroy(bridge->gameObject());
  }
}

TEST_F(BridgeTest, OnBellowTheHostAnswersOrItsResultMessageCompletesTheRequestOnce) {
  engine::ScriptedPhoneHost& h = Phone("BELLOW");
  BrenkSdk* bridge = Bridge();
  Counts now;
  // The answer has to be scripted before the request, because the host replies within the call.
  // True means the permission is already held, so the callback runs inside RequestPermission.
  h.Answer("requestPermission", engine::HostAnswer::Of(true));
  bridge->RequestPermission(Permission::CAMERA, now.Granted(), now.Denied());
  EXPECT_EQ(now.granted, 1);
  // An assertion that ends the test, since the next lines read the kind and the arguments of this
  // very call.
  ASSERT_EQ(h.calls.back().method, "requestPermission");
  EXPECT_EQ(h.calls.back().kind, engine::HostCallKind::ACTIVITY);
  EXPECT_EQ(std::get<std::string>(h.calls.back().args.at(0)), "CAMERA");
  // A request answered at once leaves no entry behind, so a late result message would find nothing
  // to call.
  EXPECT_TRUE(bridge->permissionCallbacks.empty());

  // Asked, not yet granted: the request waits for the host's message; a newer one replaces it.
  h.Answer("requestPermission", engine::HostAnswer::Of(false));
  Counts older, later;
  // Both requests name CAMERA, and pending requests are kept by permission, so the second takes
  // the place of the first instead of joining it. The size of 1 below shows this.
  bridge->RequestPermission(Permission::CAMERA, older.Granted(), older.Denied());
  bridge->RequestPermission(Permission::CAMERA, later.Granted(), later.Denied());
  ASSERT_EQ(bridge->permissionCallbacks.size(), 1u);

  // One message from the host and the state expected once it is delivered. The denied field is a
  // running total for the later request, not the change made by this step, and a null line means
  // that no log text is checked.
  struct Step {
    const char* message;
    bool        pendingAfter;
    int         denied;
    const char* line;
  };
  // The steps share one pending request, so their order matters. The four malformed messages come
  // first and must leave it waiting. Then "CAMERA,FALSE" is read without regard to case, removes
  // the entry and raises denied from 0 to 1. The repeated "CAMERA,false" finds no entry, so denied
  // stays at 1 and a line is logged.
  const Step steps[] = {
      {"CAMERA,true,again", true, 0, "is not two parts"},
      {"CAMERA", true, 0, "is not two parts"},
      {"CAMRA,true", true, 0, "names no permission or no true/false"},
      {"CAMERA,maybe", true, 0, "names no permission or no true/false"},
      {"CAMERA,FALSE", false, 1, nullptr},
      {"CAMERA,false", false, 1, "permissionCallback doesn't contains permission:CAMERA"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    // A new capture for each step, so that a line logged for an earlier message cannot satisfy
    // this one; neighbouring steps expect the same text.
    engine::LogCapture log;
    h.SendMessage("BrenkSdk", "OnPermissionResult", s.message);
    world->StepFrame(0.01f);  // the host's turn delivers it
    EXPECT_EQ(bridge->permissionCallbacks.size(), s.pendingAfter ? 1u : 0u);
    EXPECT_EQ(later.denied, s.denied);
    if (s.line) {
      EXPECT_TRUE(log.Contains(s.line));
    }
  }
  // The counters only go up, so a sum of 0 proves that each of the three is 0.
  EXPECT_EQ(older.granted + older.denied + later.granted, 0) << "the replaced request is never called";

  // A host that fails the request cannot answer it later: denied at once.
  h.Fail("requestPermission");
  Counts failed;
  bridge->RequestPermission(Permission::CAMERA, failed.Granted(), failed.Denied());
  EXPECT_EQ(failed.denied, 1);
  EXPECT_TRUE(bridge->permissionCallbacks.empty());
}

TEST_F(BridgeTest, HostMessagesReachTheBridgeByNameAndUnknownOnesAreLogged) {
  engine::ScriptedPhoneHost& h = Phone("FARROW");
  // The returned pointer is not needed: messages find the bridge through the name of its game
  // object, "BrenkSdk".
  Bridge();
  // A fixed clock makes the recorded banner time an exact value to compare with.
  BrenkSdk::SetClock([] { return 42.0; });
  engine::LogCapture log;
  h.SendMessage("BrenkSdk", "TestSuc", "");
  h.SendMessage("BrenkSdk", "UpdateLastClosedBannerTime", "ignored");
  h.SendMessage("BrenkSdk", "Frobnicate", "x");
  h.SendMessage("Nobody", "TestSuc", "");
  // Messages wait in the host's queue until a frame runs, so nothing can be checked before this
  // step.
  world->StepFrame(0.01f);
  EXPECT_TRUE(log.HasLine("watch video TestSuc====================="));
  EXPECT_TRUE(log.HasLine("********* UpdateLastClosedBannerTime"));
  EXPECT_EQ(Farrow::last_closed_banner_time, 42.0);
  EXPECT_TRUE(log.Contains("[BrenkSdk] unknown host message \"Frobnicate\""));
  EXPECT_TRUE(log.Contains("[PhoneHost] message TestSuc for \"Nobody\""));
  // TestSuc was sent twice, but the one addressed to "Nobody" must not reach the bridge, so its
  // handler logs once.
  EXPECT_EQ(log.Count("watch video TestSuc"), 1u);
  // The unknown method and the unknown receiver are taken off the queue too, rather than being
  // tried again in the next frame.
  EXPECT_EQ(h.pendingMessages(), 0u);
}

TEST_F(BridgeTest, ToastsAndTheExitDialogRunOnTheHostsUiThreadAndOnlyThere) {
  engine::ScriptedPhoneHost& h = Phone("FARROW");
  // The bridge reads the ads switch during start-up, so this answer must be in place before
  // Bridge() runs.
  h.Answer("isNoAds", engine::HostAnswer::Of(true));
  BrenkSdk* bridge = Bridge();
  // With the UI thread held, posted work stays queued. The empty lists below would fail if a toast
  // or dialog were shown directly from the calling thread.
  h.holdUiThread = true;
  BrenkSdk::showToast("游戏将在1秒后关闭...");
  bridge->OnQuitGame();  // ads off: the bridge's own exit dialog
  EXPECT_TRUE(h.toasts.empty());
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_EQ(h.Count("quitGame"), 0u);
  h.RunUiThread();
  EXPECT_EQ(h.toasts, Strings{"游戏将在1秒后关闭..."}) << "a long toast";
  ASSERT_EQ(h.dialogs.size(), 1u);
  EXPECT_EQ(h.dialogs[0].title, "确认退出？");
  EXPECT_EQ(h.dialogs[0].positiveText, "确定");
  EXPECT_EQ(h.dialogs[0].negativeText, "取消");
  // The same dialog is pressed twice, first with the button that must not exit and then with the
  // one that must. The final list holds a single exit with code 0, so the cancel added nothing.
  EXPECT_TRUE(h.Press(0, engine::kDialogButtonNegative));
  EXPECT_TRUE(h.exits.empty());
  EXPECT_TRUE(h.Press(0, engine::kDialogButtonPositive));
  EXPECT_EQ(h.exits, std::vector<int>{0});

  // A toast the host cannot show is logged; off the phone nothing is posted at all.
  h.toastFails = true;
  engine::LogCapture log;
  BrenkSdk::showToast("x");
  h.RunUiThread();
  EXPECT_TRUE(log.Contains("[BrenkSdk] the toast could not be shown: x"));
  // The platform changes while the same bridge lives on, which shows that it is looked up at each
  // call and not remembered from start-up.
  engine::AppPlatform::SetPlatform(engine::RuntimePlatform::LINUX_PLAYER);
  // Toasts must work again here. Otherwise "y" would be missing from the list even if it had been
  // posted, and the count of 1 would prove nothing.
  h.toastFails = false;
  BrenkSdk::showToast("y");
  bridge->OnQuitGame();
  h.RunUiThread();
  EXPECT_EQ(h.toasts.size(), 1u);
  EXPECT_EQ(h.dialogs.size(), 1u);
}

TEST_F(BridgeTest, WithAdsOnTheHostRunsItsOwnExitAndOnlyGallinVibrates) {
  struct Case {
    const char* channel;
    size_t      vibrations;
  };
  // The expected number is how many vibrations reach the device after one PlayVibrate call. The
  // other channels drop the request, yet their StopVibrate still cancels.
  for (const Case c : {Case{"GALLIN", 1}, Case{"FARROW", 0}, Case{"HOLT", 0}}) {
    ResetProcessState();
    engine::ScriptedPhoneHost& h = Phone(c.channel);
    BrenkSdk* bridge = Bridge();
    bridge->OnQuitGame();
    EXPECT_EQ(h.Count("quitGame"), 1u);
    bridge->PlayVibrate(250);
    bridge->StopVibrate();
    EXPECT_EQ(h.vibrator->vibrations.size(), c.vibrations) << c.channel;
    EXPECT_EQ(h.vibrator->cancels, 1) << "stopping works on every channel";
    if (c.vibrations) {
      EXPECT_EQ(h.vibrator->vibrations[0], 250);
    }
    h.vibrator->present = false;
    bridge->PlayVibrate(250);
    // The list keeps what was there before: on GALLIN it still holds the one entry from the call
    // made while a vibrator was present.
    EXPECT_EQ(h.vibrator->vibrations.size(), c.vibrations) << "no vibrator, no vibration";
    engine::Destroy(bridge->gameObject());
  }
}

TEST_F(BridgeTest, ChannelBoundServicesCallTheHostOnTheirChannelsOnly) {
  // One service call on one channel. A null method expects no host call at all, and a null error
  // leaves the log unchecked, so a service may also decline in silence, as ShowKefu does on
  // CORVEL.
  struct Case {
    const char*                     channel;
    std::function<void(BrenkSdk&)> call;
    const char*                     method;  // nullptr: no host call
    const char*                     error;
  };
  const Case cases[] = {
      {"CORVEL", [](BrenkSdk&) { BrenkSdk::JumpLeisureSubject(); }, "jumpLeisureSubject", nullptr},
      {"ISKRA", [](BrenkSdk&) { BrenkSdk::JumpLeisureSubject(); }, "jumpLeisureSubject", nullptr},
      {"FARROW", [](BrenkSdk&) { BrenkSdk::JumpLeisureSubject(); }, nullptr,
       "JumpLeisureSubject Failed !   CurrentSdkType==FARROW"},
      {"KESTLE", [](BrenkSdk& b) { b.showPersonalProtection(); }, "showPersonalProtection", nullptr},
      {"HOLT", [](BrenkSdk& b) { b.showPersonalProtection(); }, nullptr, nullptr},
      {"ISKRA", [](BrenkSdk& b) { b.SetGameRightBtn(0.5f, 0.25f); }, "setGameRightBtn", nullptr},
      {"CORVEL", [](BrenkSdk& b) { b.ShowKefu(); }, nullptr, nullptr},
      {"ISKRA", [](BrenkSdk& b) { b.ShowSplashAd(); }, "showSplashAd", nullptr},
      {"HOLT", [](BrenkSdk& b) { b.ShowYinSiContents(); }, "showPrivacyInGame", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + (c.method ? c.method : "-"));
    ResetProcessState();
    engine::ScriptedPhoneHost& h = Phone(c.channel);
    BrenkSdk* bridge = Bridge();
    // Start-up has already asked the host for the ads switch and the channel. Dropping those calls
    // lets the name list be compared with the one service call alone.
    h.ClearCalls();
    engine::LogCapture log;
    c.call(*bridge);
    EXPECT_EQ(h.Names(), c.method ? Strings{c.method} : Strings{});
    if (c.method && std::string(c.method) == "setGameRightBtn") {
      EXPECT_EQ(engine::DescribeHostArgs(h.calls[0].args), "(0.5, 0.25)");
    }
    if (c.error) {
      EXPECT_TRUE(log.HasLine(c.error));
    }
    engine::Destroy(bridge->gameObject());
  }

  // Without a bridge the leisure page says so; with ads off the meta value is empty, unasked.
  world->StepFrame(0.01f);
  engine::LogCapture log;
  BrenkSdk::JumpLeisureSubject();
  EXPECT_TRUE(log.HasLine("JumpLeisureSubject Failed ! Instance==null"));
  ResetProcessState();
  engine::ScriptedPhoneHost& h = Phone("FARROW");
  h.Answer("getMetaValue", engine::HostAnswer::Of(std::string("v")));
  BrenkSdk* bridge = Bridge();
  EXPECT_EQ(bridge->GetMetaValue("TAG"), "v");
  // The host would still answer "v", so an empty value together with an empty call list shows that
  // the switch is tested before the host is asked.
  BrenkSdk::isNoAds = true;
  h.ClearCalls();
  EXPECT_EQ(bridge->GetMetaValue("TAG"), "");
  EXPECT_TRUE(h.calls.empty());
}

TEST_F(BridgeTest, DensityIndependentPixelsRoundHalvesToEvenAndAnUnknownDpiCountsAs160) {
  struct Case {
    float dpi, value;
    int   dp2px, px2dp;
  };
  // The scale is dpi / 160: dp2px multiplies by it and px2dp divides by it. The rows with halves
  // tell rounding to even from rounding up: at 240 dpi the scale is 1.5, so 1 gives 1.5 and goes
  // up to 2, while 3 gives 4.5 and goes down to 4.
  const Case cases[] = {
      {240, 1, 2, 1},    // 1.5 -> 2; 0.667 -> 1
      {400, 1, 2, 0},    // 2.5 -> 2; 0.4 -> 0
      {400, 3, 8, 1},    // 7.5 -> 8; 1.2 -> 1
      {240, 3, 4, 2},    // 4.5 -> 4; 2
      {160, 7, 7, 7},
      {0, 7, 7, 7},      // unknown: 160
      {320, -1.25f, -2, -1},  // -2.5 -> -2; -0.625 -> -1
  };
  for (const Case& c : cases) {
    engine::Graphics::SetScreenDpi(c.dpi);
    EXPECT_EQ(UIUtils::dp2px(c.value), c.dp2px) << c.dpi << " dpi, " << c.value;
    EXPECT_EQ(UIUtils::px2dp(c.value), c.px2dp) << c.dpi << " dpi, " << c.value;
  }
  // At 160 dpi the scale is 1, so both extreme values reach the conversion to int unchanged. A
  // plain cast of either is undefined in C++, hence the fixed results: 0 for NaN and the largest
  // int for a value beyond the range.
  engine::Graphics::SetScreenDpi(160);
  EXPECT_EQ(UIUtils::dp2px(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(UIUtils::dp2px(1e30f), std::numeric_limits<int>::max());
}

TEST_F(BridgeTest, SdkInfoTravelsAsAMapOfNames) {
  const SdkInfo info(AdSdkType::JUNIPER, true);
  const auto dict = info.toDict();
  EXPECT_EQ(dict.at("sdkType"), "JUNIPER");
  EXPECT_EQ(dict.at("noAd"), "True");
  // The two fields are read with different strictness. The flag ignores case, so "tRuE" is true,
  // but "1" is false. The channel name must match exactly, so "juniper" becomes NONE. Bad text
  // gives these defaults instead of an error.
  const SdkInfo back = SdkInfo::toSdkInfo({{"sdkType", "JUNIPER"}, {"noAd", "tRuE"}});
  EXPECT_EQ(back.sdkType, AdSdkType::JUNIPER);
  EXPECT_TRUE(back.noAd);
  const SdkInfo bad = SdkInfo::toSdkInfo({{"sdkType", "juniper"}, {"noAd", "1"}});
  EXPECT_EQ(bad.sdkType, AdSdkType::NONE);
  EXPECT_FALSE(bad.noAd);
}

}  // namespace
}  // namespace quom::test
