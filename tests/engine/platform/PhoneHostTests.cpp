// The phone host: the missing host fails every call, the simulated one answers from its profile,
// and messages and UI-thread runnables wait for the host's turn on the main thread.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/platform/PhoneHost.h"
#include "engine/platform/ScriptedPhoneHost.h"
#include "engine/platform/SimulatedPhoneHost.h"

namespace engine {
namespace {

class PhoneHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    PhoneHost::Reset();
  }
  void TearDown() override { PhoneHost::Reset(); }
};

class Listener : public Component, public HostMessageReceiver {
public:
  std::vector<std::string> heard;
  void OnHostMessage(const std::string& method, const std::string& argument) override {
    heard.push_back(method + ":" + argument);
  }
};

TEST_F(PhoneHostTest, WithoutAHostEveryCallFailsAndNothingIsOffered) {
  EXPECT_FALSE(PhoneHost::installed());
  PhoneHost& host = PhoneHost::Current();
  const HostAnswer a = host.CallStatic("isNoAds");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.failure.find("isNoAds"), std::string::npos);
  EXPECT_FALSE(host.CallActivity("showKefu").ok);
  EXPECT_FALSE(host.ApplicationMetaData().has_value());
  EXPECT_EQ(host.GetVibratorService(kVibratorService), nullptr);
  EXPECT_FALSE(host.ShowToast("x", kToastLong));
  EXPECT_EQ(host.ActivityHandle(), "null");
}

TEST_F(PhoneHostTest, AProfileGivesItsAnswersAndAWrongFieldKeepsItsDefaultWithALine) {
  HostProfile p;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ParseHostProfile(R"({"noAds": false, "sdkType": "GALLIN", "serviceId": "svc", "isCn": "yes",
                                   "analytics": {"key": "k", "channel": "c"}, "videoReady": false,
                                   "adSeconds": -1, "metaData": {"A": "1", "B": 2}, "later": true})",
                               p, error, &warnings));
  EXPECT_EQ(warnings.size(), 3u) << "isCn, adSeconds and metaData.B";
  SimulatedPhoneHost host(p);
  LogCapture log;
  struct Case {
    const char*          method;
    std::vector<HostArg> args;
    HostAnswer           answer;
  };
  const Case cases[] = {
      {"isNoAds", {}, HostAnswer::Of(false)},
      {"getSdkType", {}, HostAnswer::Of(std::string("GALLIN"))},
      {"getServiceId", {}, HostAnswer::Of(std::string("svc"))},
      {"getAnalysis", {}, HostAnswer::Of(std::string("k"))},
      {"isCn", {}, HostAnswer::Of(false)},
      {"isVideoReady", {}, HostAnswer::Of(int32_t(0))},
      {"isInterReady", {}, HostAnswer::Of(int32_t(1))},
      {"getMetaValue", {std::string("A")}, HostAnswer::Of(std::string("1"))},
      {"getMetaValue", {std::string("Z")}, HostAnswer::Of(std::string())},
      {"showBanner", {int32_t(1)}, HostAnswer::Void()},
  };
  for (const Case& c : cases) {
    const HostAnswer a = host.CallStatic(c.method, c.args);
    EXPECT_TRUE(a.ok) << c.method << ": " << a.failure;
    EXPECT_EQ(a.value, c.answer.value) << c.method;
  }
  EXPECT_TRUE(log.HasLine("[PhoneHost] showBanner: a banner at the bottom"));
  EXPECT_FALSE(host.CallStatic("noSuchMethod").ok);
  EXPECT_FALSE(host.CallStatic("getMetaValue").ok) << "it takes one text";
  EXPECT_FALSE(host.CallActivity("isNoAds").ok) << "a class method is no activity method";
  const auto bundle = host.ApplicationMetaData();
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->at("SDK_TYPE"), "GALLIN");
  EXPECT_EQ(bundle->at("ANALYTICS_CHANNEL"), "c");
  EXPECT_EQ(host.profile().adSeconds, 5.0f);
  ASSERT_NE(host.GetVibratorService(kVibratorService), nullptr);
  EXPECT_EQ(host.GetVibratorService("camera"), nullptr);

  HostProfile empty;
  ASSERT_TRUE(ParseHostProfile("{}", empty, error));
  SimulatedPhoneHost bare(empty);
  EXPECT_FALSE(bare.CallStatic("getServiceId").ok) << "no service id, the call fails";
  EXPECT_FALSE(bare.CallStatic("getSdkType").ok);
  EXPECT_TRUE(bare.CallStatic("isNoAds").ok);
}

TEST_F(PhoneHostTest, AnUnreadableProfileGivesNoHost) {
  HostProfile p;
  std::string error;
  for (const char* text : {"", "[1]", "{\"noAds\": ", "\"FARROW\""}) EXPECT_FALSE(ParseHostProfile(text, p, error)) << text;
  LogCapture log;
  EXPECT_EQ(SimulatedPhoneHost::Load("/no/such/host.json"), nullptr);
  EXPECT_TRUE(log.Contains("[PhoneHost] the host profile /no/such/host.json cannot be read"));
  EXPECT_TRUE(log.Contains("no host, ads off"));
}

TEST_F(PhoneHostTest, TheShippedProfileReadsWithoutALine) {
  LogCapture log;
  auto host = SimulatedPhoneHost::Load(QUOM_SOURCE_DIR "/content/settings/mobile/host.json");
  ASSERT_NE(host, nullptr);
  for (const LogLine& l : log.lines()) EXPECT_NE(l.level, LogLevel::ERROR) << l.text;
  EXPECT_EQ(host->profile().sdkType.value_or(""), "FARROW");
  EXPECT_EQ(host->profile().serviceId.value_or(""), "quom-desktop");
}

TEST_F(PhoneHostTest, MessagesAndRunnablesWaitForTheHostsTurnInTheFrame) {
  World world;
  Listener* bridge = GameObject::Create("BrenkSdk")->AddComponent<Listener>();
  auto host = std::make_shared<ScriptedPhoneHost>();
  PhoneHost::Install(host);
  EXPECT_TRUE(PhoneHost::installed());
  int ran = 0;
  host->RunOnUiThread([&] { ++ran; });
  std::thread([h = host] { h->SendMessage("BrenkSdk", "TestSuc", "a"); }).join();  // any thread may send
  host->SendMessage("Elsewhere", "TestSuc", "b");
  EXPECT_TRUE(bridge->heard.empty());
  EXPECT_EQ(ran, 0);
  LogCapture log;
  world.StepFrame(0.01f);
  EXPECT_EQ(bridge->heard, std::vector<std::string>{"TestSuc:a"});
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(log.Contains("[PhoneHost] message TestSuc for \"Elsewhere\": no such object takes messages"));
  world.StepFrame(0.01f);
  EXPECT_EQ(bridge->heard.size(), 1u) << "each message once";
}

// The simulated host's placeholders over a world's frames (no GL needed: the GUI still builds).
class SimulatedAdsTest : public PhoneHostTest {
protected:
  void SetUp() override {
    PhoneHostTest::SetUp();
    Input::Reset();
    HostProfile p;
    p.adSeconds = 2;
    host = std::make_shared<SimulatedPhoneHost>(p);
    PhoneHost::Install(host);
    bridge = GameObject::Create("BrenkSdk")->AddComponent<Listener>();
  }
  void TearDown() override {
    host.reset();
    PhoneHost::Reset();
    Input::Reset();
    ImmediateGui::Shutdown();
    PhoneHostTest::TearDown();
  }
  void Frames(float seconds) {
    for (float t = 0; t < seconds; t += 0.05f) world.StepFrame(0.05f);
  }
  // A tap at a point given from the screen's top-left corner.
  void Tap(float x, float yFromTop) {
    const float h = float(Input::windowSize().y);
    Input::SetMousePosition(Vector2(x, h - yFromTop));
    world.StepFrame(0.05f);
    Input::SetMouseButton(0, true);
    world.StepFrame(0.05f);
    Input::SetMouseButton(0, false);
    world.StepFrame(0.05f);
    world.StepFrame(0.05f);  // the message the tap sent arrives
  }
  World                               world;
  std::shared_ptr<SimulatedPhoneHost> host;
  Listener*                           bridge = nullptr;
};

TEST_F(SimulatedAdsTest, AVideoHoldsClicksWhileItPlaysAndARewardOneEndsWithTheRewardMessage) {
  LogCapture log;
  host->CallStatic("playVideo");
  EXPECT_TRUE(host->videoShowing());
  world.StepFrame(0.05f);
  Input::SetMouseButton(0, true);
  EXPECT_TRUE(Input::pointerBlocked());
  EXPECT_FALSE(Input::GetMouseButton(0)) << "the click is the video's";
  EXPECT_TRUE(Input::GetMouseButtonRaw(0));
  Input::SetMouseButton(0, false);
  Frames(2.1f);
  EXPECT_FALSE(host->videoShowing());
  EXPECT_FALSE(Input::pointerBlocked());
  EXPECT_TRUE(log.HasLine("[PhoneHost] playVideo: a reward-format video for 2 s"));
  EXPECT_TRUE(log.HasLine("[PhoneHost] playVideo: closed"));
  EXPECT_EQ(bridge->heard, std::vector<std::string>{"TestSuc:"});

  host->CallStatic("playFullVideo");
  Frames(2.1f);
  EXPECT_EQ(bridge->heard.size(), 1u) << "a full-screen video has no reward";
}

TEST_F(SimulatedAdsTest, ClosingABannerTellsTheBridgeAndClosingItFromTheGameDoesNot) {
  host->CallStatic("showBanner", {int32_t(0)});
  EXPECT_TRUE(host->bannerShowing());
  host->CallStatic("closeBanner");
  EXPECT_FALSE(host->bannerShowing());
  Frames(0.2f);
  EXPECT_TRUE(bridge->heard.empty());

  host->CallStatic("showBanner", {int32_t(0)});
  world.StepFrame(0.05f);
  const float w = float(Input::windowSize().x), h = float(Input::windowSize().y);
  const float bar = std::max(24.0f, h * 0.1f);
  Tap(w / 2, bar / 2);  // the banner itself: nothing
  EXPECT_TRUE(host->bannerShowing());
  Tap(w - bar / 2, bar / 2);  // its close mark
  EXPECT_FALSE(host->bannerShowing());
  EXPECT_EQ(bridge->heard, std::vector<std::string>{"UpdateLastClosedBannerTime:"});
}

TEST_F(SimulatedAdsTest, ADialogsButtonRunsItsListenerOnTheUiThreadAndToastsGoAfterThreeAndAHalfSeconds) {
  struct Pressed : DialogClickListener {
    std::vector<int>* log;
    void onClick(int, int which) override { log->push_back(which); }
  };
  std::vector<int> pressed;
  auto ok = std::make_shared<Pressed>();
  ok->log = &pressed;
  AlertDialogSpec dialog{"确认退出？", "确定", ok, "取消", nullptr};
  host->RunOnUiThread([&] { host->ShowAlertDialog(dialog); });
  world.StepFrame(0.05f);
  world.StepFrame(0.05f);
  EXPECT_EQ(host->dialogsShowing(), 1u);
  EXPECT_TRUE(Input::pointerBlocked());
  const float w = float(Input::windowSize().x), h = float(Input::windowSize().y);
  // The positive button sits at the lower right of the panel (0.25..0.75 wide, 0.3..0.7 high).
  Tap(w * 0.25f + w * 0.5f * 0.725f, h * 0.3f + h * 0.4f * 0.775f);
  EXPECT_EQ(pressed, std::vector<int>{kDialogButtonPositive});
  EXPECT_EQ(host->dialogsShowing(), 0u);
  EXPECT_FALSE(Input::pointerBlocked());

  EXPECT_TRUE(host->ShowToast("游戏将在1秒后关闭...", kToastLong));
  EXPECT_EQ(host->toastsShowing(), 1u);
  Frames(3.4f);
  EXPECT_EQ(host->toastsShowing(), 1u);
  Frames(0.2f);
  EXPECT_EQ(host->toastsShowing(), 0u);
}

}  // namespace
}  // namespace engine
