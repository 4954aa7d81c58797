// Fright on her template: the startle and the scared idles while standing, the curl when lying
// or squatting, the ignored second scare, the idles put back exactly once however the timer
// leaves, and a burst in the sky by distance, posture and wall.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <algorithm>
#include <map>

#include "behaviours/reactions/ScaredBehaviour.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "companion/hands/CompanionHandState.h"
#include "props/items/fireworks/Firework.h"
#include "props/items/fireworks/Fuse.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

// The standing idle sets a fright overwrites, as far as these tests compare them before and after.
constexpr AnimationSet kIdleSets[3] = {AnimationSet::IDLE_HAPPY, AnimationSet::IDLE_TIRED, AnimationSet::IDLE_ANGRY};

class FrightTest : public ReactionsTest {
protected:
  ScaredBehaviour& fright() { return *passive().scared(); }
  // Copies the lists, since a fright changes what the sets hold and a kept pointer would only be
  // compared with itself. A set with no list is left out of the map.
  std::map<AnimationSet, BodyStateAnimationSet::List> StandIdles() {
    std::map<AnimationSet, BodyStateAnimationSet::List> out;
    for (AnimationSet set : kIdleSets)
      if (const auto* list = her->bodyStateAnimationSet(BodyState::STAND)->GetAnimationSetList(set)) out[set] = *list;
    return out;
  }
  // Looks at the queued tasks themselves, not at their requirements, so a startle waiting under
  // the timer would not be found.
  bool Queued(const char* name) {
    return std::any_of(tree().queue().begin(), tree().queue().end(), [&](const auto& t) { return t->name == name; });
  }
  // Null when the queue is empty. The pointer is borrowed from the queue and must not be kept past
  // a change of it.
  Autonomy::Task* Front() { return tree().queue().empty() ? nullptr : tree().queue().front().get(); }
};

TEST_F(FrightTest, StandingSheStartlesThenEveryStandingIdleIsTheScaredOneUntilTheTimerEnds) {
  const auto before = StandIdles();
  engine::LogCapture log;
  fright().Scare(4);
  // Its 30 s would also show below: had they replaced the 4, the wait for the end would run out of
  // steps.
  fright().Scare(30);
  EXPECT_TRUE(fright().scared());
  EXPECT_EQ(fright().scares, 1) << "the second scare is ignored";
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->name, "scare timer");
  // The startle hangs under the timer as its requirement, so it plays out before the timer starts
  // to count.
  ASSERT_EQ(Front()->requirementCount(), 1);
  EXPECT_EQ(Front()->GetRequirement(0)->name, "play scare anim");
  // The idles are replaced by the call itself, before a single step has run.
  for (AnimationSet set : kIdleSets) EXPECT_EQ(her->GetAnimationFromSet(set), A::STAND_SCARED_LOCOMOTION);

  // `StepUntil` gives the limit back when the condition never came true, so being below it is what
  // proves the event happened.
  ASSERT_LT(StepUntil([&] { return her->currentAnim() == A::STAND_SCARED_STARTLE; }, 200), 200);
  ASSERT_LT(StepUntil([&] { return her->currentAnim() == A::STAND_SCARED_LOCOMOTION; }, 300), 300);
  Run(3.5f);
  EXPECT_TRUE(fright().scared()) << "the 4 s run from the startle's end";
  ASSERT_LT(StepUntil([&] { return !fright().scared(); }, 100), 100);
  EXPECT_EQ(StandIdles(), before);
  EXPECT_NE(her->targetAnim(), A::STAND_SCARED_LOCOMOTION);
  // A further second gives a second restore the time to show in the log.
  Run(1.0f);
  EXPECT_EQ(log.Count("is no longer frightened"), 1);
}

TEST_F(FrightTest, ReplacingHerQueueEndsTheFrightAndPutsTheIdlesBackOnce) {
  const auto before = StandIdles();
  engine::LogCapture log;
  fright().Scare(4);
  Run(0.5f);
  tree().SetAutonomy(Task("other"));
  // No step lies between: dropping the timer from the queue ends the fright at once.
  EXPECT_FALSE(fright().scared());
  EXPECT_EQ(StandIdles(), before);
  Run(1.0f);
  // This second replacement finds no fright to end, so it must not put the idles back again.
  tree().SetAutonomy(Task("another"));
  EXPECT_EQ(log.Count("is no longer frightened"), 1);
  EXPECT_EQ(StandIdles(), before);
  fright().Scare(4);
  EXPECT_TRUE(fright().scared()) << "a new fright may start";
}

TEST_F(FrightTest, LyingOrSquattingSheCurlsUpSeatedOnlyTheTimerRuns) {
  struct Case { BodyState posture; bool curls; };
  for (const Case c : {Case{BodyState::SQUAT, true}, Case{BodyState::SLEEP_PILLOW_UP, true}, Case{BodyState::FLOOR_SIT, false}}) {
    her->OverrideBodyState(c.posture);
    // The count runs on over the cases, so each one is compared with its own start.
    const int falls = her->ragdollCount;
    fright().Scare(4);
    EXPECT_EQ(her->ragdollCount, falls + (c.curls ? 1 : 0)) << engine::EnumName(c.posture);
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->name, "scare timer");
    EXPECT_EQ(Front()->requirementCount(), 0) << engine::EnumName(c.posture);
    // The standing set is asked for directly, because in these postures her own current set is
    // another one.
    EXPECT_EQ(her->bodyStateAnimationSet(BodyState::STAND)->GetAnimationSet(AnimationSet::IDLE_HAPPY, 0),
              A::STAND_SCARED_LOCOMOTION);
    // Ends the fright before the next case, whose scare would otherwise be ignored as a second
    // one.
    tree().SetAutonomy(Task("reset"));
    ASSERT_FALSE(fright().scared());
  }
}

class BurstTest : public FrightTest {
protected:
  void SetUp() override {
    FrightTest::SetUp();
    ASSERT_LT(StepUntil([&] { return her->IsCurrentAnimationIdle(); }, 300), 300);
  }
  // A burst `distance` metres before her, 20 m up.
  engine::Transform* BurstAhead(float distance) {
    const Vector3 ahead = her->transform()->forward();
    engine::GameObject* go = engine::GameObject::Create("Burst");
    // Her forward is flattened and made unit length again, so `distance` is measured along the
    // ground. With the 20 m of height, a burst 5 m ahead is about 20.6 m away in a straight line
    // and one 20 m ahead about 28.3.
    go->transform()->SetPosition(her->floorPos() + Vector3(ahead.x, 0, ahead.z).normalized() * distance + Vector3(0, 20, 0));
    return go->transform();
  }
  // A wall `distance` metres before her, on the walls layer.
  engine::GameObject* WallAhead(float distance) {
    const Vector3 ahead = her->transform()->forward();
    engine::GameObject* go = engine::GameObject::Create("Wall");
    go->SetLayer(Instance::wallsStatic);
    // Centred on her head and 60 m high, the wall reaches 30 m above it and so cuts the rising
    // line to the burst wherever it stands before it.
    go->transform()->SetPosition(her->head()->position() + Vector3(ahead.x, 0, ahead.z).normalized() * distance);
    go->transform()->SetRotation(her->transform()->rotation());
    go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(20, 60, 0.3f));
    return go;
  }
};

TEST_F(BurstTest, CloseItFrightensHerEvenBehindAWall) {
  WallAhead(2);
  AlertCompanionsOfBurst(BurstAhead(5));
  EXPECT_TRUE(fright().scared());
  EXPECT_FALSE(Queued("fireworks impressed"));
}

TEST_F(BurstTest, FartherSheWatchesItImpressedUnlessAWallIsNearOnTheWay) {
  struct Case { float wall; bool watches; };
  // A wall of 0 means none. Both other walls cut the line to the burst, so what separates 3 m from
  // 12 is only how near the wall is to her.
  for (const Case c : {Case{0, true}, Case{3, false}, Case{12, true}}) {
    engine::GameObject* wall = c.wall > 0 ? WallAhead(c.wall) : nullptr;
    Step();
    engine::Transform* burst = BurstAhead(20);
    AlertCompanionsOfBurst(burst);
    EXPECT_FALSE(fright().scared()) << c.wall;
    EXPECT_EQ(Queued("fireworks impressed"), c.watches) << c.wall;
    if (c.watches) {
      const auto* watch = dynamic_cast<AutonomyPlayAnimation*>(Front());
      ASSERT_NE(watch, nullptr);
      EXPECT_EQ(watch->entryAnimation(), A::STAND_IMPRESSED1);
      // She turns to the burst and waits a random while first; the impressed animation comes after
      // both.
      ASSERT_EQ(watch->requirementCount(), 2);
      EXPECT_EQ(watch->GetRequirement(0)->name, "face firework");
      EXPECT_EQ(watch->GetRequirement(1)->name, "random wait");
      EXPECT_EQ(her->gaze.currentLookAtTransform(), burst);
    }
    // The queue, wall and burst are all cleared, and a step taken, so that nothing of this case is
    // still there for the next.
    tree().SetAutonomy(Task("reset"));
    if (wall) engine::Destroy(wall);
    engine::Destroy(burst->gameObject());
    Step();
  }
}

TEST_F(BurstTest, LyingOrCrawlingOrOutOfRangeSheDoesNotReact) {
  struct Case { BodyState posture; float distance; };
  // The first two are ruled out by posture alone; the last is standing, so only its distance can
  // keep her still.
  for (const Case c : {Case{BodyState::AWAKE_PILLOW_UP, 30}, Case{BodyState::CRAWL_TIRED, 30}, Case{BodyState::STAND, 260}}) {
    her->OverrideBodyState(c.posture);
    AlertCompanionsOfBurst(BurstAhead(c.distance));
    EXPECT_FALSE(fright().scared()) << engine::EnumName(c.posture);
    EXPECT_FALSE(Queued("fireworks impressed")) << engine::EnumName(c.posture);
  }
}

// A rocket lit on the ground 2 m before her: her own hold never lights it; lit, it flies up and
// its burst frightens her.
TEST_F(BurstTest, ARocketLitBesideHerFliesUpAndItsBurstFrightensHerButHerHoldNeverLightsIt) {
  const Vector3 ahead = Vector3(her->transform()->forward().x, 0, her->transform()->forward().z).normalized();
  Item* item = Spawn("Firework", her->floorPos() + ahead * 2 + Vector3(0, 0.2f, 0));
  auto* rocket = dynamic_cast<Firework*>(item);
  ASSERT_NE(rocket, nullptr);
  ASSERT_NE(rocket->fuse.Get(), nullptr);
  CompanionHandState* hers = her->rightCompanionHandState();
  ASSERT_TRUE(hers->Pickup(rocket));
  Run(1.0f);
  EXPECT_FALSE(rocket->fuse->burning()) << "only a player's hand lights it";
  hers->AttemptDrop();
  // The held rocket is removed, so the lit half starts with a new one that has never been in her
  // hand.
  engine::Destroy(rocket->gameObject());
  Step();

  // Upright on the ground, lit at once.
  rocket = dynamic_cast<Firework*>(Spawn("Firework", her->floorPos() + ahead * 2 + Vector3(0, 0.16f, 0)));
  ASSERT_NE(rocket, nullptr);
  engine::LogCapture log;
  // Turns false once the rocket is destroyed, which is how the burst is noticed; the plain pointer
  // would be left dangling.
  const engine::Ref<Firework> kept(rocket);
  rocket->fuse->Light();
  ASSERT_LT(StepUntil([&] { return !kept; }, 60 * 50), 60 * 50) << "it bursts";
  EXPECT_TRUE(log.Contains("[Firework] Firework bursts"));
  EXPECT_TRUE(fright().scared());
}

}  // namespace
}  // namespace quom::test
