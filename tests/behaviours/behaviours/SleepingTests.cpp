// Sleeping: the bed's command, the walk onto it, lying down, the night and the morning, and
// every way the sleep ends early.
#include "behaviours/BehavioursTestKit.h"

#include <string>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/behaviours/SleepingBehavior.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/standins/QuomModel.h"
#include "core/items/IdleCharacter.h"
#include "core/director/GameSettings.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "props/fixtures/Bed.h"
#include "props/fixtures/FilterUse.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;
using Behavior = ActiveBehaviors::Behavior;

using Sleeper = IdleCharacter;  // someone else in a bed

// Takes the companion through a night's sleep and each way it can be refused or cut short, with a
// movable world clock and a bed built in code. The clock is an angle in radians, which tests shift
// to make the night pass without waiting for it. A command to the bed claims it and queues the
// walk; lying down and the night's wait follow as later tasks, and leaving the behaviour frees the
// bed. Tests either follow that whole path or use OnTheSpot to skip the walk and call a later
// stage directly. They read progress from the names of the queued tasks and from log lines.
class SleepingTest : public BehavioursTest {
protected:
  static constexpr float kBedHeight = 0.04f;  // metres: a mat she crawls onto
  void SetUp() override {
    BehavioursTest::SetUp();
    settings = engine::GameObject::Create("Settings")->AddComponent<GameSettings>();
    // The director's settings pointer is static, so each test points it at its own fresh object.
    GameDirector::settings = settings;
    // A night begun at 4.5 lasts until 5.0, well before the day boundary at about 6.28, so the
    // boundary plays no part unless a test moves the clock.
    settings->SetWorldTime(4.5f);
    bed = MakeBed("Bed", Vector3(2.5f, 0, 1));
    Run(0.5f);  // the director bakes the ground, the bed's top with it
  }
  // A low bed on the walls layer, 1 x 2 m, its sleeping space 0.3 m square.
  Bed* MakeBed(const std::string& name, const Vector3& at) {
    engine::GameObject* go = engine::GameObject::Create(name);
    // Kept inactive while it is put together and switched on at the end, so the bed starts up with
    // its shape and sleeping space already in place.
    go->SetActive(false);
    go->SetLayer(Instance::wallsStatic);
    go->transform()->SetPosition(at);
    auto* box = go->AddComponent<engine::BoxCollider>();
    // A centre at half the height puts the underside on the ground: 0.02 m up, with the box
    // reaching from 0 to 0.04 m.
    box->SetCenter(Vector3(0, kBedHeight / 2, 0));
    box->SetSize(Vector3(1, kBedHeight, 2));
    Bed* b = go->AddComponent<Bed>();
    b->m_shape              = box;
    b->sleepingSpaceRange   = engine::Vector2(0.3f, 0.3f);
    go->SetActive(true);
    return b;
  }
  SleepingBehavior& sleeping() { return *static_cast<SleepingBehavior*>(Slot(Behavior::SLEEPING)); }
  bool Current(Behavior b) { return active().currentTask() == Slot(b); }
  // An empty queue gives an empty string, so a comparison fails with a readable name and does not
  // touch a missing front.
  std::string QueueFront() { return tree().queue().empty() ? "" : tree().queue().front()->name; }
  std::string InProgress() { return tree().inProgress() ? tree().inProgress()->name : ""; }
  void Voice(uint8_t voice) {
    if (!her->headModel()) her->SetHeadModel(std::make_shared<QuomModel>(), ModelBuildSettings());
    her->headModel()->voiceIndex = voice;
  }
  // Straight to the lying down, without the walk.
  void OnTheSpot() {
    // ASSERT needs a function returning void, and it leaves only this helper when it fails, not
    // the calling test.
    ASSERT_TRUE(bed->AttemptCommandUse(her, nullptr));
    // Set after the command: her spot becomes the place where she stands, so the distance to it is
    // zero and nothing sends her walking.
    sleeping().sleepPos = her->floorPos();
  }

  GameSettings* settings = nullptr;
  Bed*          bed      = nullptr;
};

TEST_F(SleepingTest, CommandedToTheBedSheWalksOntoItLiesDownSleepsTheNightAndWakesIdleAndRested) {
  engine::LogCapture log;
  // Tiredness and the greeting flag both start as the opposite of what the morning must leave, so
  // the checks at the end prove that waking changed them.
  her->Tired = true;
  active().idle()->hasSaidGoodMorning = true;
  ASSERT_TRUE(bed->AttemptCommandUse(her, nullptr));
  EXPECT_TRUE(log.Contains("#new Task [SLEEPING]"));
  EXPECT_EQ(bed->SummaryState(), "taken by " + her->gameObject()->name());
  EXPECT_EQ(QueueFront(), "move to bed");

  StepUntil([&] { return QueueFront() == "sleep night"; }, 3000);
  ASSERT_EQ(QueueFront(), "sleep night") << "in progress: " << InProgress();
  EXPECT_TRUE(log.Contains("Registered move to bed"));
  EXPECT_TRUE(log.Contains("Registered lay down anim"));
  EXPECT_TRUE(log.Contains("Registered yawn anim"));
  // The helper returns a squared distance, hence the root before comparing with half a metre.
  EXPECT_LT(std::sqrt(AutonomyMoveTo::GetFlatSqDist(her->floorPos(), sleeping().sleepPos)), 0.5f);
  // The night's task can be at the front of the queue before it has been registered, so this is a
  // second wait.
  StepUntil([&] { return log.Contains("Registered sleep night"); }, 500);
  EXPECT_TRUE(log.Contains("Registered sleep night"));
  EXPECT_EQ(sleeping().sleeps, 1);

  settings->ShiftWorldTime(0.3f);
  Run(0.5f);
  EXPECT_TRUE(Current(Behavior::SLEEPING)) << "0.3 rad is not the night's 0.5";
  // The two shifts add up to 0.6 rad, past the 0.5 she sleeps; the first alone must not wake her.
  settings->ShiftWorldTime(0.3f);
  StepUntil([&] { return Current(Behavior::IDLE); }, 1500);
  ASSERT_TRUE(Current(Behavior::IDLE));
  EXPECT_TRUE(log.Contains("Registered play wake up anim"));
  EXPECT_FALSE(her->Tired);
  EXPECT_FALSE(active().idle()->hasSaidGoodMorning) << "the morning may be greeted again";
  EXPECT_EQ(bed->SummaryState(), "free");
  EXPECT_NE(BehavioursSummary(*her).find(", sleeps 1 (woken 1)"), std::string::npos) << BehavioursSummary(*her);
}

TEST_F(SleepingTest, TheCommandIsRefusedForTheSameBedAndATakenBedAndGoesToAFreeBedOfTheGroup) {
  ASSERT_TRUE(bed->AttemptCommandUse(her, nullptr));
  // Refused without side effects: she keeps both the bed and the walk already queued.
  EXPECT_FALSE(sleeping().AttemptBeginSleeping(bed)) << "the bed she already uses";
  EXPECT_EQ(QueueFront(), "move to bed") << "nothing changed";

  // Handed a bed someone owns: the full bubble, and her behaviour stays.
  Bed* other = MakeBed("Other Bed", Vector3(-2.5f, 0, 1));
  Sleeper* someone = engine::GameObject::Create("Someone")->AddComponent<Sleeper>();
  other->filterUse()->SetOwner(someone);
  EXPECT_FALSE(sleeping().AttemptBeginSleeping(other));
  EXPECT_EQ(QueueFront(), "confused");
  EXPECT_TRUE(Current(Behavior::SLEEPING));
  // An index of -1 shows that the refusal did not put her in line for the bed either.
  EXPECT_EQ(other->filterUse()->GetQueueIndex(her), -1);

  // Her own bed taken by her, the other one by someone: a command to it finds her own busy
  // and takes nothing; once the other's sleeper leaves and his bed lists hers, it sends her on.
  active().SetTask(active().idle());
  EXPECT_EQ(bed->SummaryState(), "free") << "leaving the behaviour leaves the bed";
  // The roles are now swapped: the commanded bed is someone's and the other one is free, so the
  // group has exactly one bed to send her to.
  bed->filterUse()->SetOwner(someone);
  other->filterUse()->RemoveOwner(someone);
  bed->bedGroup = {engine::Ref<Bed>(bed), engine::Ref<Bed>(other)};
  ASSERT_TRUE(bed->AttemptCommandUse(her, nullptr));
  EXPECT_EQ(sleeping().bed.Get(), other);
  EXPECT_EQ(other->filterUse()->owner(), her);
}

// Frightened, she turns the bed down and the bed stays free; once the fright is over she goes.
TEST_F(SleepingTest, FrightenedSheRefusesTheBedUntilTheFrightIsOver) {
  engine::LogCapture log;
  ScaredBehaviour* fright = her->passive()->scared();
  ASSERT_NE(fright, nullptr);
  fright->Scare(4);
  ASSERT_TRUE(fright->scared());
  EXPECT_FALSE(bed->AttemptCommandUse(her, nullptr));
  EXPECT_TRUE(log.Contains("is too scared to sleep"));
  EXPECT_EQ(QueueFront(), "refuse sleeping");
  EXPECT_FALSE(Current(Behavior::SLEEPING));
  EXPECT_EQ(bed->SummaryState(), "free");

  // The fright's timer waits in her queue behind the refusal.
  for (int i = 0; i < 15 && fright->scared(); ++i) Run(1.0f);
  ASSERT_FALSE(fright->scared());
  ASSERT_TRUE(bed->AttemptCommandUse(her, nullptr));
  EXPECT_TRUE(Current(Behavior::SLEEPING));
  EXPECT_EQ(QueueFront(), "move to bed");
}

TEST_F(SleepingTest, LyingDownYawnsAndSaysGoodNightUnlessHerVoiceIsWendrels) {
  struct Case {
    uint8_t voice;
    bool    goodNight;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(int(c.voice));
    Voice(c.voice);
    OnTheSpot();
    sleeping().LayDownOnBed();
    ASSERT_EQ(QueueFront(), "time till sleep");
    const Autonomy::Task* wait = tree().queue().front().get();
    std::string names;
    // Joins the requirement names in order, so one comparison covers their number, their order and
    // whether the good night is among them.
    for (int i = 0; i < wait->requirementCount(); ++i) names += wait->GetRequirement(i)->name + ";";
    EXPECT_EQ(names, c.goodNight ? "lay down anim;yawn anim;say good night;ensure near bed;"
                                 : "lay down anim;yawn anim;ensure near bed;");
    // Leaving the behaviour frees the bed, without which the next round's command would be
    // refused.
    active().SetTask(active().idle());
  }
}

TEST_F(SleepingTest, TheNightLastsHalfARadianOrEndsATenthPastTheDayBoundary) {
  struct Case {
    float pitch, expected;
  };
  // The boundary is a full turn, about 6.2832, and the night may run to 0.1 past it. From 6.0 that
  // leaves 6.3832 - 6.0 = 0.3832, less than half a radian, so it wins; from 4.5 it would leave
  // 1.88, so the half radian stands. The third row is 4.5 one turn later and must give the same
  // result.
  for (const Case c : {Case{4.5f, 0.5f}, Case{6.0f, 0.3832f}, Case{4.5f + 6.2831855f, 0.5f}}) {
    SCOPED_TRACE(c.pitch);
    // The clock is set before she falls asleep, since the length of the night is worked out at
    // that moment.
    settings->SetWorldTime(c.pitch);
    OnTheSpot();
    sleeping().FallAsleep();
    ASSERT_EQ(QueueFront(), "sleep night");
    auto* night = dynamic_cast<AutonomyWaitDayCycle*>(tree().queue().front().get());
    ASSERT_NE(night, nullptr);
    EXPECT_NEAR(night->duration, c.expected, 1e-3f);
    active().SetTask(active().idle());
  }
}

TEST_F(SleepingTest, CarriedMoreThanHalfAMetreOffHerSpotSheWalksBackAndLiesDownAgain) {
  OnTheSpot();
  sleeping().FallAsleep();
  Run(0.2f);
  EXPECT_EQ(QueueFront(), "sleep night");
  engine::LogCapture log;
  // The spot is moved instead of her, which gives the same distance: 0.4 m lies inside the
  // half-metre circle, the later 0.9 m outside it.
  sleeping().sleepPos = her->floorPos() + Vector3(0.4f, 0, 0);
  Run(0.2f);
  EXPECT_EQ(QueueFront(), "sleep night") << "0.4 m is within her circle";
  sleeping().sleepPos = her->floorPos() + Vector3(0.9f, 0, 0);
  Run(0.1f);
  EXPECT_EQ(QueueFront(), "move to bed");
  EXPECT_TRUE(log.Contains("is off her bed; back to it"));
  EXPECT_TRUE(Current(Behavior::SLEEPING));
  EXPECT_EQ(bed->filterUse()->owner(), her) << "the bed stays hers";
}

TEST_F(SleepingTest, AFailedWalkAndABedDestroyedUnderHerEndTheSleepConfusedAndFreeTheBed) {
  {
    SCOPED_TRACE("a bed she cannot reach");
    engine::LogCapture log;
    Bed* far = MakeBed("Far Bed", Vector3(60, 5, 60));  // off the ground, off the mesh
    Run(0.1f);
    // The command itself succeeds, because the bed is free; that she cannot get there shows only
    // during the walk.
    ASSERT_TRUE(far->AttemptCommandUse(her, nullptr));
    StepUntil([&] { return Current(Behavior::IDLE); }, 1500);
    EXPECT_TRUE(Current(Behavior::IDLE));
    EXPECT_TRUE(log.Contains("cannot reach her bed"));
    EXPECT_EQ(QueueFront(), "confused") << "the question mark replaces the walk";
    EXPECT_EQ(far->SummaryState(), "free");
  }
  {
    SCOPED_TRACE("a bed destroyed while she sleeps");
    engine::LogCapture log;
    // The fixture's own bed was not used in the block above, so it is free to be claimed here.
    OnTheSpot();
    sleeping().FallAsleep();
    Run(0.1f);
    engine::Destroy(bed->gameObject());
    // A short wait is enough: the loss of the bed is noticed within a few steps, not at the end of
    // the night.
    StepUntil([&] { return Current(Behavior::IDLE); }, 10);
    EXPECT_TRUE(Current(Behavior::IDLE));
    EXPECT_TRUE(log.Contains("her bed is gone"));
    EXPECT_EQ(QueueFront(), "confused");
    EXPECT_EQ(sleeping().bed.Get(), nullptr);
  }
}

}  // namespace
}  // namespace quom::test
