// The item's side: registry membership and the cool-down, owners, attachment, destruction
// while held, and settings read from content.

#include "ItemsTestKit.h"

#include "engine/core/Log.h"

namespace quom::test {
namespace {

using engine::Ref;

// The registry stores Refs, so the raw pointer is wrapped before the search.
bool Registered(Item* item) { return GameDirector::items().Contains(Ref<Item>(item)); }

// Uses a plain holder and not a hand, so what is tested is the item's own logic and no joint or
// alignment takes part.
class ItemLogicTest : public ItemsTest {
protected:
  void SetUp() override {
    ItemsTest::SetUp();
    hero = MakeCharacter();
    hand = MakeHolder<TestHolder>(hero, Occupation::HAND_RIGHT, "right");
  }
  TestCharacter* hero = nullptr;
  TestHolder*    hand = nullptr;
};

TEST_F(ItemLogicTest, PickupRegistersAtEndAndDropLeavesAfterFiveSeconds) {
  // Registered first, so that index 1 for the donut proves it was added at the end.
  TraceItem* other = MakeItem(Settings(), true, "Other");
  other->EnableItemLogic();
  TraceItem* donut = MakeItem(Settings());
  ASSERT_TRUE(hand->Pickup(donut));
  EXPECT_EQ(GameDirector::items().IndexOf(Ref<Item>(donut)), 1);
  EXPECT_EQ(donut->enableMode(), Item::EnableMode::PERSIST);

  hand->AttemptDrop();
  // The cool-down lasts 5 s: at 4.9 s the item is still registered, and at 5.1 s it is gone.
  RunSeconds(4.9f);
  EXPECT_TRUE(Registered(donut)) << "the item keeps ticking while it settles";
  EXPECT_EQ(donut->unregisterCount, 0);
  RunSeconds(0.2f);
  EXPECT_FALSE(Registered(donut));
  EXPECT_EQ(donut->unregisterCount, 1);
  EXPECT_EQ(donut->enableMode(), Item::EnableMode::NONE);
}

TEST_F(ItemLogicTest, SecondPickupDuringCooldownRestartsIt) {
  TraceItem* donut = MakeItem(Settings());
  hand->Pickup(donut);
  // If the second pickup removed the donut and added it again, it would land behind this item at
  // index 1 and not stay at 0.
  MakeItem(Settings(), true, "Later")->EnableItemLogic();  // joins after the donut
  hand->AttemptDrop();
  RunSeconds(3);
  ASSERT_TRUE(hand->Pickup(donut));
  EXPECT_EQ(GameDirector::items().IndexOf(Ref<Item>(donut)), 0) << "not added again";
  // The first drop would have run out at 5 s and this is 6 s after it, so only a cancelled timer
  // leaves the item registered.
  RunSeconds(3);
  EXPECT_TRUE(Registered(donut)) << "the first cool-down was cancelled";
  hand->AttemptDrop();
  // The new drop is timed from its own start: still registered at 4.8 s and gone by 5.2 s, with
  // one unregistering in total.
  RunSeconds(4.8f);
  EXPECT_TRUE(Registered(donut)) << "the second drop starts a full 5 s";
  RunSeconds(0.4f);
  EXPECT_FALSE(Registered(donut));
  EXPECT_EQ(donut->unregisterCount, 1);
}

TEST_F(ItemLogicTest, PermanentlyEnabledItemNeverLeaves) {
  auto s = Settings();
  s->permanentlyEnabled = true;
  TraceItem* lantern = MakeItem(s);
  EXPECT_TRUE(Registered(lantern)) << "registered at creation";
  hand->Pickup(lantern);
  hand->AttemptDrop();
  // Tries a short temporary enabling on top of the permanent one. The 6 s that follow outlast both
  // this 0.5 s and the 5 s cool-down after the drop, and neither may remove the item.
  lantern->EnableItemLogicTemporarily(0.5f);
  RunSeconds(6);
  EXPECT_TRUE(Registered(lantern));
  EXPECT_EQ(lantern->unregisterCount, 0);
}

TEST_F(ItemLogicTest, TemporaryEnablingEndsOnItsOwnWhenLoose) {
  TraceItem* pastry = MakeItem(Settings());
  pastry->EnableItemLogicTemporarily(1.5f);
  EXPECT_EQ(pastry->enableMode(), Item::EnableMode::TEMPORARY);
  RunSeconds(1.0f);
  // Renewing at 1.0 s moves the end from 1.5 s to 2.5 s. The item is therefore still registered at
  // 2.2 s and gone at 2.7 s.
  pastry->EnableItemLogicTemporarily(1.5f);  // the oven keeps it baking
  RunSeconds(1.2f);
  EXPECT_TRUE(Registered(pastry));
  RunSeconds(0.5f);
  EXPECT_FALSE(Registered(pastry));
}

// A temporary enabling that runs out while the item is held must not stop a held item ticking.
TEST_F(ItemLogicTest, TemporaryEnablingDoesNotUnregisterAHeldItem) {
  TraceItem* pastry = MakeItem(Settings());
  pastry->EnableItemLogicTemporarily(1.5f);
  hand->Pickup(pastry);
  // One temporary enabling starts before the pickup and one during the hold, and the 3 s below
  // outlast both.
  pastry->EnableItemLogicTemporarily(1.5f);
  RunSeconds(3);
  EXPECT_TRUE(Registered(pastry)) << "still held";
  EXPECT_EQ(pastry->unregisterCount, 0);
  hand->AttemptDrop();
  // After the drop the usual 5 s apply in full, whatever became of the temporary timers.
  RunSeconds(4.8f);
  EXPECT_TRUE(Registered(pastry));
  RunSeconds(0.4f);
  EXPECT_FALSE(Registered(pastry));
}

TEST_F(ItemLogicTest, StatusBarStaysWhileHeldAndHidesWhenTheCooldownBegins) {
  TraceItem* pot = MakeItem(Settings());
  engine::GameObject* bar = engine::GameObject::Create("Bar");
  bar->SetActive(false);
  pot->statusBar = bar;
  hand->Pickup(pot);
  EXPECT_TRUE(bar->activeSelf()) << "shown when the logic starts";
  // The request to hide is ignored during the hold. The bar goes only with the drop, at once,
  // although the item itself goes on ticking through its cool-down.
  pot->SetEnableStatusBar(false);
  EXPECT_TRUE(bar->activeSelf()) << "a held item keeps its bar";
  hand->AttemptDrop();
  EXPECT_FALSE(bar->activeSelf());
}

TEST_F(ItemLogicTest, OwnersFollowHoldersWhenTheKindAllowsIt) {
  auto s = Settings();
  s->allowChangeOwner    = true;
  s->allowMultipleOwners = true;
  TestHolder* left = MakeHolder<TestHolder>(hero, Occupation::HAND_LEFT, "left");
  TraceItem* bag = MakeItem(s);
  hand->Pickup(bag);
  left->Pickup(bag);
  ASSERT_EQ(bag->m_owners.size(), 2u) << "the same character once per holding hand";
  EXPECT_EQ(bag->mainOwner(), hero);
  ASSERT_EQ(bag->occupyStateCount(), 2);
  EXPECT_EQ(bag->mainOccupyState(), hand);
  hand->AttemptDrop();
  // The same character is listed twice, so a drop must remove one entry and not every entry for
  // that character.
  EXPECT_EQ(bag->m_owners.size(), 1u);
  EXPECT_EQ(bag->mainOccupyState(), left);
  left->AttemptDrop();
  EXPECT_TRUE(bag->m_owners.empty());
}

// Without allowChangeOwner, a pickup by someone else neither adds an owner nor clears the one set
// here.
TEST_F(ItemLogicTest, OwnersStayWithoutChangeOwner) {
  TestCharacter* companion = MakeCharacter(Character::Type::COMPANION, "Wendrel");
  TraceItem* arm = MakeItem(Settings(Item::Type::CHARACTER));
  arm->m_owners.emplace_back(companion);
  hand->Pickup(arm);
  hand->AttemptDrop();
  ASSERT_EQ(arm->m_owners.size(), 1u);
  EXPECT_EQ(arm->mainOwner(), companion);
}

TEST_F(ItemLogicTest, HolderListErrorsAreLoggedAndChangeNothing) {
  engine::LogCapture log;
  TraceItem* donut = MakeItem(Settings());
  donut->AddOccupyState(nullptr);
  // The hand did not pick up the donut, so there is no entry to remove. Both wrong calls are
  // logged, and neither may register the item.
  donut->RemoveOccupyState(hand);
  EXPECT_TRUE(log.HasLine("[Item] Cannot link with a null OccupyState"));
  EXPECT_TRUE(log.HasLine("[Item] Does not contain occupyState to remove!"));
  EXPECT_EQ(donut->occupyStateCount(), 0);
  EXPECT_FALSE(Registered(donut));
}

TEST_F(ItemLogicTest, AttachAndDetachRestoreTheBody) {
  TraceItem* deck = MakeItem(Settings(Item::Type::POKER_CARD), true, "Deck");
  // Gives the deck a layer of its own, so the card taking over its parent's layer shows up below.
  deck->gameObject()->SetLayer(14);
  TraceItem* card = MakeItem(Settings(Item::Type::POKER_CARD), true, "Card");
  Step();
  ASSERT_TRUE(card->AttachTo(deck->transform(), deck));
  Step();
  EXPECT_TRUE(card->isAttached());
  EXPECT_EQ(card->rigidBody(), nullptr);
  EXPECT_EQ(card->GetComponent<engine::Rigidbody>(), nullptr);
  EXPECT_FALSE(card->CanBePickedUp(nullptr));
  EXPECT_EQ(card->transform()->parent(), deck->transform());
  EXPECT_EQ(card->gameObject()->layer(), 14);
  ASSERT_EQ(deck->attachments.size(), 1u);

  {
    // The inner scope ends this capture before the rest of the test. A card that is already
    // attached refuses a second attachment, even to the same parent.
    engine::LogCapture log;
    EXPECT_FALSE(card->AttachTo(deck->transform(), deck));
    EXPECT_TRUE(log.HasLine("[Item] Could not attach to!"));
  }

  // Set while the card is attached, so the test can see Detach clear it.
  card->SetPickupReason(int32_t(Item::PickupReasons::BEING_PRESENTED));
  ASSERT_TRUE(card->Detach());
  engine::Rigidbody* body = card->rigidBody();
  ASSERT_NE(body, nullptr);
  // Attaching removed the Rigidbody, so Detach has to create a new one and give it the mass and
  // both drags again.
  EXPECT_FLOAT_EQ(body->mass(), 0.5f);
  EXPECT_FLOAT_EQ(body->drag(), 0.3f);
  EXPECT_FLOAT_EQ(body->angularDrag(), 0.7f);
  EXPECT_TRUE(card->CanBePickedUp(nullptr));
  EXPECT_FALSE(card->HasPickupReason(int32_t(Item::PickupReasons::BEING_PRESENTED)));
  EXPECT_EQ(card->transform()->parent(), nullptr);
  // The card goes back to its own layer and does not keep the deck's 14.
  EXPECT_EQ(card->gameObject()->layer(), card->originalLayer());
  EXPECT_TRUE(deck->attachments.empty());

  engine::LogCapture log;
  EXPECT_FALSE(card->Detach());
  EXPECT_TRUE(log.Contains("[Item] Could not detach! "));
}

TEST_F(ItemLogicTest, CanBePickedUpFollowsAttributeAndActivity) {
  TraceItem* donut = MakeItem(Settings());
  EXPECT_TRUE(donut->CanBePickedUp(hand));
  donut->SetAttribute(int32_t(Item::Attributes::DISABLE_PICKUP));
  EXPECT_FALSE(donut->CanBePickedUp(hand));
  donut->ClearAttribute(int32_t(Item::Attributes::DISABLE_PICKUP));
  donut->gameObject()->SetActive(false);
  EXPECT_FALSE(donut->CanBePickedUp(hand));
}

TEST_F(ItemLogicTest, DestroyingAHeldItemRunsDestroyThenTheDropWithoutCooldown) {
  TraceItem* egg = MakeItem(Settings());
  hand->Pickup(egg);
  Trace().clear();
  engine::Destroy(egg->gameObject());
  // The item's destroy hook runs before the holder's drop, so at that point the item still has its
  // holder. All of it happens within Destroy, before any step.
  const std::vector<std::string> expected{"item.OnItemDestroy", "right.OnPreDropItem", "item.OnPreDrop",
                                          "item.OnPostDrop"};
  EXPECT_EQ(Trace(), expected);
  EXPECT_EQ(hand->heldItem, nullptr);
  EXPECT_FALSE(hand->occupied());
  EXPECT_EQ(GameDirector::items().Count(), 0);
  RunSeconds(6);  // no cool-down fires on the dead item
}

TEST_F(ItemLogicTest, DestroyDuringCooldownEndsItQuietly) {
  TraceItem* egg = MakeItem(Settings());
  hand->Pickup(egg);
  hand->AttemptDrop();
  RunSeconds(1);
  engine::Destroy(egg->gameObject());
  EXPECT_EQ(GameDirector::items().Count(), 0);
  Trace().clear();
  // With the 1 s already run, this passes the 5 s mark at which the cool-down would have ended, so
  // a timer still alive would show in the trace.
  RunSeconds(5);
  EXPECT_TRUE(Trace().empty());
}

// Null settings don't stop the creation: the item exists, the error names it, and it isn't
// registered.
TEST_F(ItemLogicTest, MissingSettingsAreLoggedAtCreation) {
  engine::LogCapture log;
  TraceItem* bare = MakeItem(nullptr, true, "Bare");
  EXPECT_TRUE(log.HasLine("ERROR! Item has no settings! Bare"));
  EXPECT_FALSE(Registered(bare));
}

TEST_F(ItemLogicTest, SettingsLoadFromContentByName) {
  // Empties the cache so that the first Load reads from content and not from an entry left by an
  // earlier test.
  ItemSettings::ClearCache();
  auto donut = ItemSettings::Load("Donut");
  ASSERT_NE(donut, nullptr);
  EXPECT_EQ(donut->itemType, Item::Type::DONUT);
  // Compares pointers: the second Load returns the same object, so a change made through one
  // item's settings reaches every item that shares them.
  EXPECT_EQ(ItemSettings::Load("Donut"), donut) << "shared by every item of the kind";
  auto hat = ItemSettings::Load("Hat");
  ASSERT_NE(hat, nullptr);
  EXPECT_EQ(hat->itemType, Item::Type::HAT);
  engine::LogCapture log;
  EXPECT_EQ(ItemSettings::Load("NoSuchKind"), nullptr);
  EXPECT_TRUE(log.Contains("[Item] Could not read item settings"));
}

TEST_F(ItemLogicTest, SecondCreationHookKeepsOneRegistration) {
  auto s = Settings();
  s->permanentlyEnabled = true;
  TraceItem* lamp = MakeItem(s);
  lamp->gameObject()->SetLayer(14);
  // Runs the creation hook a second time by hand. It must find the item already registered, and it
  // takes the layer set just before as the original one.
  lamp->OnAwake();
  EXPECT_EQ(GameDirector::items().Count(), 1);
  EXPECT_EQ(lamp->originalLayer(), 14);
}

}  // namespace
}  // namespace quom::test
