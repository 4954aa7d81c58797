// The director's start-up, its three tick passes and the load-finished callbacks.
#include "CoreTestKit.h"

#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "core/director/GameSettings.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "companion/Companion.h"
#include "player/Player.h"
#include "core/standins/SkyDirector.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Ref;
using Strings = std::vector<std::string>;

constexpr float kStep = 0.02f;  // Time::fixedDeltaTime

class DirectorTest : public CoreTest {};

// Counts the chain's particle updates: a one-segment chain asks its collider once per update.
// With 0.02 s steps each of the first four steps makes exactly one update.
class UpdateCounter : public FlexaColliderBase {
public:
  // Only counts and leaves the particle where it is, so the counter does not influence the chain
  // it watches.
  void Collide(int, engine::Vector3&, float) override { ++updates; }
  int updates = 0;
};

// Leaves the registry from inside its own tick, which shrinks the list while the director is still
// walking it. The base call comes first, so the tick is traced before the mechanism leaves.
class LeavingMechanism : public TraceMechanism {
public:
  void OnMechanismFixedUpdate() override {
    TraceMechanism::OnMechanismFixedUpdate();
    UnregisterFromTicks();
  }
};

// [SECTION] Start-up

TEST_F(DirectorTest, AwakePublishesItselfAndRegistersThePlayerFirst) {
  engine::LogCapture log;
  TraceCharacter* early = Spawn<TraceCharacter>("Early");
  // The registry can be filled before a director exists. Awake keeps what is in it and appends the
  // player, who therefore ends up at index 1 behind this character.
  GameDirector::characters().Add(Ref<Character>(early));
  Player* player = Spawn<Player>("Player");
  auto*   camera = Spawn<engine::Camera>("Main Camera");
  // The player and the camera are spawned before the director, because its awake publishes the one
  // and looks up the other.
  GameDirector* d = MakeDirector([&](GameDirector& g) { g.m_player = player; });
  EXPECT_EQ(d->mainCamera.Get(), camera);

  EXPECT_TRUE(log.HasLine("[GameDirector] Awake"));
  EXPECT_EQ(GameDirector::instance.Get(), d);
  EXPECT_EQ(GameDirector::player.Get(), player);
  ASSERT_EQ(GameDirector::characters().Count(), 2);
  EXPECT_EQ(GameDirector::characters().objects[1].Get(), player);  // added at the end, once
  ASSERT_TRUE(GameDirector::utilityTransform);
  EXPECT_EQ(GameDirector::utilityTransform->gameObject(), GameObject::Find("UTILITY"));
  EXPECT_TRUE(engine::Graphics::cursorLocked());
  EXPECT_FALSE(engine::Graphics::cursorVisible());
}

// Awake registers no character of its own when m_player is unset, but the cursor is locked and
// hidden all the same.
TEST_F(DirectorTest, WithoutAPlayerTheCharactersStartEmptyAndTheCursorIsStillLocked) {
  MakeDirector();
  EXPECT_EQ(GameDirector::characters().Count(), 0);
  EXPECT_FALSE(GameDirector::player);
  EXPECT_TRUE(engine::Graphics::cursorLocked());
  EXPECT_FALSE(engine::Graphics::cursorVisible());
}

TEST_F(DirectorTest, FirstFrameBuildsTheAnimationTableAndTheLoadSwitchesTheSkyOn) {
  // Without a save file the first start sets the sky's first-load time and the day length 1.
  SkyDirector* sky = Spawn<SkyDirector>("Sky", [](SkyDirector& k) { k.m_firstLoadDayOffset = 2.5f; });
  // The world time 1 and speed index 3 differ on purpose from the expected 2.5 and index 1, so the
  // checks show that the first start's values win over the settings.
  GameSettings* settings = Spawn<GameSettings>("Settings", [](GameSettings& s) {
    s.m_worldTime = 1;
    s.m_dayNightCycleSpeedIndex = 3;
  });
  MakeDirector([&](GameDirector& g) {
    g.m_skyDirector = sky;
    g.m_settings    = settings;
  });
  EXPECT_FALSE(sky->enabled());  // off until the load ends
  // Captures from before the first frame, so the count at the end covers each frame of the test.
  engine::LogCapture log;
  world->StepFrame(0);
  EXPECT_EQ(Companion::animationInfos.size(), 276u);
  EXPECT_FALSE(sky->enabled());
  world->StepFrame(0);  // load-finished callbacks run one frame after the load began
  EXPECT_TRUE(sky->enabled());
  EXPECT_FLOAT_EQ(sky->appliedWorldTime, 2.5f);
  EXPECT_FLOAT_EQ(sky->cycleSpeed, sky->m_dayNightCycleSpeeds[1]);
  // One more frame after the load shows that the animation table is not built again: its log line
  // still appears once.
  world->StepFrame(0);
  EXPECT_EQ(log.Count("[Companion] Animation table: "), 1u);
}

TEST_F(DirectorTest, ACallbackSubscribedTwiceIsCalledOnceWhenTheLoadFinishes) {
  struct Listener {
    int calls = 0;
    void OnLoaded() { ++calls; }
  } listener, other;
  GameDirector* d = MakeDirector();
  d->AddOnFinishLoadingCallback(&listener, &Listener::OnLoaded);
  d->AddOnFinishLoadingCallback(&other, &Listener::OnLoaded);
  // Another listener was added in between, so the repeat is recognised anywhere in the list and
  // not just next to its twin.
  d->AddOnFinishLoadingCallback(&listener, &Listener::OnLoaded);  // the set-up ran again
  int anonymous = 0;
  // A lambda cannot be compared with another, so the caller supplies the identity. Both lambdas
  // below use this key and count as one subscription.
  auto key = engine::CallbackKey::Tag(&anonymous, 1);
  d->AddOnFinishLoadingCallback(key, [&] { ++anonymous; });
  d->AddOnFinishLoadingCallback(key, [&] { ++anonymous; });
  // The callbacks run in the second frame; the other two would reveal a repeated call.
  for (int i = 0; i < 4; ++i) world->StepFrame(1.0f / 60);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(other.calls, 1);
  EXPECT_EQ(anonymous, 1);
}

// [SECTION] Tick passes

// Two of each kind, registered in a known order; a chain too.
class TickOrderTest : public DirectorTest {
protected:
  // The objects are spawned after the first frame, so they have not been ticked when a test
  // begins. Mechanisms join their registry in awake and items through permanentlyEnabled, while
  // characters and the chain have to be added by hand.
  void SetUp() override {
    DirectorTest::SetUp();
    director = MakeDirector();
    world->StepFrame(0);  // first frame: start-up done, no physics step
    for (const char* tag : {"M1", "M2"})
      mechanisms.push_back(Spawn<TraceMechanism>(tag, [&](TraceMechanism& m) { m.tag = tag; }));
    for (const char* tag : {"C1", "C2"}) {
      characters.push_back(Spawn<TraceCharacter>(tag, [&](TraceCharacter& c) { c.tag = tag; }));
      GameDirector::characters().Add(Ref<Character>(characters.back()));
    }
    for (const char* tag : {"I1", "I2"}) {
      items.push_back(Spawn<TraceItem>(tag, [&](TraceItem& i) {
        i.tag = tag;
        i.SetSettings(SettingsOf(Item::Type::DONUT, /*permanentlyEnabled=*/true));
      }));
    }
    GameObject* root = GameObject::Create("Chain");
    // A single child 0.1 below the root gives the chain its one segment, which makes the collider
    // count equal to the number of updates.
    GameObject::Create("Tip", root->transform())->transform()->SetLocalPosition({0, -0.1f, 0});
    counter = root->AddComponent<UpdateCounter>();
    chain   = root->AddComponent<Flexa>();
    chain->m_Root      = root->transform();
    chain->m_Colliders = {counter};
    // The particles are set up after the root and the colliders are assigned, since the chain is
    // built from that root.
    chain->SetupParticles();
    GameDirector::flexas().Add(Ref<Flexa>(chain));
    // Drops whatever the spawning traced, so tests can compare the whole trace from their first
    // frame.
    Trace().clear();
  }
  // Spawns and registers a character at the end of the list. Tests also call it from onTick, which
  // changes the registry in the middle of a pass.
  TraceCharacter* AddCharacter(const std::string& tag) {
    auto* c = Spawn<TraceCharacter>(tag, [&](TraceCharacter& ch) { ch.tag = tag; });
    GameDirector::characters().Add(Ref<Character>(c));
    return c;
  }
  GameDirector*                director = nullptr;
  std::vector<TraceMechanism*> mechanisms;
  std::vector<TraceCharacter*> characters;
  std::vector<TraceItem*>      items;
  Flexa*                       chain = nullptr;
  UpdateCounter*               counter = nullptr;
};

TEST_F(TickOrderTest, OneFrameRunsThePhysicsStepFrameAndPostAnimationPassesInOrder) {
  world->StepFrame(kStep);
  // Characters run backwards after animation, unlike the other passes. The items' fixed hook comes
  // at the very end, after their post-animation hook and not in the physics step.
  EXPECT_EQ(Trace(), (Strings{
      "M1.fixed", "M2.fixed", "C1.fixed", "C2.fixed",
      "M1.update", "M2.update", "C1.update", "C2.update",
      "M1.late", "M2.late", "I1.late", "I2.late", "C2.postIK", "C1.postIK",
      "I1.postIK", "I2.postIK", "I1.fixed", "I2.fixed"}));
  EXPECT_EQ(counter->updates, 1);
}

TEST_F(TickOrderTest, ACharacterAddedInAForwardPassIsTickedInThatPass) {
  bool added = false;
  // C1 adds C3 during its own tick. The forward pass checks the current end of the list as it
  // goes, so it reaches C3 after C2.
  characters[0]->onTick = [&](const char* hook) {
    if (!added && std::string(hook) == "fixed") {
      added = true;
      AddCharacter("C3");
    }
  };
  world->StepFrame(kStep);
  // Five fixed ticks and the first two frame ticks: C3 was ticked in the physics pass itself,
  // before the frame pass began.
  Strings fixed(Trace().begin(), Trace().begin() + 7);
  EXPECT_EQ(fixed, (Strings{"M1.fixed", "M2.fixed", "C1.fixed", "C2.fixed", "C3.fixed", "M1.update", "M2.update"}));
}

TEST_F(TickOrderTest, ACharacterAddedInTheReversePassWaitsForTheNextFrame) {
  bool added = false;
  // The reverse pass is at C2, index 1, when C3 is added at index 2. It goes on to index 0, so C3
  // has to wait.
  characters[1]->onTick = [&](const char* hook) {
    if (!added && std::string(hook) == "postIK") {
      added = true;
      AddCharacter("C3");
    }
  };
  world->StepFrame(0);
  EXPECT_EQ(Trace(), (Strings{"M1.update", "M2.update", "C1.update", "C2.update",
                              "M1.late", "M2.late", "I1.late", "I2.late", "C2.postIK", "C1.postIK",
                              "I1.postIK", "I2.postIK", "I1.fixed", "I2.fixed"}));
  Trace().clear();
  // Now C3 is at the end of the list when the pass starts, so it is ticked first.
  world->StepFrame(0);
  Strings postIK;
  for (auto& t : Trace())
    if (t.ends_with(".postIK") && t[0] == 'C') postIK.push_back(t);
  EXPECT_EQ(postIK, (Strings{"C3.postIK", "C2.postIK", "C1.postIK"}));
}

TEST_F(TickOrderTest, DestroyingCharactersDuringTheReversePassNeitherOverrunsNorTicksTheDead) {
  // C3 stands last, so the reverse pass calls it first. It then destroys the two before it, which
  // leaves one entry, and the pass's next index, 1, lies past the end.
  TraceCharacter* c3 = AddCharacter("C3");
  c3->onTick = [&](const char* hook) {
    if (std::string(hook) != "postIK") return;
    engine::Destroy(characters[0]->gameObject());
    engine::Destroy(characters[1]->gameObject());
  };
  world->StepFrame(0);
  for (auto& t : Trace()) {
    EXPECT_NE(t, "C1.postIK");
    EXPECT_NE(t, "C2.postIK");
  }
  ASSERT_EQ(GameDirector::characters().Count(), 1);  // the dead left the registry at once
  EXPECT_EQ(GameDirector::characters().objects[0].Get(), c3);
}

TEST_F(TickOrderTest, AMechanismThatLeavesInItsOwnTickShiftsTheNextOneOutOfThatPass) {
  auto* leaver = Spawn<LeavingMechanism>("M0", [](LeavingMechanism& m) { m.tag = "M0"; });
  auto& registry = GameDirector::mechanisms();
  // M0 was spawned last and would stand behind M1 and M2. The registry is emptied and refilled so
  // that the leaver comes first and has others to shift.
  registry = {};
  for (Mechanism* m : std::initializer_list<Mechanism*>{leaver, mechanisms[0], mechanisms[1]})
    registry.Add(Ref<Mechanism>(m));
  world->StepFrame(kStep);
  Strings fixed;
  for (auto& t : Trace())
    if (t.ends_with(".fixed") && t[0] == 'M') fixed.push_back(t);
  // M1 moved into M0's place after the call on M0, so this pass goes on with M2.
  EXPECT_EQ(fixed, (Strings{"M0.fixed", "M2.fixed"}));
  Trace().clear();
  // Nothing leaves in this frame, so M1 at index 0 and M2 at index 1 are both ticked: the skip
  // lasted for one pass.
  world->StepFrame(kStep);
  fixed.clear();
  for (auto& t : Trace())
    if (t.ends_with(".fixed") && t[0] == 'M') fixed.push_back(t);
  EXPECT_EQ(fixed, (Strings{"M1.fixed", "M2.fixed"}));
}

TEST_F(TickOrderTest, AFrameWithoutAPhysicsStepStillTicksItemsAndLeavesPhysicsFrameFalse) {
  world->StepFrame(0);
  for (auto& t : Trace()) EXPECT_FALSE(t.ends_with(".fixed") && t[0] != 'I') << t;
  EXPECT_EQ(counter->updates, 0);
  EXPECT_EQ(items[0]->physicsFrameSeen, (std::vector<bool>{false}));
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "I1.fixed"), 1);
  EXPECT_FALSE(director->physicsFrame);
}

TEST_F(TickOrderTest, AFrameWithTwoPhysicsStepsTicksTwiceAndStepsChainsBeforeTheFrameTick) {
  struct ChainWatch {
    // The -1 tells a frame tick that never came from one that came before the chain had moved,
    // which would read 0.
    int stepsAtFirstUpdate = -1;
  } watch;
  characters[0]->onTick = [&](const char* hook) {
    if (std::string(hook) == "update") watch.stepsAtFirstUpdate = counter->updates;
  };
  // 0.04 s holds two fixed steps of 0.02 s, so the physics pass runs twice before the single frame
  // pass.
  world->StepFrame(2 * kStep);
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "M1.fixed"), 2);
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "C2.fixed"), 2);
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "C1.update"), 1);
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "I1.fixed"), 1);  // items: once per frame
  EXPECT_EQ(watch.stepsAtFirstUpdate, 2);
  EXPECT_EQ(items[0]->physicsFrameSeen, (std::vector<bool>{true}));
  // The flag stays set until the items have seen it in their late update and is cleared by the end
  // of the frame. Without that, the zero-length frame below would see true again.
  EXPECT_FALSE(director->physicsFrame);
  world->StepFrame(0);
  EXPECT_EQ(items[0]->physicsFrameSeen, (std::vector<bool>{true, false}));
}

TEST_F(TickOrderTest, AMechanismThatNeverRegistersGetsNoTicks) {
  // The mechanism still awakes once, but without registering it is disabled and no pass reaches
  // it.
  auto* idle = Spawn<TraceMechanism>("Idle", [](TraceMechanism& m) {
    m.tag = "Idle";
    m.registerAtAwake = false;
  });
  EXPECT_EQ(idle->awakeCount, 1);
  EXPECT_FALSE(idle->enabled());  // switched off at creation
  world->RunFor(0.5f);
  for (auto& t : Trace()) EXPECT_FALSE(t.starts_with("Idle.")) << t;
}

TEST_F(TickOrderTest, DestroyedObjectsLeaveEveryRegistryAtOnce) {
  engine::Destroy(mechanisms[0]->gameObject());
  // Here just the component is destroyed, while the other calls destroy the whole object. Both
  // ways take the entry out of the registry without waiting for a frame.
  engine::Destroy(characters[1]);
  engine::Destroy(items[0]->gameObject());
  engine::Destroy(chain->gameObject());
  EXPECT_EQ(GameDirector::mechanisms().Count(), 1);
  EXPECT_EQ(GameDirector::characters().Count(), 1);
  EXPECT_EQ(GameDirector::items().Count(), 1);
  EXPECT_EQ(GameDirector::flexas().Count(), 0);
  // The frame after the removals ticks the survivors M2, C1 and I2 in the usual order, with no gap
  // or stale entry in any pass.
  world->StepFrame(kStep);
  EXPECT_EQ(Trace(), (Strings{"M2.fixed", "C1.fixed", "M2.update", "C1.update", "M2.late", "I2.late",
                              "C1.postIK", "I2.postIK", "I2.fixed"}));
}

}  // namespace
}  // namespace quom::test
