// The game's own process around a save: signals that end it, a file-size limit, and a quit
// before the load has finished. Each test runs the built game in a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DisplaySupport.h"

namespace {

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the game with its output gathered from a pipe.
class Game {
public:
  // ignoreHangups starts it as nohup does; otherwise hangups are as they are by default, whatever
  // the test runner was started with.
  Game(const fs::path& folder, std::vector<std::string> switches, rlim_t fileSizeLimit = RLIM_INFINITY,
       bool ignoreHangups = false) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    std::vector<std::string> args = {QUOM_BINARY, "--content", QUOM_SOURCE_DIR "/content"};
    args.insert(args.end(), switches.begin(), switches.end());
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(pipeFds[1], 1);
      ::dup2(pipeFds[1], 2);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGHUP, ignoreHangups ? SIG_IGN : SIG_DFL);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    m_out = pipeFds[0];
  }
  ~Game() {
    if (m_pid > 0 && !m_done) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }

  // Reads output until it holds the text or the time is up.
  bool WaitFor(const std::string& text, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (m_output.find(text) == std::string::npos) {
      if (Clock::now() > end || !ReadSome(end)) return false;
    }
    return true;
  }

  // The exit status, after reading the rest of the output; -1 when it did not end in time.
  int Wait(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (ReadSome(end)) {
    }
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_done = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t              pid() const { return m_pid; }
  const std::string& output() const { return m_output; }

private:
  // False at the end of the output or of the time.
  bool ReadSome(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(m_out, buf, sizeof(buf));
    if (n <= 0) return false;
    m_output.append(buf, size_t(n));
    return true;
  }

  pid_t       m_pid = -1;
  int         m_out = -1;
  bool        m_done = false;
  std::string m_output;
};

class GameProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/quom-process-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path savePath() const { return folder / "Saves" / "save.quom"; }

  fs::path folder;
};

// The load's end is marked by the language it loads (or says it cannot read).
constexpr const char* kLoaded = "[Language] ";
constexpr double      kStartSeconds = 120;  // a sanitizer build on a busy machine starts slowly

TEST_F(GameProcessTest, HangupAndQuitSignalsEndTheGameAsATerminateDoesSavingFirst) {
  for (int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(folder / "Saves");
    Game game(folder, {"--headless", "--save-and-quit"});
    ASSERT_TRUE(game.WaitFor(kLoaded, kStartSeconds)) << game.output();
    ASSERT_EQ(::kill(game.pid(), signal), 0);
    const int status = game.Wait(kStartSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << game.output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << game.output();
    EXPECT_NE(game.output().find("[Persistance] Saved File!"), std::string::npos);
    EXPECT_NE(game.output().find(std::string("[Engine] stopped by SIG") + sigabbrev_np(signal)), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(savePath()));
  }
}

TEST_F(GameProcessTest, StartedWithHangupsIgnoredAsNohupDoesTheGameKeepsIgnoringThem) {
  Game game(folder, {"--headless", "--save-and-quit"}, RLIM_INFINITY, /*ignoreHangups=*/true);
  ASSERT_TRUE(game.WaitFor(kLoaded, kStartSeconds)) << game.output();
  // The lower number is taken first: a hangup that were handled would be the one that stops it.
  ASSERT_EQ(::kill(game.pid(), SIGHUP), 0);
  ASSERT_EQ(::kill(game.pid(), SIGTERM), 0);
  const int status = game.Wait(kStartSeconds);
  ASSERT_TRUE(WIFEXITED(status)) << game.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << game.output();
  EXPECT_NE(game.output().find("[Engine] hangups are ignored, as the game was started"), std::string::npos);
  EXPECT_NE(game.output().find("[Engine] stopped by SIGTERM"), std::string::npos) << game.output();
  EXPECT_NE(game.output().find("[Persistance] Saved File!"), std::string::npos);
}

TEST_F(GameProcessTest, AFileSizeLimitFailsTheSaveWithAMessageInsteadOfKillingTheGame) {
  Game game(folder, {"--headless", "--seconds", "1", "--save-and-quit"}, /*fileSizeLimit=*/1024);
  const int status = game.Wait(kStartSeconds);
  ASSERT_TRUE(WIFEXITED(status)) << game.output();
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the asked-for save did not happen
  EXPECT_NE(game.output().find("File too large"), std::string::npos) << game.output();
  EXPECT_EQ(game.output().find("[Persistance] Saved File!"), std::string::npos);
  EXPECT_FALSE(fs::exists(savePath()));
  EXPECT_FALSE(fs::exists(savePath().string() + ".tmp"));
}

TEST_F(GameProcessTest, AQuitBeforeTheLoadHasFinishedLeavesTheSaveUntouched) {
  const std::string save = R"({"languageName": "english", "serializedAssets": [], "companionAssets": []})";
  struct Case {
    const char*              label;
    std::vector<std::string> switches;
    int                      signalAfterMs;  // < 0: none
  };
  const Case cases[] = {
      {"no frame at all", {"--headless", "--seconds", "0", "--save-and-quit"}, -1},
      {"a terminate during the start", {"--headless", "--save-and-quit"}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder / "Saves");
    fs::create_directories(folder / "Saves");
    std::ofstream(savePath(), std::ios::binary) << save;
    Game game(folder, c.switches);
    if (c.signalAfterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.signalAfterMs));
      ::kill(game.pid(), SIGTERM);
    }
    ASSERT_NE(game.Wait(kStartSeconds), -1);
    EXPECT_EQ(game.output().find("[Persistance] Saved File!"), std::string::npos) << game.output();
    EXPECT_EQ(ReadFile(savePath()), save);
    EXPECT_FALSE(fs::exists(savePath().string() + ".bak"));
  }
}

// The book's save and quit ends the process at once; a screenshot asked for on the command
// line is still written before it goes (or the run fails).
TEST_F(GameProcessTest, AScreenshotRunWhoseScriptSavesAndQuitsStillWritesItsPicture) {
  const fs::path shot = folder / "shot.png";
  Game game(folder, {"--screenshot", shot.string(), "--width", "160", "--height", "120", "--seconds", "30",
                     "--input-script", QUOM_SOURCE_DIR "/content/input/book_menu.json"});
  const int status = game.Wait(kStartSeconds);
  ASSERT_TRUE(WIFEXITED(status)) << game.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << game.output();
  EXPECT_NE(game.output().find("[Persistance] Saved File!"), std::string::npos) << game.output();
  EXPECT_NE(game.output().find("[Render] screenshot 160 x 120 written to "), std::string::npos) << game.output();
  ASSERT_TRUE(fs::is_regular_file(shot));
  EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
}

// A save that asks for 4x multisampling reopens the window at the start; the game then plays
// in a window on the display (never SDL's invisible fallback), and counts its seconds in game time.
TEST_F(GameProcessTest, InAWindowASavedSampleCountReopensTheWindowOnTheDisplayAndTheRunCountsGameTime) {
  QUOM_NEED_DISPLAY();
  {
    Game first(folder, {"--headless", "--seconds", "1", "--save-and-quit"});
    ASSERT_TRUE(WIFEXITED(first.Wait(kStartSeconds))) << first.output();
  }
  std::string save = ReadFile(savePath());
  const size_t name = save.find("\"name\": \"antiAliasing\"");
  ASSERT_NE(name, std::string::npos) << save.substr(0, 2000);
  const size_t value = save.find("\"value\": \"", name);
  ASSERT_NE(value, std::string::npos);
  ASSERT_LT(value + 10, save.size());
  save[value + 10] = '4';
  std::ofstream(savePath(), std::ios::binary) << save;

  Game game(folder, {"--seconds", "2", "--width", "320", "--height", "240"});
  const int status = game.Wait(kStartSeconds);
  ASSERT_TRUE(WIFEXITED(status)) << game.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << game.output();
  EXPECT_NE(game.output().find(" -> 4: opening the window again"), std::string::npos) << game.output();
  EXPECT_NE(game.output().find(", 4x multisampling)"), std::string::npos) << game.output();
  EXPECT_EQ(game.output().find("offscreen"), std::string::npos) << game.output();
  // Two seconds of game time, however fast the window drew.
  const size_t summary = game.output().find("[Engine] summary: ");
  ASSERT_NE(summary, std::string::npos) << game.output();
  const size_t t = game.output().find("game time ", summary);
  ASSERT_NE(t, std::string::npos);
  EXPECT_NEAR(std::stod(game.output().substr(t + 10)), 2.0, 0.1) << game.output().substr(summary);
}

// Developer lines (the buffered debug log, the ad requests' markup, the stand-ins' details)
// are printed only with --verbose.
TEST_F(GameProcessTest, DeveloperLinesArePrintedOnlyWhenVerbose) {
  struct Case {
    const char* script;
    const char* seconds;
    bool        verbose;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"gestures.json", "31", false, {"DEV,ObjectFingerPointer::FireGesture"}},  // after her donut
      {"gestures.json", "31", true, {"DEV,ObjectFingerPointer::FireGesture"}},
      {"book_menu.json", "30", false, {"<color=#00FFFFFF>AD FullVideoTime", "[BrenkSdk stand-in]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.verbose ? " --verbose" : ""));
    fs::remove_all(folder / "Saves");
    std::vector<std::string> switches = {"--headless", "--seconds", c.seconds, "--input-script",
                                         std::string(QUOM_SOURCE_DIR "/content/input/") + c.script};
    if (c.verbose) switches.push_back("--verbose");
    Game game(folder, switches);
    const int status = game.Wait(kStartSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << game.output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* line : c.lines) EXPECT_EQ(game.output().find(line) != std::string::npos, c.verbose) << line;
  }
}

}  // namespace
