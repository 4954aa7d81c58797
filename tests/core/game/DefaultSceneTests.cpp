// The default content as a player gets it: the whole scene loads and runs without a fault,
// and what it saves comes back on the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Core.h"

namespace quom {
namespace {

namespace fs = std::filesystem;

class DefaultSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("quom_default_scene_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  }
  void TearDown() override {
    ResetProcessState();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // One run of the game: a fresh process state and world, the scene, then seconds of play.
  // Returns the error lines it logged.
  std::vector<std::string> Play(float seconds, bool save) {
    ResetProcessState();
    SaveFiles::SetBaseFolder(folder.string());
    engine::LogCapture log;
    std::vector<std::string> errors;
    {
      engine::World world;
      EXPECT_TRUE(engine::LoadScene("canyon"));
      world.RunFor(seconds, 1.0f / 60);
      if (save) {
        GameDirector* director = GameDirector::instance.Get();
        EXPECT_NE(director, nullptr);
        if (director) {
          EXPECT_TRUE(director->Save());
        }
      }
    }
    for (const auto& l : log.lines())
      if (l.level == engine::LogLevel::ERROR) errors.push_back(l.text);
    return errors;
  }

  GameDirector::QuomFile ReadSave() {
    GameDirector::QuomFile file;
    std::string error;
    EXPECT_EQ(SaveFiles::Read(file, error), SaveFiles::ReadResult::LOADED) << error;
    return file;
  }

  fs::path folder;
};

TEST_F(DefaultSceneTest, TheSceneRunsTenSecondsWithoutAnError) {
  EXPECT_EQ(Play(10, false), std::vector<std::string>{});
}

TEST_F(DefaultSceneTest, EverySavedPropertyOfTheSceneComesBackOnTheNextStart) {
  ASSERT_EQ(Play(3, true), std::vector<std::string>{});  // a first start, then save
  GameDirector::QuomFile first = ReadSave();
  ASSERT_FALSE(first.serializedAssets.empty());

  ASSERT_EQ(Play(1, true), std::vector<std::string>{});  // loads that file, then saves again
  GameDirector::QuomFile second = ReadSave();

  ASSERT_EQ(second.serializedAssets.size(), first.serializedAssets.size());
  EXPECT_EQ(second.languageName, first.languageName);
  for (size_t i = 0; i < first.serializedAssets.size(); ++i) {
    const auto& a = first.serializedAssets[i];
    const auto& b = second.serializedAssets[i];
    EXPECT_EQ(b.sessionReferenceName, a.sessionReferenceName);
    EXPECT_EQ(b.assetName, a.assetName);
    ASSERT_EQ(b.properties.size(), a.properties.size()) << a.sessionReferenceName;
    for (size_t k = 0; k < a.properties.size(); ++k) {
      EXPECT_EQ(b.properties[k].name, a.properties[k].name) << a.sessionReferenceName;
      EXPECT_EQ(b.properties[k].value, a.properties[k].value)
          << a.sessionReferenceName << "." << a.properties[k].name;
    }
  }
}

// The game's switches are declared beside their code; a file left out of the link would drop one.
TEST(GameCommandLine, TheHelpListsTheGameSwitches) {
  const std::string help = engine::CommandLine::Usage();
  for (const char* name : {"--headless", "--screenshot", "--save-and-quit", "--screen-effect"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name << " missing from\n" << help;
  }
}

}  // namespace
}  // namespace quom
