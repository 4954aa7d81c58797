// The bodily task kinds: postures through the body-state graph, one animation with its entry,
// exit, events and loop, and the turn on the spot toward a target.
#include "behaviours/BehavioursTestKit.h"

#include <cmath>

#include "behaviours/tasks/AutonomyEnforceBodyState.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using B = BodyState;

// Fixture for tasks run on her own tree. The cases share one order: wait for her idle, make a
// task, hook its counters, hand it to the tree, then step frames until an outcome shows. Hooking
// first matters, since a task may finish on its very first step.
class BodyTaskTest : public BehavioursTest {
protected:
  // Outcome chains of a task, counted.
  struct Outcome {
    int success = 0, fail = 0;
  };
  // The counter is owned twice: by the fixture, which keeps the returned reference valid while
  // later calls grow the vector, and by the two callbacks, which may be held for as long as the
  // task lives.
  Outcome& Watch(Autonomy::Task& task) {
    auto o = std::make_shared<Outcome>();
    m_outcomes.push_back(o);
    task.onSuccess.Add([o] { ++o->success; });
    task.onFail.Add([o] { ++o->fail; });
    return *o;
  }
  // The words on both sides pin the whole name, so counting STAND_AGREE does not pick up a longer
  // name that contains it.
  size_t Plays(const engine::LogCapture& log, A anim) {
    return log.Count(" plays " + std::string(engine::EnumName(anim)) + " after");
  }

private:
  std::vector<std::shared_ptr<Outcome>> m_outcomes;
};

// [SECTION] Postures

TEST_F(BodyTaskTest, APostureIsReachedThroughItsTransferAnimationsAndAnUnreachableOneFails) {
  // Start from a settled idle, so that what is asked for or logged below comes from the task.
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  struct Case {
    const char* what;
    B           target;
    bool        succeeds;
    A           transfer;  // asked for on the way (NONE: nothing)
  };
  // The order matters: each case starts in the posture the one before left her in. She stands,
  // sits down, gets up again, and the last search then starts from STAND, as its expected log line
  // says.
  const Case cases[] = {
      {"the posture she has", B::STAND, true, A::NONE},
      {"sitting on the floor", B::FLOOR_SIT, true, A::STAND_TO_SIT_FLOOR},
      {"back on her feet", B::STAND, true, A::FLOOR_SIT_TO_STAND},
      {"a posture nothing leads to", B::HORSEBACK, false, A::NONE},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a transfer is counted for that case alone.
    engine::LogCapture log;
    auto task = tree().Make<AutonomyEnforceBodyState>("body state", c.target);
    Outcome& o = Watch(*task);
    tree().SetAutonomy(task);
    Step();
    // Holds for the first case only. The last one has no transfer either, but it must fail and so
    // goes on to the checks below.
    if (c.transfer == A::NONE && c.succeeds) {
      EXPECT_EQ(o.success, 1) << c.what << ": on its first validation";
      EXPECT_EQ(her->targetAnim(), A::NONE) << c.what << ": nothing asked for";
      continue;
    }
    StepUntil([&] { return o.success + o.fail > 0; });
    EXPECT_EQ(o.success, c.succeeds ? 1 : 0) << c.what;
    EXPECT_EQ(o.fail, c.succeeds ? 0 : 1) << c.what;
    if (c.transfer != A::NONE) {
      EXPECT_EQ(Plays(log, c.transfer), 1u) << c.what;
    }
    // A failed request leaves her in the posture she had.
    EXPECT_EQ(her->bodyState(), c.succeeds ? c.target : B::STAND) << c.what;
    if (!c.succeeds) {
      EXPECT_TRUE(log.HasLine("[BodyStates] No path found from STAND to HORSEBACK")) << c.what;
    }
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
}

// [SECTION] Animations

TEST_F(BodyTaskTest, AnAnimationOfAnotherPostureIsPlayedAfterTheWalkThereAndSucceedsWithItsEnd) {
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  engine::LogCapture log;
  auto task = tree().Make<AutonomyPlayAnimation>("agree", A::FLOOR_SIT_AGREE);
  // The posture and the way to it are already known when the task is made, before the tree runs
  // it.
  EXPECT_EQ(task->targetBodyState(), B::FLOOR_SIT);
  EXPECT_EQ(task->transferAnims(), std::vector<A>{A::STAND_TO_SIT_FLOOR});
  int entered = 0, exited = 0;
  task->onAnimationEnter.Add([&] { ++entered; });
  task->onAnimationExit.Add([&] { ++exited; });
  Outcome& o = Watch(*task);
  tree().SetAutonomy(task);
  StepUntil([&] { return o.success > 0; });
  EXPECT_EQ(o.success, 1);
  EXPECT_TRUE(task->played);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(Plays(log, A::STAND_TO_SIT_FLOOR), 1u);
  EXPECT_EQ(Plays(log, A::FLOOR_SIT_AGREE), 1u);
  EXPECT_TRUE(tree().queue().empty());

  // Registered while its entry already plays: counted as entered at once.
  her->OverrideClearAnimationPriority(-1);
  her->SetTargetAnimation(A::FLOOR_SIT_AGREE);
  StepUntil([&] { return her->currentAnim() == A::FLOOR_SIT_AGREE; });
  auto late = tree().Make<AutonomyPlayAnimation>("late", A::FLOOR_SIT_AGREE);
  tree().SetAutonomy(late);
  Step();
  EXPECT_TRUE(late->playing.has_value());
  // Hooked only after the step above: the clip has just begun, so success is still to come.
  Outcome& lo = Watch(*late);
  StepUntil([&] { return lo.success > 0; });
  EXPECT_EQ(lo.success, 1);
}

TEST_F(BodyTaskTest, AnEntryThatCannotBeReachedOrNoneFailsOrWaitsForEver) {
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  auto riding = tree().Make<AutonomyPlayAnimation>("ride", A::HORSEBACK_IDLE_LOOP);
  Outcome& r = Watch(*riding);
  tree().SetAutonomy(riding);
  Step();
  // One step is enough: with no path to the posture, the task fails without asking for an
  // animation.
  EXPECT_EQ(r.fail, 1) << "fails on its next validation";
  EXPECT_TRUE(tree().queue().empty());

  auto none = tree().Make<AutonomyPlayAnimation>("none", A::NONE);
  EXPECT_EQ(none->targetBodyState(), B::STAND) << "the posture the NONE record needs";
  Outcome& n = Watch(*none);
  tree().SetAutonomy(none);
  // A step is 0.02 s, so this is two seconds with neither outcome.
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(n.success + n.fail, 0);
  EXPECT_EQ(her->targetAnim(), A::NONE);
  EXPECT_EQ(tree().queue().size(), 1u) << "it stays until replaced";

  // In a posture with no way back to standing it fails.
  her->bodyStateAnimationSet(B::HORSEBACK)->bodyStateConnections.clear();
  her->OverrideBodyState(B::HORSEBACK);
  Step();
  Step();
  EXPECT_EQ(n.fail, 1);
}

TEST_F(BodyTaskTest, AnExitCutShortIsPlayedAgainAndALoopNeverEndsButSaysEveryPass) {
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  engine::LogCapture log;
  auto agree = tree().Make<AutonomyPlayAnimation>("agree", A::STAND_AGREE);
  int exits = 0;
  agree->onAnimationExit.Add([&] { ++exits; });
  Outcome& o = Watch(*agree);
  tree().SetAutonomy(agree);
  StepUntil([&] { return her->currentAnim() == A::STAND_AGREE; });
  for (int i = 0; i < 10; ++i) Step();
  // Guards the premise: past 0.8 the clip would count as played, and the cut below would prove
  // nothing.
  ASSERT_LT(her->GetLayerAnimNormTime(1), 0.8f);
  her->SetTargetAnimation(A::STAND_HAPPY_IDLE1);  // cut before 0.8 of the clip
  // Wait for the cut to take effect first. The task then has to bring the clip back by itself, so
  // the log shows two plays but only one exit.
  StepUntil([&] { return her->currentAnim() != A::STAND_AGREE; });
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(o.success, 0);
  StepUntil([&] { return o.success > 0; });
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(Plays(log, A::STAND_AGREE), 2u) << "asked for again after the cut";

  auto loop = tree().Make<AutonomyPlayAnimation>("loop", A::STAND_AGREE);
  loop->loop = true;
  int loopExits = 0, fired = 0;
  loop->onAnimationExit.Add([&] { ++loopExits; });
  loop->SetupAnimationEvents({CallbackAnimationEvent(0.5f, 0, [&] { ++fired; })});
  Outcome& lo = Watch(*loop);
  tree().SetAutonomy(loop);
  StepUntil([&] { return loopExits >= 3; });
  EXPECT_EQ(loopExits, 3);
  // An event not armed again after a pass would give 1 here, and one firing on every frame past
  // its time would give more than 3.
  EXPECT_EQ(fired, 3) << "the event fires once in each pass";
  EXPECT_EQ(lo.success, 0);
  EXPECT_EQ(tree().queue().size(), 1u);
}

TEST_F(BodyTaskTest, AnEntryWithItsOwnExitSucceedsOnceTheExitHasPlayedMostOfItsClip) {
  StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  // Made without an animation, then given an entry and a separate exit before the tree gets it.
  auto push = tree().Make<AutonomyPlayAnimation>("push", A::NONE);
  push->OverrideAnimations(A::STAND_SLIDINGDOOR_RIGHT, A::STAND_SLIDINGDOOR_IDLE_LOOP_RIGHT);
  // Stays negative if the exit callback never runs, so the last check fails then too.
  float exitTime = -1;
  push->onAnimationExit.Add([&] { exitTime = her->GetLayerAnimNormTime(1); });
  Outcome& o = Watch(*push);
  tree().SetAutonomy(push);
  StepUntil([&] { return o.success > 0; });
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(her->currentAnim(), A::STAND_SLIDINGDOOR_IDLE_LOOP_RIGHT) << "the looping exit ends it, not its end";
  EXPECT_GT(exitTime, 0.8f);
}

// [SECTION] Facing

class FacingTest : public BodyTaskTest {
protected:
  void SetUp() override {
    BodyTaskTest::SetUp();
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
  float Bearing(const engine::Vector3& p) { return Tools::Bearing(her->anchor(), p); }
  // A point on her floor level, the angle measured from her present heading. With a heading of 0,
  // 90 degrees and distance 2 it lies at +2 in x. Each call reads her heading anew, so the same
  // angle gives another point once she has turned.
  engine::Vector3 Around(float degrees, float distance = 2) {
    const engine::Vector3 floor = her->floorPos();
    const float yaw = (her->anchor()->eulerAngles().y + degrees) * 3.14159265f / 180;
    return floor + engine::Vector3(std::sin(yaw), 0, std::cos(yaw)) * distance;
  }
};

TEST_F(FacingTest, SheTurnsOnTheSpotAndSucceedsOnlyAfterEnoughTimeCloseToTheTarget) {
  // Worked out once and captured by value: the point stays put while she turns, so her bearing to
  // it can shrink.
  const engine::Vector3 target = Around(90);
  auto face = tree().Make<AutonomyFaceDirection>("face direction", [target](TaskTarget& t) { t.SetTargetPosition(target); },
                                                1.0f, 10.0f);
  Outcome& o = Watch(*face);
  tree().SetAutonomy(face);
  float insideSince = -1, lastBearing = 90;
  // The time limit ends a turn that never finishes, and the assertion after the loop reports it.
  while (o.success == 0 && engine::Time::time() < 10) {
    Step();
    const float b = std::fabs(Bearing(target));
    EXPECT_LE(b, lastBearing + 0.5f) << "she turns toward it";
    lastBearing = b;
    // Keeps the first moment within 25 degrees and is not reset.
    if (b < 25 && insideSince < 0) insideSince = engine::Time::time();
    if (b >= 25) {
      EXPECT_EQ(face->duration, 0) << "no time counted outside the ease range";
    }
  }
  ASSERT_EQ(o.success, 1);
  // The moment is noted after the step that brought her inside, which may already have counted;
  // hence one 0.02 s step of slack and a little for rounding.
  EXPECT_GE(engine::Time::time() - insideSince, 0.35f - 0.021f);
  EXPECT_LE(std::fabs(Bearing(target)), 10);
  // The turn is about the vertical alone and must not tilt her.
  EXPECT_NEAR(her->anchor()->eulerAngles().x, 0, 1e-3);
}

TEST_F(FacingTest, ATargetThatKeepsLeavingTheRangeStartsTheCountOverAndWithoutYawSheCoasts) {
  float offset = 30;
  // Unlike a fixed point, this target is placed from her current heading whenever it is read, so
  // it keeps its angle however far she turns. Changing the offset is what moves it in or out of
  // the 25 degree range.
  auto face = tree().Make<AutonomyFaceDirection>("face direction",
                                                [&](TaskTarget& t) { t.SetTargetPosition(Around(offset)); }, 1.0f, 10.0f);
  tree().SetAutonomy(face);
  for (int i = 0; i < 5; ++i) Step();
  offset = 10;  // inside: the count grows
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_GT(face->duration, 0);
  offset = 60;  // out again
  Step();
  Step();
  EXPECT_EQ(face->duration, 0);

  // Turning disabled: her turn slows by 0.8 per 0.1 s and the count stands still.
  offset = 20;
  // Inside the range again, so that both the turn speed and the count have a value to be checked
  // against.
  for (int i = 0; i < 3; ++i) Step();
  const float before = face->faceYawVelocity, counted = face->duration;
  // With a speed of zero the decay checks below would pass whatever the code did.
  ASSERT_NE(before, 0);
  bool disabled = false;
  her->anchors.ApplyDisableFaceYaw(disabled);
  Step();
  // The decay follows the frame time: for 0.02 s the factor is 0.8 to the power 0.2, about 0.956.
  // Over the full second it is 0.8 to the power 10, about 0.107.
  EXPECT_NEAR(face->faceYawVelocity, before * std::pow(0.8f, 10 * her->animationDelta()), 1e-4);
  for (int i = 0; i < 49; ++i) Step();  // one second in all
  EXPECT_NEAR(face->faceYawVelocity, before * std::pow(0.8f, 10.0f), std::fabs(before) * 1e-3f);
  EXPECT_FLOAT_EQ(face->duration, counted);
  // Lifted with the same flag it was applied with.
  her->anchors.RemoveDisableFaceYaw(disabled);
}

TEST_F(FacingTest, HerOwnItemIsFacedAtOnceNothingReadFailsAndAPassiveNeverFinishes) {
  engine::GameObject* go =
      engine::Instantiate(engine::Template::Load("Donut"), engine::Vector3(0, 1, 0), engine::Quaternion::identity());
  Item* held = go->GetComponent<Item>();
  held->m_owners.emplace_back(her);  // hers, as a hand of hers would make it
  auto mine = tree().Make<AutonomyFaceDirection>("face direction", [held](TaskTarget& t) { t.SetTargetItem(held); });
  // Progress is asked directly, without the tree: true means done, false means failed.
  EXPECT_EQ(mine->Progress(), true);
  // A callback that sets no target, and below it no callback at all, end the same way.
  auto nothing = tree().Make<AutonomyFaceDirection>("face direction", [](TaskTarget&) {});
  EXPECT_EQ(nothing->Progress(), false);
  auto blind = tree().Make<AutonomyFaceDirection>("face direction", TaskTarget::ReadTargetCallback());
  EXPECT_EQ(blind->Progress(), false);

  const engine::Vector3 ahead = Around(0);
  auto root = tree().Make<AutonomyEmpty>("carrier");
  auto keep = tree().Make<AutonomyFaceDirection>("keep facing", [ahead](TaskTarget& t) { t.SetTargetPosition(ahead); });
  Outcome& k = Watch(*keep);
  // Hung on a carrier task instead of being given to the tree itself.
  root->AddPassive(keep);
  tree().SetAutonomy(root);
  // One second facing a point straight ahead, well over the 0.35 s after which the same task would
  // have succeeded on its own. The time is still counted, but no outcome is reported.
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_EQ(k.success + k.fail, 0);
  EXPECT_GE(keep->duration, 0.35f);
}

}  // namespace
}  // namespace quom::test
