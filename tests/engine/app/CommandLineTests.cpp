// The command line: switches declared by the files that own them, refusals that end the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine::test {
namespace {

// Switches a game file would declare.
const Switch<float> kSlowMotion("--slow-motion", "FACTOR", "plays at this speed", 1.0f, [](const float& v) {
  return v > 0 ? std::string() : "takes a factor above 0";
});
const Switch<std::string> kGreeting("--greeting", "TEXT", "says this first", "hello");
const Flag                kCheer("--cheer", "cheers at the start");

struct Parsed {
  bool        runs = false;
  int         exitCode = -1;
  std::string message;
  AppOptions  options;
};

Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  p.runs = Application::Parse(args, p.options, p.exitCode, p.message);
  return p;
}

class CommandLineTest : public ::testing::Test {
protected:
  void TearDown() override { CommandLine::Reset(); }
};

TEST_F(CommandLineTest, HelpListsTheEngineAndTheDeclaredSwitchesAndExitsZero) {
  const Parsed p = Parse({"--help"});
  EXPECT_FALSE(p.runs);
  EXPECT_EQ(p.exitCode, 0);
  for (const char* name : {"--content", "--scene", "--headless", "--seconds", "--fps", "--screenshot", "--width",
                           "--height", "--verbose", "--slow-motion", "--greeting", "--cheer"}) {
    EXPECT_NE(p.message.find(name), std::string::npos) << name << " missing from\n" << p.message;
  }
  EXPECT_NE(p.message.find("FACTOR"), std::string::npos);
  EXPECT_NE(p.message.find("cheers at the start"), std::string::npos) << "a flag shows its help too";
  EXPECT_EQ(p.message, CommandLine::Usage());
}

TEST_F(CommandLineTest, VersionPrintsTheApplicationVersionAndExitsZero) {
  const Parsed p = Parse({"--version"});
  EXPECT_FALSE(p.runs);
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ(p.message, Platform::ApplicationVersion() + "\n");
  EXPECT_FALSE(Platform::ApplicationVersion().empty());
  EXPECT_EQ(Platform::ApplicationVersion().find_first_not_of("0123456789."), std::string::npos);
}

TEST_F(CommandLineTest, AMalformedCommandLineExitsTwoWithTheErrorAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char*              names;  // text the error must show
  };
  const Case cases[] = {
      {{"--nope"}, "--nope"},
      {{"stray"}, "stray"},
      {{"--seconds"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seconds", "nan"}, "--seconds"},
      {{"--fps", "0"}, "--fps: takes a frame rate from 1 to 1000, not 0"},
      {{"--fps", "fast"}, "--fps"},
      {{"--width", "12.5"}, "--width"},
      {{"--height", "9000"}, "--height"},
      {{"--slow-motion", "0"}, "--slow-motion"},
      {{"--cheer=loud"}, "cheer"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_FALSE(p.runs) << shown;
    EXPECT_EQ(p.exitCode, 2) << shown;
    const std::string firstLine = p.message.substr(0, p.message.find('\n'));
    EXPECT_NE(firstLine.find(c.names), std::string::npos) << shown << ": " << firstLine;
    EXPECT_NE(p.message.find("Usage"), std::string::npos) << shown;
  }
}

TEST_F(CommandLineTest, ValuesReachTheOptionsAndTheDeclaredSwitches) {
  Parsed p = Parse({});
  ASSERT_TRUE(p.runs) << p.message;
  EXPECT_FALSE(p.options.headless);
  EXPECT_EQ(p.options.scene, "canyon");
  EXPECT_FLOAT_EQ(p.options.seconds, -1);
  EXPECT_FLOAT_EQ(*kSlowMotion, 1.0f);
  EXPECT_FALSE(kSlowMotion.given());
  EXPECT_FALSE(kCheer);

  p = Parse({"--screenshot", "a.png", "--seconds", "2.5", "--width", "320", "--content", "first", "--content", "last",
             "--slow-motion", "0.5", "--cheer", "--greeting", "hi there", "--verbose"});
  ASSERT_TRUE(p.runs) << p.message;
  EXPECT_TRUE(p.options.headless) << "a screenshot runs headless";
  EXPECT_EQ(p.options.screenshot, "a.png");
  EXPECT_FLOAT_EQ(p.options.seconds, 2.5f);
  EXPECT_EQ(p.options.width, 320);
  EXPECT_EQ(p.options.contentDir, "last") << "the caller's own value comes after the launcher's";
  EXPECT_FLOAT_EQ(*kSlowMotion, 0.5f);
  EXPECT_TRUE(kSlowMotion.given());
  EXPECT_TRUE(kCheer);
  EXPECT_EQ(*kGreeting, "hi there");
  EXPECT_TRUE(p.options.verbose);

  // A new parse starts from the defaults, not from the previous command line.
  p = Parse({"--headless"});
  ASSERT_TRUE(p.runs);
  EXPECT_FALSE(kCheer);
  EXPECT_EQ(*kGreeting, "hello");
  EXPECT_TRUE(p.options.screenshot.empty());
}

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
  const char*                m_name;
  std::optional<std::string> m_old;
};

TEST(NoDisplay, AWindowedRunWithoutADisplaySaysSoInOneLineAndExitsTwo) {
  ScopedEnv  x("DISPLAY", nullptr);
  ScopedEnv  w("WAYLAND_DISPLAY", nullptr);
  LogCapture log;
  Application app;
  AppOptions  options;
  EXPECT_EQ(app.Run(options, nullptr), 2);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("--headless"), std::string::npos) << log.lines()[0].text;
}

}  // namespace
}  // namespace engine::test
