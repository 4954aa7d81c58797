// Her recipe in the default scene's kitchen, as content/input/cook.json sends her to it: she
// follows the player in by the front door, the pointed command sends her to the work table and
// she works the recipe there while he makes a pot of filling.

#include <algorithm>
#include <string>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/Companion.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "engine/app/InputScript.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/CookingBehavior.h"
#include "props/kitchen/EggHolder.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Mortar.h"
#include "props/kitchen/Pot.h"

namespace quom::test {
namespace {

// The script's own part, its donut wait left out: she stands at her first-start spot facing him.
// Her recipe needs six rounds of one grain (spike, grinding, pour) before the eggs; this follows
// her through the command and her first rounds, which put every step of a round in the log in
// order, and the pot he heats meanwhile.
TEST_F(KitchenTest, TheCookScriptBringsHerInSendsHerToTheWorkTableAndSheGrindsAndPoursWhileHeHeatsThePot) {
  engine::LogCapture log;
  LoadCanyon();
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(LoadWithoutTheDonutWait(script, engine::Content::Path("input/cook.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  Companion* her = FaceThePlayerAtTheFirstStart([&] { Run(1.0f / 60); });
  ASSERT_NE(her, nullptr);
  MixingBowl* bowl   = Find<MixingBowl>("Mixing Bowl");
  Mortar*     mortar = Find<Mortar>("Mortar");
  EggHolder*  tray   = Find<EggHolder>("Egg Holder");
  Pot*        pot    = Find<Pot>("Pot");
  ASSERT_TRUE(bowl && mortar && tray && pot);
  const std::string herName = her->gameObject()->name(), mortarName = mortar->gameObject()->name();

  Run(40.0f - float(engine::Time::time()));
  EXPECT_TRUE(log.HasLine("[Follow] " + herName + " follows " + player->gameObject()->name())) << "beckoned at her start";
  EXPECT_EQ(log.Count("#new Task [COOKING]"), 1u) << "the point at the table, she beside him in the kitchen";
  ASSERT_EQ(her->active()->currentTask(), her->active()->cooking());

  Run(170.0f - float(engine::Time::time()));
  EXPECT_EQ(her->active()->currentTask(), her->active()->cooking()) << "still at her recipe";
  std::vector<std::string> phases;
  for (const engine::LogLine& l : log.lines())
    if (l.text.rfind("[COOKING] phase ", 0) == 0) phases.push_back(l.text.substr(16));
  const auto first = [&](const std::string& phase) { return std::find(phases.begin(), phases.end(), phase) - phases.begin(); };
  // The walk, the search, the spike into the mortar, the grinding, the pestle put down for the
  // bowl, the pour; then the next round.
  const std::vector<std::string> round = {"GO_TO_KITCHEN",     "SEARCH_COOKING_INGREDIENTS", "DROP_WHEAT_INTO_MORTAR",
                                          "GRIND_WHEAT",       "WAIT_TO_DROP_ITEM",          "DROP_FLOUR_INTO_BATTER"};
  for (size_t i = 0; i < round.size(); ++i) {
    EXPECT_LT(first(round[i]), long(phases.size())) << round[i];
    if (i) {
      EXPECT_LT(first(round[i - 1]), first(round[i])) << round[i - 1] << " before " << round[i];
    }
  }
  EXPECT_GE(std::count(phases.begin(), phases.end(), "DROP_FLOUR_INTO_BATTER"), 2) << "poured twice";
  EXPECT_GE(log.Count("[Mortar] " + mortarName + " takes a grain ("), 2u);
  EXPECT_GE(log.Count("[Container] " + mortarName + " spills "), 2u) << "her pours";
  EXPECT_EQ(log.Count(" splats"), 0u) << "her reaches and pours leave the tray's eggs be";
  EXPECT_EQ(tray->EggCount(), 6);
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " heated"));
  EXPECT_EQ(pot->fruitCount(), 2);
}

}  // namespace
}  // namespace quom::test
