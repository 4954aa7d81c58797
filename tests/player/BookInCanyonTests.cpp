// The book in the default scene, played with the mouse as the window plays it: the first start
// opens it, the beginner panel closes, the manual shows a chapter, the map moves the player,
// save and quit writes the file and ends the game.
#include <cmath>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "core/sound/Language.h"
#include "player/Player.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "player/PauseMenu.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

class BookInCanyonTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    char pattern[] = "/tmp/quom-canyon-book-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    oldCwd = std::filesystem::current_path();
    std::filesystem::copy(QUOM_SOURCE_DIR "/content/Languages", folder / "Languages");
    std::filesystem::current_path(folder);
    ResetProcessState();
    SaveFiles::SetBaseFolder(folder.string());
    engine::Physics::ResetSettings();
    engine::Input::Reset();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(1.0f / 60.0f);
  }
  // "A/B/C": the object A anywhere in the book, then its child B, then C.
  engine::Transform* Find(const std::string& path) const {
    engine::Transform* t = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t slash = std::min(path.find('/', start), path.size());
      const std::string name = path.substr(start, slash - start);
      t = t ? t->Find(name) : book->transform()->FindDeep(name);
      if (!t) return nullptr;
      start = slash + 1;
    }
    return t;
  }
  // A left click at the screen centre of the book's element at this path.
  void Click(const char* path) {
    engine::Transform* t = Find(path);
    ASSERT_NE(t, nullptr) << path;
    engine::Canvas::ForceUpdateCanvases();
    engine::Vector3 c[4];
    t->gameObject()->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    const engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint((c[0] + c[2]) * 0.5f);
    engine::Input::SetMousePosition({s.x, s.y});
    Frames(1);
    engine::Input::SetMouseButton(0, true);
    Frames(1);
    engine::Input::SetMouseButton(0, false);
    Frames(1);
  }

  std::filesystem::path          folder, oldCwd;
  std::unique_ptr<engine::World> world;
  PauseMenu*                     book = nullptr;
};

TEST_F(BookInCanyonTest, TheFirstStartBookIsPlayedWithTheMouseUpToSaveAndQuit) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  book = GameDirector::player->pauseMenu();
  ASSERT_NE(book, nullptr);
  world->RunFor(1.6f);  // opened after 0.5 s, the main page after another second
  EXPECT_EQ(log.Count("[PAUSEMENU] Open"), 1u);
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::ROOT);
  ASSERT_TRUE(book->beginnerFriendlyKeyboard->activeSelf());

  Click("Beginner Keyboard/Close");
  EXPECT_FALSE(book->beginnerFriendlyKeyboard->activeSelf());
  Click("Root R/Manual");
  EXPECT_TRUE(log.HasLine("<color=#00FFFFFF>AD FullVideoTime Manual</color>"));
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::MANUAL);
  Click("Chapters/Chapter 2");
  EXPECT_EQ(book->leftPageText->text(), GameDirector::instance->language()->manualEntries[1].pages[0]);
  Click("Manual R/Back");
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::ROOT);

  // The map's pond button: the player stands at the waypoint and the view goes along.
  const engine::Vector3 eye = engine::Camera::main()->transform()->position() - GameDirector::player->transform()->position();
  Click("Root R/Map");
  Click("Map R/Go 池塘");
  Frames(2);
  const engine::Vector3 pond = engine::GameObject::Find("Waypoint Pond")->transform()->position();
  // The body stands on the ground there (its physics may lift it a little off the point).
  const engine::Vector3 at = GameDirector::player->transform()->position();
  EXPECT_LT(engine::Vector2::Distance({at.x, at.z}, {pond.x, pond.z}), 1e-3f);
  EXPECT_LT(std::fabs(at.y - pond.y), 0.15f);
  EXPECT_LT(engine::Vector3::Distance(engine::Camera::main()->transform()->position(), at + eye), 1e-3f);
  Click("Map R/Back");
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::ROOT);

  int exitCode = -1;
  engine::Platform::SetExitHandler([&](int code) { exitCode = code; });
  Click("Root R/Save And Quit");
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(log.HasLine("[Persistance] Saved File!"));
  EXPECT_TRUE(std::filesystem::exists(SaveFiles::SavePath()));
}

// Every element of a page lies inside its page, and the checklist's rows leave its title, page
// label and buttons free; the beginner panel lies inside the open book.
TEST_F(BookInCanyonTest, PagesLayTheirElementsOutInsideThePageWithoutOverlaps) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  book = GameDirector::player->pauseMenu();
  ASSERT_NE(book, nullptr);
  world->RunFor(1.6f);
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::ROOT);
  struct Box {
    float x0, y0, x1, y1;
    bool Inside(const Box& o, float slack = 0.5f) const {
      return x0 >= o.x0 - slack && y0 >= o.y0 - slack && x1 <= o.x1 + slack && y1 <= o.y1 + slack;
    }
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  };
  engine::Transform* page = Find("Right Page Panel");
  ASSERT_NE(page, nullptr);
  // In the page's own units (its rectangle is 250 x 340 about its middle).
  auto boxOf = [&](engine::Transform* t) {
    engine::Canvas::ForceUpdateCanvases();
    engine::Vector3 c[4];
    t->gameObject()->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const engine::Vector3& w : c) {
      const engine::Vector3 l = page->InverseTransformPoint(w);
      b = {std::min(b.x0, l.x), std::min(b.y0, l.y), std::max(b.x1, l.x), std::max(b.y1, l.y)};
    }
    return b;
  };
  const Box pageBox = boxOf(page);
  EXPECT_NEAR(pageBox.x1 - pageBox.x0, 250, 1);

  ASSERT_TRUE(book->beginnerFriendlyKeyboard->activeSelf());
  {
    SCOPED_TRACE("beginner panel");
    const Box b = boxOf(book->beginnerFriendlyKeyboard->transform());
    EXPECT_GE(b.y0, pageBox.y0 - 0.5f);
    EXPECT_LE(b.y1, pageBox.y1 + 0.5f) << "it hung over the book's top edge";
  }
  Click("Beginner Keyboard/Close");

  Click("Root R/Checklist");
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::CHECKLIST);
  std::vector<engine::Transform*> rows;
  engine::Transform* content = Find("Checklist Content");
  ASSERT_NE(content, nullptr);
  for (int i = 3; i < content->childCount(); ++i) rows.push_back(content->GetChild(i));
  ASSERT_EQ(rows.size(), 10u);
  for (const char* name : {"Checklist Content/Heading", "Checklist R/Back", "Checklist Page Label", "Checklist Previous",
                           "Checklist Next"}) {
    SCOPED_TRACE(name);
    engine::Transform* t = Find(name);
    ASSERT_NE(t, nullptr);
    const Box b = boxOf(t);
    EXPECT_TRUE(b.Inside(pageBox));
    for (engine::Transform* row : rows) EXPECT_FALSE(boxOf(row).Overlaps(b)) << row->gameObject()->name();
  }
  for (engine::Transform* row : rows) EXPECT_TRUE(boxOf(row).Inside(pageBox));

  Click("Checklist R/Back");
  Click("Root R/Options");
  ASSERT_EQ(book->lastMenu, PauseMenu::Menu::OPTIONS);
  engine::Transform* options = Find("Options R");
  ASSERT_NE(options, nullptr);
  for (int i = 0; i < options->childCount(); ++i) {
    engine::Transform* t = options->GetChild(i);
    if (!t->gameObject()->activeSelf()) continue;
    EXPECT_TRUE(boxOf(t).Inside(pageBox)) << t->gameObject()->name() << " sticks out of the page";
  }
}

TEST_F(BookInCanyonTest, TheShippedMenuScriptPlaysTheBookUpToSaveAndQuit) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/book_menu.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  int exitCode = -1;
  engine::Platform::SetExitHandler([&](int code) { exitCode = code; });
  world->RunFor(5, 1.0f / 60);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(log.HasLine("<color=#00FFFFFF>AD FullVideoTime Manual</color>"));
  EXPECT_FALSE(log.Contains("no UI element"));
  EXPECT_TRUE(std::filesystem::exists(SaveFiles::SavePath()));
}

// The shipped tutorial script walks every phase in order: the menu, the crouch, the wave and the
// follow, the duck taken and presented, the frame taken, joined by the other hand and torn. The
// end sends the player back to where it began, and a save then holds neither duck nor frame.
TEST_F(BookInCanyonTest, TheShippedTutorialScriptWalksEveryPhaseAndEndsWithThePlayerBackAtItsStart) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);
  const engine::Vector3 start = player->transform()->position();
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/tutorial.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  world->RunFor(36, 1.0f / 60);
  std::vector<std::string> phases;
  for (const engine::LogLine& l : log.lines()) {
    if (l.text.rfind("Continued tutorial! Now at ", 0) == 0) phases.push_back(l.text.substr(27));
    if (l.text == "[TUTORIAL] Exited") phases.push_back("exited");
  }
  const std::vector<std::string> expected = {"WAIT_TO_OPEN_PAUSE_MENU", "WAIT_TO_ENTER_CHECKLIST", "WAIT_TO_EXIT_CHECKLIST",
                                             "WAIT_CROUCH",             "WAIT_TO_WAVE",            "WAIT_TO_COME_HERE",
                                             "WAIT_TO_START_PICKUP",    "WAIT_TO_PRESENT",         "WAIT_TO_PICKUP_FRAME",
                                             "WAIT_TO_RIP_FRAME",       "exited"};
  EXPECT_EQ(phases, expected);
  EXPECT_TRUE(log.HasLine("[PolaroidFrame stand-in] Photo Frame torn: dropped and destroyed"));
  EXPECT_LT((player->transform()->position() - start).magnitude(), 0.1f);
  EXPECT_FALSE(log.Contains("no UI element"));

  ASSERT_TRUE(GameDirector::instance->Save());
  GameDirector::QuomFile file;
  ASSERT_EQ(SaveFiles::Read(file, error), SaveFiles::ReadResult::LOADED) << error;
  bool playerSaved = false;
  for (const auto& record : file.serializedAssets) {
    EXPECT_FALSE(!record.targetsSceneAsset && (record.assetName == "RubberDuck" || record.assetName == "PolaroidFrame"))
        << record.sessionReferenceName << " is the tutorial's";
    if (record.sessionReferenceName != player->gameObject()->name()) continue;
    playerSaved = true;
    EXPECT_LT((record.transform.position - start).magnitude(), 0.1f) << "saved back at its start";
  }
  EXPECT_TRUE(playerSaved);
}

// The shipped calibration script: the page starts the calibration in keyboard mode, the book
// switches to VR, and a right grip press and release set the new offset on both hands.
TEST_F(BookInCanyonTest, TheShippedCalibrationScriptCalibratesTheRightHandInVR) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/calibration.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  world->RunFor(6, 1.0f / 60);
  EXPECT_EQ(player->controls(), Player::ControlType::VR);
  EXPECT_TRUE(log.HasLine("[PAUSEMENU] Calibrating the right hand"));
  EXPECT_TRUE(log.HasLine("[PAUSEMENU] Calibrated: offset set for both hands"));
  EXPECT_FALSE(player->disableVRTransforms);
  const engine::Vector3 r = player->rightPlayerHandState()->absoluteHandTransform()->localPosition();
  const engine::Vector3 l = player->leftPlayerHandState()->absoluteHandTransform()->localPosition();
  EXPECT_GT(r.magnitude(), 0.01f);
  EXPECT_LT((l - engine::Vector3(-r.x, r.y, r.z)).magnitude(), 1e-5f);
}

}  // namespace
}  // namespace quom::test
