// The default content as a player gets it: the whole scene loads and runs without a fault,
// and what it saves comes back on the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "core/items/ItemSpaceRegister.h"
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
  // `afterLoad` runs once the scene is built, before the seconds of play.
  std::vector<std::string> Play(float seconds, bool save, const std::function<void(GameDirector&)>& afterLoad = {}) {
    ResetProcessState();
    SaveFiles::SetBaseFolder(folder.string());
    engine::LogCapture log;
    std::vector<std::string> errors;
    {
      engine::World world;
      EXPECT_TRUE(engine::LoadScene("canyon"));
      if (GameDirector* director = GameDirector::instance.Get(); director && afterLoad) afterLoad(*director);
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

TEST_F(DefaultSceneTest, TheFirstStartBringsOneCompanionBeforeThePlayerWhoIsSavedAndComesBack) {
  // She stays at her spot: the donut does not draw her away before the save.
  const auto stay = [](GameDirector&) {
    quom::test::FaceThePlayerAtTheFirstStart([] { engine::World::Current()->StepFrame(1.0f / 60); });
  };
  ASSERT_EQ(Play(2, true, stay), std::vector<std::string>{});
  GameDirector::QuomFile first = ReadSave();
  ASSERT_EQ(first.companionAssets.size(), 1u);
  EXPECT_EQ(first.companionAssets[0].sourceCardFilename, "Wendrel.png");
  const engine::Vector3 at = first.companionAssets[0].propertiesAsset.transform.position;
  EXPECT_LT(engine::Vector2(at.x - 0.8f, at.z + 3.7f).magnitude(), 0.3f) << "at the first-start spot before the player";

  ASSERT_EQ(Play(1, true), std::vector<std::string>{});  // she comes back from the file, once
  GameDirector::QuomFile second = ReadSave();
  ASSERT_EQ(second.companionAssets.size(), 1u);
  EXPECT_EQ(second.companionAssets[0].propertiesAsset.sessionReferenceName,
            first.companionAssets[0].propertiesAsset.sessionReferenceName);
  // Her record, as written at the first start and again once restored from it.
  for (const GameDirector::QuomFile* file : {&first, &second}) {
    const auto& record = file->companionAssets[0];
    SCOPED_TRACE(file == &first ? "first save" : "second save");
    EXPECT_EQ(record.sourceCardFilename, "Wendrel.png");
    const auto& properties = record.propertiesAsset.properties;
    const auto  outfit = std::find_if(properties.begin(), properties.end(), [](const auto& p) { return p.name == "outfit"; });
    ASSERT_NE(outfit, properties.end());
    EXPECT_EQ(outfit->value, "3*top 1*shoes 1*skirt 1");
    const engine::Vector3 up = record.propertiesAsset.transform.rotation * engine::Vector3::up();
    EXPECT_GT(up.y, 0.9999f) << "upright";
    EXPECT_EQ(record.serviceIndex, -1);
    EXPECT_EQ(record.activeTaskSession.taskIndex, 0);
  }
  EXPECT_LT(engine::Vector3::Distance(second.companionAssets[0].propertiesAsset.transform.position, at), 0.3f)
      << "back at her saved floor point";
}

// What the spawning code makes from a template is saved as such and made again at each start.
TEST_F(DefaultSceneTest, EveryItemTemplateSurvivesTwoSavesAndLoads) {
  std::vector<std::string> manifest;
  const auto spawnEach = [&](GameDirector& director) {
    manifest = director.itemTemplateManifest;
    float x = 0;
    for (const std::string& name : manifest) {
      engine::Template tmpl = director.FindItemTemplateByName(name);
      ASSERT_TRUE(tmpl.valid()) << name;
      EXPECT_NE(engine::Instantiate(tmpl, engine::Vector3(x += 0.5f, 1, 2), engine::Quaternion::identity()), nullptr) << name;
    }
  };
  ASSERT_EQ(Play(1, true, spawnEach), std::vector<std::string>{});
  ASSERT_FALSE(manifest.empty());
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    // Loads the last save (an item it cannot make again is an error) and saves again.
    EXPECT_EQ(Play(1, true), std::vector<std::string>{});
    const GameDirector::QuomFile file = ReadSave();
    for (const std::string& name : manifest) {
      const auto made = std::count_if(file.serializedAssets.begin(), file.serializedAssets.end(), [&](const auto& record) {
        return !record.targetsSceneAsset && record.assetName == name;
      });
      EXPECT_EQ(made, 1) << name << " is not saved as made from its template";
    }
  }
}

TEST_F(DefaultSceneTest, TheMarketStallCountsTheGoodsOnIt) {
  ResetProcessState();
  SaveFiles::SetBaseFolder(folder.string());
  engine::World world;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::GameObject* stall = engine::GameObject::Find("Market stall space");
  ASSERT_NE(stall, nullptr);
  auto* space = stall->GetComponent<ItemSpaceRegister>();
  ASSERT_NE(space, nullptr);
  world.RunFor(0.5f, 1.0f / 60);
  const int before = space->GetItemTypeCount(Item::Type::DONUT);
  GameDirector* director = GameDirector::instance.Get();
  ASSERT_NE(director, nullptr);
  const engine::Vector3 on = stall->transform()->position();
  for (float dx : {-0.4f, 0.4f})
    engine::Instantiate(director->FindItemTemplateByName("Donut"), on + engine::Vector3(dx, 0, 0), engine::Quaternion::identity());
  world.RunFor(0.2f, 1.0f / 60);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::DONUT), before + 2);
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
