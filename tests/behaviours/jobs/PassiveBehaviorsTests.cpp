// The passive reaction table: its slots, which hooks reach a reaction by its run interval, and
// the items and characters inside her proximity trigger.
#include "behaviours/BehavioursTestKit.h"

#include <cmath>

#include "behaviours/reactions/HandholdBehavior.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "behaviours/standins/UnbuiltReactions.h"
#include "core/items/Item.h"
#include "core/items/ItemsTestKit.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using PB = PassiveBehaviors::Behavior;

// Puts recorders into her passive slots and reads what they heard from the shared trace. The
// reactions taken out are owned by the fixture from then on, so a test can swap several slots
// without destroying the originals in the middle of it.
class PassiveBehaviorsTest : public BehavioursTest {
protected:
  // The raw pointer is taken before the move, because the slot owns the recorder afterwards. It
  // stays usable while the recorder sits in its slot; a test needs it to read or set
  // intervalTimer.
  RecordingReaction* Put(PB slot, const char* name, double interval) {
    auto made = std::make_unique<RecordingReaction>(*her, name, interval, &trace);
    RecordingReaction* raw = made.get();
    replaced.push_back(passive().ReplacePassive(slot, std::move(made)));
    return raw;
  }
  void TearDown() override {
    replaced.clear();  // while she is still there
    BehavioursTest::TearDown();
  }
  // Compares whole entries, reaction name and hook together, so "cards late" is counted apart from
  // "cards update" and from "every late".
  int Count(const std::string& entry) const { return int(std::count(trace.begin(), trace.end(), entry)); }

  std::vector<std::unique_ptr<PassiveBehaviors::PassiveTask>> replaced;
};

TEST_F(PassiveBehaviorsTest, EverySlotHoldsItsReactionWithItsRunInterval) {
  struct Case {
    PB     slot;
    double interval;
  };
  const double never = PassiveBehaviors::kNever;
  // An interval of 0 makes a reaction due each frame and kNever on no frame; the card-game
  // listener at 0.3 is the one entry in between. The intervals are compared exactly, which also
  // works for infinity since it equals itself.
  const Case cases[] = {{PB::HEADPAT, 0},        {PB::HANDHOLD, 0},         {PB::POKE, 0},  {PB::ENVIRONMENT, never},
                        {PB::CLOTHING, never},   {PB::TIRED, 0},            {PB::HUG_LISTENER, never},
                        {PB::POKER_LISTENER, 0.3}, {PB::SCARED, 0},         {PB::PROXIMITY, 0}};
  for (const Case& c : cases) {
    PassiveBehaviors::PassiveTask* p = passive().passive(c.slot);
    ASSERT_NE(p, nullptr) << engine::EnumName(c.slot);
    EXPECT_EQ(p->runInterval, c.interval) << engine::EnumName(c.slot);
    EXPECT_EQ(p->jobType, Job::JobType::PASSIVE);
  }
  // The typed getters must hand out the very object in the slot. The casts bring both sides to the
  // common base type, so the comparison is about identity.
  EXPECT_EQ(static_cast<PassiveBehaviors::PassiveTask*>(passive().headpat()), passive().passive(PB::HEADPAT));
  EXPECT_EQ(static_cast<PassiveBehaviors::PassiveTask*>(passive().handhold()), passive().passive(PB::HANDHOLD));
  EXPECT_EQ(static_cast<PassiveBehaviors::PassiveTask*>(passive().poke()), passive().passive(PB::POKE));
  // Her offered-item stack: the begging handler first, the card-game listener on top.
  const auto& stack = her->onBegItemCallstack().stack();
  ASSERT_EQ(stack.size(), 2u);
  auto* listener = dynamic_cast<PokerListenerBehavior*>(passive().passive(PB::POKER_LISTENER));
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(stack.back().key == engine::CallbackKey::Member(listener, &PokerListenerBehavior::OnOfferedItem));
}

// Frames of 0.1 s, five physics steps each: a 0.3 s reaction is due every third frame with the
// surplus carried over, 0 every frame, +infinity never; the due ones hear every step's late hook.
TEST_F(PassiveBehaviorsTest, FramesReachAReactionWhenItsIntervalIsDueAndItsLateHooksEveryStepUntilTheNext) {
  // Three intervals side by side: 0.3 s takes three frames of 0.1 s, 0 is due at once, kNever is
  // not due at all.
  RecordingReaction* cards = Put(PB::POKER_LISTENER, "cards", 0.3);
  Put(PB::HEADPAT, "every", 0);
  Put(PB::ENVIRONMENT, "never", PassiveBehaviors::kNever);
  std::string dueFrames;
  for (int frame = 1; frame <= 9; ++frame) {
    trace.clear();
    world->StepFrame(0.1f);
    // Whether the frame was due is read from the trace, and the string built from it is checked
    // after the loop, so a shifted rhythm shows as a whole pattern.
    const bool due = Count("cards update") == 1;
    dueFrames += due ? 'x' : '.';
    EXPECT_EQ(Count("cards postIK"), due ? 1 : 0) << frame;
    if (due) {
      // 0.1f is slightly more than 0.1, so three frames end just past 0.3 and leave a tiny
      // remainder. It must be small but not negative.
      EXPECT_LT(cards->intervalTimer, 1e-6) << "the surplus over 0.3 s, frame " << frame;
      EXPECT_GE(cards->intervalTimer, 0) << frame;
    }
    // The steps of a frame run before its due list is made, so they use the list of the frame
    // before. The listener is due in frame 3, hence hears five late hooks in frame 4, and again in
    // frame 7 after frame 6. In frame 1 no list exists yet.
    EXPECT_EQ(Count("cards late"), frame > 1 && frame % 3 == 1 ? 5 : 0) << "the latest due list, frame " << frame;
    EXPECT_EQ(Count("every update"), 1) << frame;
    EXPECT_EQ(Count("every late"), frame > 1 ? 5 : 0) << frame;
    // The step hook ignores the interval: even a reaction that is never due hears all five steps.
    EXPECT_EQ(Count("never fixed"), 5) << frame;
    EXPECT_EQ(Count("never update") + Count("never late") + Count("never postIK"), 0) << frame;
  }
  EXPECT_EQ(dueFrames, "..x..x..x");

  // The timer keeps what is over the interval.
  cards->intervalTimer = 0.25;
  trace.clear();
  world->StepFrame(0.1f);
  EXPECT_EQ(Count("cards update"), 1);
  // 0.25 + 0.1 = 0.35, which is over 0.3 and leaves 0.05. A timer reset to zero when due would
  // fail here.
  EXPECT_NEAR(cards->intervalTimer, 0.05, 1e-6);
}

// Calls the trigger handlers directly instead of moving colliders, so each test decides exactly
// which enters and exits she hears.
class ProximityTest : public PassiveBehaviorsTest {
protected:
  // The object is inactive while the component is added and set up, so settings, persistence flag
  // and owner are in place before it is switched on. A null owner leaves the item without one.
  Item* MakeItem(const char* name, const char* settings, Character* owner) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetActive(false);
    Item* item = go->AddComponent<Item>();
    item->SetSettings(ItemSettings::Load(settings));
    item->disablePersistance = true;
    if (owner) item->m_owners.emplace_back(owner);
    go->SetActive(true);
    return item;
  }
  Character* MakeCharacter(const char* name) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetActive(false);
    auto* c = go->AddComponent<TestCharacter>();
    c->disablePersistance = true;
    go->SetActive(true);
    return c;
  }
  int Items() { return passive().nearbyItems().Count(); }
  int Characters() { return passive().nearbyCharacters().Count(); }
  // How many times the item is in the list, one for each enter not yet matched by an exit.
  int CountOf(Item* item) { return passive().nearbyItems().CountOf(engine::Ref<Item>(item)); }
};

TEST_F(ProximityTest, ItemsAreCountedByCollidersAndACharacterStaysWhileAnyOfItsPartsIsInside) {
  Character* player = MakeCharacter("Player");
  Item* right = MakeItem("Right hand", "Hand", player);
  Item* left  = MakeItem("Left hand", "Hand", player);
  Item* donut = MakeItem("Donut", "Donut", player);  // held by him, but no part of him
  // The list need not start empty, so the tests compare against this count.
  const int before = Items();

  passive().OnItemTriggerEnter(donut);
  passive().OnItemTriggerEnter(donut);
  passive().OnItemTriggerExit(donut);
  EXPECT_EQ(CountOf(donut), 1) << "one of its two colliders is still inside";
  EXPECT_EQ(Characters(), 0) << "an item that is no body part brings nobody";

  // Two hands of one owner make two items but a single character, who may leave only with the last
  // of them.
  passive().OnItemTriggerEnter(right);
  passive().OnItemTriggerEnter(left);
  ASSERT_EQ(Characters(), 1);
  EXPECT_TRUE(passive().nearbyCharacters()[0] == engine::Ref<Character>(player));
  passive().OnItemTriggerExit(right);
  EXPECT_EQ(Characters(), 1) << "his other hand is still inside: a hug goes on";
  passive().OnItemTriggerExit(left);
  EXPECT_EQ(Characters(), 0);
  passive().OnItemTriggerExit(left);  // an item that is not inside, and none, change nothing
  passive().OnItemTriggerEnter(nullptr);
  passive().OnItemTriggerExit(nullptr);
  // The one left over is the donut's second enter; the unmatched exit and the null calls neither
  // added nor removed anything.
  EXPECT_EQ(Items(), before + 1);
  passive().OnItemTriggerExit(donut);
  EXPECT_EQ(Items(), before);
}

TEST_F(ProximityTest, ObjectsDestroyedInsideLeaveBeforeAnyoneReadsThemAndSheIsNeverNearHerself) {
  Character* player = MakeCharacter("Player");
  Item* hand  = MakeItem("Hand", "Hand", player);
  Item* other = MakeItem("Other hand", "Hand", MakeCharacter("Someone"));
  Item* hers  = MakeItem("Her part", "Hand", her);
  const int before = Items();
  // Three owners enter through one item each: the player, someone else and herself. She is left
  // out, which gives two characters.
  for (Item* item : {hand, other, hers}) passive().OnItemTriggerEnter(item);
  EXPECT_EQ(Items(), before + 3);
  EXPECT_EQ(Characters(), 2) << "her own part counts as an item, she not as a character";

  engine::Destroy(hand->gameObject());  // no exit comes
  EXPECT_EQ(Items(), before + 2);
  EXPECT_EQ(Characters(), 1);
  // Here the owner goes while the test leaves his item alone, so the character list must drop him
  // by his own end and not by that of the item.
  engine::Destroy(other->mainOwner()->gameObject());
  EXPECT_EQ(Characters(), 0);
  for (int i = 0; i < passive().nearbyItems().Count(); ++i) EXPECT_TRUE(passive().nearbyItems()[i]);
  world->StepFrame(0.02f);  // the memory goes; the lists hold nothing of it
  // An exit that comes after its owner's end must be harmless. The destroyed hand is not passed
  // in, as its pointer no longer leads to an object.
  passive().OnItemTriggerExit(other);
  EXPECT_EQ(CountOf(other), 0);
  EXPECT_EQ(CountOf(hers), 1);
}

}  // namespace
}  // namespace quom::test
