/*
 * Walks her by hand: the tests give FollowPath a list of corners, call ApplyMovement themselves
 * for single steps, and read path, speed and drive from her locomotion behaviour. An accepted path
 * raises the path counter, fills the caller's cache and tells the start callbacks; reaching its
 * last corner clears it and calls the completion callback. A push suspends the drive through a
 * routine of its own. The floor and path queries at the end need the baked mesh and her standing
 * on it, which the fixture checks before any test begins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "companion/body/Marionel.h"
#include "core/foundations/Instance.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using engine::Vector3;
using Corners = LocomotionBehaviors::Corners;

// Her on the 20 m ground of the behaviour fixture, its mesh baked, standing (ground under her).
class LocomotionTest : public BehavioursTest {
protected:
  // The half second lets her find the ground. The leg speeds are set after it, because an
  // animation change overwrites locomotionInfo; fixed values keep the speed checks independent of
  // the animation she happens to play.
  void SetUp() override {
    BehavioursTest::SetUp();
    Run(0.5f);
    ASSERT_FALSE(engine::NavMesh::empty());
    ASSERT_TRUE(her->groundHeight.has_value());
    walk = her->locomotion();
    ASSERT_NE(walk, nullptr);
    walk->locomotionInfo = LocomotionBehaviors::LocomotionInfo(1.4f, 2.0f, 255, 30);
  }
  Vector3 Feet() { return her->floorPos(); }
  // The velocity change one ApplyMovement gives her spine1 body.
  Vector3 DriveOf(bool finishPath) {
    // This is a full movement step, not a plain read: it also changes currSpeed and may complete
    // the path.
    walk->ApplyMovement(finishPath);
    return walk->lastDrive;
  }
  // Belongs to her and must not be used once her object is destroyed.
  LocomotionBehaviors* walk = nullptr;
};

TEST_F(LocomotionTest, ACornerAtHerFeetCompletesAtOnceWhenTheLastCornerMayBeReachedAndNeverOtherwise) {
  int completed = 0;
  walk->FollowPath(Corners{Feet()}, [&] { ++completed; }, nullptr);
  // She gets some speed first, otherwise braking could not be seen.
  walk->currSpeed = 1;
  walk->ApplyMovement(true);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(walk->path().has_value());
  EXPECT_FALSE(walk->isMoveToActive());
  EXPECT_LT(walk->currSpeed, 1) << "braking began";
  // The path is already gone, so these calls do nothing but brake.
  for (int i = 0; i < 20; ++i) walk->ApplyMovement(true);
  EXPECT_NEAR(walk->currSpeed, 0, 1e-4f) << "braked to a stand in 0.2 s";

  completed = 0;
  walk->FollowPath(Corners{Feet()}, [&] { ++completed; }, nullptr);
  walk->currSpeed = 1;
  // With false the last corner is held rather than completed: the path stays active and the
  // callback silent through all thirty calls, while her speed eases down.
  for (int i = 0; i < 30; ++i) walk->ApplyMovement(false);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(walk->isMoveToActive());
  EXPECT_NEAR(walk->currSpeed, 0, 0.02f) << "she slows to a stop on the corner";
}

TEST_F(LocomotionTest, ACornerAboveOrBelowHerByThePointThreeMetreRuleIsNotReached) {
  struct Case {
    float dy;
    bool  reached;
  };
  // Pairs on both sides of 0.3 m, up and down: 0.25 counts as reached, 0.35 does not. The 0.05 m
  // sideways stays within reach, so height alone decides.
  for (const Case c : {Case{0.25f, true}, Case{-0.25f, true}, Case{0.35f, false}, Case{-0.35f, false}}) {
    SCOPED_TRACE(c.dy);
    walk->FollowPath(Corners{Feet() + Vector3(0.05f, c.dy, 0)}, nullptr, nullptr);
    walk->ApplyMovement(true);
    EXPECT_EQ(walk->isMoveToActive(), !c.reached);
    // An unreached corner would otherwise still be her path when the next case begins.
    walk->StopMoveTo();
  }
}

TEST_F(LocomotionTest, FollowPathTakesTheCallersCacheAndRefusesHeldHandsConstraintsFrozenAndNone) {
  LocomotionBehaviors::PathCache cache;
  int started = 0;
  const engine::CallbackKey key = engine::CallbackKey::Tag(this, 1);
  walk->AddOnFollowPathStartCallback(key, [&] { ++started; });
  // The key identifies the callback, so adding it again must not make one path count twice.
  walk->AddOnFollowPathStartCallback(key, [&] { ++started; });  // never twice
  const Vector3 goal = Feet() + Vector3(2, 0, 1);
  walk->FollowPath(Corners{Feet(), goal}, nullptr, &cache);
  EXPECT_EQ(walk->lastPathID, 1);
  EXPECT_EQ(cache.id, 1);
  // The cache gets the last corner as destination, not the first.
  EXPECT_EQ(cache.destination, goal);
  EXPECT_EQ(started, 1);

  // An empty path is a corner at her feet.
  walk->FollowPath(Corners{}, nullptr, &cache);
  ASSERT_TRUE(walk->path().has_value());
  ASSERT_EQ(walk->path()->size(), 1u);
  EXPECT_LT((walk->path()->front() - Feet()).magnitude(), 1e-4f);
  EXPECT_EQ(cache.id, 2);

  // Refusals keep the path, the callback, the counter and the caller's cache.
  int firstCompleted = 0;
  walk->FollowPath(Corners{Feet(), goal}, [&] { ++firstCompleted; }, &cache);
  // Third accepted path; the refusals below are measured against this id and its goal.
  ASSERT_EQ(cache.id, 3);
  // Each case switches its obstacle on, tries a path and switches it off again, so one cause is
  // tested at a time. A null line means the refusal is silent.
  struct Refusal {
    const char* what;
    std::function<void()> on, off;
    const char* line;
  };
  HandholdBehavior* hands = passive().handhold();
  ASSERT_NE(hands, nullptr);
  const Refusal refusals[] = {
      {"a held hand", [&] { hands->rightLimbGrabs = 1; }, [&] { hands->rightLimbGrabs = 0; }, nullptr},
      {"a constraint", [&] { her->RegisterConstraint(); }, [&] { her->UnregisterConstraint(); }, nullptr},
      {"her anchor", [&] { her->anchors.anchorActive = true; }, [&] { her->anchors.anchorActive = false; },
       "Cannot follow path while frozen!"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    engine::LogCapture log;
    r.on();
    // Values no accepted path would give, so any write to the cache by a refused call would show.
    LocomotionBehaviors::PathCache other{-7, Vector3(9, 9, 9)};
    walk->FollowPath(Corners{Feet()}, nullptr, &other);
    r.off();
    EXPECT_EQ(other.id, -7);
    EXPECT_EQ(walk->lastPathID, 3);
    EXPECT_EQ(walk->path()->back(), goal);
    EXPECT_EQ(log.HasLine(r.line ? r.line : ""), r.line != nullptr);
  }
  engine::LogCapture log;
  // No path differs from an empty one: the empty list above became a corner at her feet, while
  // nullopt is refused with a log line.
  walk->FollowPath(std::nullopt, nullptr, &cache);
  EXPECT_TRUE(log.HasLine("Nav path is null!"));
  EXPECT_EQ(walk->lastPathID, 3);
  // One call for each of the three accepted paths; the refusals in between did not reach the start
  // callbacks.
  EXPECT_EQ(started, 3);
  walk->RemoveOnFollowPathStartCallback(key);
  walk->FollowPath(Corners{Feet()}, nullptr, nullptr);
  EXPECT_EQ(started, 3);
}

TEST_F(LocomotionTest, TheDriveSteersTowardTheCornerRampsUpAndSlowsWithinReach) {
  walk->FollowPath(Corners{Feet() + Vector3(3, 0, 0)}, nullptr, nullptr);
  const Vector3 first = DriveOf(true);
  EXPECT_NEAR(walk->targetVelocity.x, 1, 1e-4f);
  EXPECT_NEAR(walk->targetVelocity.z, 0, 1e-4f);
  // She started from zero, so after one step her speed is exactly one step's worth of
  // acceleration.
  EXPECT_NEAR(walk->currSpeed, walk->locomotionInfo.acceleration * her->animationDelta(), 1e-4f);
  // The drive is the speed scaled by how firmly her body is pinned and by the number of physics
  // steps this one stands for.
  EXPECT_NEAR(first.x, walk->currSpeed * her->marionel()->pinWeight * her->lastPhysicsStepMult(), 1e-4f);
  for (int i = 0; i < 100; ++i) walk->ApplyMovement(true);
  EXPECT_FLOAT_EQ(walk->currSpeed, walk->locomotionInfo.maxSpeed);
  // Within the reach radius of a last corner she cannot reach, the ease brings her down.
  walk->FollowPath(Corners{Feet() + Vector3(0, 0, 0.1f)}, nullptr, nullptr);
  // Set by hand after the path, so that a single step shows the easing: slower than 1, but not
  // stopped at once.
  walk->currSpeed = 1;
  walk->ApplyMovement(false);
  EXPECT_NEAR(walk->targetVelocity.z, 1, 1e-4f);
  const float eased = walk->currSpeed;
  EXPECT_LT(eased, 1);
  EXPECT_GT(eased, 0);
}

TEST_F(LocomotionTest, AnAnimationWithoutLegSpeedsKeepsHerWhereSheIs) {
  // The second argument is the animation she changes to. NONE replaces the fixture's leg speeds by
  // zero, so even an active path three metres long yields no drive.
  walk->OnAnimationChange(CompanionAnimations::Animation::NONE, CompanionAnimations::Animation::NONE);
  EXPECT_EQ(walk->locomotionInfo.maxSpeed, 0);
  walk->FollowPath(Corners{Feet() + Vector3(3, 0, 0)}, nullptr, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(DriveOf(true).magnitude(), 0);
  walk->OnAnimationChange(CompanionAnimations::Animation::NONE, CompanionAnimations::Animation::STAND_HAPPY_IDLE1);
  EXPECT_GT(walk->locomotionInfo.maxSpeed, 0);
}

TEST_F(LocomotionTest, APushReplacesTheDriveUntilItEndsAndANewPushStopsTheOld) {
  walk->FollowPath(Corners{Feet() + Vector3(3, 0, 0)}, nullptr, nullptr);
  walk->currSpeed = 1;
  walk->PlayForce(Vector3(0, 0, 0.5f), 0.1f);
  // A copy of the handle still refers to the first push after impulseRoutine is given the second,
  // which is how the test sees the old one stop.
  const engine::RoutineHandle first = walk->impulseRoutine;
  ASSERT_TRUE(first.Running());
  EXPECT_EQ(DriveOf(true).magnitude(), 0) << "no drive while pushed";
  EXPECT_NEAR(walk->targetVelocity.x, 1, 1e-4f) << "steering still updates";
  walk->PlayForce(Vector3(0, 0, 0.5f), 0.1f);
  EXPECT_FALSE(first.Running());
  EXPECT_TRUE(walk->impulseRoutine.Running());
  // Twice the length of the push, so it has ended by itself.
  Run(0.2f);
  EXPECT_FALSE(walk->impulseRoutine.Running());
  EXPECT_GT(DriveOf(true).magnitude(), 0) << "the drive is back";
  // No push at all for a duration of 0.
  walk->PlayForce(Vector3(0, 0, 5), 0);
  Step();
  EXPECT_FALSE(walk->impulseRoutine.Running());
}

TEST_F(LocomotionTest, APushEndsWithHerBody) {
  // Five seconds far outlast the run below, so only the loss of her body can have ended the push.
  // The handle is copied because the behaviour goes with her.
  walk->PlayForce(Vector3(0, 0, 0.1f), 5);
  const engine::RoutineHandle push = walk->impulseRoutine;
  ASSERT_TRUE(push.Running());
  engine::Destroy(her->gameObject());
  her = nullptr;
  Run(0.1f);
  EXPECT_FALSE(push.Running());
}

TEST_F(LocomotionTest, ACallbackThatStartsTheNextPathKeepsIt) {
  const Vector3 next = Feet() + Vector3(2, 0, 0);
  // The callback runs inside ApplyMovement. The finished path must be cleared before the call;
  // clearing it afterwards would wipe out the path the callback has just set.
  walk->FollowPath(Corners{Feet()}, [&] { walk->FollowPath(Corners{next}, nullptr, nullptr); }, nullptr);
  walk->ApplyMovement(true);
  ASSERT_TRUE(walk->isMoveToActive());
  EXPECT_EQ(walk->path()->back(), next);
  EXPECT_EQ(walk->lastPathID, 2);
}

TEST_F(LocomotionTest, WalkableFloorAndTheSynchronousPathAnswerFromTheMesh) {
  // A static block on the walls layer too small and too high to be walked on, and a spot
  // above the ground's edge with nothing under it.
  engine::GameObject* block = engine::GameObject::Create("Block");
  block->SetLayer(Instance::wallsStatic);
  block->transform()->SetPosition(Vector3(4, 1.5f, 4));
  // With its centre at 1.5 m and 0.3 m high, the block has its top at 1.65 m, the height of the
  // query below.
  block->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.3f, 0.3f, 0.3f));
  Step();  // the block joins the physics; the mesh was baked before it and stays as it was

  EXPECT_TRUE(LocomotionBehaviors::isOnWalkableFloor(Vector3(2, 0.1f, 2)));
  // navTest is static and holds the result of the latest query, so it is read before the next one.
  EXPECT_NEAR(LocomotionBehaviors::navTest.position.x, 2, 1e-3f);
  EXPECT_FALSE(LocomotionBehaviors::isOnWalkableFloor(Vector3(4, 1.65f, 4)));
  // The ground here is walkable, as the first query showed, but 0.6 m above it is too far to count
  // as standing on it.
  EXPECT_FALSE(LocomotionBehaviors::isOnWalkableFloor(Vector3(2, 0.6f, 2)));

  const std::optional<Corners> path = walk->GetNavMeshPath(Vector3(3, 0.5f, -2));
  ASSERT_TRUE(path.has_value());
  // Measures the horizontal distance from the last corner to the target at x 3, z -2; the height
  // is left out, since the target hangs above the ground.
  EXPECT_LT(std::hypot(path->back().x - 3, path->back().z + 2), 0.05f);
  struct Failure {
    Vector3                target;
    std::optional<Vector3> source;
    const char*            line;
  };
  // One case for each stage. The ground ends 10 m from its middle, so x 15 has nothing below it.
  // Above the block the ray hits, but no mesh is near. The last target is the one that just
  // succeeded, so the source 3 m up must be what fails.
  const Failure failures[] = {
      {Vector3(15, 0.5f, 0), std::nullopt, "Could not hit raycast for targetPosition"},
      {Vector3(4, 1.8f, 4), std::nullopt, "No nearest target sample found "},
      {Vector3(3, 0.5f, -2), Vector3(0, 3, 0), "No nearest wendrel nav position found"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.line);
    engine::LogCapture log;
    EXPECT_FALSE(walk->GetNavMeshPath(f.target, f.source).has_value());
    EXPECT_TRUE(log.HasLine(f.line));
  }
}

}  // namespace
}  // namespace quom::test
