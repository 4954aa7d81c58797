// The task kinds that decide when something may go on: the callback task, waits in game and
// world time, the wait for an idle, the flat boundary with its hysteresis, and the claim on a
// shared object with its queue and delayed release.
#include "behaviours/BehavioursTestKit.h"

#include <limits>

#include "props/fixtures/FilterUse.h"
#include "behaviours/tasks/AutonomyFilterUse.h"
#include "behaviours/tasks/AutonomySphereBoundary.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "core/items/IdleCharacter.h"
#include "core/director/GameSettings.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using A = Companion::Animation;

using Bystander = IdleCharacter;  // someone else who wants the object

// Checks tasks in two ways: by calling Progress directly, or by handing them to her tree and
// stepping physics until onSuccess fires. Progress answers nullopt while a task runs, true on
// success and false on failure. The timed waits need the tree, because their clock starts at the
// step that registers them, while the boundary and a claim can be asked on their own. Claims also
// share a FilterUse queue with bystanders, whose order decides when she gets her turn.
class WaitTaskTest : public BehavioursTest {
protected:
  // Puts the bystander on an object of its own, so a test can destroy it without touching her.
  Bystander* MakeBystander(const char* name) {
    return engine::GameObject::Create(name)->AddComponent<Bystander>();
  }
};

// [SECTION] Callback task and waits

TEST_F(WaitTaskTest, TheCallbackTaskAnswersWhatItsCallbackSaysAndWithoutOneRunsOn) {
  // The callback captures this by reference, so an assignment here changes the next Progress
  // without a new task.
  std::optional<bool> answer;
  auto decided = tree().Make<AutonomyEmpty>("decided", [&] { return answer; });
  auto endless = tree().Make<AutonomyEmpty>("endless");
  EXPECT_EQ(decided->Progress(), std::nullopt);
  answer = false;
  EXPECT_EQ(decided->Progress(), false);
  answer = true;
  EXPECT_EQ(decided->Progress(), true);
  EXPECT_EQ(endless->Progress(), std::nullopt);
}

TEST_F(WaitTaskTest, AWaitMeasuresFromItsRegistrationAndStartsOverWhenRegisteredAgain) {
  struct Case {
    float duration;
    int   stepsToSucceed;  // physics steps of 0.02 s after the registering one
  };
  // With 0.1 s the fifth step lands on the duration itself and success comes on the sixth, at 0.12
  // s. Even a duration of 0 needs one step after the registering one.
  for (const Case c : {Case{0, 1}, Case{0.1f, 6}}) {
    auto wait = tree().Make<AutonomyWait>("wait", c.duration);
    bool done = false;
    wait->onSuccess.Add([&] { done = true; });
    // Handing the task over does not register it yet; that happens in the Step below.
    tree().SetAutonomy(wait);
    EXPECT_EQ(wait->Progress(), std::nullopt) << "before its registration it runs";
    Step();  // the pass that registers it
    EXPECT_TRUE(wait->registered());
    EXPECT_FALSE(done) << "not on the validation that registers it, duration " << c.duration;
    EXPECT_EQ(StepUntil([&] { return done; }), c.stepsToSucceed) << "duration " << c.duration;
  }

  // Unregistered by an interrupt and back again: the timer starts over.
  auto wait = tree().Make<AutonomyWait>("long", 0.2f);
  tree().SetAutonomy(wait);
  // The first step registers the wait and seven more make 0.14 s, so it is still short of its 0.2
  // s when the interrupt comes.
  for (int i = 0; i < 8; ++i) Step();
  tree().Interrupt(tree().Make<AutonomyEmpty>("aside", [] { return std::optional<bool>(true); }));
  Step();
  Step();  // the aside is done; the wait registers again
  const double restarted = engine::Time::time();
  // The tolerance is one step and a little rounding: the wait may have registered a step before
  // the time taken here.
  EXPECT_NEAR(wait->timeStarted, restarted, 0.021);
  bool done = false;
  wait->onSuccess.Add([&] { done = true; });
  StepUntil([&] { return done; });
  // A timer carried on from the first eight steps would end well before another 0.2 s had passed.
  EXPECT_GT(engine::Time::time() - restarted, 0.2 - 1e-4);
}

TEST_F(WaitTaskTest, ALoopingWaitAsAPassiveSucceedsOncePerPeriodAndNeverStopsItsParent) {
  auto root = tree().Make<AutonomyEmpty>("carrier");
  // 0.11 s: clear of the 0.02 s step on both sides, so each period is six steps.
  auto tick = tree().Make<AutonomyWait>("tick", 0.11f);
  tick->loop = true;
  int ticks  = 0;
  tick->onSuccess.Add([&] { ++ticks; });
  root->AddPassive(tick);
  tree().SetAutonomy(root);
  for (int i = 0; i < 66; ++i) Step();  // 1.32 s
  // 66 steps hold eleven periods of six steps, but the step spent on registering can push the last
  // one out of the count, so ten is accepted too.
  EXPECT_GE(ticks, 10);
  EXPECT_LE(ticks, 11);
  // A passive runs beside its parent without a place in the queue, and its successes leave the
  // parent in progress.
  EXPECT_EQ(tree().queue().size(), 1u);
  EXPECT_EQ(tree().inProgress(), root.get());
}

TEST_F(WaitTaskTest, AWorldTimeWaitSucceedsOnceWorldTimeIsPastItsStartPlusDurationHoweverLargeItIs) {
  GameSettings* settings = engine::GameObject::Create("Settings")->AddComponent<GameSettings>();
  GameDirector::settings = settings;
  // At 3.0e6 neighbouring floats lie 0.25 apart. Adding 0.5 is still exact there, and the next
  // float after it is 3000000.75, so the strict comparison can be tested at this size as well.
  for (float t : {0.0f, 1000.0f, 3.0e6f}) {
    settings->SetWorldTime(t);
    auto wait = tree().Make<AutonomyWaitDayCycle>("night", 0.5f);
    bool done = false;
    wait->onSuccess.Add([&] { done = true; });
    tree().SetAutonomy(wait);
    Step();
    // Exact equality holds because a float converts to double without loss.
    EXPECT_EQ(wait->dayCycleStarted, double(t));
    // Physics time moves on here while world time does not, so a wait that counted steps would
    // show itself.
    Step();
    EXPECT_FALSE(done) << "world time stands still at " << t;
    settings->SetWorldTime(t + 0.5f);
    Step();
    EXPECT_FALSE(done) << "exactly the duration is not past it, at " << t;
    // The smallest float above the start plus the duration, hence the earliest world time that may
    // end the wait.
    settings->SetWorldTime(std::nextafter(t + 0.5f, std::numeric_limits<float>::infinity()));
    Step();
    EXPECT_TRUE(done) << "at " << t;
  }
}

TEST_F(WaitTaskTest, TheWaitForIdleSucceedsAtOnceWhileSheIdlesElseClearsHerPrioritiesAndAsksForHerIdle) {
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  ASSERT_TRUE(her->IsCurrentAnimationIdle());
  auto idle = tree().Make<AutonomyWaitForIdle>("wait to idle");
  // Kept to show that asking while she idles leaves her priority as it was; the other branch
  // clears it.
  const int32_t priority = her->highestTargetAnimPriority;
  EXPECT_EQ(idle->Progress(), true);
  EXPECT_EQ(her->targetAnim(), A::NONE) << "nothing asked for";
  EXPECT_EQ(her->highestTargetAnimPriority, priority);

  her->SetTargetAnimation(A::STAND_AGREE);
  // Brings her out of idle first, since the wait would otherwise succeed without asking for
  // anything.
  ASSERT_GT(StepUntil([&] { return her->currentAnim() == A::STAND_AGREE; }), 0);
  ASSERT_FALSE(her->IsCurrentAnimationIdle());
  bool done = false;
  auto wait = tree().Make<AutonomyWaitForIdle>("wait to idle");
  wait->onSuccess.Add([&] { done = true; });
  tree().SetAutonomy(wait);
  Step();
  // Read after a single step, while the request is still pending. The flag is checked instead of
  // one animation, so whichever idle was chosen will do.
  const auto asked = Companion::FindAnimationInfo(her->targetAnim());
  ASSERT_TRUE(asked) << "her idle won over the playing priority";
  EXPECT_TRUE(asked->HasFlag(Companion::AnimationInfo::Flag::IDLE_STATE));
  StepUntil([&] { return done; }, 100);
  EXPECT_TRUE(done);
  EXPECT_TRUE(her->IsCurrentAnimationIdle());
  EXPECT_FALSE(wait->waiting);
}

// [SECTION] Boundary

TEST_F(WaitTaskTest, TheBoundaryHoldsUpUntilInsideAndThenAllowsTwentyCentimetresMore) {
  // With the height of 3 counted in, x 0.99 would be more than 3 m from the centre and could not
  // lie within the radius of 1.
  engine::Vector3 target(1.1f, 3, 0);  // height does not count
  bool readable = true;
  auto bound = tree().Make<AutonomySphereBoundary>(
      [](TaskTarget& t) { t.SetTargetPosition(engine::Vector3()); },
      [&](TaskTarget& t) {
        if (readable) t.SetTargetPosition(target);
      },
      1.0f);
  EXPECT_EQ(bound->name, "sphere bound");
  struct Case {
    float               x;
    std::optional<bool> expected;
  };
  // The rows depend on their order, because the boundary remembers whether she was inside. At 1.1
  // she is held up before entering, passes after 0.99 has widened the limit to 1.2, and is held up
  // again once 1.21 has set it back to 1.
  const Case walk[] = {{1.1f, std::nullopt}, {1.05f, std::nullopt}, {0.99f, true}, {1.1f, true},
                       {1.19f, true},        {1.21f, std::nullopt}, {1.1f, std::nullopt}};
  for (const Case& c : walk) {
    target.x = c.x;
    EXPECT_EQ(bound->Progress(), c.expected) << "at " << c.x;
  }
  readable = false;
  // An unread position fails the task, whereas being too far away keeps it running.
  EXPECT_EQ(bound->Progress(), false) << "a position that cannot be read";
}

// [SECTION] Shared use

TEST_F(WaitTaskTest, TheSharedUseQueueKeepsJoiningOrderAndMovesUpWhenSomeoneLeaves) {
  Bystander* a = MakeBystander("A");
  Bystander* b = MakeBystander("B");
  Bystander* c = MakeBystander("C");
  FilterUse q;
  EXPECT_EQ(q.owner(), nullptr);
  EXPECT_EQ(q.GetQueueIndex(a), -1);
  q.SetOwner(nullptr);
  // SetOwner joins the back of the queue; whoever stands at index 0 is the owner. After these
  // calls a owns the object, with b at 1 and c at 2.
  q.SetOwner(a);
  q.SetOwner(b);
  q.SetOwner(c);
  q.SetOwner(a);  // again: the order stays
  EXPECT_EQ(q.owner(), a);
  EXPECT_EQ(q.GetQueueIndex(c), 2);
  q.RemoveOwner(c);
  EXPECT_EQ(q.owner(), a);
  EXPECT_EQ(q.GetQueueIndex(b), 1);
  // c comes back behind b, so when a leaves, b becomes owner and c moves from 2 to 1.
  q.SetOwner(c);
  q.RemoveOwner(a);
  EXPECT_EQ(q.owner(), b);
  EXPECT_EQ(q.GetQueueIndex(c), 1);
  q.RemoveOwner(nullptr);
  q.RemoveOwner(a);  // not queued: nothing
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(q.GetQueueIndex(nullptr), -1);

  engine::LogCapture log;
  engine::Destroy(b->gameObject());
  EXPECT_EQ(q.owner(), c) << "a destroyed character does not keep the object";
  EXPECT_TRUE(log.Contains("a character that no longer exists left the queue"));
  Bystander* d = MakeBystander("D");
  Bystander* e = MakeBystander("E");
  q.SetOwner(d);
  q.SetOwner(e);
  // The queue was c, d, e. Without d, e moves from 2 to 1 and Count falls to 2.
  engine::Destroy(d->gameObject());
  EXPECT_EQ(q.GetQueueIndex(e), 1) << "one gone from the middle is skipped: the ones behind move up";
  EXPECT_EQ(q.Count(), 2);
}

TEST_F(WaitTaskTest, AClaimWaitsItsTurnOrFailsAtOnceWhenToldAndWithoutAQueueFails) {
  auto door  = std::make_shared<FilterUse>();
  Bystander* other = MakeBystander("Other");
  door->SetOwner(other);
  for (bool failIfOccupied : {true, false}) {
    // Both passes start from the same queue, with only the other in it, because FinishUse takes
    // her out at the end of each.
    auto claim = tree().Make<AutonomyFilterUse>("claim", door, 0.0f, failIfOccupied);
    const std::optional<bool> expected = failIfOccupied ? std::optional<bool>(false) : std::nullopt;
    EXPECT_EQ(claim->Progress(), expected) << "fail if occupied " << failIfOccupied;
    // Asking for progress is what queues her, and this holds even for the claim that fails at
    // once; she stays in line until FinishUse.
    EXPECT_EQ(claim->queueIndex(), 1) << "she queued behind the owner";
    claim->FinishUse();
    EXPECT_EQ(claim->queueIndex(), -1) << "no delay: she left at once";
  }
  // As the requirement of what she does with the object.
  auto claim = tree().Make<AutonomyFilterUse>("claim", door, 0.0f, false);
  auto use   = tree().Make<AutonomyEmpty>("use");
  // The requirement has to succeed before the use goes on, so the claim is the task in progress as
  // long as the other holds the door.
  use->AddRequirement(claim);
  tree().SetAutonomy(use);
  bool done = false;
  claim->onSuccess.Add([&] { done = true; });
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_FALSE(done);
  EXPECT_EQ(tree().inProgress(), claim.get()) << "she waits her turn";
  door->RemoveOwner(other);
  Step();
  EXPECT_TRUE(done) << "her turn came";
  // The claim succeeds in one step and the use takes over in the next.
  Step();
  EXPECT_EQ(tree().inProgress(), use.get());
  EXPECT_EQ(door->owner(), her) << "hers while the tree that claimed it runs";
  // Replacing the tree finishes the claim within this call; no step is needed before the door is
  // free.
  tree().SetAutonomy(tree().Make<AutonomyEmpty>("elsewhere"));
  EXPECT_EQ(door->owner(), nullptr) << "released with the tree, without delay";

  auto none = tree().Make<AutonomyFilterUse>("claim", std::weak_ptr<FilterUse>(), 0.0f, false);
  EXPECT_EQ(none->Progress(), false);
  // The index is 0 here although there is no queue, so it proves ownership only together with a
  // Progress of true.
  EXPECT_EQ(none->queueIndex(), 0);
}

TEST_F(WaitTaskTest, AReleasedClaimIsKeptForItsDelayAndOutlivesNeitherItsCompanionNorItsObject) {
  Bystander* next = MakeBystander("Next");
  auto door = std::make_shared<FilterUse>();
  auto claim = tree().Make<AutonomyFilterUse>("claim", door, 0.5f, false);
  tree().SetAutonomy(claim);
  // Registers the claim and puts her in the queue before the next one joins; the other way round
  // she would not be the owner.
  Step();
  door->SetOwner(next);
  tree().SetAutonomy(tree().Make<AutonomyEmpty>("elsewhere"));  // the claim leaves the queue
  EXPECT_TRUE(claim->finishedUse);
  Run(0.4f);
  EXPECT_EQ(door->owner(), her) << "still hers during the delay";
  // Progress after the finish must not queue her again, or the door could not pass on when the
  // delay ends.
  EXPECT_EQ(claim->Progress(), true) << "a finished claim is not renewed, but she still owns it";
  // Brings the total to 0.6 s, past the delay of 0.5 s.
  Run(0.2f);
  EXPECT_EQ(door->owner(), next) << "handed to the next in line";
  claim->FinishUse();  // only once
  EXPECT_EQ(door->owner(), next);

  // Her destruction during the delay: the object is free again, nothing is touched later.
  auto second = std::make_shared<FilterUse>();
  auto mine   = tree().Make<AutonomyFilterUse>("claim 2", second, 1.0f, false);
  EXPECT_EQ(mine->Progress(), true);
  mine->FinishUse();
  second->SetOwner(next);
  engine::Destroy(her->gameObject());
  // Only a tenth of the 1 s delay passes, so it is her destruction that frees the object and not
  // the timer.
  Run(0.1f);
  EXPECT_EQ(second->owner(), next) << "a destroyed companion does not keep the queue";

  // The object destroyed during the delay: the routine finds nothing to release.
  Companion* she = SpawnCompanion(engine::Vector3(2, 0, 0));
  auto third     = std::make_shared<FilterUse>();
  auto claim3    = she->autonomy()->Make<AutonomyFilterUse>("claim 3", third, 0.3f, false);
  EXPECT_EQ(claim3->Progress(), true);
  claim3->FinishUse();
  // The claim takes a weak pointer, so this destroys the object while the release is pending.
  third.reset();
  // Runs past the 0.3 s delay, so the pending release comes due with its object gone.
  Run(0.5f);
  // The claims are dropped last; the two below were made by the tree of a companion who is already
  // destroyed.
  claim3.reset();
  mine.reset();
  claim.reset();
}

}  // namespace
}  // namespace quom::test
