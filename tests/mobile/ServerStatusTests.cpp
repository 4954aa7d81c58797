// The server status fetch: a table of answers from a local HTTP server, what a failed, slow or
// oversized answer leaves, the encoded service id, the content's stand-in servers, and the
// version comparison.
#include "LocalHttpServer.h"
#include "engine/platform/Platform.h"
#include "mobile/MobileTestKit.h"
#include "mobile/ServerAnswers.h"

namespace quom::test {
namespace {

using Answer  = LocalHttpServer::Answer;
using Strings = std::vector<std::string>;

// Read once, for both the expected request paths and the table's records, so the matching rows
// still match when the application's version changes.
const std::string kVersion = engine::Platform::ApplicationVersion();

// Each row is one start on the phone: a new bridge fetches both answers and its fields are
// compared with the row. The ad status is 1 before an answer counts. A record with exactly this
// version and a true flag lifts it to 4, even after a failed first request.
TEST_F(BridgeTest, TheStatusAndTheRecordSetTheAdModeOverATableOfAnswers) {
  struct Case {
    const char*  name;
    Answer       status, info;
    int32_t      adStatus;
    std::string  version;  // "" for none
    bool         adTest, cheat, serviceTest;
  };
  // 71680 bytes, above the 65536 the fetch accepts. The body is all digits, so parsing it would
  // overflow to -1; the expected 1 shows it was dropped unparsed.
  const std::string big(70 * 1024, '1');
  // A failed request keeps 1, but an answered body that is no 32-bit number gives -1. 4294967300
  // is 2^32 + 4, so a parse that wrapped round would show up as 4.
  const Case cases[] = {
      {"frequent ads", {200, "4"}, {200, "null,false"}, 4, "", false, true, false},
      {"the exact version and true: service test", {200, "1\n"}, {200, kVersion + ",true\n"}, 4, kVersion, true, true,
       true},
      {"another version", {200, "1"}, {200, "0.0.9,true"}, 1, "0.0.9", true, false, false},
      {"the version with false", {200, "1"}, {200, kVersion + ",false"}, 1, kVersion, false, false, false},
      {"a null version keeps its place", {200, "1"}, {200, "null,true"}, 1, "", true, false, false},
      {"only a version", {200, "1"}, {200, kVersion}, 1, kVersion, false, false, false},
      {"a flag in any case", {200, "1"}, {200, kVersion + ",TRUE"}, 4, kVersion, true, true, true},
      {"a flag that is no word", {200, "1"}, {200, kVersion + ",yes"}, 1, kVersion, false, false, false},
      {"not a number", {200, "four"}, {200, "null,false"}, -1, "", false, false, false},
      {"beyond 32 bits", {200, "4294967300"}, {200, "null,false"}, -1, "", false, false, false},
      {"status 3", {200, " 3 "}, {200, ""}, 3, "", false, false, false},
      {"a failed first request keeps 1, the second is made", {500, "4"}, {200, kVersion + ",true"}, 4, kVersion, true,
       true, true},
      {"too large", {200, big}, {200, "null,false"}, 1, "", false, false, false},
      {"a slow first answer times out", {200, "4", true}, {200, "null,true"}, 1, "", true, false, false},
      {"a failed second request sets nothing", {200, "1"}, {404, kVersion + ",true"}, 1, "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    LocalHttpServer server([&](const std::string& target) {
      return target.rfind("/game/getAdEnable/", 0) == 0 ? c.status : c.info;
    });
    // Has to be in place before Bridge(), because creating the bridge starts the fetch.
    BrenkSdk::adServerOverride = server.address();
    Phone("FARROW", "quom-test");
    engine::LogCapture log;
    BrenkSdk* bridge = Bridge();
    ASSERT_TRUE(FinishStatus(bridge));
    // Compares the whole list in order, so a retry, or a second request dropped after a failed
    // first, would show.
    EXPECT_EQ(server.targets(), (Strings{"/game/getAdEnable/quom-test/" + kVersion, "/game/getInfo/quom-test"}));
    EXPECT_EQ(bridge->serviceAdStatus, c.adStatus);
    EXPECT_EQ(bridge->serviceGameVersion.value_or(""), c.version);
    EXPECT_EQ(bridge->serviceIsAdTest, c.adTest);
    EXPECT_EQ(bridge->IsCheat(), c.cheat);
    EXPECT_EQ(bridge->serviceTestBegan, c.serviceTest);
    EXPECT_FALSE(bridge->IsServiceTest()) << "service test moves the status to 4";
    // Only transport failures count here: "four" arrives with status 200, so that row still
    // expects the id line.
    const bool firstFailed = c.status.status != 200 || c.status.hold || c.status.body.size() > 65536;
    EXPECT_EQ(log.Contains("[BrenkSdk] server request /game/getAdEnable/quom-test/" + kVersion + " failed"), firstFailed);
    if (!firstFailed) {
      EXPECT_TRUE(log.Contains("fuwuqi_id = quom-test"));
    }
    if (c.info.status == 200) {
      EXPECT_TRUE(log.HasLine("serviceId=quom-test    getInfo=" + std::string(TrimSpace(c.info.body))));
    }
    server.Release();
    engine::Destroy(bridge->gameObject());
  }
}

// The slashes become %2F and the space %20 while the dots stay, so "a/../b c" cannot climb out of
// its place in the path.
TEST_F(BridgeTest, AServiceIdFromOutsideStaysOnePathSegmentAndNoIdAsksNothing) {
  LocalHttpServer server([](const std::string&) { return Answer{200, "1"}; });
  BrenkSdk::adServerOverride = server.address();
  Phone("FARROW", "a/../b c");
  BrenkSdk* bridge = Bridge();
  ASSERT_TRUE(FinishStatus(bridge));
  EXPECT_EQ(server.targets(), (Strings{"/game/getAdEnable/a%2F..%2Fb%20c/" + kVersion, "/game/getInfo/a%2F..%2Fb%20c"}));

  // Two ways to have no id: "" is a host answer that is empty, nullptr makes the host call itself
  // fail.
  for (const char* id : std::vector<const char*>{"", nullptr}) {
    ResetProcessState();
    BrenkSdk::adServerOverride = server.address();
    Phone("FARROW", id);
    BrenkSdk* none = Bridge();
    EXPECT_FALSE(none->statusRoutine.Running());
    world->RunFor(0.1f);
    EXPECT_EQ(none->serviceAdStatus, 1);
  }
  EXPECT_EQ(server.targets().size(), 2u) << "no request without a service id";
}

TEST_F(BridgeTest, TheContentServersAnswerForThisVersion) {
  struct Case {
    const char* folder;
    int32_t     status;
    bool        cheat, serviceTest;
  };
  for (const Case& c : {Case{"normal", 1, false, false}, Case{"frequent", 4, true, false},
                        Case{"service-test", 4, true, true}}) {
    SCOPED_TRACE(c.folder);
    ResetProcessState();
    Phone("FARROW", "quom-desktop");
    BrenkSdk* bridge = Bridge([&](BrenkSdk& b) { b.m_serverAddress = std::string("file://settings/mobile/servers/") + c.folder; });
    ASSERT_TRUE(FinishStatus(bridge));
    EXPECT_EQ(bridge->serviceAdStatus, c.status);
    EXPECT_EQ(bridge->IsCheat(), c.cheat);
    EXPECT_EQ(bridge->serviceTestBegan, c.serviceTest);
    engine::Destroy(bridge->gameObject());
  }
}

TEST(ServerAnswers, VersionsCompareByWholeNumberParts) {
  struct Case {
    std::optional<std::string> a, b;
    int                        result;
  };
  // 1, -1 and 0 order two versions, 2 means a different number of parts and 3 that one side is
  // absent or unreadable. Parts compare as numbers: 10 beats 9 although "10" sorts before "9" as
  // text, and "01" equals "1".
  const Case cases[] = {
      {"1.2.10", "1.2.9", 1}, {"1.2.9", "1.2.10", -1}, {"1.2", "1.2.0", 2}, {"1.a", "1.0", 3},
      {"2.0", "2.0", 0},      {std::nullopt, "1", 3}, {"1", std::nullopt, 3}, {"", "", 3},
      {"1..2", "1.0.2", 3},   {"01.2", "1.2", 0},     {"99999999999", "1", 3}, {"-1.0", "1.0", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareAppVersion(c.a, c.b), c.result) << c.a.value_or("(none)") << " vs " << c.b.value_or("(none)");
}

}  // namespace
}  // namespace quom::test
