/*
 * Runs the move-to task on a companion in a live scene and checks where she stops, when she
 * searches for a path again, which posture she takes and when the task fails. The walking tests
 * hand a task to the tree and step frames until a callback flag or a field of the task changes.
 * Counters on her locomotion are read before and after a target moves, so a test can tell a new
 * search or path from an old one. The posture and search-direction tests call the task's methods
 * directly, without waiting for a walk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "companion/HandHolders.h"
#include "behaviours/tasks/AutonomyEnforceBodyState.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "core/items/Item.h"
#include "engine/core/Time.h"

namespace quom::test {
namespace {

using engine::Vector3;
using Animation = Companion::Animation;

class MoveToTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    Run(0.5f);  // the director bakes the ground at its first frame
  }
  // The task keeps the pointer and reads it each time it asks for its target, so a test moves the
  // target by changing its own variable. That variable must outlive the task's last read.
  std::shared_ptr<AutonomyMoveTo> Walk(const std::string& name, Vector3* target, float distance,
                                       BodyState body = BodyState::STAND) {
    return tree().Make<AutonomyMoveTo>(name, [target](TaskTarget& t) { t.SetTargetPosition(*target); }, distance, body);
  }
  // The root turns the squared distance into metres, so the tolerances in the tests are plain
  // metres.
  static float Flat(const Vector3& a, const Vector3& b) { return std::sqrt(AutonomyMoveTo::GetFlatSqDist(a, b)); }
};

TEST_F(MoveToTest, SheStopsAtTheStandingPointDistanceFromTheTargetAndTheTaskSucceeds) {
  Vector3 target = her->floorPos() + Vector3(3, 0, 1);
  auto walk = Walk("walk", &target, 0.6f);
  bool reached = false;
  walk->onSuccess.Add([&] { reached = true; });
  tree().SetAutonomy(walk);
  StepUntil([&] { return reached; });
  ASSERT_TRUE(reached);
  // Stops the test here if there is no standing point, because the next lines dereference the
  // optional.
  ASSERT_TRUE(walk->nearbyTargetPos);
  EXPECT_LT(Flat(her->floorPos(), *walk->nearbyTargetPos), 0.15f);
  EXPECT_NEAR(Flat(*walk->nearbyTargetPos, target), 0.6f, 0.1f) << "a point of the circle round the target";
  EXPECT_NE(BehavioursSummary(*her).find(", moves 1 (failed 0)"), std::string::npos) << BehavioursSummary(*her);
}

TEST_F(MoveToTest, AnUnreadableTargetFailsAfterASecondAndHerOwnItemCountsAsReached) {
  // The callback sets no target at all, which is what makes the target unreadable.
  auto lost = tree().Make<AutonomyMoveTo>("lost", [](TaskTarget&) {}, 0.5f);
  bool failed = false;
  lost->onFail.Add([&] { failed = true; });
  tree().SetAutonomy(lost);
  const double start = engine::Time::time();
  StepUntil([&] { return failed; }, 200);
  ASSERT_TRUE(failed);
  EXPECT_GT(engine::Time::time() - start, AutonomyMoveTo::readFailTimeout);

  Item* held = Spawn("Donut", Vector3(0, 1, 0));
  held->m_owners.emplace_back(her);
  auto mine = tree().Make<AutonomyMoveTo>("mine", [held](TaskTarget& t) { t.SetTargetItem(held); }, 0.5f);
  tree().SetAutonomy(mine);
  // One progress call is enough: ownership alone completes the task, with no walk to the item. The
  // summary below then counts both tasks, the failed one included.
  tree().Progress();
  EXPECT_TRUE(mine->succeeded());
  EXPECT_NE(BehavioursSummary(*her).find(", moves 2 (failed 1)"), std::string::npos) << BehavioursSummary(*her);
}

// A passive follow: she reaches the point, then the target creeps away.
TEST_F(MoveToTest, NearTheTargetKeepDistanceDecidesWhetherSheStepsAfterATargetThatCreeps) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeps her distance" : "stays while within reach");
    Vector3 target = her->floorPos() + Vector3(0, 0, 2);
    auto follow = Walk("follow", &target, 1.0f);
    follow->keepDistance = keep;
    auto root = Task("root");
    root->AddPassive(follow);
    tree().SetAutonomy(root);
    StepUntil([&] { return follow->nearTarget; });
    ASSERT_TRUE(follow->nearTarget);
    // Taken after she has arrived, so the paths of the approach don't count and a higher ID means
    // that she set off after the creeping target.
    const int paths = her->locomotion()->lastPathID;
    target += Vector3(0, 0, 0.15f);  // less than the 0.2 m allowance: still within reach
    Run(2.0f);
    EXPECT_EQ(her->locomotion()->lastPathID > paths, keep);
    if (keep) {
      EXPECT_NEAR(Flat(her->floorPos(), target), 1.0f, 0.2f);
    }
  }
}

TEST_F(MoveToTest, ATargetThatMovesLessThanTheCornerReachStartsNoNewSearch) {
  Vector3 target = her->floorPos() + Vector3(6, 0, 0);
  auto walk = Walk("walk", &target, 0.2f);
  tree().SetAutonomy(walk);
  StepUntil([&] { return walk->nearbyTargetPos.has_value(); });
  const int searches = her->locomotion()->searches;
  ASSERT_EQ(searches, 1);
  // The steps add up to 0.15 m from the searched position, since a search that doesn't happen
  // leaves that position unchanged. The 0.3 m step afterwards makes it 0.45 m and brings exactly
  // one new search.
  for (int i = 0; i < 3; ++i) {
    target += Vector3(0, 0, 0.05f);
    Run(0.8f);
  }
  EXPECT_EQ(her->locomotion()->searches, searches) << "0.15 m in all from the searched position";
  target += Vector3(0, 0, 0.3f);
  Run(0.8f);
  EXPECT_EQ(her->locomotion()->searches, searches + 1);
}

// Each refresh decides her posture by the squared distance to her standing point, and whether she runs.
TEST_F(MoveToTest, TheRefreshSwitchesPostureNearTwoMetresAndRunsBeyondAboutFourAndAHalf) {
  struct Case {
    BodyState held;
    // In square metres: 3.9 is about 1.97 m, 4.1 about 2.02 m, 2.9 about 1.70 m and 21 about 4.58
    // m.
    float     sqDistance;
    bool      allowRunning;
    BodyState wanted;
    Animation requested;  // NONE: no request
  };
  const BodyState sit = BodyState::FLOOR_SIT;
  // The limit depends on the posture she already holds. At 3.5, about 1.87 m, a standing companion
  // stays standing although a sitting one would stay seated, so she doesn't flip between the two
  // near a single limit.
  const Case cases[] = {
      {sit, 3.9f, false, sit, Animation::NONE},              // stays within 2 m
      {sit, 4.1f, false, BodyState::STAND, Animation::NONE}, // stands beyond
      {BodyState::STAND, 3.5f, false, BodyState::STAND, Animation::NONE},
      {BodyState::STAND, 2.9f, false, sit, Animation::NONE},  // sits within 1.73 m
      {BodyState::STAND, 21, false, BodyState::STAND, Animation::NONE},  // running not allowed
      {BodyState::STAND, 21, true, BodyState::STAND, Animation::STAND_GIDDY_LOCOMOTION},
  };
  Vector3 target = her->floorPos() + Vector3(0, 0, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sqDistance));
    auto walk = Walk("walk", &target, 0.2f, sit);
    walk->enforceBodyState->SetTargetBodyState(c.held);
    // Set by hand, so the refresh decides by this value and not by the real 8 m to the target.
    walk->targetDistance = c.sqDistance;
    walk->allowRunning   = c.allowRunning;
    walk->lastPathTargetPos = target;  // no search: only the posture and the running
    // She is shared by all the cases, so a case without a request is checked against the animation
    // she had just before it.
    const Animation before = her->targetAnim();
    walk->MoveToTargetPosition(target);
    EXPECT_EQ(walk->enforceBodyState->targetBodyState(), c.wanted);
    EXPECT_EQ(her->targetAnim(), c.requested == Animation::NONE ? before : c.requested);
  }
}

TEST_F(MoveToTest, TheDefaultSearchHasOneToEightDirectionsAndNeverTwo) {
  // The count jumps from 1 at 0.1 to 3 at 0.2, and a distance of 3 gives the same 8 as 0.6.
  const std::pair<float, int> cases[] = {{0, 1}, {0.1f, 1}, {0.2f, 3}, {0.4f, 5}, {0.5f, 7}, {0.6f, 8}, {3, 8}};
  for (const auto& [distance, n] : cases) EXPECT_EQ(AutonomyMoveTo::DefaultSearchDirections(distance), n) << distance;
}

TEST_F(MoveToTest, APathRefusedWhileHerHandIsHeldIsSearchedAgainAndWalkedOnceLetGo) {
  HandholdBehavior* hold = passive().handhold();
  ASSERT_NE(hold, nullptr);
  engine::GameObject* herHand = engine::GameObject::Find("ragdoll_hand_r", true);
  ASSERT_NE(herHand, nullptr);
  // The holder's hand is created at the position of her hand, ready to pick it up.
  KinematicHand* holder = MakeKinematicHand(MakeHandOwner("Holder", Character::Type::PLAYER), true, herHand->transform()->position());
  ASSERT_TRUE(holder->Pickup(herHand->GetComponent<Item>()));
  ASSERT_TRUE(hold->anyHandBeingHeld());
  Vector3 target = her->floorPos() + Vector3(2, 0, 0);
  auto walk = Walk("walk", &target, 0.2f);
  bool reached = false;
  walk->onSuccess.Add([&] { reached = true; });
  tree().SetAutonomy(walk);
  Run(2.0f);
  EXPECT_FALSE(walk->nearbyTargetPos) << "a refused path is no standing point";
  EXPECT_GE(her->locomotion()->searches, 2) << "searched again rather than waiting";
  holder->AttemptDrop();
  ASSERT_FALSE(hold->anyHandBeingHeld());
  // The same task is still in the tree, so letting go of her hand is enough for it to finish;
  // nothing is queued again.
  StepUntil([&] { return reached; });
  EXPECT_TRUE(reached);
}

}  // namespace
}  // namespace quom::test
