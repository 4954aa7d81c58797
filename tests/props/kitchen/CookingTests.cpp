// Her cooking at the kitchen fixture: the command's refusals, the walk there, the bowl search
// and its give-up, the ingredient search's pickups, and the working steps with their ends.
#include "behaviours/BehavioursTestKit.h"

#include <algorithm>
#include <functional>
#include <string>

#include "behaviours/tasks/AutonomyDrop.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "companion/hands/CompanionHandState.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "props/kitchen/CookingBehavior.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/KitchenFacilities.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Mortar.h"
#include "props/kitchen/Pestle.h"
#include "props/substances/Container.h"

namespace quom::test {
namespace {

using A        = Companion::Animation;
using Behavior = ActiveBehaviors::Behavior;
using Phase    = CookingBehavior::Phase;
using engine::Vector3;

class CookingTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    Run(0.5f);  // the director bakes the ground at its first frame
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
  // The kitchen fixture `distance` metres in front of her, its centre at its own position.
  KitchenFacilities* Kitchen(float distance) {
    engine::GameObject* go = engine::GameObject::Create("Kitchen");
    go->transform()->SetPosition(her->floorPos() + her->transform()->forward() * distance);
    return go->AddComponent<KitchenFacilities>();
  }
  CookingBehavior& cooking() { return *active().cooking(); }
  bool Cooking() { return active().currentTask() == active().cooking(); }
  CompanionHandState* Hand(bool right) { return right ? her->rightCompanionHandState() : her->leftCompanionHandState(); }
  // An item of a template in one of her hands.
  template <class T = Item>
  T* InHand(const char* templateName, bool right) {
    Item* item = Spawn(templateName, her->transform()->position() + Vector3(right ? 0.3f : -0.3f, 1, 0.3f));
    EXPECT_NE(item, nullptr) << templateName;
    if (item) Hand(right)->GrabItemRigidBody(item);
    EXPECT_EQ(Hand(right)->heldItem.Get(), item) << templateName;
    return dynamic_cast<T*>(item);
  }
  bool Queued(const std::string& name) {
    for (const auto& t : tree().queue())
      if (t->name == name && !t->finished()) return true;
    return false;
  }
  MixingBowl* Batter(bool right, float flour, int eggs) {
    auto* bowl = InHand<MixingBowl>("MixingBowl", right);
    bowl->SetSubstanceAmount(flour);
    for (int i = 0; i < eggs; ++i) bowl->IncreaseEggCount();
    return bowl;
  }
  // Commanded with the kitchen at her feet: the walk ends at once and the search begins.
  void CookHere() {
    ASSERT_TRUE(Kitchen(0)->AttemptCommandUse(her, nullptr));
    StepUntil([&] { return cooking().phase != Phase::GO_TO_KITCHEN; }, 300);
  }
};

TEST_F(CookingTest, TheKitchenIsRefusedTooFarWithoutTurningAndBusyUnhappyOrTiredAfterTurning) {
  EXPECT_FALSE(Kitchen(3)->AttemptCommandUse(nullptr, nullptr)) << "no companion";
  EXPECT_FALSE(cooking().AttemptBeginCooking(nullptr));
  {
    engine::LogCapture log;
    EXPECT_FALSE(Kitchen(12)->AttemptCommandUse(her, nullptr));
    EXPECT_TRUE(log.HasLine("[COOKING] " + her->gameObject()->name() + ": the kitchen is too far"));
    EXPECT_FALSE(Queued("look kitchen")) << "she does not turn";
  }
  struct Case {
    const char* what;
    int         happiness;
    bool        tired, busy;
  };
  for (const Case& c : {Case{"unhappy", -1, false, false}, Case{"tired", 1, true, false}, Case{"busy", 1, false, true}}) {
    SCOPED_TRACE(c.what);
    tree().SetAutonomy(nullptr);
    active().SetTask(c.busy ? Slot(Behavior::SOCIAL) : Slot(Behavior::IDLE));
    her->happiness = c.happiness;
    her->Tired     = c.tired;
    engine::LogCapture log;
    EXPECT_FALSE(Kitchen(5)->AttemptCommandUse(her, nullptr));
    EXPECT_TRUE(Queued("look kitchen")) << "she turns toward it first";
    EXPECT_EQ(log.HasLine("[Idle] " + her->gameObject()->name() + " refuses"), !c.busy);
    EXPECT_FALSE(Cooking());
  }
}

TEST_F(CookingTest, FiveMetresAwaySheTurnsWalksThereUnselectedAndWithoutABowlGivesUpAfterTenLookArounds) {
  her->characterSelectionTarget()->OnSelected();
  ASSERT_TRUE(her->characterSelectionTarget()->visible());
  engine::LogCapture log;
  KitchenFacilities* kitchen = Kitchen(5);
  ASSERT_TRUE(kitchen->AttemptCommandUse(her, nullptr));
  EXPECT_TRUE(Cooking());
  EXPECT_TRUE(Queued("look kitchen"));
  StepUntil([&] { return cooking().phase != Phase::GO_TO_KITCHEN; }, 1200);
  EXPECT_EQ(cooking().phase, Phase::SEARCH_COOKING_INGREDIENTS);
  EXPECT_FALSE(her->characterSelectionTarget()->visible()) << "her ring is hidden";
  EXPECT_EQ(log.Count("Registered go to kitchen  " + her->gameObject()->name()), 1u) << "one walk, kept while she walks";
  Vector3 off = her->floorPos() - kitchen->center();
  off.y = 0;
  EXPECT_LT(off.magnitude(), 1.2f);
  // No bowl anywhere: a look-around a second, then she gives up.
  StepUntil([&] { return !Cooking(); }, 1500);
  EXPECT_EQ(cooking().searches, CookingBehavior::kBowlSearchLimit);
  EXPECT_TRUE(log.HasLine("[COOKING] Could not find target mixing bowl"));
  EXPECT_TRUE(log.HasLine("[COOKING] stopped"));
  EXPECT_EQ(active().currentTask(), Slot(Behavior::IDLE));
}

TEST_F(CookingTest, WithBatterAndTheSpoonInHandSheMixesAtOnceAndEndsWellOnlyWhenTheDoughIsMade) {
  for (const bool spoonTaken : {true, false}) {
    SCOPED_TRACE(spoonTaken ? "the spoon taken away" : "the dough made");
    // The flour as six pours leave it, a hair short of six.
    MixingBowl* bowl  = Batter(false, spoonTaken ? 6 : 5.9999933f, 4);
    Item*       spoon = InHand("MixingSpoon", true);
    engine::LogCapture log;
    CookHere();
    Step();
    EXPECT_EQ(cooking().phase, Phase::MIX_BATTER);
    StepUntil([&] { return her->currentAnim() == A::STAND_MIXING_BOWL_MIX_LOOP_LEFT; }, 120);
    EXPECT_EQ(her->currentAnim(), A::STAND_MIXING_BOWL_MIX_LOOP_LEFT) << "the bowl in her left hand";
    if (spoonTaken) {
      Hand(true)->AttemptDrop();
    } else {
      bowl->SetSubstanceAmount(0);  // what the dough leaves
      bowl->m_eggCount = 0;
    }
    Step();
    EXPECT_TRUE(log.HasLine(spoonTaken ? "[COOKING] stopped" : "[COOKING] done"));
    EXPECT_EQ(active().currentTask(), Slot(Behavior::IDLE));
    for (bool right : {true, false}) Hand(right)->AttemptDrop();
    engine::Destroy(bowl->gameObject());
    engine::Destroy(spoon->gameObject());
    Run(1.0f);
  }
}

TEST_F(CookingTest, SheGrindsTheGrainAwayThenIdlesAndLooksAroundSixTenthsOfASecondLater) {
  // A bowl before her: the search after the grinding is the ingredient search, every 4 s.
  her->view.SetViewAwarenessTimeout(100);
  Item* bowl = Spawn("MixingBowl", her->floorPos() + her->transform()->forward() * 0.8f);
  her->view.viewItems.emplace_back(bowl);
  auto* mortar = InHand<Mortar>("Mortar", false);
  InHand("Pestle", true);
  mortar->SetGrainCount(0.4f);
  CookHere();
  StepUntil([&] { return cooking().phase == Phase::GRIND_WHEAT; }, 10);
  ASSERT_EQ(cooking().phase, Phase::GRIND_WHEAT);
  StepUntil([&] { return her->currentAnim() == A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_LEFT; }, 120);
  EXPECT_EQ(her->currentAnim(), A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_LEFT) << "the pestle in her right hand";
  mortar->SetGrainCount(0);
  Step();
  EXPECT_EQ(cooking().phase, Phase::SEARCH_COOKING_INGREDIENTS);
  EXPECT_NE(her->targetAnim(), A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_LEFT) << "the loop stops";
  const int before = cooking().searches;
  Run(0.5f);
  EXPECT_EQ(cooking().searches, before) << "not yet";
  Run(0.2f);
  EXPECT_EQ(cooking().searches, before + 1);
  EXPECT_TRUE(Queued("face direction search cooking"));
}

TEST_F(CookingTest, TheEggGoesInWithTheAnimationOfTheBowlsSideAndCracksPastSixTenths) {
  MixingBowl* bowl = Batter(false, 6, 0);
  auto*       egg  = InHand<Egg>("Egg", true);
  const engine::Ref<Egg> held(egg);
  engine::LogCapture log;
  CookHere();
  StepUntil([&] { return cooking().phase == Phase::DROP_EGG_INTO_BATTER; }, 10);
  ASSERT_EQ(cooking().phase, Phase::DROP_EGG_INTO_BATTER);
  StepUntil([&] { return her->currentAnim() == A::STAND_EGG_INTO_MIXING_BOWL_RIGHT; }, 120);
  EXPECT_EQ(her->currentAnim(), A::STAND_EGG_INTO_MIXING_BOWL_RIGHT) << "the bowl in her left hand";
  float cracksAt = -1;
  StepUntil([&] {
    cracksAt = her->GetLayerAnimNormTime(1);
    return log.Contains("cracks");
  }, 600);
  EXPECT_TRUE(log.HasLine("[Egg] " + egg->gameObject()->name() + " cracks"));
  EXPECT_GT(cracksAt, CookingBehavior::kEggCrackTime) << "the torso had passed 0.6";
  EXPECT_LT(cracksAt, CookingBehavior::kEggCrackTime + 0.05f) << "and cracked as it did";
  EXPECT_EQ(Hand(true)->heldItem.Get(), nullptr) << "the shell left her hand";
  Step();
  EXPECT_EQ(cooking().phase, Phase::SEARCH_COOKING_INGREDIENTS);
  EXPECT_EQ(Hand(false)->heldItem.Get(), bowl);
}

TEST_F(CookingTest, HerHoldKeepsTheBowlAndTheMortarUprightInEitherHand) {
  for (const char* container : {"MixingBowl", "Mortar"})
    for (const bool right : {true, false}) {
      SCOPED_TRACE(std::string(container) + (right ? " in her right hand" : " in her left hand"));
      auto* held = InHand<Container>(container, right);
      ASSERT_NE(held, nullptr);
      held->SetSubstanceAmount(3);
      engine::LogCapture log;
      Run(1.5f);
      EXPECT_GT(held->transform()->up().y, 0.9f);
      EXPECT_EQ(held->substanceAmount(), 3) << "nothing poured out";
      EXPECT_FALSE(log.Contains("spills"));
      Hand(right)->AttemptDrop();
      engine::Destroy(held->gameObject());
      Run(0.5f);
    }
}

// Putting the bowl of flour down (her search frees a hand that way), the drop's reach moved her
// arm and her hand turned with it: the bowl tipped past its spill angle on the way down and all
// its flour went. Her hand keeps the hold's level turn as the reach lowers it.
TEST_F(CookingTest, PuttingTheBowlOfFlourDownSheKeepsItLevelInEitherHand) {
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "in her right hand" : "in her left hand");
    her->Teleport(Vector3(0, 0, 0), engine::Quaternion::identity());
    Run(0.5f);
    MixingBowl* bowl = Batter(right, 5, 0);
    ASSERT_NE(bowl, nullptr);
    Run(1.0f);
    engine::LogCapture log;
    auto drop = tree().Make<AutonomyDrop>("item drop", bowl, her->floorPos() + her->anchor()->forward() * 0.45f);
    bool done = false;
    drop->onSuccess.Add([&] { done = true; });
    tree().SetAutonomy(drop);
    float lowest = 1;
    StepUntil([&] {
      if (bowl->mainOccupyState()) lowest = std::min(lowest, bowl->transform()->up().y);
      return done;
    }, 60 * 10);
    ASSERT_TRUE(done) << "put down";
    Run(1.0f);
    EXPECT_GT(lowest, 0.8f) << "tipped while she held it";
    EXPECT_FALSE(log.Contains("spills")) << "spilt";
    EXPECT_EQ(bowl->substanceAmount(), 5);
    engine::Destroy(bowl->gameObject());
    Run(0.5f);
  }
}

// Her animations only move what she holds; the items' own steps grind, take the spike, pour,
// take the yolk and stir. Each step with the container in either hand.
TEST_F(CookingTest, HerAnimationsDoEachStepThroughTheItemsWithTheContainerInEitherHand) {
  enum class Work { GRIND, WHEAT, POUR, EGG, MIX };
  struct Case {
    const char* what;
    Work        step;
    const char* container;  // the item whose state shows the work
    const char* tool;
  };
  const Case cases[] = {
      {"grinding", Work::GRIND, "Mortar", "Pestle"},         {"the spike", Work::WHEAT, "Mortar", "WheatSpike"},
      {"pouring", Work::POUR, "Mortar", "MixingBowl"},       {"the egg", Work::EGG, "MixingBowl", "Egg"},
      {"mixing", Work::MIX, "MixingBowl", "MixingSpoon"},
  };
  for (const Case& c : cases)
    for (const bool right : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (right ? ", the container in her right hand" : ", in her left"));
      engine::LogCapture log;
      const engine::Ref<Item> held(InHand(c.container, right));
      const engine::Ref<Item> tool(InHand(c.tool, !right));
      auto* mortar = dynamic_cast<Mortar*>(held.Get());
      auto* bowl   = dynamic_cast<MixingBowl*>(c.step == Work::POUR ? tool.Get() : held.Get());
      ASSERT_TRUE(mortar || bowl);
      if (c.step == Work::GRIND) mortar->SetGrainCount(1);
      if (c.step == Work::POUR) mortar->SetSubstanceAmount(3);
      if (c.step == Work::EGG) bowl->SetSubstanceAmount(6);
      if (c.step == Work::MIX) {
        bowl->SetSubstanceAmount(6);
        for (int i = 0; i < 4; ++i) bowl->IncreaseEggCount();
      }
      const std::function<bool()> done = [&] {
        switch (c.step) {
          case Work::GRIND: return mortar->grainCount() == 0 && mortar->substanceAmount() > 0.99f;
          case Work::WHEAT: return mortar->grainCount() == 1;
          case Work::POUR: return bowl->substanceAmount() > 2.99f;  // the fill's shares add up
          case Work::EGG: return bowl->eggCount() == 1;
          case Work::MIX: return log.Contains("[MixingBowl] " + bowl->gameObject()->name() + " made 2 dough");
        }
        return false;
      };
      // The search wants a bowl before it looks at the mortar: one on the floor before her.
      engine::Ref<Item> spare;
      if (!bowl) {
        her->view.SetViewAwarenessTimeout(100);
        spare = engine::Ref<Item>(Spawn("MixingBowl", her->floorPos() + her->transform()->forward() * 0.8f));
        her->view.viewItems.emplace_back(spare.Get());
      }
      Run(1.0f);  // she has them in her hold pose before she starts
      float lowestUp = 1;
      CookHere();
      StepUntil([&] {
        if (cooking().phase != Phase::SEARCH_COOKING_INGREDIENTS && cooking().phase != Phase::GO_TO_KITCHEN && held)
          lowestUp = std::min(lowestUp, held->transform()->up().y);
        return done();
      }, 60 * 40);
      EXPECT_TRUE(done());
      if (c.step != Work::POUR) {
        EXPECT_GT(lowestUp, 0.8f) << "the container stays upright";
      }
      if (c.step == Work::MIX) {
        Step();
        EXPECT_TRUE(log.HasLine("[COOKING] done"));
      }
      if (c.step == Work::EGG || c.step == Work::POUR) {
        EXPECT_NEAR(bowl->substanceAmount(), c.step == Work::EGG ? 6 : 3, 0.01f) << "nothing spilt from the bowl";
      }
      active().SetTask(Slot(Behavior::IDLE));
      for (bool hand : {true, false}) Hand(hand)->AttemptDrop();
      for (const engine::Ref<Item>& item : {held, tool, spare})
        if (item) engine::Destroy(item->gameObject());
      Run(0.5f);
    }
}

TEST_F(CookingTest, CookingRestoredWithoutItsKitchenIdlesAtHerFirstFrame) {
  engine::LogCapture log;
  active().SetTask(active().cooking());
  ASSERT_TRUE(Cooking());
  Step();
  Run(1.0f / 60);
  EXPECT_TRUE(log.HasLine("[COOKING] stopped"));
  EXPECT_EQ(active().currentTask(), Slot(Behavior::IDLE));
}

// The mortar lies farther than her 4 s look-around takes: a look-around in the middle of the walk
// or the reach would start the walk up over (and cut a reach off).
TEST_F(CookingTest, TheSearchChoosesItsPickupEveryFrameButKeepsTheRunningOneUntilSheHoldsTheMortar) {
  her->view.SetViewAwarenessTimeout(100);
  const Vector3 ahead = her->floorPos() + her->transform()->forward() * 0.9f;
  Item* bowl   = Spawn("MixingBowl", ahead + her->transform()->right() * 0.4f);
  Item* mortar = Spawn("Mortar", ahead + her->transform()->forward() * 4.5f - her->transform()->right() * 0.4f);
  her->view.viewItems.emplace_back(bowl);
  her->view.viewItems.emplace_back(mortar);
  engine::LogCapture log;
  CookHere();
  const double started = engine::Time::time();
  Run(0.2f);
  ASSERT_EQ(cooking().targetMixingBowl.Get(), bowl);
  ASSERT_FALSE(tree().queue().empty());
  const std::shared_ptr<Autonomy::Task> pickup = tree().queue().back();
  EXPECT_EQ(pickup->name, "item pickup");
  StepUntil([&] { return mortar->mainOwner() == her; }, 900);
  EXPECT_EQ(mortar->mainOwner(), her) << "the one pickup ran to its end";
  EXPECT_GT(engine::Time::time() - started, 4.5) << "the walk and the reach took longer than a look-around's period";
  EXPECT_EQ(log.Count("Registered item pickup move to  " + her->gameObject()->name()), 1u) << "one walk up to it";
  EXPECT_FALSE(log.Contains("Registered face direction search cooking")) << "no look-around while she fetches";
  Step();
  EXPECT_TRUE(log.HasLine("[COOKING] phase WAIT_TO_PICKUP_ITEM"));
  EXPECT_EQ(cooking().phase, Phase::SEARCH_COOKING_INGREDIENTS) << "back to the search at once";
  EXPECT_TRUE(Cooking());
  EXPECT_TRUE(active().isPolling());
}

// A pickup that fails leaves that item be for a while: she takes the other mortar instead of
// reaching again and again for the one on a shelf above her reach.
TEST_F(CookingTest, AMortarSheCouldNotTakeIsLeftForTheOtherOne) {
  her->view.SetViewAwarenessTimeout(100);
  const Vector3 ahead = her->floorPos() + her->transform()->forward() * 0.9f;
  engine::GameObject* shelf = engine::GameObject::Create("Shelf");
  shelf->SetLayer(Instance::wallsStatic);
  shelf->transform()->SetPosition(ahead + her->transform()->right() * 0.4f + Vector3(0, 2.2f, 0));
  shelf->transform()->SetLocalScale({0.4f, 0.1f, 0.4f});
  shelf->AddComponent<engine::BoxCollider>();
  Item* bowl = Spawn("MixingBowl", ahead);
  Item* high = Spawn("Mortar", ahead + her->transform()->right() * 0.4f + Vector3(0, 2.26f, 0));
  Item* low  = Spawn("Mortar", ahead - her->transform()->right() * 0.4f);
  high->gameObject()->SetName("High Mortar");
  for (Item* item : {bowl, high, low}) her->view.viewItems.emplace_back(item);
  engine::LogCapture log;
  CookHere();
  StepUntil([&] { return low->mainOwner() == her; }, 60 * 60);
  EXPECT_EQ(low->mainOwner(), her);
  EXPECT_EQ(high->mainOwner(), nullptr) << "beyond her reach";
  EXPECT_EQ(log.Count("[COOKING] " + her->gameObject()->name() + " leaves High Mortar for now"), 1u);
  EXPECT_LE(log.Count("No Path for item pickup move to"), 2u) << "not tried again and again";
}

// A pestle she fetched with a reach sits in her hand as one put there does: taken mid-reach, its
// hold kept her hand's lag behind the reaching bone, and its point circled 8 cm higher, above
// the mortar's bowl, grinding a grain in half a minute.
TEST_F(CookingTest, APestleSheFetchedGrindsInsideTheMortarAsOnePutInHerHand) {
  her->view.SetViewAwarenessTimeout(100);
  auto* mortar = InHand<Mortar>("Mortar", true);
  mortar->SetGrainCount(1);
  const Vector3 ahead = her->floorPos() + her->transform()->forward() * 0.6f;
  Item* spare  = Spawn("MixingBowl", ahead + her->transform()->forward() * 0.2f + her->transform()->right() * 0.4f);
  auto* pestle = dynamic_cast<Pestle*>(Spawn("Pestle", ahead - her->transform()->right() * 0.3f + Vector3(0, 0.05f, 0)));
  ASSERT_NE(pestle, nullptr);
  for (Item* item : {spare, static_cast<Item*>(pestle)}) her->view.viewItems.emplace_back(item);
  Run(1.0f);
  CookHere();
  StepUntil([&] { return her->currentAnim() == A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_RIGHT; }, 60 * 20);
  ASSERT_EQ(pestle->mainOwner(), her) << "fetched";
  int frames = 0, inside = 0;
  StepUntil([&] {
    ++frames;
    if (mortar->IsPointInsideMixingHalfSphere(pestle->GrindingPoint())) ++inside;
    return mortar->grainCount() == 0;
  }, 60 * 20);
  EXPECT_EQ(mortar->grainCount(), 0) << "ground within 20 s";
  EXPECT_GT(inside, frames * 3 / 4) << "its point in the mortar's bowl " << inside << " of " << frames << " frames";
}

// Her grind loop circles the pestle's point fast enough that a grain she fetched the pestle for
// is flour within about 4 s of grinding, with the mortar in either hand (the loop's point crept
// at 0.17 m/s, 10 s a grain, and six grains were a third of her recipe's time).
TEST_F(CookingTest, SheGrindsAGrainWithAPestleSheFetchedInAFewSecondsWithTheMortarInEitherHand) {
  her->view.SetViewAwarenessTimeout(100);
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "the mortar in her right hand" : "in her left");
    const engine::Ref<Mortar> mortar(InHand<Mortar>("Mortar", right));
    mortar->SetGrainCount(1);
    const Vector3 ahead = her->floorPos() + her->transform()->forward() * 0.6f;
    const engine::Ref<Item> spare(Spawn("MixingBowl", ahead + her->transform()->forward() * 0.2f + her->transform()->right() * (right ? 0.4f : -0.4f)));
    const engine::Ref<Item> pestle(Spawn("Pestle", ahead + her->transform()->right() * (right ? -0.3f : 0.3f) + Vector3(0, 0.05f, 0)));
    ASSERT_TRUE(pestle && spare);
    her->view.viewItems.clear();
    for (Item* item : {spare.Get(), pestle.Get()}) her->view.viewItems.emplace_back(item);
    Run(1.0f);
    CookHere();
    const A loop = right ? A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_RIGHT : A::STAND_MORTAR_AND_PESTLE_GRIND_LOOP_LEFT;
    StepUntil([&] { return her->currentAnim() == loop; }, 60 * 20);
    ASSERT_EQ(pestle->mainOwner(), her) << "fetched";
    int frames = 0;
    StepUntil([&] {
      ++frames;
      return mortar->grainCount() == 0;
    }, 60 * 20);
    EXPECT_EQ(mortar->grainCount(), 0);
    EXPECT_GT(mortar->substanceAmount(), 0.99f) << "all of it flour";
    EXPECT_LT(frames, 60 * 6) << "ground in " << frames << " frames of her grind loop";
    tree().SetAutonomy(nullptr);
    active().SetTask(Slot(Behavior::IDLE));
    for (bool r : {true, false}) Hand(r)->AttemptDrop();
    for (Item* item : {static_cast<Item*>(mortar.Get()), spare.Get(), pestle.Get()}) engine::Destroy(item->gameObject());
    Run(1.0f);
  }
}

}  // namespace
}  // namespace quom::test
