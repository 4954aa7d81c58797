// What she does with an item held out to her: the offered-item stack's order, and the
// speech animation's bubble at the start of its animation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "companion/CompanionUtility.h"
#include "companion/FirstServeItemCallStack.h"
#include "companion/SpeechBubbleDisplay.h"
#include "companion/standins/Autonomy.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "core/standins/Companion.h"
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
  // Names pile up here in the order the handlers were asked, across calls, so a test clears it
  // before looking at a second offer.
  Lines                   tried;
  // A handler named `name`: records itself, runs `also`, answers `takes`.
  void Push(const std::string& name, bool takes, std::function<void()> also = {}) {
    // The name is recorded before `also` runs, so a handler that removes itself still counts as
    // asked. `name`, `takes` and `also` are captured by value because they outlive this call;
    // `this` is captured raw, so the OfferStack must stay where it is while its stack is in use.
    stack.AddCallback(Key(name), [this, name, takes, also](Item*) {
      tried.push_back(name);
      if (also) also();
      return takes;
    });
  }
  // The same name on the same OfferStack gives the same key, so a test can remove a handler by its
  // name alone, and pushing a name twice makes a duplicate.
  engine::CallbackKey Key(const std::string& name) { return engine::CallbackKey::Tag(this, std::hash<std::string>{}(name)); }
};

class OfferedItemStackTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject* go = engine::GameObject::Create("Donut");
    // The item is never activated: the handlers here ignore it, and the stack needs only a
    // non-null pointer to offer.
    go->SetActive(false);
    item = go->AddComponent<Item>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }
  Item* Offered() const { return item; }
  std::unique_ptr<engine::World> world;
  Item*                          item = nullptr;
};

TEST_F(OfferedItemStackTest, HandlersAreTriedNewestFirstUntilOneTakesTheItem) {
  OfferStack s;
  s.Push("begging", true);
  s.Push("cards", false);
  s.Push("newest", false);
  // "newest" and "cards" decline, then "begging", the oldest, takes the item, which makes Call
  // return true.
  EXPECT_TRUE(s.stack.Call(Offered()));
  EXPECT_EQ(s.tried, (Lines{"newest", "cards", "begging"}));

  s.tried.clear();
  s.stack.Call(nullptr);
  EXPECT_TRUE(s.tried.empty()) << "nothing offered, nobody asked";
}

TEST_F(OfferedItemStackTest, HandlersRemovingThemselvesOrAddingOthersMidWalkSkipAndRepeatNobody) {
  OfferStack s;
  s.Push("a", false);
  // Handlers alter the stack while Call is walking it: c removes itself and adds "late", then b
  // removes itself. The walk must still reach b and a once each.
  s.Push("b", false, [&] { s.stack.RemoveCallback(s.Key("b")); });
  s.Push("c", false, [&] {
    s.stack.RemoveCallback(s.Key("c"));
    s.Push("late", true);
  });
  s.stack.Call(Offered());
  EXPECT_EQ(s.tried, (Lines{"c", "b", "a"})) << "a handler added meanwhile waits for the next offer";
  s.tried.clear();
  // Only a and "late" are left. "late" is the newer and takes the item, so a is not asked.
  s.stack.Call(Offered());
  EXPECT_EQ(s.tried, (Lines{"late"}));
}

TEST_F(OfferedItemStackTest, ADuplicateIsIgnoredAnAbsentRemovalIsHarmlessAndAllDecliningDoesNothing) {
  OfferStack s;
  s.Push("a", false);
  // Same key, opposite answer: had this one replaced the first, the offer below would be taken and
  // Call would return true.
  s.Push("a", true);
  // A key with an empty function is not stored, so the size below stays at 1.
  s.stack.AddCallback(s.Key("empty"), {});
  s.stack.RemoveCallback(s.Key("absent"));
  ASSERT_EQ(s.stack.stack().size(), 1u);
  s.Push("b", false);
  EXPECT_FALSE(s.stack.Call(Offered()));
  EXPECT_EQ(s.tried, (Lines{"b", "a"}));
}

// [SECTION] The speech animation

class SpeechAnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    // The root has to be set before Template::Load looks for the companion's template.
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    world = std::make_unique<engine::World>();
    engine::GameObject* d = engine::GameObject::Create("Director");
    d->SetActive(false);
    director = d->AddComponent<GameDirector>();
    d->SetActive(true);
    // Both tests ask for the INTERROGATION bubble, so that slot alone gets a texture.
    director->speechBubbleTextures[size_t(SpeechBubble::INTERROGATION)] = std::make_shared<engine::Texture2D>(2, 2);
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("Companion"));
    // A failure here ends SetUp and skips the test body, but TearDown still runs; `autonomy` is
    // then null and resetting it does nothing.
    ASSERT_TRUE(go);
    her = go->GetComponent<Companion>();
    her->disablePersistance = true;
    go->SetActive(true);
    autonomy = std::make_unique<Autonomy>(*her);
  }
  void TearDown() override {
    // Autonomy was built on a reference to her, so it goes before the world she lives in.
    autonomy.reset();
    world.reset();
    ResetProcessState();
  }
  bool BubbleShown() const { return her->m_speechBubbleDisplay->gameObject()->activeSelf(); }
  // Physics steps with the task tree progressed after each, as her step will.
  void Step() {
    // The world moves first, so the tasks see the animation state this step has produced, and what
    // they request can reach her only on the next one.
    world->StepFrame(engine::Time::fixedDeltaTime());
    autonomy->Progress();
  }

  std::unique_ptr<engine::World> world;
  GameDirector*                  director = nullptr;
  Companion*                     her      = nullptr;
  std::unique_ptr<Autonomy>      autonomy;
};

TEST_F(SpeechAnimationTest, TheBubbleShowsWhenTheAnimationStartsAndTheTaskEndsWithIt) {
  auto task = CompanionUtility::CreateSpeechAnimation(*her, A::STAND_SEARCH_RIGHT, SpeechBubble::INTERROGATION);
  EXPECT_EQ(task->name, "confused");
  bool succeeded = false;
  task->onSuccess.Add([&] { succeeded = true; });
  autonomy->Interrupt(task);
  ASSERT_FALSE(BubbleShown());
  int steps = 0;
  // The limit of 200 steps keeps a request that never plays from hanging the test; the ASSERT
  // below then reports it.
  while (her->currentAnimation != A::STAND_SEARCH_RIGHT && steps < 200) {
    EXPECT_FALSE(BubbleShown()) << "not before the animation starts";
    Step();
    ++steps;
  }
  ASSERT_EQ(her->currentAnimation, A::STAND_SEARCH_RIGHT);
  // The loop stops as soon as the animation is current; one more step gives the task its chance to
  // show the bubble.
  Step();
  EXPECT_TRUE(BubbleShown());
  for (int i = 0; i < 1000 && !succeeded; ++i) Step();
  EXPECT_TRUE(succeeded);
  EXPECT_NE(her->currentAnimation, A::STAND_SEARCH_RIGHT);
}

TEST_F(SpeechAnimationTest, WithNothingForHerPostureItPlaysNothingAndStillShowsTheBubble) {
  auto task = CompanionUtility::CreateSpeechAnimation(*her, A::NONE, SpeechBubble::INTERROGATION);
  autonomy->Interrupt(task);
  // A second task object with the same name, "confused", is dropped while the first is unfinished,
  // so the queue holds one.
  autonomy->Interrupt(CompanionUtility::CreateSpeechAnimation(*her, A::NONE, SpeechBubble::INTERROGATION));
  EXPECT_EQ(autonomy->queue.size(), 1u) << "an unfinished task of that name is queued already";
  // With no animation to wait for, a single step shows the bubble, marks the task played and
  // empties the queue.
  Step();
  EXPECT_TRUE(BubbleShown());
  EXPECT_TRUE(task->played);
  EXPECT_TRUE(autonomy->queue.empty());
  EXPECT_NE(her->currentAnimation, A::NONE);
}

}  // namespace
}  // namespace quom::test
