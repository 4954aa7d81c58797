// The bridge's start-up: off the phone, on it without a host, on it with one (the calls it makes
// in order and what their failures leave), and a second bridge of a later scene.
#include <functional>

#include "LocalHttpServer.h"
#include "mobile/MobileTestKit.h"
#include "mobile/ads/Gallin.h"

namespace quom::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(BridgeTest, OffThePhoneTheMissingHostTurnsAdsOffAndNothingElseIsAsked) {
  // The server is here to prove that it is not contacted. Its reply of "4" differs from the status
  // 1 expected in the summary, so a fetch would show there as well as in the list of targets.
  LocalHttpServer server([](const std::string&) { return LocalHttpServer::Answer{200, "4"}; });
  BrenkSdk::adServerOverride = server.address();
  engine::LogCapture log;
  BrenkSdk* bridge = Bridge();
  // Gives a fetch started by mistake time to arrive before the list of targets is checked.
  world->RunFor(0.2f);
  // With no host to ask, reading the ads switch fails, and the failure itself sets ads off. The
  // second line reports the value that results.
  EXPECT_TRUE(log.HasLine("catched a exception !!! isNoAds=true"));
  EXPECT_TRUE(log.HasLine("isNoAds=True"));
  EXPECT_FALSE(log.Contains("try getSdkType Failed")) << "the channel is read on the phone only";
  EXPECT_TRUE(BrenkSdk::isNoAds);
  EXPECT_EQ(bridge->sdkType, AdSdkType::NONE);
  EXPECT_FALSE(bridge->serviceId.has_value());
  EXPECT_FALSE(engine::Analytics::started());
  EXPECT_TRUE(server.targets().empty());
  EXPECT_EQ(bridge->gameObject()->name(), "BrenkSdk");
  EXPECT_EQ(bridge->Summary(),
            "[BrenkSdk] summary: channel NONE, ads off, service id none, status 1, version none, ad test false, "
            "forced-ad mode off, service test off");

  // A host that answers off the phone is asked the ads switch only.
  ResetProcessState();
  // The test keeps its own shared pointer to the host so that it can read the recorded calls after
  // installing it.
  auto answering = std::make_shared<engine::ScriptedPhoneHost>();
  answering->Answer("isNoAds", engine::HostAnswer::Of(false));
  engine::PhoneHost::Install(answering);
  BrenkSdk* second = Bridge();
  // Having a host is not enough for the rest of start-up. The channel depends on the platform, so
  // it stays NONE here although ads are on.
  EXPECT_EQ(answering->Names(), Strings{"isNoAds"});
  EXPECT_FALSE(BrenkSdk::isNoAds);
  EXPECT_EQ(second->sdkType, AdSdkType::NONE);
}

TEST_F(BridgeTest, OnThePhoneWithoutAHostAdsAreOffAndTheChannelIsTriedFromTheMetaData) {
  // The platform says phone but no host is installed, so start-up goes on to the channel step,
  // which the off-phone case skips, and fails there too.
  engine::AppPlatform::SetPlatform(engine::RuntimePlatform::ANDROID);
  engine::LogCapture log;
  BrenkSdk* bridge = Bridge();
  EXPECT_TRUE(log.HasLine("catched a exception !!! isNoAds=true"));
  EXPECT_TRUE(log.HasLine("isNoAds=True"));
  EXPECT_TRUE(log.HasLine("try getSdkType Failed"));
  EXPECT_TRUE(log.Contains("[BrenkSdk] host class null, activity null"));
  EXPECT_EQ(bridge->sdkType, AdSdkType::NONE);
  // Ads are off and there is no service id, so no status fetch was ever started and the handle is
  // empty.
  EXPECT_FALSE(bridge->statusRoutine.valid());
}

TEST_F(BridgeTest, OnThePhoneTheStartUpAsksInOrderAndEachFailureHasItsFallback) {
  using Script = std::function<void(engine::ScriptedPhoneHost&)>;
  // One start-up: the channel the phone reports, the changes to the host's script, and what must
  // follow. The calls list is compared in full, so an extra, missing or reordered host call fails
  // the case.
  struct Case {
    const char* name;
    const char* channel;
    Script      script;
    Strings     calls;
    AdSdkType   sdkType;
    bool        noAds;
    bool        serviceId;
    bool        analytics;
  };
  // Analytics needs both parts: a channel from the meta-data and a key from the host. Cases below
  // take away one or both. Without the channel the key is not asked for, and with an empty key
  // nothing starts.
  const auto analyticsOn = [](engine::ScriptedPhoneHost& h) {
    h.metaData = std::map<std::string, std::string>{{"ANALYTICS_CHANNEL", "store"}};
    h.Answer("getAnalysis", engine::HostAnswer::Of(std::string("app-key")));
  };
  // The ads switch decides how far start-up goes. When it is off, or fails and so counts as off,
  // the channel is still asked but getServiceId is skipped, so PELLOW ends after two calls with no
  // service id. When it is on, the service id follows, then whatever the channel or the meta-data
  // calls for.
  const Case cases[] = {
      {"ads on", "FARROW", analyticsOn, {"isNoAds", "getSdkType", "getServiceId", "getAnalysis"}, AdSdkType::FARROW,
       false, true, true},
      {"GALLIN asks for its three minutes", "GALLIN",
       [](engine::ScriptedPhoneHost& h) { h.Answer("requireThreeMinutes", engine::HostAnswer::Of(true)); },
       {"isNoAds", "getSdkType", "getServiceId", "requireThreeMinutes"}, AdSdkType::GALLIN, false, true, false},
      {"no analytics channel, no analytics key asked", "HOLT", {}, {"isNoAds", "getSdkType", "getServiceId"},
       AdSdkType::HOLT, false, true, false},
      {"an empty analytics key starts nothing", "HOLT",
       [](engine::ScriptedPhoneHost& h) { h.metaData = std::map<std::string, std::string>{{"ANALYTICS_CHANNEL", "s"}}; },
       {"isNoAds", "getSdkType", "getServiceId", "getAnalysis"}, AdSdkType::HOLT, false, true, false},
      {"a failing channel call with ads on reads the meta-data", "FARROW",
       [](engine::ScriptedPhoneHost& h) {
         // The meta-data names JUNIPER while the phone is set to FARROW, so the resulting channel
         // shows which source was used.
         h.Fail("getSdkType");
         h.metaData = std::map<std::string, std::string>{{"SDK_TYPE", "JUNIPER"}};
       },
       {"isNoAds", "getSdkType", "getServiceId"}, AdSdkType::JUNIPER, false, true, false},
      {"an unknown channel stays NONE", "MOONLIGHT", {}, {"isNoAds", "getSdkType", "getServiceId"}, AdSdkType::NONE,
       false, true, false},
      {"no service id", "FARROW", [](engine::ScriptedPhoneHost& h) { h.Fail("getServiceId"); },
       {"isNoAds", "getSdkType", "getServiceId"}, AdSdkType::FARROW, false, false, false},
      {"a failing ads switch turns ads off", "PELLOW", [](engine::ScriptedPhoneHost& h) { h.Fail("isNoAds"); },
       {"isNoAds", "getSdkType"}, AdSdkType::PELLOW, true, false, false},
      {"ads off asks the channel only", "CORVEL",
       [](engine::ScriptedPhoneHost& h) { h.Answer("isNoAds", engine::HostAnswer::Of(true)); },
       {"isNoAds", "getSdkType"}, AdSdkType::CORVEL, true, false, false},
      {"ads off with a failing channel call reads the meta-data", "CORVEL",
       [](engine::ScriptedPhoneHost& h) {
         // The same fallback with ads off: KESTLE can only come from the meta-data, since the
         // phone was set to CORVEL.
         h.Answer("isNoAds", engine::HostAnswer::Of(true));
         h.Fail("getSdkType");
         h.metaData = std::map<std::string, std::string>{{"SDK_TYPE", "KESTLE"}};
       },
       {"isNoAds", "getSdkType"}, AdSdkType::KESTLE, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    engine::ScriptedPhoneHost& h = Phone(c.channel);
    // Runs after Phone, so that it can override the phone's default answers, and before Bridge,
    // which asks for them at once. An empty script is skipped because calling an empty
    // std::function throws.
    if (c.script) c.script(h);
    engine::LogCapture log;
    // The address leads nowhere, so the status fetch can start without touching a network. No
    // frame is stepped before the checks, so a fetch that was started still counts as running.
    BrenkSdk* bridge = Bridge([](BrenkSdk& b) { b.m_serverAddress = "file://no-such-server"; });
    EXPECT_EQ(h.Names(), c.calls);
    EXPECT_EQ(bridge->sdkType, c.sdkType);
    EXPECT_EQ(BrenkSdk::isNoAds, c.noAds);
    EXPECT_EQ(bridge->serviceId.has_value(), c.serviceId);
    EXPECT_EQ(bridge->statusRoutine.Running(), c.serviceId) << "the status is fetched with a service id only";
    EXPECT_EQ(engine::Analytics::started(), c.analytics);
    // Compared with the flag rather than expected to be true, so in cases without analytics the
    // line must be absent.
    EXPECT_EQ(log.HasLine("InitAnalysis!!!!!!!!!  analysisId=app-key"), c.analytics);
    EXPECT_EQ(log.HasLine("[Analytics] started: app key app-key, channel store"), c.analytics);
    EXPECT_EQ(log.HasLine(std::string("isNoAds=") + (c.noAds ? "True" : "False")), true);
    if (c.sdkType == AdSdkType::GALLIN) {
      EXPECT_TRUE(Gallin::requireThreeMinutes);
    }
    if (std::string(c.channel) == "MOONLIGHT") {
      EXPECT_TRUE(log.Contains("\"MOONLIGHT\" is not known"));
    }
    engine::Destroy(bridge->gameObject());
    // Lets the destroyed bridge leave the world before the next round creates its own.
    world->StepFrame(0.01f);
  }
}

TEST_F(BridgeTest, ASecondBridgeOfALaterSceneDestroysItselfAndLeavesTheFirstAsItWas) {
  engine::ScriptedPhoneHost& h = Phone("GALLIN");
  BrenkSdk* first = Bridge([](BrenkSdk& b) { b.m_serverAddress = "file://no-such-server"; });
  // The first bridge's status fetch has to end here; a result arriving later could overwrite the
  // value set on the next line.
  FinishStatus(first);
  // A value other than the initial 1, so a reset caused by the second bridge would be noticed.
  first->serviceAdStatus = 3;
  h.ClearCalls();
  BrenkSdk* second = Bridge();
  EXPECT_TRUE(h.calls.empty()) << "the copy asks the host nothing";
  EXPECT_EQ(BrenkSdk::Instance(), first);
  // The second bridge is already marked as destroyed but its object can still be read. The checks
  // on it therefore come before the frame, after which a single object of that name is left.
  EXPECT_TRUE(second->gameObject()->isDestroyed());
  EXPECT_EQ(first->sdkType, AdSdkType::GALLIN);
  EXPECT_EQ(first->serviceAdStatus, 3);
  EXPECT_FALSE(second->statusRoutine.valid());
  world->StepFrame(0.01f);
  EXPECT_EQ(engine::GameObject::FindAll("BrenkSdk").size(), 1u);
}

}  // namespace
}  // namespace quom::test
