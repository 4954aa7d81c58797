/*
 * Gives each save test a private folder and a world that can be thrown away and rebuilt. SetUp
 * points the content root and the save folder into that folder and then calls NewProcess, which a
 * test can call again to act out a restart while its files stay. TearDown undoes this in reverse
 * and puts the old content root back. Jar ties record names to its members through one static
 * table, which saving and restoring both go by.
 */
#pragma once
// Fixtures of the save-file tests: every test runs in a temporary folder of its own (its
// "Saves" folder and its item templates), with a fresh world and process state, and a
// persistable test class that carries one saved property of every kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/SaveLoad.h"
#include "core/save/SavedProperty.h"
#include "core/standins/Outfit.h"
#include "player/Player.h"
#include "engine/core/Core.h"

#include "core/SpawnSupport.h"

namespace quom::test {

// A jar of everything: one saved property per kind.
class Jar : public QuomSessionAsset {
public:
  std::string                             label;
  engine::Color                           tint = engine::Color(1, 1, 1, 1);
  engine::Vector2                         size;
  engine::Vector3                         offset;
  engine::Quaternion                      lid = engine::Quaternion::identity();
  engine::Ref<QuomSessionAsset>           neighbour;
  // An entry may be none. Where it stands matters when saving: a leading none is written as an
  // empty part, one further on is left out.
  std::vector<engine::Ref<QuomSessionAsset>> shelf;
  Player::VRControlType                   control = Player::VRControlType::TRACKPAD;
  float                                   fill    = 0;
  int32_t                                 count   = 0;
  std::vector<int32_t>                    deck;
  bool                                    sealed = false;
  // Null means no outfit and is saved as the empty text.
  std::shared_ptr<Outfit>                 outfit;

  // Not in the table below, so it is neither saved nor restored.
  int awakeCount = 0;
  void OnAwake() override { ++awakeCount; }

  // The order of the entries is the order of the saved records. Tests pick records by position,
  // such as 5 for "neighbour", so a new entry belongs at the end.
  const std::vector<QuomProperty>& savedProperties() const override {
    using Kind = QuomFileAttribute::AssetStorage;
    // Built once, on the first call. It holds pointers to members, not to one jar's values, so all
    // jars can share it.
    static const std::vector<QuomProperty> table = SavedPropertyTable(
        QuomSessionAsset::savedProperties(),
        {SavedProperty("label", &Jar::label), SavedProperty("tint", &Jar::tint), SavedProperty("size", &Jar::size),
         SavedProperty("offset", &Jar::offset), SavedProperty("lid", &Jar::lid),
         SavedProperty("neighbour", &Jar::neighbour), SavedProperty("shelf", &Jar::shelf),
         SavedEnumProperty("control", &Jar::control, Kind::VR_CONTROL_TYPE), SavedProperty("fill", &Jar::fill),
         SavedProperty("count", &Jar::count), SavedProperty("deck", &Jar::deck),
         SavedProperty("sealed", &Jar::sealed), SavedProperty("outfit", &Jar::outfit)});
    return table;
  }
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream closes on return, so a read straight afterwards sees the
// whole text.
inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A derived fixture with its own SetUp has to call this one first, since there is no world before
// it.
class SaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    // A writable array, because mkdtemp puts the real name in place of the six X's.
    char pattern[] = "/tmp/quom-save-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    m_oldContent = engine::Content::Root();
    engine::Content::SetRoot((folder / "content").string());
    engine::Template::ClearCache();
    NewProcess();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Template::ClearCache();
    engine::Content::SetRoot(m_oldContent);
    // With an error code the removal does not throw, so a leftover file cannot fail a test that
    // passed.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // What a restart of the game gives: a fresh process state and world, the same folder.
  void NewProcess() {
    // The old world is destroyed before the state is reset and before the new one is built.
    // Assigning alone would build the new world while the old one still lived.
    world.reset();
    ResetProcessState();
    SaveFiles::SetBaseFolder(folder.string());
    world = std::make_unique<engine::World>();
  }
  // Steps of a sixtieth of a second: Frames(3) is 0.05 seconds of game time.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(1.0f / 60.0f);
  }
  std::filesystem::path savePath() const { return folder / "Saves" / "save.quom"; }
  // The name comes without its extension: "cup" goes to content/templates/cup.json under the
  // test's folder.
  void AddTemplate(const std::string& name, const std::string& json) {
    WriteAll(folder / "content" / "templates" / (name + ".json"), json);
  }

  std::filesystem::path          folder;
  std::unique_ptr<engine::World> world;

private:
  std::string m_oldContent;
};

}  // namespace quom::test
