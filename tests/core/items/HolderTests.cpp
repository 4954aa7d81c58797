// The holder protocol: hook order of pickup and drop, passing an item between holders, the
// guarded drop, the hold blend on the owner's chain, and the hand's button edges.

#include "ItemsTestKit.h"

#include "engine/core/Log.h"

namespace quom::test {
namespace {

using engine::Ref;
using Lines = std::vector<std::string>;

// Both overloads take null, because the callbacks pass null for "no holder" and "no item".
std::string Name(const OccupyState* h) { return h ? h->name() : "none"; }
std::string Name(const Item* i) { return i ? i->name() : "none"; }

// Gives one character two plain holders, one in each hand slot. They are not real hands, so these
// tests see the holder protocol without joints or alignment.
class HolderTest : public ItemsTest {
protected:
  void SetUp() override {
    ItemsTest::SetUp();
    hero  = MakeCharacter();
    right = MakeHolder<TestHolder>(hero, Occupation::HAND_RIGHT, "right");
    left  = MakeHolder<TestHolder>(hero, Occupation::HAND_LEFT, "left");
  }
  // Traces a holder's onItemChange and an item's main-holder callback.
  void Listen(OccupyState* h) {
    // Records changes only from the moment it is called. Several tests pick an item up first and
    // listen afterwards, to keep that pickup out of the trace.
    h->onItemChange.Add([](OccupyState* s, Item* oldItem, Item* newItem) {
      Trace().push_back(Name(s) + ".onItemChange(" + Name(oldItem) + "," + Name(newItem) + ")");
    });
  }
  void Listen(Item* item) {
    item->onMainOccupyStateChanged.Add([](OccupyState* oldMain, OccupyState* newMain) {
      Trace().push_back("item.onMainOccupyStateChanged(" + Name(oldMain) + "," + Name(newMain) + ")");
    });
  }
  TestCharacter* hero  = nullptr;
  TestHolder*    right = nullptr;
  TestHolder*    left  = nullptr;
};

TEST_F(HolderTest, PickupAndDropRunTheHooksInOrder) {
  TraceItem* donut = MakeItem(Settings());
  Listen(right);
  Listen(donut);
  engine::LogCapture log;
  ASSERT_TRUE(right->Pickup(donut));
  EXPECT_TRUE(log.HasLine("[Hero] picked up Donut"));
  // The item's hook runs first, then the holder announces the change and runs its own hook. The
  // main-holder callback closes the pickup, so its listeners find both sides settled.
  EXPECT_EQ(Trace(), (Lines{"item.OnPostPickup", "right.onItemChange(none,Donut)", "right.OnPostPickupItem",
                            "item.onMainOccupyStateChanged(none,right)"}));
  EXPECT_EQ(right->heldItem, donut);
  EXPECT_EQ(donut->mainOccupyState(), right);
  EXPECT_FALSE(right->occupied()) << "Pickup alone sets no hold type";

  Trace().clear();
  // Runs inside the item's OnPostDrop hook and checks that both sides are already unlinked by
  // then.
  donut->onPostDrop = [&] {
    EXPECT_EQ(right->heldItem, nullptr) << "the holder no longer refers to the item";
    EXPECT_EQ(donut->occupyStateCount(), 0);
  };
  EXPECT_TRUE(right->AttemptDrop());
  // In a drop the main-holder callback comes before the item's hooks, while in a pickup it comes
  // after them.
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "right.onItemChange(Donut,none)",
                            "item.onMainOccupyStateChanged(right,none)", "item.OnPreDrop", "item.OnPostDrop"}));
}

TEST_F(HolderTest, TakingASingleOwnerItemFromAnotherHolder) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  Listen(right);
  Listen(left);
  Listen(donut);
  Trace().clear();
  ASSERT_TRUE(left->Pickup(donut));
  // The old holder's whole drop finishes before the new pickup begins. The main-holder callback
  // still fires only once, as (right,left), with no stop at "none" in between.
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "right.onItemChange(Donut,none)", "item.OnPreDrop",
                            "item.OnPostDrop", "item.OnPostPickup", "left.onItemChange(none,Donut)",
                            "left.OnPostPickupItem", "item.onMainOccupyStateChanged(right,left)"}));
  ASSERT_EQ(donut->occupyStateCount(), 1);
  EXPECT_EQ(donut->mainOccupyState(), left);
  EXPECT_EQ(right->heldItem, nullptr);
}

// With allowMultipleOwners the second pickup takes nothing from the first holder, and the earlier
// holder stays the main one.
TEST_F(HolderTest, MultipleOwnerItemKeepsBothHolders) {
  auto s = Settings(Item::Type::BAG);
  s->allowMultipleOwners = true;
  TraceItem* bag = MakeItem(s);
  right->Pickup(bag);
  left->Pickup(bag);
  ASSERT_EQ(bag->occupyStateCount(), 2);
  EXPECT_EQ(bag->mainOccupyState(), right);
  EXPECT_EQ(right->heldItem, bag);
}

TEST_F(HolderTest, ADestroyedHolderLetsGoOfWhatItHolds) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  Trace().clear();
  // The drop hooks run within Destroy itself, as the trace is compared before any step.
  engine::Destroy(right);
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "item.OnPreDrop", "item.OnPostDrop"}));
  EXPECT_FALSE(donut->IsPickedUp());
  EXPECT_EQ(donut->occupyStateCount(), 0);
  Step();
  ASSERT_TRUE(left->Pickup(donut));
  EXPECT_EQ(donut->mainOccupyState(), left) << "a later holder becomes the main one";
  left->AttemptDrop();
  // Waits half a second past the cool-down that follows the drop, so the single unregistering has
  // surely happened.
  RunSeconds(Item::kLogicCooldown + 0.5f);
  EXPECT_EQ(donut->unregisterCount, 1) << "the item's logic stops once nobody holds it";
}

TEST_F(HolderTest, WhenTheMainHolderOfASharedItemGoesTheNextOneLeads) {
  auto s = Settings(Item::Type::BAG);
  s->allowMultipleOwners = true;
  TraceItem* bag = MakeItem(s);
  right->Pickup(bag);
  left->Pickup(bag);
  // Only the destroyed holder's entry goes. The item stays picked up, and the remaining holder
  // moves up to main.
  engine::Destroy(right);
  Step();
  EXPECT_TRUE(bag->IsPickedUp());
  EXPECT_EQ(bag->mainOccupyState(), left);
  EXPECT_EQ(bag->occupyStateCount(), 1);
}

TEST_F(HolderTest, NewItemReplacesTheOldOneWithOneCallback) {
  TraceItem* donut = MakeItem(Settings(), true, "Donut");
  TraceItem* peach = MakeItem(Settings(Item::Type::PEACH), true, "Peach");
  // The hooks print the tag and onItemChange prints the item's name, so "donut" and "Donut" in the
  // trace are the same item.
  donut->tag = "donut";
  peach->tag = "peach";
  right->Pickup(donut);
  Listen(right);
  Trace().clear();
  ASSERT_TRUE(right->Pickup(peach));
  // The old item is fully dropped before the new one is picked up, but the holder reports one
  // change from Donut to Peach and not a change to none and back.
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "donut.OnPreDrop", "donut.OnPostDrop", "peach.OnPostPickup",
                            "right.onItemChange(Donut,Peach)", "right.OnPostPickupItem"}));
  EXPECT_EQ(donut->occupyStateCount(), 0);
}

TEST_F(HolderTest, PickingUpTheHeldItemAgainIsRefused) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  engine::LogCapture log;
  EXPECT_FALSE(right->Pickup(donut));
  EXPECT_FALSE(right->Pickup(nullptr));
  EXPECT_TRUE(log.HasLine("[OccupyState] Item already occupied!"));
  // A refused pickup must not list the same holder a second time.
  EXPECT_EQ(donut->occupyStateCount(), 1);
}

TEST_F(HolderTest, NestedDropOfTheSameHolderIsRefused) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  // Starts as true, so the check below fails both when the nested drop is accepted and when the
  // hook doesn't run at all.
  bool nested = true;
  donut->onPostDrop = [&] { nested = right->AttemptDrop(); };
  Trace().clear();
  EXPECT_TRUE(right->AttemptDrop());
  EXPECT_FALSE(nested);
  // The guard has to open again once the outer drop ends, or it would go on blocking this holder.
  EXPECT_FALSE(right->lockState);
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "item.OnPreDrop", "item.OnPostDrop"})) << "one drop only";
}

// Another holder grabbing the item from inside this holder's drop must not leave a
// single-owner item with two holders.
TEST_F(HolderTest, PickupFromAHolderInTheMiddleOfItsDropIsRefused) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  // Starts as true for the same reason: a listener that did not run would fail the test.
  bool taken = true;
  right->onItemChange.Add([&](OccupyState*, Item* oldItem, Item* newItem) {
    // Reacts only to a change from an item to nothing, which is the middle of a drop. At that
    // moment right has already let go but its drop hasn't finished.
    if (oldItem && !newItem) taken = left->Pickup(oldItem);
  });
  engine::LogCapture log;
  right->AttemptDrop();
  EXPECT_FALSE(taken);
  // The refusal does not undo the drop, so the donut ends with no holder at all.
  EXPECT_EQ(donut->occupyStateCount(), 0);
  EXPECT_EQ(left->heldItem, nullptr);
  EXPECT_TRUE(log.Contains("[OccupyState] Item is being dropped by another holder"));
}

// An empty holder returns true and runs no hooks. The result says that the holder is empty now,
// not that something was dropped.
TEST_F(HolderTest, DropOnAnEmptyHolderStillSucceeds) {
  EXPECT_TRUE(right->AttemptDrop());
  EXPECT_FALSE(right->occupied());
  EXPECT_TRUE(Trace().empty());
}

TEST_F(HolderTest, HoldBlendLeavesTheChainAfterTheRelease) {
  TraceItem* donut = MakeItem(Settings());
  right->Pickup(donut);
  // A pickup puts the holder's blend on the owner's animation chain, and a second pickup must find
  // it there and not add another.
  EXPECT_EQ(hero->onModifyAnimations.Count(), 1u);
  right->Pickup(MakeItem(Settings(), true, "Second"));
  EXPECT_EQ(hero->onModifyAnimations.Count(), 1u) << "never on the chain twice";
  right->AttemptDrop();
  // The blend was never raised by a grab, so it is at 0 and leaves at the next step.
  Step();
  EXPECT_EQ(hero->onModifyAnimations.Count(), 0u);
}

TEST_F(HolderTest, ModifyAnimationCallbackIsInTheChainOnceAndMovesToTheEnd) {
  Lines order;
  struct Hook {
    Lines* out;
    std::string tag;
    void Run() { out->push_back(tag); }
  } a{&order, "a"}, b{&order, "b"};
  hero->AddModifyAnimationCallback(&a, &Hook::Run);
  hero->AddModifyAnimationCallback(&b, &Hook::Run);
  // Adding a again takes it out of its first place and puts it at the end. The run order becomes
  // b, a, and not a, b or a, b, a.
  hero->AddModifyAnimationCallback(&a, &Hook::Run);
  EXPECT_EQ(hero->onModifyAnimations.Count(), 2u);
  hero->RunModifyAnimations();
  EXPECT_EQ(order, (Lines{"b", "a"}));
  // A callback is identified by object and method together, so removing a leaves b in place
  // although both use Hook::Run.
  hero->RemoveModifyAnimationCallback(&a, &Hook::Run);
  order.clear();
  hero->RunModifyAnimations();
  EXPECT_EQ(order, (Lines{"b"}));
}

TEST_F(HolderTest, TypedAccessorsAndLookups) {
  // This hand takes over the right slot from the fixture's plain holder.
  TestHand* hand = MakeHand(hero, Occupation::HAND_RIGHT, "rightHand", engine::Vector3(0, 1, 0));
  EXPECT_EQ(hero->rightHandState(), hand);
  EXPECT_EQ(hero->leftHandState(), nullptr) << "the left slot holds a plain holder";
  EXPECT_EQ(hero->headState(), nullptr);
  EXPECT_TRUE(hand->rightSide());
  EXPECT_EQ(hero->FindHandStateBySelfItem(hand->selfItem()), hand);
  TraceItem* donut = MakeItem(Settings());
  left->Pickup(donut);
  EXPECT_EQ(hero->FindOccupyStateByHeldItem(donut), left);
  // The donut is held in the left slot, but by a plain holder. This lookup counts real hands only,
  // unlike FindOccupyStateByHeldItem above.
  EXPECT_EQ(hero->GetItemIfHeldByEitherHand<TraceItem>(), nullptr);
  // The donut allows one owner, so this pickup also takes it away from left.
  hand->Pickup(donut);
  EXPECT_EQ(hero->GetItemIfHeldByEitherHand<TraceItem>(), donut);
}

// [SECTION] Button edges

class ButtonStateTest : public ItemsTest {};

// isDown and isUp answer for the current frame only, while isHeldDown gives the level. No call is
// needed to clear an edge, as the next step ends it.
TEST_F(ButtonStateTest, EdgesHoldForTheFrameOfTheChange) {
  HandState::ButtonState grip;
  Lines events;
  grip.onDown.Add([&] { events.push_back("down"); });
  grip.onUp.Add([&] { events.push_back("up"); });
  Step();
  grip.UpdateState(true);
  EXPECT_TRUE(grip.isDown());
  EXPECT_TRUE(grip.isHeldDown());
  EXPECT_FALSE(grip.isUp());
  grip.UpdateState(true);  // a repeated report is no new edge
  EXPECT_EQ(events, (Lines{"down"}));
  Step();
  EXPECT_FALSE(grip.isDown()) << "the edge lasts one frame";
  EXPECT_TRUE(grip.isHeldDown());
  grip.UpdateState(false);
  EXPECT_TRUE(grip.isUp());
  EXPECT_FALSE(grip.isHeldDown());
}

// Both events fire, but code that polls sees only the later edge. A press this short reaches
// listeners and is missed by isDown.
TEST_F(ButtonStateTest, PressAndReleaseInOneFrameLeavesTheUpEdge) {
  HandState::ButtonState grip;
  Lines events;
  grip.onDown.Add([&] { events.push_back("down"); });
  grip.onUp.Add([&] { events.push_back("up"); });
  Step();
  grip.UpdateState(true);
  grip.UpdateState(false);
  EXPECT_EQ(events, (Lines{"down", "up"}));
  EXPECT_TRUE(grip.isUp());
  EXPECT_FALSE(grip.isDown());
}

// Once consumed, the press is hidden from later isDown checks in the same frame, while code that
// follows the hold goes on working.
TEST_F(ButtonStateTest, ConsumeHidesTheEdgeButNotTheHold) {
  HandState::ButtonState grip;
  Step();
  grip.UpdateState(true);
  grip.Consume();
  EXPECT_FALSE(grip.isDown());
  EXPECT_FALSE(grip.isUp());
  EXPECT_TRUE(grip.isHeldDown());
}

TEST_F(ButtonStateTest, LastDownTimeFollowsEveryReportWhileDown) {
  HandState::ButtonState grip;
  Step();
  grip.UpdateState(true);
  const float first = grip.lastDownTime;
  RunSeconds(0.5f);
  // A repeated report raises no edge but still refreshes lastDownTime, so that field tells when
  // the button was last reported down, not when the press began.
  grip.UpdateState(true);
  EXPECT_GT(grip.lastDownTime, first + 0.4f);
}

}  // namespace
}  // namespace quom::test
