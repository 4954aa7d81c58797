// The pot, the oven and pastries, on the content's own templates.

#include <string>

#include "core/director/GameDirector.h"
#include "core/save/SavedProperty.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/Harvest.h"
#include "props/kitchen/Oven.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pot.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Checks heating, dissolving, scooping and baking by calling the pot's and oven's handlers
// directly, with no real contact or trigger. Heat reaches a pot either straight through
// UpdateOvenState or through an oven's BakeTick, which works on the items entered before it. A
// fruit counts only when it touches a pot whose water is fully heated. Destroyed items are watched
// through handles, with a frame stepped before the handle is read.
struct PotOvenTest : PropsTest {
  Pot* MakePot(float water) {
    Pot* p = Make<Pot>("Pot");
    p->rigidBody()->SetIsKinematic(true);
    p->SetSubstanceAmount(water);
    // A change of 0 leaves the amount alone but takes the pot through its normal change path after
    // the direct set.
    p->ChangeSubstanceAmount(0);
    return p;
  }
  // A fruit (or any item) touching the pot, as the physics reports it.
  static void Touch(Pot* pot, Item* item) {
    engine::Collision c;
    c.collider   = item->GetComponent<engine::Collider>();
    c.gameObject = item->gameObject();
    c.transform  = item->transform();
    c.contacts.push_back({pot->transform()->position(), Vector3::up(), nullptr, c.collider});
    pot->OnContainerCollisionEnter(c);
  }
  Oven* MakeOven() {
    // The oven is a bare object with no heat volume of its own, so items get in only through the
    // Enter helper.
    engine::GameObject* go = engine::GameObject::Create("Oven");
    return go->AddComponent<Oven>();
  }
  // Each collider of the item enters the oven's heat volume.
  static void Enter(Oven* oven, Item* item) {
    // Entries are made per collider and not per item, so an item with several colliders is listed
    // several times, just as separate trigger events would list it.
    for (engine::Collider* c : item->gameObject()->GetComponentsInChildren<engine::Collider>())
      oven->OnMechanismTriggerEnter(nullptr, c);
  }
};

TEST_F(PotOvenTest, TenTicksHeatTheWaterAndFruitDissolvesOnlyInFullyHeatedWater) {
  engine::LogCapture log;
  Pot* pot = MakePot(10);
  Item* early = Make<Item>("Strawberry", Vector3(1, 0, 0));
  Touch(pot, early);
  EXPECT_EQ(pot->fruitCount(), 0);
  EXPECT_TRUE(engine::IsAlive(early)) << "cold water leaves it a fruit";
  // Two ticks more than needed are run to show the cap: the meter reads 0.7 after tick 7 and 1.0
  // after ticks 10, 11 and 12. The heated line must also be logged once and not again for the
  // extra ticks.
  for (int tick = 1; tick <= 12; ++tick) {
    SCOPED_TRACE(tick);
    pot->UpdateOvenState(nullptr, 1);
    EXPECT_FLOAT_EQ(pot->StatusMeter(), std::min(tick, 10) / 10.0f);
    EXPECT_EQ(pot->StatusText(), "10 Water");
  }
  EXPECT_EQ(log.Count("[Pot] " + pot->gameObject()->name() + " heated"), 1u);
  Pot* empty = MakePot(0);
  empty->UpdateOvenState(nullptr, 1);
  EXPECT_EQ(empty->timeHeated(), 0) << "an empty pot gains no heat";

  for (const char* fruit : {"Strawberry", "Strawberry", "Blueberry"}) {
    // The handle turns false once the fruit is destroyed, which is why a frame passes between the
    // touch and the check.
    const engine::Ref<Item> f(Make<Item>(fruit, Vector3(1, 0, 0)));
    Touch(pot, f.Get());
    Frames(1);
    EXPECT_FALSE(f) << "dissolved";
  }
  Touch(pot, Make<Item>("Donut", Vector3(1, 0, 0)));
  EXPECT_EQ(pot->fruitCount(), 3) << "a donut is no fruit";
  EXPECT_EQ(log.Count("[Pot] " + pot->gameObject()->name() + " dissolves STRAWBERRY"), 2u);
  EXPECT_TRUE(log.HasLine("[Pot] " + pot->gameObject()->name() + " dissolves BLUEBERRY"));
  const engine::Color c = *pot->FillingColor();
  // The filling colour is the sum of the fruits' colours divided by their number. Two strawberries
  // add 2 to red and a blueberry adds 1 to blue, so (2, 0, 1) / 3 gives two thirds red and one
  // third blue.
  EXPECT_FLOAT_EQ(c.r, 2.0f / 3);
  EXPECT_FLOAT_EQ(c.g, 0);
  EXPECT_FLOAT_EQ(c.b, 1.0f / 3);
  EXPECT_EQ(pot->StatusText(), "10 Filling");
  // The substance is still WATER here; only the displayed text turns to Filling once there is
  // fruit in it.
  EXPECT_EQ(pot->SummaryState(), "10.00/10 WATER \"10 Filling\" heated 10.0/10 fruits 3");
}

TEST_F(PotOvenTest, ScoopsTakeAUnitEachAndTheLastOneLeavesAPlainColdPot) {
  Pot* pot = MakePot(2.5f);
  EXPECT_FALSE(pot->AttemptScoopFilling()) << "no fruit, nothing to scoop";
  EXPECT_FLOAT_EQ(pot->substanceAmount(), 2.5f);
  // One call with 10 heats as much as ten calls with 1, so the pot is ready for fruit at once.
  pot->UpdateOvenState(nullptr, 10);
  Touch(pot, Make<Item>("Peach", Vector3(1, 0, 0)));
  // Each scoop takes one unit, 2.5 to 1.5 to 0.5. A remainder above zero must not clear the fruit.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(pot->AttemptScoopFilling());
  EXPECT_FLOAT_EQ(pot->substanceAmount(), 0.5f);
  EXPECT_EQ(pot->fruitCount(), 1) << "half a unit keeps its filling";
  // Exactly 1 unit makes the next scoop the one that empties the pot and triggers the reset.
  pot->SetSubstanceAmount(1);
  const std::optional<engine::Color> last = pot->AttemptScoopFilling();
  ASSERT_TRUE(last);
  // With a single peach the average is the peach's own colour. The scoop still returns it although
  // the pot's fruit and colour are cleared by the same call, so the colour has to be worked out
  // before the reset.
  EXPECT_FLOAT_EQ(last->g, 0.6f);
  EXPECT_EQ(pot->fruitCount(), 0);
  EXPECT_EQ(pot->timeHeated(), 0);
  EXPECT_EQ(pot->colorCount(), Vector3::zero());
  // The reset took the heat too. If it had stayed, this water would count as hot straight away and
  // the strawberry would dissolve.
  pot->SetSubstanceAmount(3);
  Touch(pot, Make<Item>("Strawberry", Vector3(1, 0, 0)));
  EXPECT_EQ(pot->fruitCount(), 0) << "new water must heat again";
}

TEST_F(PotOvenTest, SavedPotAndPastryValuesOutOfRangeClamp) {
  Pot* pot = MakePot(5);
  struct Case {
    const char* heated;
    const char* fruits;
    const char* colours;
    float       heatedAfter;
    int         fruitsAfter;
    Vector3     coloursAfter;
  };
  // Each colour channel is limited to 0 up to the number of fruits: 5,0,1 with 2 fruits becomes
  // 2,0,1, and a fruit count clamped to 0 leaves no colour at all. Text that is no number is
  // refused, so the values set just before, 4 and (1, 0, 0), remain.
  for (const Case& c : {Case{"15", "2", "5,0,1", 10, 2, Vector3(2, 0, 1)}, Case{"-1", "-3", "1,1,1", 0, 0, Vector3::zero()},
                        Case{"nan", "1", "nan,0,0", 4, 1, Vector3(1, 0, 0)}, Case{"4", "1", "0.5,-1,0.25", 4, 1, Vector3(0.5f, 0, 0.25f)}}) {
    SCOPED_TRACE(c.heated);
    pot->m_timeHeated = 4;
    pot->m_colorCount = Vector3(1, 0, 0);
    pot->ApplyProperties({SerializedQuomProperty{"timeHeated", 10, c.heated}, SerializedQuomProperty{"fruitCount", 11, c.fruits},
                          SerializedQuomProperty{"colorCount", 4, c.colours}});
    pot->OnAwake();
    EXPECT_EQ(pot->timeHeated(), c.heatedAfter);
    EXPECT_EQ(pot->fruitCount(), c.fruitsAfter);
    EXPECT_EQ(pot->colorCount(), c.coloursAfter);
  }
  Pastry* pastry = Make<Pastry>("RawDough");
  pastry->ApplyProperties({SerializedQuomProperty{"hasFilling", 13, "1"}, SerializedQuomProperty{"fillingColor", 2, "2,0.5,-1,1"},
                           SerializedQuomProperty{"isBaked", 13, "1"}});
  pastry->OnAwake();
  EXPECT_TRUE(pastry->isBaked());
  // Filling colour channels are clamped to 0..1 one by one: 2 becomes 1, 0.5 stays and -1 becomes
  // 0.
  EXPECT_EQ(pastry->SummaryState(), "baked filling 1.00,0.50,0.00");
}

TEST_F(PotOvenTest, APastryBakesAtItsTenthTickAndBurnsUpAtTheTwentySecond) {
  engine::LogCapture log;
  Oven* oven = MakeOven();
  Pastry* pastry = Make<Pastry>("RawDough");
  const engine::Ref<Pastry> ref(pastry);
  Enter(oven, pastry);
  for (int tick = 1; tick <= 22; ++tick) {
    SCOPED_TRACE(tick);
    oven->BakeTick();
    Frames(1);
    // One tick out of the ten needed gives a meter of 0.1.
    if (tick == 1) {
      EXPECT_FLOAT_EQ(pastry->StatusMeter(), 0.1f);
    }
    if (tick == 9) {
      EXPECT_FALSE(pastry->isBaked());
    }
    if (tick == 10) {
      EXPECT_TRUE(pastry->isBaked());
      EXPECT_TRUE(pastry->hasFilling()) << "baked without a filling shows its stored colour";
    }
    // The pastry must outlive every tick before the last. The assertion stops the test if it does
    // not, since the next round would use a dangling pointer.
    if (tick < 22) {
      ASSERT_TRUE(ref);
    }
  }
  EXPECT_FALSE(ref) << "burnt up";
  EXPECT_EQ(log.Count("[Oven] " + std::string("Raw Dough") + " baked"), 1u);
  EXPECT_EQ(log.Count(" burnt up"), 1u);
  // A tick after the pastry is gone must cope with its dead entry. The oven then has an empty list
  // and is no longer registered with the director.
  oven->BakeTick();
  EXPECT_TRUE(oven->itemsBeingBaked.empty());
  EXPECT_FALSE(GameDirector::mechanisms().Contains(engine::Ref<Mechanism>(oven))) << "nothing left to tick for";
}

TEST_F(PotOvenTest, TakenOutAfterSixTicksItFinishesAfterFourMoreAndTwoCollidersBakeOnce) {
  Oven* oven = MakeOven();
  Pastry* pastry = Make<Pastry>("RawDough");
  Enter(oven, pastry);
  Enter(oven, pastry);  // as a pastry with two colliders would
  // The dough has one collider, so entering twice gives two entries. Baking has to go by item, or
  // six ticks would add up to 12.
  ASSERT_EQ(oven->itemsBeingBaked.size(), 2u);
  for (int i = 0; i < 6; ++i) oven->BakeTick();
  EXPECT_FLOAT_EQ(pastry->timeBaked, 6) << "once a tick, however many colliders";
  for (engine::Collider* c : pastry->gameObject()->GetComponentsInChildren<engine::Collider>())
    oven->OnMechanismTriggerExit(nullptr, c);
  EXPECT_EQ(oven->itemsBeingBaked.size(), 1u) << "one entry leaves per collider";
  for (engine::Collider* c : pastry->gameObject()->GetComponentsInChildren<engine::Collider>())
    oven->OnMechanismTriggerExit(nullptr, c);
  EXPECT_TRUE(oven->itemsBeingBaked.empty());
  // With no entry left the tick adds nothing, and the 6 already gained are kept for when the
  // pastry comes back.
  oven->BakeTick();
  EXPECT_FLOAT_EQ(pastry->timeBaked, 6);
  Enter(oven, pastry);
  // 6 + 3 = 9 is still raw; the next tick brings it to 10 and bakes it.
  for (int i = 0; i < 3; ++i) oven->BakeTick();
  EXPECT_FALSE(pastry->isBaked());
  oven->BakeTick();
  EXPECT_TRUE(pastry->isBaked());

  // Stored away (inactive): it leaves the list and bakes no more.
  pastry->gameObject()->SetActive(false);
  // No trigger exit is reported for the switched-off pastry, so the tick itself has to drop it
  // from the list, and before adding time: timeBaked stays at 10.
  oven->BakeTick();
  EXPECT_TRUE(oven->itemsBeingBaked.empty());
  EXPECT_FLOAT_EQ(pastry->timeBaked, 10);
}

TEST_F(PotOvenTest, TheOvenBurnsFoodHeatsPotsAndLeavesOtherKindsAlone) {
  engine::LogCapture log;
  Oven* oven = MakeOven();
  struct Case {
    const char* templateName;
    bool        burns;
  };
  // Food that is not a pastry burns on its very first tick, with none of the pastry's 22 ticks of
  // grace. Tools are entered and ticked the same way but survive.
  for (const Case& c : {Case{"Egg", true}, Case{"WheatSpike", true}, Case{"Donut", true}, Case{"Peach", true},
                        Case{"Pestle", false}, Case{"Mortar", false}}) {
    SCOPED_TRACE(c.templateName);
    Item* item = Make<Item>(c.templateName, Vector3(2, 0, 0));
    const engine::Ref<Item> ref(item);
    Enter(oven, item);
    oven->BakeTick();
    Frames(1);
    EXPECT_EQ(!ref, c.burns);
  }
  EXPECT_EQ(log.Count(" burnt up"), 4u);
  Pot* pot = MakePot(4);
  Enter(oven, pot);
  oven->BakeTick();
  // A pot in the oven gains 1 for each tick, the same step the heating test passes by hand.
  EXPECT_EQ(pot->timeHeated(), 1);
}

}  // namespace
}  // namespace quom::test
