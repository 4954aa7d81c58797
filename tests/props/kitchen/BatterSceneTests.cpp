// The player's batter in the default scene's kitchen, by keyboard alone, as the content's script
// plays it: two grindings, the pour into the bowl in the other hand, four eggs, the stirring,
// a scoop from the pot of filling and her finger nails.

#include <cmath>
#include <string>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/ProximityBehavior.h"
#include "companion/Companion.h"
#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "core/standins/Outfit.h"
#include "engine/core/Time.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Mortar.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pot.h"
#include "props/kitchen/Spoon.h"

namespace quom::test {
namespace {

using engine::Vector3;

// She takes no part until the nails: out of the way at her start, her idle and her glances held
// still; for the nails she waits where the script turns round to her (by the oven, facing him).
TEST_F(KitchenTest, TheBatterScriptMakesDoughByKeyboardAndPaintsHerNailsWithAScoopOfFilling) {
  engine::LogCapture log;
  LoadCanyon();
  Play("batter.json");
  Run(0.5f);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  Mortar*     mortar = Find<Mortar>("Mortar");
  MixingBowl* bowl   = Find<MixingBowl>("Mixing Bowl");
  Spoon*      spoon  = Find<Spoon>("Mixing Spoon");
  Pot*        pot    = Find<Pot>("Pot");
  ASSERT_TRUE(her && mortar && bowl && spoon && pot);
  auto holdHerStill = [&] {
    LeaveTheDonut(*her);
    IdleBehavior* idle = her->active()->idle();
    idle->enableFaceTargetTimer = false;
    idle->nextIdleVariationTime = 1e9;
    if (ProximityBehavior* near = her->passive()->proximity()) near->runInterval = PassiveBehaviors::kNever;
    her->happiness = int32_t(Companion::Happiness::VERY_HAPPY);
    her->Tired     = false;
  };
  holdHerStill();
  const std::string mortarName = mortar->gameObject()->name(), bowlName = bowl->gameObject()->name();

  // The pot of filling first, as oven.json makes it; then the batter.
  Run(90.0f - engine::Time::time());
  ASSERT_TRUE(pot->FillingColor()) << "a heated pot with fruit";
  const engine::Color filling = *pot->FillingColor();
  const std::string made = "[MixingBowl] " + bowlName + " made 4 dough";
  while (engine::Time::time() < 300 && !log.HasLine(made)) Run(0.25f);
  EXPECT_EQ(log.Count("[Mortar] " + mortarName + " takes a grain ("), 6u) << "two rounds of three";
  EXPECT_TRUE(log.HasLine("[Container] " + mortarName + " spills 6 FLOUR")) << "poured over the bowl in one go";
  EXPECT_EQ(log.Count(" cracks"), 4u);
  EXPECT_EQ(log.Count(made), 1u);
  EXPECT_EQ(bowl->eggCount(), 0);
  EXPECT_EQ(bowl->substanceAmount(), 0);
  int onTheBoard = 0;
  world->ForEachObject([&](engine::GameObject* go) {
    if (auto* dough = go->GetComponent<Pastry>(); dough && !dough->isBaked()) {
      const Vector3 p = go->transform()->position();
      if (std::fabs(p.x - 10.625f) < 0.2f && std::fabs(p.z + 5.4f) < 0.2f && p.y > 1.4f) ++onTheBoard;
    }
  });
  EXPECT_EQ(onTheBoard, 5) << "the four pieces beside the one the board held";
  EXPECT_EQ(player->leftPlayerHandState()->heldItem.Get(), spoon);

  // The scoop from the pot, then her nails: she waits by the oven, facing him as he turns round.
  const double scoopBy = engine::Time::time() + 25;
  while (engine::Time::time() < scoopBy && !spoon->hasFillingScoop()) Run(0.1f);
  ASSERT_TRUE(spoon->hasFillingScoop());
  her->Teleport(Vector3(9.23f, 0.52f, -5.65f), engine::Quaternion::Euler(0, 90, 0));
  holdHerStill();
  Run(10.0f);
  EXPECT_TRUE(log.HasLine("[Spoon] " + spoon->gameObject()->name() + " paints the finger nails of " + her->gameObject()->name()));
  EXPECT_FALSE(spoon->hasFillingScoop());
  const engine::Color nails = her->m_outfit->fingerNailColor;
  EXPECT_NEAR(nails.r, filling.r, 1e-4f);
  EXPECT_NEAR(nails.g, filling.g, 1e-4f);
  EXPECT_NEAR(nails.b, filling.b, 1e-4f);
}

}  // namespace
}  // namespace quom::test
