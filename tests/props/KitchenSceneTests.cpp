// The canyon's house and kitchen, played by the content's own scripts as a headless run with
// --input-script plays them.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/EnvironmentBehavior.h"
#include "core/FirstStartStage.h"
#include "companion/Companion.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/core/Random.h"
#include "engine/nav/Navigation.h"
#include "engine/render/Particles.h"
#include "engine/render/Render.h"
#include "props/PropsSummary.h"
#include "props/PropsTestKit.h"
#include "props/items/cutting/Knife.h"
#include "props/items/cutting/SliceHalf.h"
#include "engine/physics/Cloth.h"
#include "props/items/bag/Bag.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/EggHolder.h"
#include "props/kitchen/CookingBehavior.h"
#include "props/kitchen/Harvest.h"
#include "props/kitchen/KitchenFacilities.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Oven.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pestle.h"
#include "props/kitchen/Pot.h"
#include "props/kitchen/Spoon.h"
#include "props/kitchen/Mortar.h"

namespace quom::test {
namespace {

using engine::Vector3;

// The fixture for script tests that also look at the rendered picture. Shot() gives a frame as
// pixels, so a test can compare two moments; the two size constants are public because the oven
// script's test further down renders at the same size.
struct KitchenScriptTest : KitchenTest {
  static constexpr int kShotWidth = 320, kShotHeight = 180;
  void TearDown() override {
    KitchenTest::TearDown();
    engine::Graphics::Shutdown();  // after the world, whose meshes and textures it held
  }
  // Renders the main camera and reads the frame back. Graphics must have been brought up with
  // InitHeadless at this same size first. With no render texture active, the pixels come from the
  // default target. A failed read marks the test failed but still hands back a texture, which the
  // caller owns.
  std::unique_ptr<engine::Texture2D> Shot() {
    engine::Camera::main()->Render();
    auto shot = std::make_unique<engine::Texture2D>(kShotWidth, kShotHeight, engine::TextureFormat::RGBA32, false, true);
    engine::RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(engine::ReadPixels(*shot, engine::PixelRect{0, 0, kShotWidth, kShotHeight}));
    return shot;
  }
};

// The script is checked at three moments: at 17.3 s the hand is on the valve and no water runs, at
// 19.5 s the water runs, and by 31 s the cup has been filled and emptied and the valve is shut.
// Moving a step in sink.json means moving these times with it.
TEST_F(KitchenScriptTest, TheSinkScriptFillsTheCupFromTheColdValveAndItsActionEmptiesIt) {
  engine::LogCapture log;
  LoadCanyon();
  Play("sink.json");
  Container* cup = waterCup();
  Valve* cold = coldValve();
  ASSERT_TRUE(cup && cold && sink());
  Run(17.3f);
  EXPECT_TRUE(log.HasLine("[" + player->gameObject()->name() + "] picked up " + cup->gameObject()->name()));
  EXPECT_EQ(cold->mainOccupyState(), player->rightPlayerHandState()) << "the cold valve is in his right hand";
  // At 0 the mouse does not turn the view while the hand is on the valve. The picture comparison
  // below also depends on this, since its two shots are compared pixel by pixel from the same
  // view.
  EXPECT_EQ(player->enableMouseRotationMult, 0);
  EXPECT_FALSE(sink()->running());

  // Before and while the water runs: the view differs where the stream falls from the spout.
  ASSERT_TRUE(engine::Graphics::InitHeadless(kShotWidth, kShotHeight));
  const auto before = Shot();
  // Run takes a length, not a moment. Subtracting the clock turns the script's time of 19.5 s into
  // the length still to go, so the check does not drift with whatever the runs before it added up
  // to.
  Run(19.5f - engine::Time::time());
  EXPECT_TRUE(sink()->running());
  const auto during = Shot();
  // The spout and a point 30 cm under it are projected to the screen, and the two mark the upper
  // and lower end of the strip where the stream must appear.
  const Vector3 spout  = sink()->transform()->position();
  const Vector3 top    = engine::Camera::main()->WorldToScreenPoint(spout);
  const Vector3 bottom = engine::Camera::main()->WorldToScreenPoint(spout + Vector3(0, -0.3f, 0));
  int changed = 0, outside = 0;
  for (int y = 0; y < kShotHeight; ++y)
    for (int x = 0; x < kShotWidth; ++x) {
      const engine::Color a = before->GetPixel(x, y), b = during->GetPixel(x, y);
      // The three channel differences are summed before the comparison: 0.06 in each gives 0.18
      // and counts as changed, 0.04 in each gives 0.12 and does not.
      const bool differs = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.15f;
      // Screen y grows upward, so the strip lies between bottom.y and top.y with 4 pixels to spare
      // at each end. With the spout at x = 160 it takes in the columns 147 to 173.
      const bool near = std::fabs(x - top.x) < 14 && y <= top.y + 4 && y >= bottom.y - 4;
      (near ? changed : outside) += differs ? 1 : 0;
    }
  EXPECT_GT(changed, 25) << "the stream below the spout at (" << top.x << ", " << top.y << ")";

  Run(31.0f - engine::Time::time());
  EXPECT_TRUE(log.HasLine("[Sink] water runs"));
  EXPECT_TRUE(log.HasLine("[Sink] water stops"));
  EXPECT_TRUE(log.HasLine("[Container] " + cup->gameObject()->name() + " spills 2 WATER"));
  // HasLine above would also pass if the water had started twice; the count shows that the valve
  // opened it a single time.
  EXPECT_EQ(log.Count("[Sink] water runs"), 1u);
  EXPECT_EQ(cup->substanceAmount(), 0);
  EXPECT_FALSE(sink()->running());
  EXPECT_EQ(cold->currTwist, 0);
  EXPECT_EQ(player->enableMouseRotationMult, 1) << "the view turns again after the valve";
  EXPECT_EQ(SummaryOf(cup), "[Props] summary " + cup->sessionReferenceName() + ": 0.00/2 WATER \"\"");
  EXPECT_EQ(SummaryOf(sink()), "[Props] summary " + sink()->sessionReferenceName() + ": off");
  EXPECT_EQ(SummaryOf(cold), "[Props] summary " + cold->sessionReferenceName() + ": twist 0.00");
}

// At 33 s the three spikes must be in the mortar and both tools in his hands; at 56 s the grinding
// must be over. The closing summary shows the exchange: three grains have become 3.00 of flour and
// none are left.
TEST_F(KitchenTest, TheGrindScriptDropsThreeSpikesIntoTheMortarAndGrindsThemWithThePestle) {
  engine::LogCapture log;
  LoadCanyon();
  Play("grind.json");
  Mortar* mortar = Find<Mortar>("Mortar");
  ASSERT_NE(mortar, nullptr);
  Run(33.0f);
  const std::string name = mortar->gameObject()->name();
  // The text stops at the open bracket so that it matches whatever running number follows. The
  // next check then asks for the line that ends in (3), so the mortar's own count reached three as
  // well.
  EXPECT_EQ(log.Count("[Mortar] " + name + " takes a grain ("), 3u);
  EXPECT_TRUE(log.HasLine("[Mortar] " + name + " takes a grain (3)"));
  EXPECT_EQ(player->rightPlayerHandState()->heldItem.Get(), Find<Pestle>("Pestle"));
  EXPECT_EQ(player->leftPlayerHandState()->heldItem.Get(), mortar);
  Run(56.0f - engine::Time::time());
  // The hints in the order of the steps: spike into the mortar, mortar and pestle, flour into
  // the bowl.
  std::vector<std::string> hints;
  // rfind with position 0 is a test for a beginning, and 7 is the length of the "[Hint] " that is
  // cut off, which leaves the bare hint text to compare.
  for (const engine::LogLine& l : log.lines())
    if (l.text.rfind("[Hint] ", 0) == 0) hints.push_back(l.text.substr(7));
  // Gives the place of a hint's first showing, or the size of the list when it was never shown. A
  // missing hint therefore reads as the latest of all, which by itself could let an order check
  // pass.
  const auto at = [&](const std::string& text) { return std::find(hints.begin(), hints.end(), text) - hints.begin(); };
  EXPECT_LT(at("把麦穗放进研钵里"), at("一手拿研钵，一手拿杵，在钵里来回研磨"));
  EXPECT_LT(at("一手拿研钵，一手拿杵，在钵里来回研磨"), at("把面粉倒进搅拌碗里"));
  // This closes the chain. The flour hint must really be in the list, and as the other two come
  // strictly before it, they must be there too. If it stands at 4 of 5 hints, the pestle's is at 3
  // or less and the spike's lower still.
  EXPECT_LT(at("把面粉倒进搅拌碗里"), long(hints.size()));
  // The y of the up vector is 1 when the mortar stands straight and shrinks as it tilts. Staying
  // above the pitch limit means that it was not tipped far enough to pour.
  EXPECT_GT(mortar->transform()->up().y, mortar->liquidPitchBSEnd) << "held upright";
  EXPECT_EQ(SummaryOf(mortar), "[Props] summary " + mortar->sessionReferenceName() + ": 3.00/10 FLOUR \"3 Flour\" grains 0.00");
}

TEST_F(KitchenTest, TheEggsScriptSetsAnEggIntoTheTrayCracksOneAndSplatsOneOnTheFloor) {
  engine::LogCapture log;
  LoadCanyon();
  Play("eggs.json");
  EggHolder* tray = Find<EggHolder>("Egg Holder");
  ASSERT_NE(tray, nullptr);
  Run(26.0f);
  std::vector<std::string> picked;
  for (const engine::LogLine& l : log.lines())
    if (l.text.rfind("[" + player->gameObject()->name() + "] picked up Egg", 0) == 0) picked.push_back(l.text);
  EXPECT_EQ(picked.size(), 3u);
  // Counts every line an egg writes, so together with the two checks below it shows that nothing
  // else happened to an egg: one crack, one splat and no third event.
  EXPECT_EQ(log.Count("[Egg] "), 2u) << "one crack and one splat";
  EXPECT_EQ(log.Count(" cracks"), 1u);
  EXPECT_EQ(log.Count(" splats"), 1u);
  EXPECT_TRUE(log.Contains("[Hint] 按动作键把鸡蛋磕开"));
  // The tray begins with six. Three are picked up; one of them goes back, one is cracked and one
  // falls, which leaves 6 - 2 = 4.
  EXPECT_EQ(tray->EggCount(), 4) << "the egg set down is back in a cup; two are gone";
  EggYolk* yolk = Find<EggYolk>("Egg Yolk");
  EXPECT_EQ(yolk, nullptr) << "the yolk went 2 s after its last body";
  bool decalOnFloor = false;
  // The splat is looked for among all objects by name, and it must be active and low down. An
  // inactive one is passed over, and the height limit of 0.6 tells the floor from a table top.
  world->ForEachObject([&](engine::GameObject* go) {
    if (go->name() == "Splat" && go->activeInHierarchy() && go->transform()->position().y < 0.6f) decalOnFloor = true;
  });
  EXPECT_TRUE(decalOnFloor);
}

TEST_F(KitchenTest, TheCupsScriptPoursTheDrinkClosesTheJarAndTheTippedJarSpillsNothing) {
  engine::LogCapture log;
  LoadCanyon();
  Play("cups.json");
  Container* jar = flourJar();
  ContainerLid* l = lid();
  Liquid* drink = drinkCup();
  ASSERT_TRUE(jar && l && drink);
  // Taken before the script has run, as the amount that must still be in the jar at the end. The
  // comparison is exact, so even a small leak through the lid would fail it.
  const float held = jar->substanceAmount();
  float lowestUp = 1;
  // The jar is sampled every tenth of a second because the tilt may be over by the end of the run.
  // Samples count only while it is held, and the smallest up.y is the furthest it was tipped.
  for (float t = 0; t < 34; t += 0.1f) {
    Run(0.1f);
    if (jar->IsPickedUp()) lowestUp = std::min(lowestUp, jar->transform()->up().y);
  }
  EXPECT_TRUE(log.HasLine("[Liquid] " + drink->gameObject()->name() + " pours"));
  EXPECT_TRUE(log.HasLine("[Lid] " + l->gameObject()->name() + " closes " + jar->gameObject()->name()));
  EXPECT_TRUE(jar->isLidClosed());
  EXPECT_TRUE(jar->IsPickedUp());
  // Without this the checks that nothing spilled would prove little: a jar that was never tipped
  // past its pouring limit keeps its flour with or without a lid.
  EXPECT_LT(lowestUp, jar->liquidPitchBSEnd) << "the hand tipped it over";
  EXPECT_FALSE(log.Contains("[Container] " + jar->gameObject()->name())) << "neither poured nor spilled";
  EXPECT_EQ(jar->substanceAmount(), held);
  EXPECT_EQ(SummaryOf(jar), "[Props] summary " + jar->sessionReferenceName() + ": 8.00/10 FLOUR \"8 Flour\" lid");
  EXPECT_LT(drink->fill, 0.8f) << "pouring took a little";
}

TEST_F(KitchenTest, WheatSpikesDroppedOverTheWorkTablesMortarFallInAndBecomeItsGrains) {
  engine::LogCapture log;
  LoadCanyon();
  Run(1.0f);
  Mortar* mortar = Find<Mortar>("Mortar");
  ASSERT_NE(mortar, nullptr);
  // Held by reference, not by pointer: a spike taken by the mortar is destroyed, and its reference
  // then reads as empty, which is what the checks at the end ask. A plain pointer could not tell.
  std::vector<engine::Ref<Harvest>> spikes;
  world->ForEachObject([&](engine::GameObject* go) {
    if (go->name().rfind("Wheat Spike", 0) == 0)
      if (Harvest* h = go->GetComponent<Harvest>()) spikes.emplace_back(h);
  });
  ASSERT_GE(spikes.size(), 6u);
  EXPECT_TRUE(spikes[0]->HasPickupReason(int32_t(Item::PickupReasons::HIGHLY_DESIRABLE)));
  // Four spikes, one after the other, let go 15 cm over the bowl: three places, the fourth stays.
  for (size_t i = 0; i < 4; ++i) {
    engine::Rigidbody* body = spikes[i]->rigidBody();
    ASSERT_NE(body, nullptr);
    body->SetPosition(mortar->transform()->position() + Vector3(0, 0.15f, 0));
    // Laid on its side and stopped, each spike begins the same fall. The second of running after
    // it lets one spike finish before the next is let go, so the mortar's places fill in the order
    // of the list.
    body->SetRotation(engine::Quaternion::Euler(0, 0, 90));
    body->SetVelocity(Vector3::zero());
    Run(1.0f);
  }
  EXPECT_EQ(mortar->grainCount(), 3);
  EXPECT_EQ(log.Count("[Mortar] " + mortar->gameObject()->name() + " takes a grain ("), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(spikes[i]) << "spike " << i << " went into the mortar";
  ASSERT_TRUE(spikes[3]) << "the fourth stays an item";
  EXPECT_TRUE(spikes[3]->enabled());
  // The grains are still whole here: nothing has been ground, so the flour stays at 0.00 while the
  // grain count stands at 3.00, the reverse of what the grind script ends with.
  EXPECT_EQ(SummaryOf(mortar), "[Props] summary " + mortar->sessionReferenceName() + ": 0.00/10 FLOUR \"3 Grain\" grains 3.00");
}

TEST_F(KitchenTest, TheTraysEggsSitInItsCupsOneDroppedOnTheFloorSplatsAndOneCrackedLeavesAYolk) {
  engine::LogCapture log;
  LoadCanyon();
  Run(1.0f);
  EggHolder* tray = Find<EggHolder>("Egg Holder");
  ASSERT_NE(tray, nullptr);
  std::vector<engine::Ref<Egg>> eggs;
  world->ForEachObject([&](engine::GameObject* go) {
    // The name alone is not enough, because "Egg Holder" begins with it as well. Only an object
    // that carries the Egg component is kept.
    if (go->name().rfind("Egg", 0) == 0)
      if (Egg* e = go->GetComponent<Egg>()) eggs.emplace_back(e);
  });
  ASSERT_EQ(eggs.size(), 6u);
  EXPECT_EQ(tray->EggCount(), 6) << "each glided into a cup";
  EXPECT_EQ(SummaryOf(eggs[0].Get()), "[Props] summary " + eggs[0]->sessionReferenceName() + ": whole");

  // One taken out of its cup and let go from head height over the kitchen floor.
  Egg* dropped = eggs[0].Get();
  // The link between egg and tray has two ends and both are undone. The slot is read from the egg,
  // so the tray is freed first and the egg's pointer to it cleared after.
  tray->RemoveFromSlot(dropped->currentEggHolderSlot);
  dropped->currentEggHolder = nullptr;
  dropped->rigidBody()->SetPosition(Vector3(8.5f, 2.2f, -9.0f));
  // The egg has been lying still in its cup, so its body is woken to make sure that gravity takes
  // it from the new place.
  dropped->rigidBody()->WakeUp();
  Run(1.5f);
  EXPECT_TRUE(log.HasLine("[Egg] " + dropped->gameObject()->name() + " splats"));
  // The splat is a child state of the egg, looked at through the raw pointer below. The reference
  // is asked first, so a destroyed egg ends the test here and is not read.
  ASSERT_TRUE(eggs[0]);
  EXPECT_TRUE(dropped->eggSplat->activeSelf());
  EXPECT_LT(dropped->eggSplat->transform()->position().y, 0.6f) << "on the floor";

  eggs[1]->Crack();
  Run(0.1f);
  EXPECT_TRUE(log.HasLine("[Egg] " + eggs[1]->gameObject()->name() + " cracks"));
  EXPECT_NE(Find<EggYolk>("Egg Yolk"), nullptr);
  Run(2.0f);
  EXPECT_FALSE(eggs[1]);
  // One egg was taken out by hand and one cracked in place: 6 - 2 = 4. A cracked egg must thus
  // give up its cup without anyone calling RemoveFromSlot for it.
  EXPECT_EQ(tray->EggCount(), 4);
}

TEST_F(KitchenTest, TheOvenHeatsThePotsWaterForFruitAndBakesThePastryAtItsTenthTick) {
  engine::LogCapture log;
  LoadCanyon();
  Run(1.0f);
  Oven* oven = Find<Oven>("Oven");
  Pot* pot = Find<Pot>("Pot");
  Pastry* pastry = Find<Pastry>("Raw Dough");
  ASSERT_TRUE(oven && pot && pastry);
  EXPECT_TRUE(oven->isOn());
  EXPECT_EQ(SummaryOf(pastry), "[Props] summary " + pastry->sessionReferenceName() + ": raw");
  // Water in, and into the oven's chamber (its open front faces west).
  pot->SetSubstanceAmount(5);
  pot->ChangeSubstanceAmount(0);
  // A point given in the oven's own space, so it follows the oven if the scene moves it. The pot
  // is put 0.10 to one side of it and the pastry later 0.12 to the other, 22 cm apart, so that
  // both have room.
  const Vector3 chamber = oven->transform()->TransformPoint(Vector3(-0.05f, 0.42f, 0));
  pot->rigidBody()->SetPosition(chamber + Vector3(0, 0, -0.1f));
  Run(10.6f);
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " heated"));
  EXPECT_TRUE(pot->fullyHeated());
  // A strawberry and a blueberry dropped into the hot water.
  for (const char* name : {"Strawberry", "Blueberry"}) {
    Item* fruit = Find<Item>(name);
    ASSERT_NE(fruit, nullptr) << name;
    fruit->rigidBody()->SetPosition(pot->transform()->TransformPoint(Vector3(0, 0.12f, 0)));
    fruit->rigidBody()->WakeUp();
    // A second for each fruit lets the first sink in before the second arrives, and the two log
    // lines and the count of 2 can be told apart from one fruit counted twice.
    Run(1.0f);
  }
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " dissolves STRAWBERRY"));
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " dissolves BLUEBERRY"));
  EXPECT_EQ(pot->fruitCount(), 2);

  pastry->rigidBody()->SetPosition(chamber + Vector3(0, 0, 0.12f));
  pastry->rigidBody()->WakeUp();
  // The two runs bracket the moment of baking: after 9.5 s in the chamber the pastry must still be
  // raw, after 10.5 s it must be done. A change in the oven's tick has to keep within that second.
  Run(9.5f);
  EXPECT_FALSE(pastry->isBaked());
  Run(1.0f);
  EXPECT_TRUE(pastry->isBaked());
  EXPECT_EQ(log.Count("[Oven] " + pastry->gameObject()->name() + " baked"), 1u);
  EXPECT_TRUE(player->IsAchievementComplete(Player::ObjectiveType::BAKE_A_PASTRY));
  EXPECT_TRUE(log.HasLine("[HUD] 烤糕点"));
  EXPECT_EQ(SummaryOf(pastry), "[Props] summary " + pastry->sessionReferenceName() + ": baked filling 0.93,0.86,0.70");
  // Out before 22 s it survives.
  pastry->rigidBody()->SetPosition(oven->transform()->TransformPoint(Vector3(0, 0.93f, 0.2f)));
  // The pastry had about 10.5 s in the oven. Another 14 s make 24.5 s, past the 22 s limit, so a
  // pastry whose time went on counting outside the oven would burn up here.
  Run(14.0f);
  EXPECT_FALSE(log.Contains("burnt up"));
  EXPECT_TRUE(pastry->isBaked());
}

// content/input/knife.json, as a plain run plays it: the blade cuts the cantaloupe through its
// middle, the halves tip onto their rinds and stay on the table, and the next walk cuts the east
// half again; then the blade cuts the strawberry on the oven's top where it lies, the knife goes
// down, the pot is filled and heated as oven.json does it, and a half of the berry is let go over
// it.
TEST_F(KitchenTest, TheKnifeScriptCutsTheCantaloupeThenAHalfThenAStrawberryForTheHeatedPotAndAHandPushesTheCurtain) {
  engine::LogCapture log;
  LoadCanyon();
  engine::Cloth* curtain = Find<engine::Cloth>("Bedroom Curtain");
  Knife*         knife   = Find<Knife>("Knife");
  ASSERT_TRUE(curtain && knife);
  // Read before the script starts, while the curtain is untouched. It is the level the pressed
  // cloth is measured against.
  const float hangsAt = curtain->transform()->position().z;
  Play("knife.json");
  Run(12.0f);  // the player stands at the window from 11.26 s
  EXPECT_TRUE(log.HasLine("[Cloth] Right Cloth Pusher pushes Bedroom Curtain"));
  // The hand presses the cloth in: part of it hangs well behind the rod.
  float deepest = hangsAt;
  // Pushed in means a smaller z here. The search starts from the rod's own z, so it stays there if
  // no vertex lies behind it, and the check below then fails.
  for (const Vector3& v : curtain->vertices()) deepest = std::min(deepest, v.z);
  EXPECT_LT(deepest, hangsAt - 0.02f);
  // This brings the clock to 12 + 27.75 = 39.75 s, between the first cut and the walk at 40.37 s.
  // The 3 s that follow take in the second cut.
  Run(27.75f);  // after the first cut and the step back, before the last walk (from 40.37 s)
  // The underscore matters: "Cantaloupe_" does not match a line about "CantaloupeHalf_", so the
  // cut of the whole fruit and the cut of a half are counted apart.
  ASSERT_EQ(log.Count("[Knife] cut Cantaloupe_"), 1u);
  Run(3.0f);
  EXPECT_EQ(log.Count("[Knife] cut CantaloupeHalf_"), 1u);
  size_t halves = 0, secondGeneration = 0;
  // The first cut makes two halves. The second takes one of them away and puts two of the next
  // generation in its place: 2 - 1 + 2 = 3 pieces, two of them gen 2.
  for (const std::string& line : PropsSummary::Lines())
    if (line.find("summary CantaloupeHalf_") != std::string::npos) {
      ++halves;
      secondGeneration += line.find(": gen 2 ") != std::string::npos;
    }
  EXPECT_EQ(halves, 3u);
  EXPECT_EQ(secondGeneration, 2u);

  Pot* pot = Find<Pot>("Pot");
  ASSERT_NE(pot, nullptr);
  const std::string potName = pot->gameObject()->name();
  Run(55.0f - float(engine::Time::time()));  // the blade reaches the berry at 51.5 s
  EXPECT_EQ(log.Count("[Knife] cut Strawberry_"), 1u);
  Run(60.0f - float(engine::Time::time()));
  EXPECT_FALSE(player->rightPlayerHandState()->heldItem) << "the knife is let go before the pot is taken";
  Run(130.0f - float(engine::Time::time()));  // the half is let go over the pot at 126.7 s
  EXPECT_TRUE(log.HasLine("[Pot] " + potName + " heated"));
  EXPECT_TRUE(log.HasLine("[Pot] " + potName + " dissolves STRAWBERRY"));
  EXPECT_EQ(pot->fruitCount(), 1);
  // An up.y of 0.95 allows a lean of about 18 degrees, so a pot knocked a little by the falling
  // berry passes and one lying on its side does not.
  EXPECT_GT(pot->transform()->up().y, 0.95f) << "upright on the oven's top";
}

// The last steps of the knife script without the walking: the pot is heated and the berry cut by
// direct calls. If the script's test fails and this one passes, the fault lies in the movements or
// their timing, not in the dissolving.
TEST_F(KitchenTest, AStrawberryHalfCutByTheKnifeDissolvesInTheHeatedPot) {
  engine::LogCapture log;
  LoadCanyon();
  Run(1.0f);
  Oven* oven = Find<Oven>("Oven");
  Pot*  pot  = Find<Pot>("Pot");
  ASSERT_TRUE(oven && pot);
  pot->SetSubstanceAmount(5);
  pot->ChangeSubstanceAmount(0);
  pot->rigidBody()->SetPosition(oven->transform()->TransformPoint(Vector3(-0.05f, 0.42f, -0.1f)));
  Run(10.6f);
  ASSERT_TRUE(pot->fullyHeated());
  Knife* knife = Find<Knife>("Knife");
  Item*  berry = Find<Item>("Strawberry");
  ASSERT_TRUE(knife && berry);
  // Kinematic, the knife stays where it is put. Otherwise gravity or the contact with the berry
  // could move it out of the pose in which the cut is made.
  knife->rigidBody()->SetIsKinematic(true);
  knife->transform()->SetPositionAndRotation(berry->transform()->position(), engine::Quaternion::identity());
  SliceHalf* half = knife->Cut(berry->gameObject())[0];
  ASSERT_NE(half, nullptr);
  half->rigidBody()->SetPosition(pot->transform()->TransformPoint(Vector3(0, 0.12f, 0)));
  half->rigidBody()->WakeUp();
  Run(1.0f);
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " dissolves STRAWBERRY"));
  EXPECT_EQ(pot->fruitCount(), 1);
}

// Paths are asked from the mesh and then measured. Two crossings show that the way from the canyon
// to the bedroom leads through both doorways, and a length shows that the window is not taken as a
// way in.
TEST_F(KitchenTest, TheHouseJoinsTheCanyonsNavigationMeshThroughItsDoorways) {
  LoadCanyon();
  Run(0.1f);
  ASSERT_FALSE(engine::NavMesh::empty());
  std::vector<Vector3> corners;
  const Vector3 start(0, 0.5f, -6), bedroom(13, 0.52f, -7.5f), kitchen(8.5f, 0.52f, -6);
  ASSERT_TRUE(engine::NavMesh::CalculatePath(start, bedroom, corners).succeeded);
  // Tells whether the path crosses the line at x between two z values. From (5, -6) to (9, -8)
  // with x = 7.1, t is 2.1 / 4 = 0.525 and z is -7.05, inside the front doorway's -8.0 to -6.9. It
  // reads corners by reference, so it must be asked before the next CalculatePath overwrites them.
  auto passes = [&](float x, float zMin, float zMax) {
    for (size_t i = 1; i < corners.size(); ++i) {
      const Vector3 a = corners[i - 1], b = corners[i];
      // Both ends on the same side give a positive product and the segment is skipped. A corner
      // lying exactly on the line gives 0 and still counts as a crossing.
      if ((a.x - x) * (b.x - x) > 0) continue;
      // Past the check above, a segment with equal x lies on the line itself. It takes the z of
      // its first corner instead of dividing by zero.
      const float t = b.x == a.x ? 0 : (x - a.x) / (b.x - a.x);
      const float z = a.z + (b.z - a.z) * t;
      if (z > zMin && z < zMax) return true;
    }
    return false;
  };
  EXPECT_TRUE(passes(7.1f, -8.0f, -6.9f)) << "in through the front doorway";
  EXPECT_TRUE(passes(11.0f, -9.5f, -8.5f)) << "and the bedroom doorway";
  EXPECT_TRUE(engine::NavMesh::CalculatePath(start, kitchen, corners).succeeded);
  // Outside, in front of the bedroom window: her way in is round by the door, not over the sill.
  ASSERT_TRUE(engine::NavMesh::CalculatePath(Vector3(13, 0.5f, -2.5f), bedroom, corners).succeeded);
  float length = 0;
  for (size_t i = 1; i < corners.size(); ++i) length += (corners[i] - corners[i - 1]).magnitude();
  // The two points are only 5 m apart in a straight line through the window. More than 10 m of
  // path can only be a detour.
  EXPECT_GT(length, 10) << "the window is no doorway";
}

TEST_F(KitchenTest, WaterPouredOnHerHeadMakesHerFlinch) {
  LoadCanyon();
  ASSERT_NE(test::FaceThePlayerAtTheFirstStart([&] { world->StepFrame(1.0f / 60); }), nullptr);  // standing still
  Run(2.0f);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  Container* cup = waterCup();
  cup->SetSubstanceAmount(2);
  // Held kinematic and turned upside down 45 cm above her head, the cup neither falls on her nor
  // drifts away, so what reaches her is the water.
  cup->rigidBody()->SetIsKinematic(true);
  cup->rigidBody()->SetPosition(her->head()->position() + Vector3(0, 0.45f, 0));
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(180, 0, 0));
  Run(0.1f);
  cup->OnSpillContents();
  Run(1.0f);
  EXPECT_GT(her->passive()->environment()->splashes, 0);
}

// Three starts in one save folder: the first changes the kitchen and saves, the second loads,
// checks and saves again, the third loads and finds the same.
TEST_F(KitchenSaveTest, AmountsTheCupsFillAndAClosedLidReadTheSameAfterTwoStarts) {
  // The values are set straight on the objects instead of being played out, so that many states
  // fit in one save. The fractions, such as 2.5 grains, are there on purpose: a save that rounded
  // to whole numbers would be found out.
  Start();
  waterCup()->SetSubstanceAmount(1.25f);
  waterCup()->ChangeSubstanceAmount(0);
  flourJar()->SetSubstanceAmount(6.5f);
  drinkCup()->fill = 0.42f;
  // The kitchen's chain: grains in the mortar, a warm pot with fruit, a filled and baked pastry.
  Find<Mortar>("Mortar")->SetGrainCount(2.5f);
  Pot* pot = Find<Pot>("Pot");
  pot->SetSubstanceAmount(4);
  // Ten seconds of heat given in one call, which is enough for the pot to count as fully heated
  // after the load.
  pot->UpdateOvenState(nullptr, 10);
  pot->m_fruitCount = 1;
  pot->m_colorCount = Vector3(1, 0, 0);
  Pastry* pastry = Find<Pastry>("Raw Dough");
  pastry->SetFilling(engine::Color(1, 0.6f, 0.5f, 1));
  pastry->FinishBaking();
  // The lid falls onto the jar from just above it.
  ContainerLid* l = lid();
  l->rigidBody()->SetPosition(flourJar()->transform()->TransformPoint(Vector3(0, 0.13f, 0)));
  l->rigidBody()->SetRotation(engine::Quaternion::identity());
  Run(1.0f);
  ASSERT_TRUE(flourJar()->isLidClosed());
  // Taken after the lid has settled and right before the save. The loop compares the whole list
  // with it, so props this test never touched must come back unchanged too.
  const std::vector<std::string> first = PropsSummary::Lines();
  ASSERT_TRUE(GameDirector::instance->Save());

  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    Start();
    // Exact comparisons, with no tolerance: the save must give back the same float, and the second
    // save, made from loaded values, must not shift it either. Each prop is looked up again
    // because the start has replaced the scene's objects.
    EXPECT_EQ(waterCup()->substanceAmount(), 1.25f);
    EXPECT_EQ(flourJar()->substanceAmount(), 6.5f);
    EXPECT_EQ(drinkCup()->fill, 0.42f);
    EXPECT_EQ(Find<Mortar>("Mortar")->grainCount(), 2.5f);
    EXPECT_TRUE(Find<Pot>("Pot")->fullyHeated());
    EXPECT_EQ(Find<Pot>("Pot")->fruitCount(), 1);
    EXPECT_TRUE(Find<Pastry>("Raw Dough")->isBaked());
    EXPECT_EQ(Find<Pastry>("Raw Dough")->timeBaked, 0) << "baking time is not saved";
    EXPECT_TRUE(flourJar()->isLidClosed());
    EXPECT_EQ(lid()->transform()->parent(), flourJar()->transform());
    EXPECT_EQ(PropsSummary::Lines(), first);
    ASSERT_TRUE(GameDirector::instance->Save());
  }
}

// The halves of a cut are saved by their cuts and come back the same at every start.
TEST_F(KitchenSaveTest, TheHalvesOfACutFruitComeBackTheSameAfterTwoStarts) {
  Start();
  // Keeps the part of each line after the name, and sorts. The comparison thus rests neither on
  // the names the halves get nor on the order in which they are listed.
  auto halves = [&] {
    std::vector<std::string> states;
    for (const std::string& line : PropsSummary::Lines())
      if (line.find("CantaloupeHalf") != std::string::npos) states.push_back(line.substr(line.find(": ") + 2));
    std::sort(states.begin(), states.end());
    return states;
  };
  Knife* knife = Find<Knife>("Knife");
  Item*  melon = Find<Item>("Cantaloupe");
  ASSERT_TRUE(knife && melon);
  knife->rigidBody()->SetIsKinematic(true);  // held where the test puts it
  const Vector3            home         = knife->transform()->position();
  const engine::Quaternion homeRotation = knife->transform()->rotation();
  knife->transform()->SetPositionAndRotation(melon->transform()->position(), engine::Quaternion::identity());
  std::array<SliceHalf*, 2> cut = knife->Cut(melon->gameObject());
  ASSERT_TRUE(cut[0] && cut[1]);
  // The second cut is placed in the half's own space, a little off its origin, and the blade is
  // turned a quarter round z, so that it goes across the first cut and not along it again.
  knife->transform()->SetPositionAndRotation(cut[1]->transform()->TransformPoint(Vector3(0.03f, 0.01f, 0)),
                                             cut[1]->transform()->rotation() * engine::Quaternion::Euler(0, 0, 90));
  ASSERT_TRUE(knife->Cut(cut[1]->gameObject())[0]);
  // Back where it lay, so the knife is not saved inside a half.
  knife->transform()->SetPositionAndRotation(home, homeRotation);
  Run(1.0f);
  const std::vector<std::string> first = halves();
  ASSERT_EQ(first.size(), 3u);
  // Sorting puts the uncut half before the two smaller pieces, so the first and last entries are
  // enough to show both generations.
  EXPECT_EQ(first[0].rfind("gen 1 tris ", 0), 0u);
  EXPECT_EQ(first[2].rfind("gen 2 tris ", 0), 0u);
  ASSERT_TRUE(GameDirector::instance->Save());
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    Start();
    // The states include the triangle counts, so a half rebuilt with a different shape would
    // usually show up here even when the number of halves is right.
    EXPECT_EQ(halves(), first);
    ASSERT_TRUE(GameDirector::instance->Save());
  }
}

TEST_F(KitchenSaveTest, TheBagScriptStoresTheHatAndTwoEggsTakesOneOutAndTheRestComesBackInsideTheBag) {
  engine::LogCapture log;
  LoadCanyon();
  Play("bag.json");
  Bag* bag = Find<Bag>("Bag");
  ASSERT_NE(bag, nullptr);
  Run(64.0f);
  EXPECT_EQ(log.Count("[BAG] stored "), 3u);
  EXPECT_EQ(log.Count(" as HAT"), 1u);
  EXPECT_EQ(log.Count(" as EGG"), 2u);
  EXPECT_TRUE(log.HasLine("[GameDirector] Menu input: Bag Menu"));
  EXPECT_EQ(log.Count("[BAG] took out Egg"), 1u);
  EXPECT_EQ(bag->mainOccupyState(), player->leftPlayerHandState()) << "the bag in the left hand";
  Item* egg = player->rightPlayerHandState()->heldItem.Get();
  ASSERT_NE(egg, nullptr);
  EXPECT_EQ(egg->settings()->itemType, Item::Type::EGG);
  // Three things went in and one egg came out again: one hat and one egg are left, two kinds and
  // two items. The same text must be read after both later starts.
  const std::string summary = "[Props] summary " + bag->sessionReferenceName() + ": kinds 2 items 2: HAT 1, EGG 1";
  EXPECT_EQ(SummaryOf(bag), summary);
  ASSERT_TRUE(GameDirector::instance->Save());

  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    Start();
    bag = Find<Bag>("Bag");
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(SummaryOf(bag), summary);
    // Being listed in the bag is not enough: a stored item whose object came back active would
    // also stand in the scene, so each one is checked to be switched off.
    for (const Bag::BagItemCategory& c : bag->storedItems())
      for (const engine::Ref<Item>& item : c.items) EXPECT_FALSE(item->gameObject()->activeSelf()) << "inside the bag";
    ASSERT_TRUE(GameDirector::instance->Save());
  }
}

// The keyboard player's whole oven chain, then a second start from the save it leaves.
struct OvenScriptTest : KitchenSaveTest {
  // The same order as in the kitchen script's fixture, repeated here because this one builds on
  // the save fixture instead: the world goes first, then the graphics that its meshes and textures
  // need.
  void TearDown() override {
    KitchenSaveTest::TearDown();
    engine::Graphics::Shutdown();
  }
};

TEST_F(OvenScriptTest, TheOvenScriptHeatsThePotsWaterDissolvesTwoFruitsAndBakesThePastryThatKeepsAfterAStart) {
  // The log capture begins after the start, so its counts hold what the script does and not what
  // loading the scene wrote.
  Start();
  engine::LogCapture log;
  Play("oven.json");
  Pot* pot       = Find<Pot>("Pot");
  // Held by reference: a pastry that burns up is destroyed, and the checks must say so.
  const engine::Ref<Pastry> pastry(Find<Pastry>("Raw Dough"));
  Oven* oven = Find<Oven>("Oven");
  ASSERT_TRUE(pot && pastry && oven);
  const std::string potName = pot->gameObject()->name(), pastryName = pastry->gameObject()->name();
  Run(40.0f - float(engine::Time::time()));
  EXPECT_TRUE(log.HasLine("[Sink] water runs"));
  EXPECT_GT(pot->substanceAmount(), 5) << "filled under the spout";
  EXPECT_EQ(player->rightPlayerHandState()->heldItem.Get(), pot);

  Run(58.0f - float(engine::Time::time()));
  EXPECT_TRUE(log.HasLine("[Pot] " + potName + " heated"));
  EXPECT_TRUE(pot->fullyHeated());
  // The cup's worth of water is checked twice, in his hand and in the oven, because setting the
  // pot down is where it could be tipped out without any other check noticing.
  EXPECT_GT(pot->substanceAmount(), 5) << "set down in the oven with Shift, not tipped out";

  Run(100.0f - float(engine::Time::time()));
  EXPECT_TRUE(log.HasLine("[Pot] " + potName + " dissolves STRAWBERRY"));
  EXPECT_TRUE(log.HasLine("[Pot] " + potName + " dissolves BLUEBERRY"));
  EXPECT_EQ(pot->fruitCount(), 2);
  EXPECT_GT(pot->transform()->up().y, 0.95f) << "upright on the oven's top";
  Run(116.0f - float(engine::Time::time()));
  EXPECT_EQ(log.Count("[Oven] " + pastryName + " baked"), 1u);
  EXPECT_FALSE(log.Contains("burnt up")) << "taken out before it burns, and no fruit fell into the fire";
  EXPECT_TRUE(log.HasLine("[HUD] 烤糕点"));
  EXPECT_TRUE(player->IsAchievementComplete(Player::ObjectiveType::BAKE_A_PASTRY));
  ASSERT_TRUE(pastry) << "not burnt up";
  EXPECT_EQ(player->leftPlayerHandState()->heldItem.Get(), pastry.Get()) << "out of the oven in his hand";
  EXPECT_LT(pastry->transform()->position().x, oven->transform()->position().x - 0.3f) << "in front of the open front";
  // Kneeling back from it, he looks into the chamber: the burning flames are in the view.
  ASSERT_TRUE(engine::Graphics::InitHeadless(KitchenScriptTest::kShotWidth, KitchenScriptTest::kShotHeight));
  ASSERT_TRUE(oven->isOn());
  engine::ParticleSystem* fire = oven->fireFX.Get();
  ASSERT_NE(fire, nullptr);
  EXPECT_TRUE(fire->gameObject()->activeInHierarchy());
  const Vector3 flames = engine::Camera::main()->WorldToScreenPoint(fire->transform()->position());
  // The depth is asked on its own, since a point behind the camera can also project to x and y
  // inside the picture.
  EXPECT_GT(flames.z, 0) << "in front of him";
  EXPECT_TRUE(flames.x > 0 && flames.x < KitchenScriptTest::kShotWidth && flames.y > 0 &&
              flames.y < KitchenScriptTest::kShotHeight)
      << flames.x << ", " << flames.y;
  {
    engine::RaycastHit hit;
    const Vector3 eye = engine::Camera::main()->transform()->position();
    // The ray aims 5 cm above the fire's origin and ends 2 cm short of that point, so that a
    // surface right at the flames is not taken for something in front of them.
    const Vector3 to  = fire->transform()->position() + Vector3(0, 0.05f, 0) - eye;
    EXPECT_FALSE(engine::Physics::Raycast(eye, to.normalized(), hit, to.magnitude() - 0.02f, Instance::wallsMask))
        << "nothing of the oven hides them: " << (hit.collider ? hit.collider->gameObject()->name() : "");
  }
  // Kept as text, because the pastry itself goes away with the scene at the next start. The later
  // comparison also asks that its reference name is the same in both starts.
  const std::string baked = SummaryOf(pastry.Get());
  EXPECT_EQ(baked.rfind("[Props] summary " + pastry->sessionReferenceName() + ": baked", 0), 0u) << baked;
  ASSERT_TRUE(GameDirector::instance->Save());

  // The script is taken off before the second start. Left in place, it could go on pressing keys
  // there and change the state that is to be compared.
  engine::InputScript::Uninstall();
  Start();
  Pastry* again = Find<Pastry>("Raw Dough");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isBaked());
  EXPECT_EQ(SummaryOf(again), baked);
  EXPECT_EQ(Find<Pot>("Pot")->fruitCount(), 2);
}

// Sent to the kitchen with the bowl's batter ready, she walks to the work table, finds the bowl
// on its stand and takes it.
TEST_F(KitchenTest, SentToTheKitchenSheWalksToTheTableFindsTheBowlAndTakesIt) {
  LoadCanyon();
  TurnHerFirstStart(kHeadingToThePlayer);  // her hands empty: the donut does not draw her
  Run(2.0f);
  Companion*         her     = GameDirector::FirstRegisteredCompanion();
  KitchenFacilities* kitchen = Find<KitchenFacilities>("Kitchen");
  MixingBowl*        bowl    = Find<MixingBowl>("Mixing Bowl");
  ASSERT_TRUE(her && kitchen && bowl);
  LeaveTheDonut(*her);
  bowl->SetSubstanceAmount(6);
  for (int i = 0; i < 4; ++i) bowl->IncreaseEggCount();
  // Inside the house by the door, facing the table, a few metres from it.
  her->Teleport(Vector3(8.0f, 0.52f, -7.6f), engine::Quaternion::Euler(0, 180, 0));
  Run(1.0f);
  // The finger pointer's ray (walls and items, triggers too) from where a player stands before
  // the table finds the fixture, not the house's table.
  const Vector3 eye   = kitchen->center() + Vector3(0, 1.4f, 0);
  const Vector3 table = kitchen->transform()->position() + Vector3(0, -0.1f, 0);
  ASSERT_TRUE(GamePhysics::GetRaycastInfo(eye, (table - eye).normalized(), 5, Instance::wallsMask | Instance::visionMask,
                                          engine::QueryTriggerInteraction::Collide, 0.01f));
  EXPECT_EQ(Tools::SearchTransformAncestors<Mechanism>(GamePhysics::result().collider->transform()), kitchen);
  engine::LogCapture log;
  // Her draws come from a fixed seed: every object of the scene draws from the same stream before
  // her. With it she reaches with the hand whose reach takes the bowl off its stand; the other
  // misses it from where she stops.
  engine::Random::InitState(53);
  ASSERT_TRUE(kitchen->AttemptCommandUse(her, player));
  CookingBehavior* cooking = her->active()->cooking();
  const std::string taken = "[" + her->gameObject()->name() + "] picked up " + bowl->gameObject()->name();
  // Runs frame by frame for at most 3600 frames, a minute. It ends as soon as she has the bowl or
  // has left the cooking task, so a failure does not have to wait the minute out; the checks below
  // tell which of these happened.
  for (int i = 0; i < 60 * 60 && !log.HasLine(taken) && her->active()->currentTask() == cooking; ++i) Run(1.0f / 60);
  EXPECT_TRUE(log.HasLine("[COOKING] phase SEARCH_COOKING_INGREDIENTS")) << "she reached the kitchen";
  Vector3 off = her->floorPos() - kitchen->center();
  // Height is left out, so the 1.5 m are measured along the floor.
  off.y = 0;
  EXPECT_LT(off.magnitude(), 1.5f);
  EXPECT_EQ(cooking->targetMixingBowl.Get(), bowl) << "seen from the kitchen's centre";
  EXPECT_TRUE(log.HasLine(taken));
  Run(0.5f);
  EXPECT_EQ(her->active()->currentTask(), cooking) << "still cooking: the spoon is next";
}

}  // namespace
}  // namespace quom::test

