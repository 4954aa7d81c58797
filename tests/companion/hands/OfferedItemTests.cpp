// What she does with an item held out to her: the offered-item stack's order, and the
// speech animation's bubble at the start of its animation.
#include <gtest/gtest.h>

#include "companion/CompanionTestKit.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/CompanionUtility.h"
#include "companion/hands/FirstServeItemCallStack.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/image/Texture2D.h"

namespace quom::test {
namespace {

using A = CompanionAnimations::Animation;
using Lines = std::vector<std::string>;

// [SECTION] The stack

class OfferStack {
public:
  FirstServeItemCallStack stack;
  // Names of the handlers that ran, in the order they were asked. A test that makes a second offer
  // clears this first, or the names of both offers run together.
  Lines                   tried;
  // A handler named `name`: records itself, runs `also`, answers `takes`.
  void Push(const std::string& name, bool takes, std::function<void()> also = {}) {
    // The name is recorded before `also` runs, so a handler that removes itself still shows up in
    // `tried`. `takes` is read after `also` returns, so the walk must keep the running handler
    // alive even once its entry is gone. The closure holds `this`, so an OfferStack must stay
    // where it was built while its handlers can be called.
    stack.AddCallback(Key(name), [this, name, takes, also](Item*) {
      tried.push_back(name);
      if (also) also();
      return takes;
    });
  }
  // The same name on the same OfferStack gives an equal key. That lets a test remove a handler by
  // its name, and makes a second Push of one name a duplicate registration.
  engine::CallbackKey Key(const std::string& name) { return engine::CallbackKey::Tag(this, std::hash<std::string>{}(name)); }
};

class OfferedItemStackTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    // Create takes no world argument, so the world has to exist before the donut is made. The
    // reset comes before both, so no state left by an earlier test is carried in.
    world = std::make_unique<engine::World>();
    engine::GameObject* go = engine::GameObject::Create("Donut");
    go->SetActive(false);
    item = go->AddComponent<Item>();
  }
  // The world goes first and takes the donut with it, so `item` must not be used after this point.
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  Item* Offered() const { return item; }
  std::unique_ptr<engine::World> world;
  Item*                          item = nullptr;
};

// Pushed as begging, cards, newest and asked in reverse: the two newer ones decline, and begging,
// the oldest, takes the item, which makes Call return true.
TEST_F(OfferedItemStackTest, HandlersAreTriedNewestFirstUntilOneTakesTheItem) {
  OfferStack s;
  s.Push("begging", true);
  s.Push("cards", false);
  s.Push("newest", false);
  EXPECT_TRUE(s.stack.Call(Offered()));
  EXPECT_EQ(s.tried, (Lines{"newest", "cards", "begging"}));

  s.tried.clear();
  s.stack.Call(nullptr);
  EXPECT_TRUE(s.tried.empty()) << "nothing offered, nobody asked";
}

// The stack starts as a, b, c. The first walk asks c, which removes itself and pushes "late", then
// b, which removes itself, then a. That leaves a and late for the second offer.
TEST_F(OfferedItemStackTest, HandlersRemovingThemselvesOrAddingOthersMidWalkSkipAndRepeatNobody) {
  OfferStack s;
  s.Push("a", false);
  s.Push("b", false, [&] { s.stack.RemoveCallback(s.Key("b")); });
  s.Push("c", false, [&] {
    s.stack.RemoveCallback(s.Key("c"));
    s.Push("late", true);
  });
  s.stack.Call(Offered());
  EXPECT_EQ(s.tried, (Lines{"c", "b", "a"})) << "a handler added meanwhile waits for the next offer";
  s.tried.clear();
  s.stack.Call(Offered());
  // "late" is now on top and takes the item, so the walk ends there and "a", still on the stack
  // below it, is not asked.
  EXPECT_EQ(s.tried, (Lines{"late"}));
}

TEST_F(OfferedItemStackTest, ADuplicateIsIgnoredAnAbsentRemovalIsHarmlessAndAllDecliningDoesNothing) {
  OfferStack s;
  s.Push("a", false);
  // Same key as the line before but the opposite answer. If this one had replaced the first, the
  // offer below would be taken and Call would return true.
  s.Push("a", true);
  // A callback with nothing to call is not stored, so the size checked below stays at 1.
  s.stack.AddCallback(s.Key("empty"), {});
  s.stack.RemoveCallback(s.Key("absent"));
  ASSERT_EQ(s.stack.stack().size(), 1u);
  s.Push("b", false);
  EXPECT_FALSE(s.stack.Call(Offered()));
  EXPECT_EQ(s.tried, (Lines{"b", "a"}));
}

// [SECTION] The speech animation

class SpeechAnimationTest : public CompanionContentTest {
protected:
  void SetUp() override {
    CompanionContentTest::SetUp();
    director = test::MakeDirector();
    // The bubble these tests ask for gets a small texture of its own, set before she is spawned.
    director->speechBubbleTextures[size_t(SpeechBubble::INTERROGATION)] = std::make_shared<engine::Texture2D>(2, 2);
    MakeGround();  // she keeps her feet, so her animations play to their ends
    her = SpawnCompanion();
    ASSERT_TRUE(her);
  }
  bool BubbleShown() const { return her->m_speechBubbleDisplay->gameObject()->activeSelf(); }
  // One physics step: her own step progresses her task queue.
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }
  const std::deque<Autonomy::TaskPtr>& queue() const { return her->autonomy()->queue(); }

  GameDirector*                  director = nullptr;
  Companion*                     her      = nullptr;
};

// Follows one task through its life: queued with the bubble hidden, animation started, bubble
// shown, then success reported through onSuccess.
TEST_F(SpeechAnimationTest, TheBubbleShowsWhenTheAnimationStartsAndTheTaskEndsWhenMostOfItHasPlayed) {
  auto task = CompanionUtility::CreateSpeechAnimation(*her, A::STAND_SEARCH_RIGHT, SpeechBubble::INTERROGATION);
  EXPECT_EQ(task->name, "confused");
  bool succeeded = false;
  task->onSuccess.Add([&] { succeeded = true; });
  her->autonomy()->Interrupt(task);
  ASSERT_FALSE(BubbleShown());
  int steps = 0;
  // The cap of 200 steps ends the loop if the animation does not start, and the ASSERT after it
  // then reports the failure instead of the test hanging.
  while (her->currentAnim() != A::STAND_SEARCH_RIGHT && steps < 200) {
    EXPECT_FALSE(BubbleShown()) << "not before the animation starts";
    Step();
    ++steps;
  }
  ASSERT_EQ(her->currentAnim(), A::STAND_SEARCH_RIGHT);
  // One more step is allowed between the animation becoming current and the bubble being checked.
  Step();
  EXPECT_TRUE(BubbleShown());
  for (int i = 0; i < 1000 && !succeeded; ++i) Step();
  EXPECT_TRUE(succeeded);
  // By the time success is seen she may have moved on to another animation, whose time would say
  // nothing about this one, so the progress is read only while hers is still current.
  if (her->currentAnim() == A::STAND_SEARCH_RIGHT) {
    EXPECT_GT(her->GetLayerAnimNormTime(1), 0.8f) << "most of the animation has played";
  }
}

TEST_F(SpeechAnimationTest, WithNothingForHerPostureItPlaysNothingAndStillShowsTheBubble) {
  auto task = CompanionUtility::CreateSpeechAnimation(*her, A::NONE, SpeechBubble::INTERROGATION);
  her->autonomy()->Interrupt(task);
  // A second task with the same name as the first. It is dropped, so `task` stays the one that is
  // worked on below.
  her->autonomy()->Interrupt(CompanionUtility::CreateSpeechAnimation(*her, A::NONE, SpeechBubble::INTERROGATION));
  EXPECT_EQ(queue().size(), 1u) << "an unfinished task of that name is queued already";
  Step();
  EXPECT_TRUE(BubbleShown()) << "shown when it is first worked on";
  // The first step shows the bubble and the second finishes the task, since there is no animation
  // to wait for.
  Step();
  EXPECT_TRUE(task->played);
  EXPECT_TRUE(queue().empty());
  // NONE means that there is nothing to play. It must not become her current animation.
  EXPECT_NE(her->currentAnim(), A::NONE);
}

TEST_F(SpeechAnimationTest, OfferedItemsGoToTheCardGameFirstAndThenToHerBeggingWhichTakesOnlyOwnedOnes) {
  Step();  // her body is set up at her first step
  const engine::Transform* chest = her->transform()->FindDeep("spine2");
  auto spawn = [&](const char* templateName) {
    // Placed 0.6 in front of her chest, along the way she faces, so the item is held out to her
    // wherever she was spawned.
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(templateName),
                                                 chest->position() + her->transform()->forward() * 0.6f,
                                                 engine::Quaternion::identity());
    return go->GetComponent<Item>();
  };
  engine::LogCapture log;
  Item* loose = spawn("Donut");
  EXPECT_FALSE(her->onBegItemCallstack().Call(loose)) << "nobody owns it: every handler declines";
  EXPECT_TRUE(log.HasLine("Cannot beg for item without an owner"));
  EXPECT_TRUE(queue().empty());
  Item* owned = spawn("Hat");
  // Ownership is written straight into the item, which is the one condition that the loose donut
  // failed.
  owned->m_owners.emplace_back(her);
  EXPECT_TRUE(her->onBegItemCallstack().Call(owned));
  // Two offers were made and the card game was asked once in each. It declined both, which is how
  // the owned hat got as far as her begging.
  EXPECT_EQ(log.Count("[Behaviour stand-in] POKER_LISTENER"), 2u) << "the newer card game is asked first each time";
  EXPECT_TRUE(log.HasLine("#new Task [BEG]"));
  ASSERT_FALSE(queue().empty());
  const std::string first = queue().front()->name;
  // Either task may stand at the front, because she can be startled before she goes for the item.
  EXPECT_TRUE(first == "beg pickup" || first == "startle before pickup") << first;
}

TEST_F(SpeechAnimationTest, TheDebugAidDrivesACopyOfHerRightArmToTheDebugSpheres) {
  Step();
  CompanionHandState* hand = her->rightCompanionHandState();
  ASSERT_NE(hand, nullptr);
  const engine::Vector3 shoulder = hand->holdArmIK().ik.p0->position();
  engine::GameObject* target = engine::GameObject::Create("DEBUGSPHERE");
  engine::GameObject* pole   = engine::GameObject::Create("DEBUGSPHERE2");
  // Both offsets are turned by her rotation, so they are in her own frame. The target lies 0.1
  // below and 0.3 ahead of the shoulder, about 0.32 away, and the pole lies to the side, below and
  // behind to steer the elbow.
  target->transform()->SetPosition(shoulder + her->transform()->rotation() * engine::Vector3(0, -0.1f, 0.3f));
  pole->transform()->SetPosition(shoulder + her->transform()->rotation() * engine::Vector3(0.3f, -0.3f, -0.3f));
  // DebugIK is given no arguments and finds the two spheres by their names, so the names above
  // must match what it looks for.
  her->DebugIK();
  EXPECT_LT(engine::Vector3::Distance(hand->holdArmIK().hand->position(), target->transform()->position()), 1e-3f);
}

}  // namespace
}  // namespace quom::test
