// The phone build's start-up: the consent dialog, the notice and the preloader's first-start copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MobileTestKit.h"
#include "engine/app/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Controls.h"
#include "mobile/Preloader.h"
#include "mobile/ProtocolController.h"

namespace quom::test {
namespace {

namespace fs = std::filesystem;

// A scratch folder of the test's own, gone afterwards.
struct Scratch {
  fs::path root;
  // The process id keeps test runs side by side apart. Within one process the name alone tells
  // folders apart, so two live ones need different names: the second would wipe the first.
  explicit Scratch(const char* name) : root(fs::temp_directory_path() / (std::string("quom-") + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which would end the process from
    // inside a destructor.
    fs::remove_all(root, ec);
  }
  std::string Put(const std::string& relative, const std::string& bytes) const {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string Read(const std::string& relative) const {
    std::string text;
    engine::ReadTextFile((root / relative).string(), text);
    return text;
  }
};

class ConsentTest : public BridgeTest {
protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // Set before the dialog is spawned, so its consent is read from and written to the scratch
    // folder.
    engine::Preferences::SetFolder(prefs.root.string());
    auto button = [&](const char* name) {
      return Spawn<engine::Button>(name);
    };
    dialogPanel = engine::GameObject::Create("Dialog");
    refuse      = button("Refuse");
    accept      = button("Accept");
    dialog      = Spawn<ProtocolController>("Consent", [&](ProtocolController& c) {
      c.Dialog       = dialogPanel;
      c.RefuseButton = refuse;
      c.AcceptButton = accept;
    });
  }
  void TearDown() override {
    // The scratch folder is a member and outlives TearDown, so the store lets go of it while it
    // still exists.
    engine::Preferences::Reset();
    BridgeTest::TearDown();
  }
  Scratch             prefs{"prefs"};
  engine::GameObject* dialogPanel = nullptr;
  engine::Button*     refuse      = nullptr;
  engine::Button*     accept      = nullptr;
  ProtocolController* dialog      = nullptr;
};

// Showing the dialog twice puts two reactions on each button. One press on accept runs both of its
// own, then empties both buttons, so the count stays at 2 after the second press.
TEST_F(ConsentTest, EachAcceptanceWritesTheConsentOnceAndTheClickTakesItsReactionsAway) {
  int accepted = 0;
  dialog->ShowDialg([&] { ++accepted; });
  dialog->ShowDialg([&] { ++accepted; });  // a second showing adds its reactions to the first's
  EXPECT_TRUE(dialogPanel->activeSelf());
  accept->Press();
  EXPECT_EQ(accepted, 2) << "both showings' reactions ran";
  EXPECT_FALSE(dialogPanel->activeSelf());
  EXPECT_EQ(engine::Preferences::GetInt("YinSi"), 1);
  EXPECT_EQ(accept->onClick.Count(), 0u);
  EXPECT_EQ(refuse->onClick.Count(), 0u) << "the click took the refusal's reactions too";
  accept->Press();
  EXPECT_EQ(accepted, 2) << "no reaction is left for a second click";
  // The stored file says so too.
  std::string text;
  // No save is called before this read, so the acceptance itself must have written the file.
  ASSERT_TRUE(engine::ReadTextFile(engine::Preferences::Path(), text));
  EXPECT_NE(text.find("\"YinSi\""), std::string::npos);
}

TEST_F(ConsentTest, TheDefaultRefusalWithdrawsTheConsentToastsAndQuitsASecondLater) {
  engine::Preferences::SetInt("YinSi", 1);  // accepted at an earlier start
  engine::LogCapture log;
  dialog->ShowDialog();
  refuse->Press();
  EXPECT_FALSE(dialogPanel->activeSelf());
  EXPECT_TRUE(log.HasLine("游戏将在1秒后关闭..."));
  EXPECT_FALSE(engine::Preferences::HasKey("YinSi")) << "the next start asks again";
  // 0.9 s stays short of the one-second delay, and the next 0.2 s brings the total to 1.1 s, past
  // it.
  world->RunFor(0.9f);
  EXPECT_FALSE(engine::Application::QuitRequested());
  world->RunFor(0.2f);
  EXPECT_TRUE(log.HasLine("Quit !!!!!!"));
  EXPECT_TRUE(engine::Application::QuitRequested());
  // A refusal with its own reaction runs that instead of quitting.
  int refused = 0;
  // The refusal's reaction comes first and the acceptance's second; null is allowed for the
  // latter.
  dialog->ShowDialog([&] { ++refused; }, nullptr);
  refuse->Press();
  EXPECT_EQ(refused, 1);
  // The capture spans both refusals, so a count of 1 is the first one's toast alone.
  EXPECT_EQ(log.Count("游戏将在1秒后关闭..."), 1u);
}

// The comparison is strict: a square 1080 x 1080 is not landscape, one pixel more in width is.
TEST(NoticeOrientation, OnlyAScreenWiderThanHighIsLandscape) {
  struct Case {
    int  width, height;
    bool landscape;
  };
  for (const Case& k : {Case{1280, 720, true}, Case{720, 1280, false}, Case{1080, 1080, false}, Case{1081, 1080, true}})
    EXPECT_EQ(Warning::Landscape(k.width, k.height), k.landscape) << k.width << " x " << k.height;
}

class PreloaderTest : public BridgeTest {
protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // These folders are static, shared by each preloader in the process, so they are set before
    // Run spawns one.
    Preloader::assetFolder = assets.root.string();
    Preloader::dataFolder  = data.root.string();
    engine::HoldSceneSwitches(true);  // the game scene is only asked for
  }
  // Runs a preloader over the list until it asks for the game scene (at most 5 s of frames).
  std::string Run(std::vector<std::string> paths) {
    Spawn<Preloader>("Preloader", [&](Preloader& p) { p.paths = std::move(paths); });
    // Stops at once if a scene is already pending, so a second run in a test must clear it first.
    // The 1 ms sleep gives the copy real time to proceed, since stepping frames only advances the
    // world's clock.
    for (int i = 0; i < 5000 && engine::PendingScene().empty(); ++i) {
      world->StepFrame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Empty when the loop ran out, which then fails the caller's comparison with "canyon".
    return engine::PendingScene();
  }
  Scratch assets{"assets"};
  Scratch data{"data"};
};

// Of the seven entries, 1, 4 and 6 are refused as paths, 2 has no source and 5 already exists in
// the data folder. None of this stops the rest or the final success line.
TEST_F(PreloaderTest, TheFirstStartCopiesTheListAndTheCardsAppearWholeAtTheEnd) {
  assets.Put("Cards/a.png", "picture a");
  assets.Put("Cards/thumbs/a.png", "thumb a");
  assets.Put("Languages/english.lang", "hello");
  data.Put("Languages/english.lang", "the user's own");
  engine::LogCapture log;
  EXPECT_EQ(Run({"Cards/a.png", "../outside.txt", "Cards/missing.png", "Cards/thumbs/a.png", "/etc/passwd",
                 "Languages/english.lang", ""}),
            "canyon");
  EXPECT_EQ(data.Read("Cards/a.png"), "picture a");
  EXPECT_EQ(data.Read("Cards/thumbs/a.png"), "thumb a") << "its sub-folder was made";
  EXPECT_EQ(data.Read("Languages/english.lang"), "the user's own") << "a file already there is kept";
  // Cards are gathered in this staging folder, which must be gone once Cards stands in its place.
  EXPECT_FALSE(fs::exists(data.root / "Cards.copying"));
  EXPECT_TRUE(log.HasLine("&&&&&&&&&&&&  loaded index=0"));
  // The index is the position in the given list: the thumbnail is 3 although entries 1 and 2 were
  // not copied.
  EXPECT_TRUE(log.HasLine("&&&&&&&&&&&&  loaded index=3"));
  EXPECT_FALSE(log.Contains("loaded index=2")) << "the unreadable entry is skipped";
  EXPECT_EQ(log.Count("is not a plain relative path: left out"), 3u) << "climbing, absolute and empty entries";
  EXPECT_TRUE(log.HasLine("**************************** Preload Success !"));
}

TEST_F(PreloaderTest, ACardsFolderSkipsTheCopyAndACopyCutShortIsDoneAgain) {
  assets.Put("Cards/a.png", "picture a");
  // A copy cut short left its staging folder and no Cards: the next start copies again.
  data.Put("Cards.copying/a.png", "half");
  EXPECT_EQ(Run({"Cards/a.png"}), "canyon");
  // The whole picture instead of "half" shows that the leftover staging file was not taken over.
  EXPECT_EQ(data.Read("Cards/a.png"), "picture a");
  // With Cards present nothing is copied, even when files are missing from it.
  fs::remove(data.root / "Cards/a.png");
  // Without this the second run would return the first one's "canyon" without stepping a frame.
  engine::ClearPendingScene();
  // Starts after the first run, whose own success line would otherwise be found below.
  engine::LogCapture log;
  EXPECT_EQ(Run({"Cards/a.png"}), "canyon");
  EXPECT_FALSE(fs::exists(data.root / "Cards/a.png"));
  EXPECT_FALSE(log.Contains("Preload Success"));
}

// Since a Cards folder is what makes a later start skip the copy, an empty list must not leave one
// behind.
TEST_F(PreloaderTest, AnEmptyListSucceedsAtOnceAndLeavesNoCardsFolder) {
  engine::LogCapture log;
  EXPECT_EQ(Run({}), "canyon");
  EXPECT_TRUE(log.HasLine("**************************** Preload Success !"));
  EXPECT_FALSE(fs::exists(data.root / "Cards"));
}

TEST(PreferencesStore, AnUnreadableFileReadsAsEmptyAndAWriteReplacesIt) {
  Scratch folder("prefs-bad");
  folder.Put("prefs.json", "{ not json");
  engine::Preferences::SetFolder(folder.root.string());
  // Capturing only from here still catches the message, because the file is read at the first
  // query and not in SetFolder.
  engine::LogCapture log;
  EXPECT_FALSE(engine::Preferences::HasKey("YinSi"));
  EXPECT_TRUE(log.Contains("read as empty"));
  EXPECT_TRUE(engine::Preferences::SetInt("YinSi", 1));
  engine::Preferences::SetFolder(folder.root.string());  // read again from the file
  EXPECT_EQ(engine::Preferences::GetInt("YinSi"), 1);
  // An empty key is refused and reported by the return value.
  EXPECT_FALSE(engine::Preferences::SetInt("", 1));
  // No fixture cleans up here, so the test itself detaches the process-wide store from a folder
  // about to be deleted.
  engine::Preferences::Reset();
}

}  // namespace
}  // namespace quom::test
