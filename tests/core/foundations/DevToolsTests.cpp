// LogExtended: messages gathered per calling method, one line per send, repeats dropped.
#include "FoundationsTestKit.h"

#include "core/foundations/DevTools.h"

namespace quom {

// Two callers with their own buffers (the key is the calling method).
struct DevToolsProbe {
  static void Point(std::string_view msg, bool send, bool ignoreDoublePosts = false) {
    DevTools::LogExtended(msg, send, ignoreDoublePosts);
  }
  static void Beg(std::string_view msg, bool send) { DevTools::LogExtended(msg, send); }
};

namespace test {
namespace {

using DevToolsTest = FoundationsTest;

TEST_F(DevToolsTest, PartsGatherIntoOneLineAndAnExactRepeatIsDropped) {
  engine::LogCapture log;
  DevToolsProbe::Point("a", false);
  EXPECT_TRUE(log.lines().empty());
  DevToolsProbe::Point("b", true);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "DEV,DevToolsProbe::Point: a, b");
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::DEBUG);  // a developer line: printed with --verbose only

  DevToolsProbe::Point("a", false);
  DevToolsProbe::Point("b", true);
  EXPECT_EQ(log.lines().size(), 1u);  // same as the last line sent: dropped

  DevToolsProbe::Point("c", true);  // the dropped text does not linger
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].text, "DEV,DevToolsProbe::Point: c");

  DevToolsProbe::Point("c", true, true);  // ignoreDoublePosts writes the repeat
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(DevToolsTest, EmptySendWithNothingPendingWritesNothing) {
  engine::LogCapture log;
  DevToolsProbe::Point("", true);
  DevToolsProbe::Point("", false);
  EXPECT_TRUE(log.lines().empty());
  DevToolsProbe::Point("x", false);
  DevToolsProbe::Point("", true);  // an empty part adds no separator
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "DEV,DevToolsProbe::Point: x");
}

TEST_F(DevToolsTest, EachCallingMethodHasItsOwnBuffer) {
  engine::LogCapture log;
  DevToolsProbe::Point("held", false);
  DevToolsProbe::Beg("y", true);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "DEV,DevToolsProbe::Beg: y");
  EXPECT_EQ(DevTools::logBuffer["DevToolsProbe::Point"], "held");
  EXPECT_EQ(DevTools::logBuffer["dblchk_DevToolsProbe::Beg"], "y");
}

TEST(DevToolsNames, MethodNameFromSignatures) {
  struct Case { const char* signature; const char* name; };
  const Case cases[] = {
      {"void quom::Player::PointAt(int)", "Player::PointAt"},
      {"static void quom::DevToolsProbe::Point(std::string_view, bool, bool)", "DevToolsProbe::Point"},
      {"std::vector<int> quom::Fan<std::pair<int, int> >::Open(int) const", "Fan<std::pair<int, int> >::Open"},
      {"quom::Begging::Run()::<lambda()>", "Begging::Run"},
      {"int main()", "main"},
      {"void engine::Thing::Go()", "engine::Thing::Go"},
  };
  for (const Case& c : cases) EXPECT_EQ(DevTools::MethodName(c.signature), c.name) << c.signature;
}

}  // namespace
}  // namespace test
}  // namespace quom
