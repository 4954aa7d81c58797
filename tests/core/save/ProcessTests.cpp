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

}  // namespace
