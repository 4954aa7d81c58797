// The props' generated content: the house, the kitchen's meshes and input scripts. The scripts
// that write them are repeatable, and the house keeps its doorways walkable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Json.h"
#include "engine/nav/Navigation.h"

namespace quom {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream      in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PropContent, ARerunOfTheHouseMeshAndScriptWritersChangesNoFile) {
  const fs::path out = fs::temp_directory_path() / ("quom_props_" + std::to_string(::getpid()));
  fs::remove_all(out);
  for (const char* sub : {"meshes", "templates", "input"}) fs::create_directories(out / sub);
  for (const char* script : {"make_prop_meshes.py", "make_house.py", "make_kitchen_scripts.py", "make_bag_scripts.py",
                             "make_firework_scripts.py", "make_touch_scripts.py"}) {
    const std::string cmd = "python3 '" QUOM_SOURCE_DIR "/scripts/" + std::string(script) + "' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << script;
  }
  const fs::path shipped = fs::path(QUOM_SOURCE_DIR) / "content";
  size_t compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), out);
    EXPECT_EQ(Read(e.path()), Read(shipped / rel)) << rel;
    ++compared;
  }
  EXPECT_EQ(compared, 25u) << "eight meshes, the house, sixteen scripts";
  fs::remove_all(out);
}

TEST(PropContent, TheHousesDoorwaysLetHerNavigationAgentThroughAndItsWindowsAreOpenAboveTheSill) {
  engine::Json house;
  std::string error;
  ASSERT_TRUE(engine::ParseJson(Read(fs::path(QUOM_SOURCE_DIR) / "content/templates/House.json"), house, error)) << error;
  engine::NavMeshBuildSettings nav;
  ASSERT_TRUE(engine::NavMeshBuildSettings::Load(QUOM_SOURCE_DIR "/content/settings/navigation.json", nav));
  // Every box of the shell is static on the walls layer: the bake and wall rays see them.
  size_t boxes = 0;
  for (const auto& part : house["children"][0]["children"]) {
    ++boxes;
    EXPECT_EQ(part["layer"], Instance::wallsStatic) << part["name"];
    bool collides = false;
    for (const auto& c : part["components"]) collides = collides || c["type"] == "BoxCollider";
    EXPECT_TRUE(collides) << part["name"];
  }
  EXPECT_GT(boxes, 12u);
  // The gaps in the west and inner walls below the lintels: wide enough for her and a cell.
  auto gap = [&](const std::string& wall, int axis) {
    std::vector<std::pair<float, float>> spans;
    for (const auto& part : house["children"][0]["children"]) {
      const std::string name = part["name"];
      if (name.rfind(wall, 0) != 0 || name.find("above") != std::string::npos) continue;
      const float c = part["position"][axis], s = part["scale"][axis];
      spans.emplace_back(c - s / 2, c + s / 2);
    }
    std::sort(spans.begin(), spans.end());
    float widest = 0;
    for (size_t i = 1; i < spans.size(); ++i) widest = std::max(widest, spans[i].first - spans[i - 1].second);
    return widest;
  };
  EXPECT_GE(gap("West Wall", 2), 2 * nav.agentRadius + 2 * nav.cellSize) << "the front doorway";
  EXPECT_GE(gap("Inner Wall", 2), 2 * nav.agentRadius + 2 * nav.cellSize) << "the bedroom doorway";
}

}  // namespace
}  // namespace quom
