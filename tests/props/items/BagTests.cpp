// The bag: storing, its categories and menu pages, taking out by hand, and its content across a
// load.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/director/GameDirector.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "player/PlayerTestKit.h"
#include "props/items/bag/Bag.h"
#include "props/items/bag/BagUIMenu.h"

namespace quom::test {
namespace {

using Kind = Item::Type;
using Anim = Player::Animation;

// Builds on the player rig with one bag made from its template, and checks what storing and taking
// out do to the item, the hands, the bag's list of kinds and its menu. Items are spawned bare,
// with settings that carry only a kind and an owner flag, so the refusal rules can be tried one at
// a time. Stored items are grouped by kind in storage order, and that order is the index
// TakeOutOfBag takes. The control type decides whether a taken item arrives within the call or
// later, during an animation. Loading goes through a manifest that OnItemAwake empties and Save
// fills again.
struct BagTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    bag = MakeBag();
  }
  Bag* MakeBag() {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("Bag"), engine::Vector3(0, 0, 1),
                                                 engine::Quaternion::identity());
    return go ? go->GetComponent<Bag>() : nullptr;
  }
  // Each item gets a settings object of its own, so changing the kind or owner flag of one cannot
  // reach another. Its body has no gravity, which keeps it from falling while a test steps frames.
  Item* MakeItem(const std::string& name, Kind kind, bool allowChangeOwner = true) {
    auto settings              = std::make_shared<Item::ItemSettings>();
    settings->itemType         = kind;
    settings->allowChangeOwner = allowChangeOwner;
    return Spawn<Item>(name, [&](Item& i) {
      i.gameObject()->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
      i.gameObject()->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
      i.SetSettings(settings);
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(1.0f / 60);
  }
  std::string Label() { return bag->bagUI->itemPageScroller.pageText->text(); }
  // Counts active children only: an entry object can sit in the page without being shown, so the
  // plain child count would not tell what the player sees.
  int ShownEntries() {
    int n = 0;
    for (engine::Transform* entry : bag->bagUI->itemPageScroller.GetPageContent()->transform()->children())
      n += entry->gameObject()->activeSelf() ? 1 : 0;
    return n;
  }
  std::vector<Kind> Kinds() {
    std::vector<Kind> out;
    for (const Bag::BagItemCategory& c : bag->storedItems()) out.push_back(c.type);
    return out;
  }
  Bag* bag = nullptr;
};

TEST_F(BagTest, AnItemGoesInOnceAndTheKindsABagNeverHoldsStayOut) {
  ASSERT_NE(bag, nullptr);
  engine::LogCapture log;
  struct Case { Kind kind; bool allow; };
  // The last case is an egg that may not change owner. The same kind is accepted further down, so
  // here the flag alone keeps it out.
  for (const Case& c : {Case{Kind::TOWEL, true}, Case{Kind::BAG, true}, Case{Kind::PESTLE, true}, Case{Kind::MORTAR, true},
                        Case{Kind::LID, true}, Case{Kind::MIXING_BOWL, true}, Case{Kind::POT, true},
                        Case{Kind::MIXING_SPOON, true}, Case{Kind::KNIFE, true}, Case{Kind::EGG, false}}) {
    Item* item = MakeItem("Refused", c.kind, c.allow);
    bag->StoreItem(item);
    // Storing switches an item's object off, so one that is still active was left alone.
    EXPECT_TRUE(item->gameObject()->activeSelf()) << engine::EnumName(c.kind);
  }
  EXPECT_EQ(bag->ItemCount(), 0);
  bag->StoreItem(bag);
  EXPECT_EQ(bag->ItemCount(), 0);

  Item* egg = MakeItem("Egg", Kind::EGG);
  bag->StoreItem(egg);
  // The second store of the same egg must change neither the count nor the log.
  bag->StoreItem(egg);
  EXPECT_EQ(bag->ItemCount(), 1);
  EXPECT_FALSE(egg->gameObject()->activeSelf());
  EXPECT_EQ(log.Count("[BAG] stored Egg as EGG"), 1u);
  EXPECT_EQ(bag->SummaryState(), "kinds 1 items 1: EGG 1");
}

TEST_F(BagTest, AnItemStoredFromAHandIsDroppedFirstAndAnotherBagDoesNotTakeItAgain) {
  Item* egg = MakeItem("Egg", Kind::EGG);
  ASSERT_TRUE(right->Pickup(egg));
  bag->StoreItem(egg);
  EXPECT_EQ(right->heldItem.Get(), nullptr);
  EXPECT_EQ(egg->mainOccupyState(), nullptr);
  EXPECT_FALSE(egg->gameObject()->activeSelf());
  Bag* other = MakeBag();
  // The egg is still inside the first bag at this point, so the second must refuse it and
  // BagHolding must go on naming the first.
  other->StoreItem(egg);
  EXPECT_EQ(other->ItemCount(), 0) << "an item is in one bag at most";
  EXPECT_EQ(Bag::BagHolding(egg), bag);
}

TEST_F(BagTest, TheFullShapeFollowsTheKindsPastWhatCountsAsFull) {
  const Kind kinds[] = {Kind::EGG, Kind::DUCKY, Kind::PEACH, Kind::DONUT};
  for (Kind k : kinds) bag->StoreItem(MakeItem("Thing", k));
  // 100 * 4 / 3 = 133.3: the field itself may pass 100, and the limit applies only to the blend
  // shape checked below.
  EXPECT_NEAR(bag->fullnessWeight, 400.0f / 3, 0.01f) << "4 kinds with maxItems 3";
  Frames(40);
  engine::SkinnedMeshRenderer* smr = bag->smr.Get();
  ASSERT_NE(smr, nullptr);
  EXPECT_EQ(smr->GetBlendShapeWeight(smr->sharedMesh()->GetBlendShapeIndex("full")), 100) << "drawn at most full";
  EXPECT_EQ(bag->SummaryState(), "kinds 4 items 4: EGG 1, DUCKY 1, PEACH 1, DONUT 1");
}

TEST_F(BagTest, FourKindsMakeTwoPagesOfWhichTheSecondIsEmptyAndAFifthFillsIt) {
  for (Kind k : {Kind::EGG, Kind::DUCKY, Kind::PEACH, Kind::DONUT}) bag->StoreItem(MakeItem("Thing", k));
  BagUIMenu* menu = bag->bagUI.Get();
  ASSERT_NE(menu, nullptr);
  menu->OnBeginUIInput();
  Frames(12);
  // Four entries fill the first page exactly, and the label still counts a second page, which is
  // empty until a fifth kind comes.
  EXPECT_EQ(Label(), "页数 1/2");
  EXPECT_EQ(ShownEntries(), 4);
  menu->itemPageScroller.FlipPage(1);
  Frames(12);
  EXPECT_EQ(Label(), "页数 2/2");
  EXPECT_EQ(ShownEntries(), 0);
  bag->StoreItem(MakeItem("Thing", Kind::HAT));
  // The hat is stored while the menu is open on page two, so the contents are refreshed by hand
  // before the entries are counted.
  menu->RefreshMenuContents();
  Frames(12);
  EXPECT_EQ(ShownEntries(), 1);
  engine::GameObject* first = menu->itemPageScroller.GetPageContent()->transform()->GetChild(0)->gameObject();
  // The first child of an entry holds the number of items of that kind, here the single hat.
  EXPECT_EQ(first->transform()->GetChild(0)->gameObject()->GetComponent<engine::Text>()->text(), "1");
}

TEST_F(BagTest, InVRTheItemArrivesAtOnceAndTheLaterKindsMoveUpWhenTheFirstEmpties) {
  player->SetControls(Player::ControlType::VR);
  Item* egg  = MakeItem("Egg", Kind::EGG);
  Item* duck = MakeItem("Duck", Kind::DUCKY);
  bag->StoreItem(egg);
  bag->StoreItem(duck);
  // The bag takes up the left hand, which leaves the right one free to receive what comes out.
  ASSERT_TRUE(left->Pickup(bag));
  director->BeginUIInput(bag->bagUI.Get(), player, true);
  engine::LogCapture log;
  // Two kinds give the valid indices 0 and 1. An index outside them must leave no pending target
  // behind.
  bag->TakeOutOfBag(2);  // one past the last kind
  bag->TakeOutOfBag(-1);
  EXPECT_EQ(bag->nextItemTakeOutTarget, std::nullopt);
  bag->TakeOutOfBag(0);
  EXPECT_TRUE(log.HasLine("[BAG] took out Egg"));
  // No frame has been stepped since the call, so the item must be in the hand by the time
  // TakeOutOfBag returns.
  EXPECT_EQ(right->heldItem.Get(), egg);
  EXPECT_TRUE(egg->gameObject()->activeSelf());
  EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::DUCKY}) << "the duck's kind is index 0 now";
  EXPECT_EQ(bag->nextItemTakeOutTarget, std::nullopt);
  EXPECT_TRUE(director->IsAnyUIMenuActive()) << "in VR the menu stays open";
  // With the other hand full nothing more comes out.
  bag->TakeOutOfBag(0);
  EXPECT_EQ(bag->ItemCount(), 1);
  EXPECT_EQ(bag->nextItemTakeOutTarget, std::nullopt);
}

TEST_F(BagTest, WithTheKeyboardTheHandsPlayTheTakeOutAndTheItemArrivesAtItsEvent) {
  Item* egg = MakeItem("Egg", Kind::EGG);
  bag->StoreItem(egg);
  ASSERT_TRUE(left->Pickup(bag));
  director->BeginUIInput(bag->bagUI.Get(), player, true);
  ASSERT_TRUE(director->IsAnyUIMenuActive());
  bag->TakeOutOfBag(0);
  EXPECT_FALSE(director->IsAnyUIMenuActive()) << "the keyboard take-out closes the menu";
  // The pending target is a kind, not an index, and the item stays in the bag until the animation
  // event.
  EXPECT_EQ(bag->nextItemTakeOutTarget, Kind::EGG);
  EXPECT_EQ(right->heldItem.Get(), nullptr) << "not before the hands reach in";
  for (PlayerHandState* h : {right, left}) EXPECT_EQ(h->animSys()->targetAnim, Anim::BAG_TAKE_OUT_LEFT);
  ASSERT_TRUE(StepUntil(right, Anim::BAG_TAKE_OUT_LEFT, 1));
  // The wait is bounded, so an event that never comes fails the next check instead of hanging the
  // test.
  for (int i = 0; i < 150 && !right->heldItem; ++i) Step();
  EXPECT_EQ(right->heldItem.Get(), egg);
  EXPECT_EQ(bag->ItemCount(), 0);
}

TEST_F(BagTest, ALoadStoresEveryManifestEntryItFindsAndSkipsTheGoneOne) {
  Item* egg  = MakeItem("Egg", Kind::EGG);
  Item* duck = MakeItem("Duck", Kind::DUCKY);
  // The empty reference in the middle stands for an item that no longer exists. Both bags name the
  // duck, so the order of the OnItemAwake calls decides who gets it.
  bag->m_storedItemsManifest = {engine::Ref<QuomSessionAsset>(egg), engine::Ref<QuomSessionAsset>(), engine::Ref<QuomSessionAsset>(duck)};
  Bag* other = MakeBag();
  other->m_storedItemsManifest = {engine::Ref<QuomSessionAsset>(duck)};
  engine::LogCapture log;
  bag->OnItemAwake();
  other->OnItemAwake();
  // The capture covers both loads, so the one line belongs to the gone entry, and the duck refused
  // by the second bag adds none.
  EXPECT_EQ(log.Count("[BAG] Could not store item on load"), 1u);
  EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::EGG, Kind::DUCKY})) << "the entry after the gone one is stored too";
  EXPECT_TRUE(bag->m_storedItemsManifest.empty());
  EXPECT_EQ(other->ItemCount(), 0) << "the duck stays in the first bag that named it";

  // The save names them again, kind by kind in storage order; a stored item destroyed meanwhile
  // leaves its kind.
  GameDirector::QuomFile file;
  bag->Save(file);
  ASSERT_EQ(bag->m_storedItemsManifest.size(), 2u);
  EXPECT_EQ(bag->m_storedItemsManifest[0].Get(), egg);
  // The kinds are read without stepping a frame, so the destroyed egg must already be left out of
  // the list.
  engine::Destroy(egg->gameObject());
  EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::DUCKY});
}

}  // namespace
}  // namespace quom::test
