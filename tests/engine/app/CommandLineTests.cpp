// The command line: switches declared by the files that own them, refusals that end the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine::test {
namespace {

// Switches a game file would declare.
const Switch<float> kSlowMotion("--slow-motion", "FACTOR", "plays at this speed", 1.0f, [](const float& v) {
  // A checker answers with an empty string to accept a value, or with the reason to refuse it.
  // Writing the test as v > 0 also refuses nan, since that comparison is false for it.
  return v > 0 ? std::string() : "takes a factor above 0";
});
// No checker here, so the tests look only at the text and its default: "hello" has to be back
// after a parse that leaves the switch out.
const Switch<std::string> kGreeting("--greeting", "TEXT", "says this first", "hello");
const Flag                kCheer("--cheer", "cheers at the start");
// The checker returns only the reason. The expected error "--visit: takes a place, not nowhere"
// shows that the switch's name is put in front of it by the parser.
const ListSwitch          kVisit("--visit", "PLACE", "visits this place (again for more)", [](const std::string& v) {
  return v.empty() || v == "nowhere" ? "takes a place, not " + v : std::string();
});

// What one parse gave back. The exit code starts at -1, which no test expects, so a check for 0 or
// 2 passes only if the parser wrote the code.
struct Parsed {
  bool        runs = false;
  int         exitCode = -1;
  std::string message;
  AppOptions  options;
};

// Gathers the parser's out-parameters into one value. The declared switches are not part of it:
// they are constants of this file whose readings change with each parse, so an older Parsed keeps
// its options while kCheer and the others already show the newer command line.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  p.runs = Application::Parse(args, p.options, p.exitCode, p.message);
  return p;
}

class CommandLineTest : public ::testing::Test {
protected:
  // The switches outlive a test, so values parsed in one would otherwise still be readable in the
  // next.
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
  // The whole message is the usage text, with no error line ahead of it as a refusal has.
  EXPECT_EQ(p.message, CommandLine::Usage());
}

TEST_F(CommandLineTest, VersionPrintsTheApplicationVersionAndExitsZero) {
  const Parsed p = Parse({"--version"});
  EXPECT_FALSE(p.runs);
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ(p.message, Platform::ApplicationVersion() + "\n");
  EXPECT_FALSE(Platform::ApplicationVersion().empty());
  // No position found means that every character is a digit or a dot. An empty version would pass
  // this too, which is why it is ruled out first.
  EXPECT_EQ(Platform::ApplicationVersion().find_first_not_of("0123456789."), std::string::npos);
}

TEST_F(CommandLineTest, AMalformedCommandLineExitsTwoWithTheErrorAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char*              names;  // text the error must show
  };
  // The rows go from unknown names and missing values to numbers that are out of range, not
  // numbers or not whole, then to a flag given a value. In the last row "market" is refused
  // because each --visit takes one value, so the second word stands alone.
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
      {{"--visit", "town", "--visit", "nowhere"}, "--visit: takes a place, not nowhere"},
      {{"--visit"}, "--visit"},
      {{"--visit", "town", "market"}, "market"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_FALSE(p.runs) << shown;
    EXPECT_EQ(p.exitCode, 2) << shown;
    // Only the first line counts as the error. The usage below it lists the switches, so a search
    // through the whole message would find "--fps" even if the error never named it.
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
  // The -1 can only be the default, as "--seconds -1" on the command line is refused.
  EXPECT_FLOAT_EQ(p.options.seconds, -1);
  EXPECT_FLOAT_EQ(*kSlowMotion, 1.0f);
  // given() tells a switch left at its default from one that was passed, which the value alone
  // cannot do if somebody passes 1.
  EXPECT_FALSE(kSlowMotion.given());
  EXPECT_FALSE(kCheer);

  // --headless is left out on purpose, so that the check below sees it follow from --screenshot.
  // --content comes twice, and the later value wins.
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

  // A repeatable switch keeps every value in order.
  p = Parse({"--visit", "town", "--headless", "--visit", "onsen", "--visit", "town"});
  ASSERT_TRUE(p.runs) << p.message;
  EXPECT_TRUE(kVisit.given());
  EXPECT_EQ(kVisit.values(), (std::vector<std::string>{"town", "onsen", "town"}));

  // A new parse starts from the defaults, not from the previous command line.
  p = Parse({"--headless"});
  // The options are fresh because Parse fills a new Parsed. The switches are not, and TearDown has
  // not run yet, so their defaults must come back through the parser itself.
  ASSERT_TRUE(p.runs);
  EXPECT_FALSE(kCheer);
  EXPECT_EQ(*kGreeting, "hello");
  EXPECT_TRUE(p.options.screenshot.empty());
  EXPECT_TRUE(kVisit.values().empty());
  EXPECT_FALSE(kVisit.given());
}

// A script that cannot be replayed is a bad value: the run does not start without it.
TEST_F(CommandLineTest, AnInputScriptThatCannotBeReplayedEndsTheRunWithTwoAndSaysWhatIsInTheWay) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("quom_scripts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  // Opening a pipe to read normally waits for a writer, and none ever comes here. The refusal
  // therefore has to come without such an open, or the test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  // The object is never closed, so this is not valid JSON. The unnamed stream closes at the end of
  // the statement, so the text is on disk before anything reads it.
  std::ofstream(dir / "broken.json") << "{\"t\": 1";
  std::ofstream(dir / "good.json") << "[]";
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {{"missing.json", "no such file"}, {"folder", "a folder"}, {"pipe", "a pipe"}};
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    const Parsed p = Parse({"--headless", "--input-script", path});
    EXPECT_FALSE(p.runs) << c.file;
    EXPECT_EQ(p.exitCode, 2) << c.file;
    const std::string firstLine = p.message.substr(0, p.message.find('\n'));
    EXPECT_NE(firstLine.find("--input-script"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find("cannot replay " + path + ": " + c.reason), std::string::npos) << firstLine;
  }
  // The counterpart to the refusals: an empty list is still a script that can be replayed.
  ASSERT_TRUE(Parse({"--headless", "--input-script", (dir / "good.json").string()}).runs);

  // A file that is there but is no script: the run ends before the scene, with the reason.
  const Parsed p = Parse({"--headless", "--seconds", "0", "--input-script", (dir / "broken.json").string()});
  // Parsing accepts the broken file, as it does not judge the contents. They fail later, in Run,
  // which returns the same code 2.
  ASSERT_TRUE(p.runs) << p.message;
  LogCapture  log;
  Application app;
  EXPECT_EQ(app.Run(p.options, nullptr), 2);
  EXPECT_TRUE(log.Contains("[Engine] the input script does not read: " + (dir / "broken.json").string()));
  EXPECT_FALSE(log.Contains("[Engine] scene "));
  std::filesystem::remove_all(dir);
}

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
public:
  // Only the pointer to the name is kept, so the name must outlive this object, as a literal does.
  // A null value removes the variable.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied before the change, because setenv may invalidate the text that
    // getenv returned.
    if (const char* old = std::getenv(name)) m_old = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An empty m_old means the variable was not set, so it is removed again. A variable that was set
  // to an empty text gets that back instead.
  ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
  const char*                m_name;
  std::optional<std::string> m_old;
};

// Both display variables are cleared, since either could lead to a window system. Being declared
// first, the two guards are destroyed last, after the application is gone.
TEST(NoDisplay, AWindowedRunWithoutADisplaySaysSoInOneLineAndExitsTwo) {
  ScopedEnv  x("DISPLAY", nullptr);
  ScopedEnv  w("WAYLAND_DISPLAY", nullptr);
  LogCapture log;
  Application app;
  AppOptions  options;
  EXPECT_EQ(app.Run(options, nullptr), 2);
  // Asserted rather than expected, because the next line reads the first entry.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("--headless"), std::string::npos) << log.lines()[0].text;
}

}  // namespace
}  // namespace engine::test
