// Requests done on a worker: answers, refusals, timeouts, the body cap, encoded paths, file
// reads, and a request nobody waits for any more.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LocalHttpServer.h"
#include "engine/core/Core.h"
#include "engine/io/Request.h"

namespace engine {
namespace {

using quom::test::LocalHttpServer;

// Adds nothing to Component; it is there so that a test has something to start a routine on.
class Waiter : public Component {};

// Waits (wall clock, at most 10 s) until the request is done.
bool Finish(const std::shared_ptr<Request>& r) {
  // Polls with a limit, so a request that gets stuck fails the caller's assertion instead of
  // hanging the run.
  for (int i = 0; i < 10000 && !r->IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return r->IsDone();
}

// Short limits keep the failing cases quick: a held answer costs about 0.3 s. The default cap is
// 64 << 10 = 65536 bytes, far more than the small answers here need.
RequestOptions Quick(size_t cap = size_t(64) << 10) {
  RequestOptions o;
  o.connectTimeoutSeconds = 2;
  o.readTimeoutSeconds    = 0.3;
  o.maxBodyBytes          = cap;
  return o;
}

TEST(Request, AnHttpAnswerArrivesWithItsBodyAndAnErrorStatusFails) {
  LocalHttpServer server([](const std::string& target) {
    if (target == "/missing") return LocalHttpServer::Answer{404, "no"};
    return LocalHttpServer::Answer{200, " 4\n"};
  });
  auto ok = Request::Get(server.address() + "/game/getAdEnable/x/1.0", Quick());
  ASSERT_TRUE(Finish(ok));
  EXPECT_TRUE(ok->succeeded()) << ok->error();
  // The body arrives untrimmed, with its leading space and line end; cleaning it up is left to the
  // caller.
  EXPECT_EQ(ok->text(), " 4\n");
  EXPECT_EQ(ok->status(), 200);

  auto missing = Request::Get(server.address() + "/missing", Quick());
  ASSERT_TRUE(Finish(missing));
  EXPECT_FALSE(missing->succeeded());
  EXPECT_EQ(missing->status(), 404);
  EXPECT_EQ(missing->text(), "") << "a failed request carries no body";
  EXPECT_NE(missing->error().find("404"), std::string::npos) << missing->error();
}

TEST(Request, RefusedConnectionsTimeoutsAndOversizedAnswersFail) {
  LocalHttpServer server([](const std::string& target) {
    // The third field makes the server hold the answer back, so the read timeout of 0.3 s runs out
    // first.
    if (target == "/slow") return LocalHttpServer::Answer{200, "late", true};
    return LocalHttpServer::Answer{200, std::string(2000, 'x')};
  });
  struct Case {
    std::string url;
    size_t      cap;
    const char* error;
  };
  // The body of /big has 2000 bytes, so a cap of 1999 is one too small, while the request after
  // the loop shows that 2000 is enough.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(quom::test::ClosedPort()) + "/a", 4096, "could not connect"},
      {server.address() + "/slow", 4096, "did not come in time"},
      {server.address() + "/big", 1999, "larger than 1999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = Request::Get(c.url, Quick(c.cap));
    ASSERT_TRUE(Finish(r));
    EXPECT_FALSE(r->succeeded());
    EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
    EXPECT_EQ(r->text(), "");
  }
  auto exact = Request::Get(server.address() + "/big", Quick(2000));
  ASSERT_TRUE(Finish(exact));
  EXPECT_TRUE(exact->succeeded()) << "an answer of exactly the cap fits: " << exact->error();
}

TEST(Request, AnEncodedSegmentReachesTheServerAsOneSegment) {
  LocalHttpServer server([](const std::string&) { return LocalHttpServer::Answer{200, "1"}; });
  // Unencoded, the text would add path segments and a step upwards. Its slashes become %2F and the
  // space %20; the dots can stay, because the segment as a whole is not a dot segment.
  auto r = Request::Get(server.address() + "/game/getInfo/" + PercentEncodeSegment("a/../b c"), Quick());
  ASSERT_TRUE(Finish(r));
  EXPECT_TRUE(r->succeeded()) << r->error();
  ASSERT_EQ(server.targets().size(), 1u);
  EXPECT_EQ(server.targets()[0], "/game/getInfo/a%2F..%2Fb%20c");

  struct Case {
    const char* text;
    const char* encoded;
  };
  // Letters, digits and the marks - . _ ~ stay as they are. A segment that is exactly . or .. is
  // encoded because it would be read as a path step, while ..a is an ordinary name. Other text is
  // encoded byte by byte in UTF-8, so one character can give three escapes.
  const Case cases[] = {{"quom-desktop", "quom-desktop"}, {"v1.0_x~", "v1.0_x~"}, {"..", "%2E%2E"},
                        {".", "%2E"},                    {"", ""},               {"服", "%E6%9C%8D"},
                        {"a?b#c%d", "a%3Fb%23c%25d"},    {"..a", "..a"}};
  for (const Case& c : cases) EXPECT_EQ(PercentEncodeSegment(c.text), c.encoded) << c.text;
}

TEST(Request, AddressesThatNeedEncodingOrClimbAreRefusedAtOnce) {
  for (const char* url : {"http://127.0.0.1:1/a b", "http://127.0.0.1:1/\n", "ftp://x/y", "", "file://",
                          "file://content/../../etc/passwd", "file://../x"}) {
    // There is no Finish here on purpose: the address is checked inside Get, so the request must
    // already be done when it returns.
    auto r = Request::Get(url, Quick());
    EXPECT_TRUE(r->IsDone()) << url;
    EXPECT_FALSE(r->succeeded()) << url;
    EXPECT_FALSE(r->error().empty()) << url;
  }
}

TEST(Request, FileReadsGiveTheBytesOrSayWhyNot) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("quom-request-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The length is given because the text holds a zero byte: 4 + 1 + 4 + 1 = 10 bytes. Without it
  // the string would end after "card".
  const std::string bytes("card\0data\xff", 10);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the request reads it.
  std::ofstream(folder / "card.png", std::ios::binary) << bytes;

  auto read = Request::Get("file://" + (folder / "card.png").string(), Quick());
  ASSERT_TRUE(Finish(read));
  EXPECT_TRUE(read->succeeded()) << read->error();
  EXPECT_EQ(read->text(), bytes);

  auto missing = Request::Get("file://" + (folder / "none.png").string(), Quick());
  ASSERT_TRUE(Finish(missing));
  EXPECT_FALSE(missing->succeeded());
  EXPECT_NE(missing->error().find("none.png"), std::string::npos) << missing->error();

  // The body cap holds for files too: 10 bytes do not fit into 9.
  auto capped = Request::Get("file://" + (folder / "card.png").string(), Quick(9));
  ASSERT_TRUE(Finish(capped));
  EXPECT_FALSE(capped->succeeded());
  std::filesystem::remove_all(folder);
}

TEST(Request, ARunEndingWithARequestPendingNeitherWaitsNorTouchesWhatItFreed) {
  LocalHttpServer server([](const std::string&) { return LocalHttpServer::Answer{200, "late", true}; });
  // Declared outside the world's block, so the flag is still valid if the routine were to resume
  // late.
  bool resumed = false;
  {
    World world;
    Waiter* waiter = GameObject::Create("Host")->AddComponent<Waiter>();
    RequestOptions slow = Quick();
    // Longer than in Quick, so that the request is still pending when the world goes and does not
    // end by timeout first.
    slow.readTimeoutSeconds = 5;
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's own frame and not in a closure or a caller's temporary.
    auto routine = [](std::string url, RequestOptions o, bool* flag) -> Routine {
      auto r = Request::Get(url, o);
      co_await *r;
      *flag = true;
    };
    waiter->StartRoutine(routine(server.address() + "/held", slow, &resumed));
    world.StepFrame(1.0f / 60);
    EXPECT_GE(Request::runningWorkers(), 1);
  }  // the world goes while the answer is held
  // Only now may the server answer. The worker has outlived the world and has to finish by itself,
  // which the loop below waits for.
  server.Release();
  for (int i = 0; i < 10000 && Request::runningWorkers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Request::runningWorkers(), 0);
  EXPECT_FALSE(resumed) << "the routine ended with its world";
}

}  // namespace
}  // namespace engine
