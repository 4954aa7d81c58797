// Application services: only web addresses reach the browser, and never from a run without a
// window; the exit is replaceable.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace {

class PlatformTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    Platform::Reset();
  }
  void TearDown() override { Platform::Reset(); }
};

TEST_F(PlatformTest, OnlyPlainWebAddressesCountAsWebAddresses) {
  struct Case {
    const char* address;
    bool        web;
  };
  const Case cases[] = {
      {"https://example.invalid/invite", true}, {"http://example.invalid", true},
      {"file:///etc/passwd", false},            {"javascript:alert(1)", false},
      {"https://a.invalid/x y", false},         {"https://a.invalid/\"$(reboot)\"", false},
      {"https://a.invalid/`id`", false},        {"https://a.invalid/\n", false},
      {"", false},                              {"--help https://a.invalid", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Platform::IsWebAddress(c.address), c.web) << c.address;
}

TEST_F(PlatformTest, WithoutAWindowAnAddressIsOnlyLoggedAndABadOneIsRefused) {
  LogCapture log;
  EXPECT_FALSE(Platform::OpenURL("https://example.invalid/invite"));
  EXPECT_TRUE(log.HasLine("[Platform] Open URL (no window): https://example.invalid/invite"));
  EXPECT_FALSE(Platform::OpenURL("file:///etc/passwd"));
  EXPECT_TRUE(log.Contains("not a web address"));
}

TEST_F(PlatformTest, TheReplacedServicesAreCalledInsteadOfTheRealOnes) {
  int         code = -1;
  std::string opened;
  Platform::SetExitHandler([&](int c) { code = c; });
  Platform::SetOpenURLHandler([&](const std::string& a) {
    opened = a;
    return true;
  });
  Platform::ExitProcess(3);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(Platform::OpenURL("https://example.invalid/"));
  EXPECT_EQ(opened, "https://example.invalid/");
  EXPECT_FALSE(Platform::OpenURL("ftp://example.invalid/")) << "refused before any handler";
}

}  // namespace
}  // namespace engine
