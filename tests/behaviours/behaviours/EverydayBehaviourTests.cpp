// The everyday behaviours: idle (her interests, held items, variations, waving back), begging
// for an offered item, following and the outfit reaction.
#include "behaviours/BehavioursTestKit.h"

#include <string>
#include <vector>

#include "behaviours/behaviours/BegBehavior.h"
#include "behaviours/behaviours/FollowBehavior.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/reactions/ClothingBehavior.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/body/ShoulderState.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/standins/QuomModel.h"
#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "engine/render/image/Texture2D.h"
#include "engine/physics/Physics.h"
#include "props/items/bag/Bag.h"
#include "props/kitchen/Pastry.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;
using Gesture = Job::Gesture;

// Drives a live companion step by step through her idle, begging, following and outfit reactions,
// and judges each by the task at the front of her queue, the animation she is asked for, log lines
// and the counters in active().counts. Each test starts with her in an idle animation, places
// items around her and usually puts them into hands with GrabItemRigidBody. It then either calls a
// behaviour's handler directly for one decision, or steps the world until the behaviour has run
// its course. Mood, tiredness, timers and held items carry over within a test, so the order of its
// steps is part of what it checks.
class EverydayTest : public BehavioursTest {
protected:
  // The extra half second and the wait come after the base set-up, so tests which call handlers
  // directly begin from a settled idle pose and not from the middle of a transition.
  void SetUp() override {
    BehavioursTest::SetUp();
    Run(0.5f);
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
  // Returns null when the template yields no object or the object has no Item. A body is made
  // kinematic, so an item hung in mid-air stays at the given point instead of falling before the
  // test uses it.
  Item* Spawn(const Vector3& at, const char* name = "Donut") {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(name), at, engine::Quaternion::identity());
    Item* item = go ? go->GetComponent<Item>() : nullptr;
    if (item)
      if (engine::Rigidbody* body = item->rigidBody()) body->SetIsKinematic(true);
    return item;
  }
  // The cast is unchecked: it relies on a companion's two hand states being CompanionHandState
  // objects.
  CompanionHandState* Hand(Companion* c, bool right) {
    return static_cast<CompanionHandState*>(right ? c->rightHandState() : c->leftHandState());
  }
  IdleBehavior& idle() { return *active().idle(); }
  // The food's bites: as many EDIBLE parts as asked, whatever its template brings.
  void EnsureBites(Item* food, int count) {
    // Starts from the parts already there and only adds. A donut with one part and a count of 3
    // gains "EDIBLE 2" and "EDIBLE 3"; one with four parts keeps all four.
    for (int i = EdibleParts(food); i < count; ++i) {
      engine::GameObject* bite = engine::GameObject::Create("EDIBLE " + std::to_string(i + 1));
      bite->transform()->SetParent(food->transform(), false);
    }
  }
  // Counts direct children that are switched on and have EDIBLE in their name. A bite therefore
  // leaves the count whether its part is hidden or destroyed, and deeper descendants do not enter
  // it.
  int EdibleParts(Item* food) {
    int n = 0;
    for (engine::Transform* c : food->transform()->children())
      n += c->gameObject()->activeSelf() && c->gameObject()->name().find("EDIBLE") != std::string::npos;
    return n;
  }
};

// [SECTION] Idle

TEST_F(EverydayTest, SheTakesTheNearestPresentedOrDesirableItemSheSeesUnlessSheOwnsItOrIsToIgnoreIt) {
  struct Case {
    const char* what;
    // Bit mask of pickup reasons, given to both items; 0 leaves them without any.
    int32_t     reasons;
    bool        disabled;  // DISABLE_PICKUP
    // Handed to IgnoreDesirableItems before the check; 0 means she is not ignoring them.
    float       ignoreTimer;
    // Puts the nearer item into her left hand before the check; the farther one stays unowned.
    bool        hers;
    bool        goes;
  };
  using R = Item::PickupReasons;
  // Being presented overrides both the disabled pickup and the ignore timer, while being desirable
  // yields to either one alone. In the last row the farther item is still presented and unowned,
  // yet no pickup at all is expected: she does not fall back to it.
  const Case cases[] = {
      {"presented", int32_t(R::BEING_PRESENTED), false, 0, false, true},
      {"presented, even with pickup disabled", int32_t(R::BEING_PRESENTED), true, 5, false, true},
      {"desirable", int32_t(R::HIGHLY_DESIRABLE), false, 0, false, true},
      {"desirable while she ignores desirable items", int32_t(R::HIGHLY_DESIRABLE), false, 5, false, false},
      {"desirable with pickup disabled", int32_t(R::HIGHLY_DESIRABLE), true, 0, false, false},
      {"of no interest", 0, false, 0, false, false},
      {"presented but hers already", int32_t(R::BEING_PRESENTED), false, 0, true, false},
  };
  for (const Case& c : cases) {
    Item* far  = Spawn(Vector3(0.5f, 1, 2.5f));
    Item* near = Spawn(Vector3(-0.3f, 1, 1.2f));
    // Both items get the same flags, so distance alone can decide between them: on the ground
    // plane they lie about 1.24 m and 2.55 m from the origin.
    for (Item* i : {far, near}) {
      // Clears every bit first, so reasons that came with the template cannot mix with the row's
      // own.
      i->ClearPickupReason(~0);
      i->SetPickupReason(c.reasons);
      if (c.disabled) i->SetAttribute(int32_t(Item::Attributes::DISABLE_PICKUP));
    }
    if (c.hers) Hand(her, false)->GrabItemRigidBody(near);
    // The view list is filled by hand, with the farther item first, so a check that simply took
    // the first entry would fail.
    her->view.viewItems.clear();
    her->view.viewItems.emplace_back(far);
    her->view.viewItems.emplace_back(near);
    // Gives the queue a known front that is not a pickup. The cast below then finds one only if
    // this row's check put it there, and the front can be read without a test for an empty queue.
    tree().SetAutonomy(tree().Make<AutonomyEmpty>("nothing"));
    idle().checkForInterestsTimer = 0;
    idle().IgnoreDesirableItems(c.ignoreTimer);
    idle().CheckForVisibleNewInterests();
    const auto* pickup = dynamic_cast<const AutonomyPickup*>(tree().queue().front().get());
    EXPECT_EQ(pickup != nullptr, c.goes) << c.what;
    if (pickup) {
      EXPECT_EQ(pickup->name, "pickup interest") << c.what;
      EXPECT_EQ(pickup->targetItem.Get(), near) << c.what << ": the nearer one";
      EXPECT_TRUE(pickup->allowBegging) << c.what;
    }
    // The order matters for the next row: the hand lets go and the view list is emptied before the
    // items are destroyed, so neither still refers to them when the world steps.
    if (OccupyState* h = near->mainOccupyState()) h->AttemptDrop();
    her->view.viewItems.clear();
    engine::Destroy(far->gameObject());
    engine::Destroy(near->gameObject());
    Step();
  }
}

TEST_F(EverydayTest, SheBitesHerDonutAwayEveryTwoToFiveSecondsAndTheLastBiteLiftsHerMood) {
  her->happiness = -1;
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f));
  EnsureBites(donut, 3);
  ASSERT_EQ(EdibleParts(donut), 3);
  Hand(her, true)->GrabItemRigidBody(donut);
  // Set after the grab, so whatever holding the donut does to her mood cannot enter the final sum.
  her->happiness = 0;
  engine::LogCapture log;
  // The reference turns false once the donut is destroyed, which the raw pointer could not tell;
  // the loop and the final check depend on it.
  const engine::Ref<Item> kept(donut);
  std::vector<double> bites;
  int parts = 3;
  // 3000 steps are 50 s at 60 steps a second, while three waits of at most 5 s add up to 15 s,
  // which leaves ample room for the eating animations.
  for (int i = 0; i < 3000 && kept; ++i) {
    Step();
    // A bite is noticed as a change in the part count. The last one destroys the donut, so the
    // reference is already false and no time is recorded: two entries here stand against three in
    // the bite counter.
    if (kept && EdibleParts(kept.Get()) != parts) {
      parts = EdibleParts(kept.Get());
      bites.push_back(engine::Time::time());
    }
  }
  EXPECT_FALSE(kept) << "the last bite destroys it";
  EXPECT_EQ(bites.size(), 2u) << "the two bites before the last";
  // With two recorded times this compares one gap, and only against the lower bound; the loop's
  // step limit is what bounds the slow side.
  for (size_t i = 1; i < bites.size(); ++i) EXPECT_GE(bites[i] - bites[i - 1], 2.0);
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_EAT_ITEM_RIGHT after"));
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_DONUT_LAST_BITE_RIGHT after"));
  EXPECT_EQ(her->happiness, 1) << "0 + 2, clamped to 1";
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), nullptr);
  EXPECT_EQ(active().counts.bites, 3);
}

// A pastry is food once it is baked: raw dough in her hand is held, never bitten.
TEST_F(EverydayTest, SheEatsABakedPastryBiteByBiteAndNeverRawDough) {
  // Raw dough goes first and has to be dropped and destroyed by the test; the baked round then
  // finds the right hand free and needs no clean-up, since eating removes the item.
  for (bool baked : {false, true}) {
    Item* item = Spawn(Vector3(0.3f, 1, 0.3f), "RawDough");
    Pastry* pastry = dynamic_cast<Pastry*>(item);
    ASSERT_NE(pastry, nullptr);
    EXPECT_EQ(EdibleParts(item), 2) << "the template's bites";
    // Baked before it reaches her hand, so she holds food from the first moment of the grab.
    if (baked) pastry->FinishBaking();
    Hand(her, true)->GrabItemRigidBody(item);
    const engine::Ref<Item> kept(item);
    // The counter runs on through both rounds, so each round is judged by its own difference.
    const int bitesBefore = active().counts.bites;
    for (int i = 0; i < 1200 && kept; ++i) Step();  // 20 s: bites come every 2 to 5 s
    EXPECT_EQ(!kept, baked) << (baked ? "the last bite ate it" : "raw dough stays whole");
    EXPECT_EQ(active().counts.bites - bitesBefore, baked ? 2 : 0);
    if (kept) {
      EXPECT_EQ(EdibleParts(kept.Get()), 2);
      // Dropping comes before destroying, so her hand is properly empty when the baked pastry is
      // put into it.
      Hand(her, true)->AttemptDrop();
      engine::Destroy(kept->gameObject());
      Step();
    }
  }
}

// A hat in her hand goes on her head: she lifts it there and her head holds it.
TEST_F(EverydayTest, AHatInHerHandGoesOnHerHead) {
  Item* hat = Spawn(Vector3(0.3f, 1, 0.3f), "Hat");
  ASSERT_NE(hat, nullptr);
  Hand(her, true)->GrabItemRigidBody(hat);
  engine::LogCapture log;
  // Waits for the hat counter instead of the animation's start, so the hat has already changed
  // holders when the checks below read it.
  StepUntil([&] { return active().counts.hats > 0; }, 1500);
  EXPECT_TRUE(log.Contains(" plays STAND_WEAR_SUNHAT_RIGHT after"));
  EXPECT_EQ(active().counts.hats, 1);
  // Compared as plain addresses: the state holding the hat must be the very object that headState
  // returns, not merely one with the same owner.
  EXPECT_EQ(static_cast<const void*>(hat->mainOccupyState()), static_cast<const void*>(her->headState()));
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), nullptr);
}

// What she holds turns with her, so the idle's turn toward what she looks at skips it.
TEST_F(EverydayTest, HerIdleTurnsTowardWhatSheLooksAtButNeverTowardWhatSheHolds) {
  Item* lying = Spawn(Vector3(1.5f, 0.1f, 1.5f));
  Item* held  = Spawn(Vector3(0.3f, 1, 0.3f));
  ASSERT_TRUE(lying && held);
  Hand(her, true)->GrabItemRigidBody(held);
  // Holding must have made her the owner; otherwise the held row below would not test what its
  // name says.
  ASSERT_EQ(held->mainOwner(), static_cast<Character*>(her));
  struct Case {
    // The held row goes first on purpose. The other row leaves a "face direction" task in the
    // queue, which could still be at its front and be mistaken for a turn toward the held item.
    Item* item;
    bool  turns;
  } cases[] = {{held, false}, {lying, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    her->gaze.SetLookAtTarget(c.item->transform(), 1);
    // Makes sure the gaze accepted the target. Without this the held row could pass just because
    // she was looking at nothing.
    ASSERT_EQ(her->gaze.currentLookAtTransform(), c.item->transform());
    // A negative timer makes the idle's turn due on the very next step, so one step is enough to
    // decide both rows.
    idle().idleRootFacingTargetTimer = -1;
    Step();
    const bool facing = !tree().queue().empty() && tree().queue().front()->name == "face direction";
    EXPECT_EQ(facing, c.turns);
  }
}

TEST_F(EverydayTest, TheBagOnHerShoulderTakesWhatHerOtherHandHolds) {
  Item* bagItem = Spawn(Vector3(0.3f, 1, 0.3f), "Bag");
  Bag*  bag     = dynamic_cast<Bag*>(bagItem);
  ASSERT_NE(bag, nullptr);
  ASSERT_NE(her->rightShoulderState(), nullptr);
  // Nothing in the game hangs a bag there; the test does, as a wear would.
  ASSERT_TRUE(her->rightShoulderState()->Pickup(bag));
  // The test calls Pickup itself, so it also has to state how the bag is held.
  her->rightShoulderState()->holdType = HoldType::OBJECT;
  Item* egg = Spawn(Vector3(-0.3f, 1, 0.3f), "Egg");
  ASSERT_NE(egg, nullptr);
  // The egg goes into the left hand, opposite the shoulder with the bag, which is the arrangement
  // the right-side animation checked below belongs to.
  Hand(her, false)->GrabItemRigidBody(egg);
  engine::LogCapture log;
  StepUntil([&] { return bag->ItemCount() > 0; }, 1500);
  EXPECT_TRUE(log.Contains(" plays STAND_BAG_PUT_IN_RIGHT after"));
  EXPECT_EQ(bag->ItemCount(), 1);
  EXPECT_EQ(Hand(her, false)->heldItem.Get(), nullptr) << "dropped from her hand, then hidden";
  // The stored egg is switched off and not destroyed, which is why its pointer can still be read
  // here.
  EXPECT_FALSE(egg->gameObject()->activeSelf());
}

// Choosing a bite and eating it are two separate calls, so food can leave her hand in between. The
// test runs the first, takes the donut away, then runs the second, which must change neither the
// parts nor her mood.
TEST_F(EverydayTest, ABiteAtFoodThatLeftHerHandEatsNothing) {
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f));
  EnsureBites(donut, 3);
  Hand(her, true)->GrabItemRigidBody(donut);
  // Far below zero, so a bite is due at once and the next call picks its target without any
  // stepping.
  idle().eatTimer = -100;
  idle().UpdateIdleHoldItemInteraction(Hand(her, true));
  // Proves that a bite was really begun; otherwise eating nothing afterwards would show nothing.
  ASSERT_NE(idle().targetEdible.Get(), nullptr);
  Hand(her, true)->AttemptDrop();
  const int mood = her->happiness;
  idle().EatTargetEdible();
  EXPECT_EQ(EdibleParts(donut), 3);
  EXPECT_EQ(her->happiness, mood);
}

TEST_F(EverydayTest, OnlyTwoOfEveryThreeVariationsPlayAndNoneWhileSheIsUnhappyOrTired) {
  std::vector<A> seen;
  // Each call moves the cycle on by one: second idle, third idle, then nothing. Six calls run
  // through it twice.
  for (int i = 0; i < 6; ++i) seen.push_back(idle().GetAvailableIdleAnimation());
  EXPECT_EQ(seen, (std::vector<A>{A::STAND_HAPPY_IDLE2, A::STAND_HAPPY_IDLE3, A::NONE, A::STAND_HAPPY_IDLE2,
                                  A::STAND_HAPPY_IDLE3, A::NONE}));
  // The cycle is back at its start after six calls, so a rested, content companion would now get a
  // variation; the NONE comes from her tiredness. The same holds for the unhappy check below,
  // whether or not the tired call moved the cycle on.
  her->Tired = true;
  EXPECT_EQ(idle().GetAvailableIdleAnimation(), A::NONE);
  her->Tired     = false;
  her->happiness = -1;
  EXPECT_EQ(idle().GetAvailableIdleAnimation(), A::NONE);
}

TEST_F(EverydayTest, SheWavesBackWithAFreeHandAndNotWithBothFull) {
  // At head height and 1.5 m straight ahead, where a waving hand would be.
  Item* wave = Spawn(her->head()->position() + her->anchor()->forward() * 1.5f);
  Item* a    = Spawn(Vector3(0.3f, 1, 0.3f));
  Item* b    = Spawn(Vector3(-0.3f, 1, 0.3f));
  // With both hands free the right one is preferred; the left serves once the right is full.
  EXPECT_EQ(idle().GetAvailableWaveAnimation(), A::STAND_WAVE_HAPPY_RIGHT);
  Hand(her, true)->GrabItemRigidBody(a);
  EXPECT_EQ(idle().GetAvailableWaveAnimation(), A::STAND_WAVE_HAPPY_LEFT);
  Hand(her, false)->GrabItemRigidBody(b);
  EXPECT_EQ(idle().GetAvailableWaveAnimation(), A::NONE);
  EXPECT_FALSE(idle().OnGesture(wave, Gesture::HELLO)) << "both hands full: no answer";
  // Frees the right hand while the left still holds its item, so the accepted wave must come from
  // the right.
  Hand(her, true)->AttemptDrop();
  // Accepting a wave does two things at once: it requests the animation and puts a turn toward the
  // waver at the front of her queue. Both are checked without a step in between.
  EXPECT_TRUE(idle().OnGesture(wave, Gesture::HELLO));
  EXPECT_EQ(her->targetAnim(), A::STAND_WAVE_HAPPY_RIGHT);
  ASSERT_FALSE(tree().queue().empty());
  EXPECT_EQ(tree().queue().front()->name, "face direction");
  EXPECT_FALSE(idle().OnGesture(wave, Gesture::FOLLOW)) << "idle answers only a wave";
  her->happiness = -1;
  // Unhappy, she may answer with either of two gestures, so the test accepts both and does not pin
  // the choice.
  const A grumpy = idle().GetAvailableWaveAnimation();
  EXPECT_TRUE(grumpy == A::STAND_HEADPAT_INTERRUPT || grumpy == A::STAND_HEADPAT_ANGRY_END);
}

TEST_F(EverydayTest, TheYummyLineFollowsALastBiteOnlyInWendrelsVoiceAndAtMostOnceInTwentySeconds) {
  // The voice is read from the head model, so one is supplied when she has none.
  if (!her->headModel()) her->SetHeadModel(std::make_shared<QuomModel>(), ModelBuildSettings());
  QuomModel* model = her->headModel();
  ASSERT_NE(model, nullptr);
  for (uint8_t voice : {uint8_t(1), uint8_t(0)}) {  // the other voice first: her pending request stays
    model->voiceIndex          = voice;
    idle().lastYummyReactTime = -100;
    her->OverrideClearAnimationPriority(-1);
    idle().OnAnimationChange(A::STAND_HAPPY_DONUT_LAST_BITE_RIGHT, A::STAND_HAPPY_IDLE1);
    EXPECT_EQ(her->targetAnim() == A::STAND_WENDREL_YUMMY, voice == 0) << int(voice);
    const double said = idle().lastYummyReactTime;
    // The time is stamped for both voices, even for the one that says nothing.
    EXPECT_GT(said, -100) << int(voice);
    // The left-hand bite shares the one timestamp with the right-hand bite, so an unchanged value
    // shows that switching hands does not get round the limit.
    idle().OnAnimationChange(A::STAND_HAPPY_DONUT_LAST_BITE_LEFT, A::STAND_HAPPY_IDLE1);
    EXPECT_EQ(idle().lastYummyReactTime, said) << int(voice) << ": not again within 20 s";
  }
}

// [SECTION] Begging

TEST_F(EverydayTest, AnOfferIsTakenOnlyWithAnOwnerAFreeHandAndNoBegUnderWay) {
  // The conditions fall away one at a time on the same offered item: no owner, then an owner but
  // both her hands full, then one hand free, and at last a beg already under way. Each refusal
  // therefore has a single cause.
  Companion* someone = SpawnCompanion(Vector3(0, 0, 1));
  Item* offered = Spawn(Vector3(0, 1, 0.8f));
  Item* a       = Spawn(Vector3(0.3f, 1, 0.3f));
  Item* b       = Spawn(Vector3(-0.3f, 1, 0.3f));
  BegBehavior* beg = active().beg();
  ASSERT_NE(beg, nullptr);
  {
    engine::LogCapture log;
    EXPECT_FALSE(beg->OnItemBeg(offered)) << "nobody owns it";
    EXPECT_TRUE(log.HasLine("Cannot beg for item without an owner"));
  }
  // Putting the item into someone else's hand is what gives it an owner.
  Hand(someone, true)->GrabItemRigidBody(offered);
  ASSERT_EQ(offered->mainOwner(), someone);
  Hand(her, true)->GrabItemRigidBody(a);
  Hand(her, false)->GrabItemRigidBody(b);
  EXPECT_FALSE(beg->OnItemBeg(offered)) << "both hands full";
  EXPECT_EQ(active().currentTask(), Slot(ActiveBehaviors::Behavior::IDLE));
  // One free hand is enough; the right one stays full.
  Hand(her, false)->AttemptDrop();
  engine::LogCapture log;
  EXPECT_TRUE(beg->OnItemBeg(offered));
  EXPECT_TRUE(log.HasLine("#new Task [BEG]"));
  EXPECT_EQ(active().currentTask(), beg);
  ASSERT_EQ(tree().queue().size(), 1u);
  const std::string first = tree().queue().front()->name;
  // She may be startled before she reaches out, so either task is a valid start.
  EXPECT_TRUE(first == "beg pickup" || first == "startle before pickup") << first;
  // The refusal must also leave the counter alone: it still reads 1 below.
  EXPECT_FALSE(beg->OnItemBeg(offered)) << "already begging: the next handler's turn";
  EXPECT_EQ(active().counts.begs, 1);
}

TEST_F(EverydayTest, ABegForAnItemHeldOutToHerEndsInHerHandAndBackInIdle) {
  director->speechBubbleTextures[size_t(SpeechBubble::INTERROGATION)] = std::make_shared<engine::Texture2D>(2, 2);
  Companion* someone = SpawnCompanion(Vector3(0.1f, 0, 1.0f));
  // 0.35 m from the giver on the side toward her: from z = 1.0 the item sits at z = 0.65, one
  // metre up.
  Item* offered = Spawn(someone->transform()->position() + Vector3(0, 1.0f, -0.35f));
  Hand(someone, true)->GrabItemRigidBody(offered);
  engine::LogCapture log;
  // Goes through her offered-item call stack and not through the behaviour's own method, so the
  // behaviour's registration there is tested as well.
  ASSERT_TRUE(her->onBegItemCallstack().Call(offered));
  // She begs on foot; the player would put the item into her reaching hand: her palm meets it.
  auto begging = [&]() -> AutonomyPickup* {
    // Yields the pickup only once it is begging and has set its walking style; an empty queue,
    // another task or an earlier stage gives null. It looks at the queue anew each time because
    // the front task may change between steps.
    auto* p = tree().queue().empty() ? nullptr : dynamic_cast<AutonomyPickup*>(tree().queue().front().get());
    return p && p->begging && p->setBegLocomotion ? p : nullptr;
  };
  StepUntil([&] { return begging() != nullptr; }, 1500);
  AutonomyPickup* pickup = begging();
  ASSERT_NE(pickup, nullptr) << "she begs";
  // The pickup chooses the hand, so the test reads the choice and brings the matching palm to the
  // item.
  const bool right = pickup->targetHandState.Get() == Hand(her, true);
  engine::Transform* palm = her->transform()->FindDeep(right ? "palmTrigger_r" : "palmTrigger_l");
  ASSERT_NE(palm, nullptr);
  // Reports the contact directly, palm trigger against the item's collider, because no player is
  // there to move the item into her hand.
  pickup->HandleItemCollision(palm->gameObject()->GetComponent<CharacterTriggerCallback>(),
                              offered->gameObject()->GetComponent<engine::Collider>());
  StepUntil([&] { return active().currentTask() == Slot(ActiveBehaviors::Behavior::IDLE); }, 500);
  EXPECT_TRUE(log.HasLine("PICKED UP")) << "she took it";
  ASSERT_NE(offered->mainOccupyState(), nullptr);
  EXPECT_EQ(offered->mainOccupyState()->owner(), her);
  EXPECT_EQ(active().counts.begsTaken, 1);
  ASSERT_FALSE(tree().queue().empty());
  // She is formally idle again while the closing animation still waits in her queue, so the change
  // of behaviour does not mean that the begging pose is over.
  EXPECT_EQ(tree().queue().front()->name, "end beg anim");
  StepUntil([&] { return log.Contains(" plays STAND_HAPPY_BEG_END after"); }, 500);
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_BEG_END after"));
}

TEST_F(EverydayTest, AnOfferThatVanishesWhileSheBegsEndsWithAQuestionMarkAndIdle) {
  // Only whether the bubble shows is checked, so a tiny texture is enough.
  director->speechBubbleTextures[size_t(SpeechBubble::INTERROGATION)] = std::make_shared<engine::Texture2D>(2, 2);
  Companion* someone = SpawnCompanion(Vector3(0.1f, 0, 2));
  Run(0.3f);
  Item* offered = Spawn(someone->transform()->position() + Vector3(0, 1.0f, -0.35f));
  Hand(someone, true)->GrabItemRigidBody(offered);
  engine::LogCapture log;
  ASSERT_TRUE(her->onBegItemCallstack().Call(offered));
  // Waits past a possible startle, so the item vanishes during the pickup itself.
  StepUntil([&] { return !tree().queue().empty() && tree().queue().front()->name == "beg pickup"; }, 1000);
  ASSERT_EQ(tree().queue().front()->name, "beg pickup");
  engine::Destroy(offered->gameObject());
  // Collected over all steps, since the bubble may already be hidden again by the time she is back
  // in idle.
  bool shown = false;
  for (int i = 0; i < 1500 && active().currentTask() != Slot(ActiveBehaviors::Behavior::IDLE); ++i) {
    Step();
    shown |= her->m_speechBubbleDisplay->gameObject()->activeSelf();
  }
  EXPECT_EQ(active().currentTask(), Slot(ActiveBehaviors::Behavior::IDLE));
  EXPECT_TRUE(log.HasLine("Registered confused  " + her->gameObject()->name()));
  EXPECT_TRUE(shown) << "the question mark";
  EXPECT_FALSE(log.HasLine("PICKED UP"));
}

// [SECTION] Following

TEST_F(EverydayTest, AFollowGestureFromACharacterSheSeesMakesHerFollowOnFootUnlessSheSulks) {
  Companion* leader = SpawnCompanion(Vector3(0, 0, 3));
  Run(0.3f);  // her body parts are hers from her first steps
  // Her own hands count as items too, and a gesture names such a hand as its source; that is how
  // the leader can be found from it.
  Item* source = leader->rightHandState()->selfItem();
  ASSERT_NE(source, nullptr);
  FollowBehavior* follow = static_cast<FollowBehavior*>(Slot(ActiveBehaviors::Behavior::FOLLOW));
  EXPECT_FALSE(follow->AttemptFollow(nullptr));
  // Placed right in front of her, so it is turned down for not belonging to a character and not
  // for being out of sight.
  Item* thing = Spawn(her->head()->position() + her->anchor()->forward() * 1.5f);
  EXPECT_FALSE(follow->AttemptFollow(thing)) << "not a character's body part";
  her->happiness = -1;
  {
    engine::LogCapture log;
    // A refusal is still answered: she plays the refusing animation and turns, though the call
    // returns false and the follow behaviour does not begin.
    EXPECT_FALSE(follow->AttemptFollow(source)) << "unhappy and not tired";
    EXPECT_TRUE(her->targetAnim() == A::STAND_REFUSE) << engine::EnumName(her->targetAnim());
    ASSERT_FALSE(tree().queue().empty());
    EXPECT_EQ(tree().queue().front()->name, "face direction");
  }
  // Her mood stays at -1, so tiredness alone turns the refusal into consent.
  her->Tired = true;
  engine::LogCapture log;
  EXPECT_TRUE(follow->AttemptFollow(source)) << "unhappy but tired follows";
  EXPECT_EQ(active().currentTask(), follow);
  EXPECT_TRUE(log.HasLine("#new Task [FOLLOW]"));
  ASSERT_EQ(tree().queue().size(), 1u);
  // The following itself hangs as a passive on an empty root task. The root has no goal to reach,
  // so she stays in this behaviour after catching up.
  Autonomy::Task* root = tree().queue().front().get();
  EXPECT_EQ(root->name, "follow empty");
  ASSERT_EQ(root->passiveCount(), 1);
  EXPECT_EQ(root->GetPassive(0)->name, "follow");
  const float before = (her->floorPos() - leader->floorPos()).magnitude();
  StepUntil([&] { return (her->floorPos() - leader->floorPos()).magnitude() < 1.4f; }, 1500);
  // The wait aims for under 1.4 m, but the check asks only for a metre gained: from a gap of 3 m,
  // anything below 2 m passes.
  EXPECT_LT((her->floorPos() - leader->floorPos()).magnitude(), before - 1) << "she walked after it";
  EXPECT_EQ(active().currentTask(), follow) << "following has no end of its own";
  EXPECT_TRUE(log.HasLine("Registered follow  " + her->gameObject()->name()));
}

// [SECTION] Outfit

TEST_F(EverydayTest, ANewOutfitIsLikedWhileSheStands) {
  auto* clothing = dynamic_cast<ClothingBehavior*>(passive().passive(PassiveBehaviors::Behavior::CLOTHING));
  ASSERT_NE(clothing, nullptr);
  // No step follows, so this checks the request for the animation and not its playing.
  clothing->AttemptReactToOutfitChange();
  EXPECT_EQ(her->targetAnim(), A::STAND_OUTFIT_LIKE);
}

}  // namespace
}  // namespace quom::test
