#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "props/fixtures/SlidingDoor.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyOpenSlidingDoor.h"
#include "core/foundations/Instance.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/nav/Navigation.h"

namespace quom::test {
namespace {

using engine::Vector3;

TEST(SlidingDoorUnits, TheSlideGoesOneUnitTheWayWithMoreRoomDownOnATieAndStartsSnappedAtTheEnds) {
  struct Case { float unit, unitsMin, unitsMax, start, target; };
  const Case cases[] = {
      {1, 1, 1, 1, 0},            // at its right end: down, the only room
      {0, 1, 1, 0, -1},           // room both ways: down on the tie
      {0, 0, 1, 0, 1},            // nothing to the left
      {0.98f, 1, 1, 1, 0},        // near the right end it counts as there
      {0.4f, 0.5f, 2, 0.4f, 1.4f}, // mid-travel: as it stands, up has more room
      {2.5f, 1, 3, 2.5f, 1.5f},   // 2.5 rounds to 2 (halves to even), not an end
  };
  for (const Case& c : cases) {
    const float start = AutonomyOpenSlidingDoor::CalculateStartingDoorUnit(c.unit, c.unitsMin, c.unitsMax);
    EXPECT_FLOAT_EQ(start, c.start) << c.unit;
    EXPECT_FLOAT_EQ(AutonomyOpenSlidingDoor::CalculateTargetDoorUnit(start, c.unitsMin, c.unitsMax), c.target) << c.unit;
  }
}

// A fence across z 3 with a doorway from x -0.5 to 0.5, closed by a panel that slides one
// width to the right; she starts south of it.
class SlidingDoorTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    for (const float x : {-3.5f, 3.5f}) {
      engine::GameObject* fence = engine::GameObject::Create("Fence");
      fence->SetLayer(Instance::wallsStatic);
      fence->transform()->SetPosition(Vector3(x, 0.5f, 3));
      fence->AddComponent<engine::BoxCollider>()->SetSize(Vector3(6, 1, 0.2f));
    }
    door = MakeDoor(Vector3(-0.5f, 0.62f, 2.85f));
    Run(0.5f);  // the director bakes at its first frame
  }
  SlidingDoor* MakeDoor(const Vector3& at) {
    engine::GameObject* panel = engine::GameObject::Create("Panel");
    panel->SetLayer(Instance::itemsLayer);
    panel->transform()->SetPosition(at);
    auto* box = panel->AddComponent<engine::BoxCollider>();
    box->SetSize(Vector3(1, 1.2f, 0.06f));
    box->SetCenter(Vector3(0.5f, 0, 0));
    auto* body = panel->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    body->SetMass(5);
    SlidingDoor* d = panel->AddComponent<SlidingDoor>();
    d->unitsMin = 0;
    return d;
  }
  // Sends her to the spot behind the door; true once the walk there succeeded.
  bool WalkThrough(const Vector3& spot, const std::function<void()>& eachStep = {}, int limit = 2500) {
    auto walk = tree().Make<AutonomyMoveTo>("wait at command", [spot](TaskTarget& t) { t.SetTargetPosition(spot); }, 0.2f);
    bool done = false;
    walk->onSuccess.Add([&] { done = true; });
    walk->onFail.Add([&] { failedWalk = true; });
    tree().SetAutonomy(walk);
    StepUntil([&] {
      if (eachStep) eachStep();
      return done || failedWalk;
    }, limit);
    return done;
  }

  SlidingDoor* door = nullptr;
  bool         failedWalk = false;
};

TEST_F(SlidingDoorTest, SheQueuesWalksToThePanelSlidesItOneUnitAndWalksThrough) {
  engine::LogCapture log;
  const Vector3 spot(0, 0, 4.5f);
  // The passage goes in front of her tree, between two waits for an idle.
  std::vector<std::string> queued;
  std::string requirement, waiting;
  ASSERT_TRUE(WalkThrough(spot, [&] {
    if (!queued.empty() || tree().queue().size() < 4) return;
    for (const auto& task : tree().queue()) queued.push_back(task->name);
    if (auto* pass = dynamic_cast<AutonomyOpenSlidingDoor*>(tree().queue()[1].get())) {
      requirement = pass->GetRequirement(0)->name;
      waiting     = pass->GetRequirement(0)->GetPassive(0)->name;
    }
  }));
  EXPECT_EQ(queued, (std::vector<std::string>{"wait to idle out", "wait at command sliding door", "wait to idle in",
                                               "wait at command"}));
  EXPECT_EQ(requirement, "wait at command sliding door filter use");
  EXPECT_EQ(waiting, "wait at command sliding door wait away from door");
  for (const char* task : {"wait at command sliding door", "wait at command sliding door move to",
                           "wait at command sliding door play anim ", "wait to idle in"})
    EXPECT_TRUE(log.Contains(std::string("Registered ") + task + "  ")) << task;
  EXPECT_LT(AutonomyMoveTo::GetFlatSqDist(her->floorPos(), spot), 0.35f * 0.35f);
  EXPECT_GT(door->GetUnitDistanceFromStart(), 0.7f) << "slid toward larger units, the only way it can";
  EXPECT_TRUE(log.Contains("[SlidingDoor stand-in] Panel slides toward larger units"));
  EXPECT_LE(door->GetUnitDistanceFromStart(), 1.01f) << "within its track";
  const std::string summary = BehavioursSummary(*her);
  EXPECT_NE(summary.find("(failed 0), door passages 1"), std::string::npos) << summary;
  EXPECT_EQ(door->filterUse()->owner(), nullptr) << "her turn at the door ends with the passage";
}

TEST_F(SlidingDoorTest, APassageThatCannotSlideTheDoorFailsTheWalkThatFoundItOnce) {
  struct Case { const char* why; bool handsFull; bool jammed; const char* line; };
  const Case cases[] = {{"both hands full", true, false, "no free hand to slide the door"},
                        {"a jammed panel", false, true, "the panel has not moved for 1 s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    engine::LogCapture log;
    door->GetComponent<engine::Rigidbody>()->SetIsKinematic(c.jammed);
    door->m_stuckSeconds = 1;
    for (HandState* hand : {her->rightHandState(), her->leftHandState()})
      hand->holdType = c.handsFull ? HoldType::GHOST : HoldType::NULL_;
    failedWalk = false;
    EXPECT_FALSE(WalkThrough(Vector3(0, 0, 4.5f)));
    EXPECT_TRUE(failedWalk);
    EXPECT_TRUE(log.Contains(c.line));
    EXPECT_EQ(log.Count("[MoveTo] wait at command fails: the passage of Panel failed"), 1u);
    EXPECT_EQ(log.Count("Registered wait at command sliding door  "), 1u) << "found once, not again without end";
  }
}

TEST_F(SlidingDoorTest, NoPassageForACornerOnHerSideAndSuccessAtOnceFromTheFarSide) {
  engine::LogCapture log;
  // A spot on her side: the door is never in the way.
  ASSERT_TRUE(WalkThrough(her->floorPos() + Vector3(1.5f, 0, 1)));
  EXPECT_FALSE(log.Contains("sliding door"));
  // A passage made while she stands on the far side already succeeds once it is her turn.
  her->Teleport(Vector3(0, 0, 4), engine::Quaternion::identity());
  Run(0.5f);
  ASSERT_GT(her->floorPos().z, 3.5f);
  auto walk = tree().Make<AutonomyMoveTo>("walk", [](TaskTarget& t) { t.SetTargetPosition(Vector3(0, 0, 5)); }, 0.2f);
  auto pass = tree().Make<AutonomyOpenSlidingDoor>("pass", Vector3(0, 0, 5), door, walk.get());
  EXPECT_EQ(walk->ignoreSlidingDoors->size(), 1u);
  bool passed = false;
  pass->onSuccess.Add([&] { passed = true; });
  tree().SetAutonomy(pass);
  StepUntil([&] { return passed; }, 10);
  EXPECT_TRUE(passed);
  EXPECT_TRUE(walk->ignoreSlidingDoors->empty()) << "the door leaves the ignore list with the passage";
}

TEST_F(SlidingDoorTest, UnitsAreWidthsFromTheStartSignedAlongTheRightAxisAndTheStartUnitShiftsThePanelOnce) {
  EXPECT_FLOAT_EQ(door->GetUnitDistanceFromStart(door->startPos()), 0);
  EXPECT_FLOAT_EQ(door->GetUnitDistanceFromStart(door->startPos() - Vector3(1.5f, 0, 0)), -1.5f);
  SlidingDoor* shifted = MakeDoor(Vector3(4, 0.62f, 8));
  shifted->m_width  = 0.9f;
  shifted->startUnit = 1;
  Run(0.1f);
  EXPECT_NEAR(shifted->transform()->position().x, 4.9f, 1e-3f);
  EXPECT_NEAR(shifted->GetUnitPosition(0).x, 4, 1e-5f);
  EXPECT_NEAR(shifted->GetUnitDistanceFromStart(), 1, 1e-3f);
  // A panel placed before its first frame (a restored slide) is not shifted on top of it.
  SlidingDoor* restored = MakeDoor(Vector3(4, 0.62f, 12));
  restored->m_width   = 0.9f;
  restored->startUnit = 1;
  restored->PlaceAtUnit(0.5f);
  Run(0.1f);
  EXPECT_NEAR(restored->GetUnitDistanceFromStart(), 0.5f, 1e-3f);
}

}  // namespace
}  // namespace quom::test
