#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "core/foundations/Instance.h"
#include "engine/nav/Navigation.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Her task tree walking her over the mesh: planned by the search, walked by the walking job.
class WalkTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    // A wall across her way, from x -6 to 2 at z 2; the way round is past its end at x 2.
    engine::GameObject* wall = engine::GameObject::Create("Wall");
    wall->SetLayer(Instance::wallsStatic);
    wall->transform()->SetPosition(Vector3(-2, 1, 2));
    wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(8, 2, 0.3f));
    Run(0.5f);  // the director bakes at its first frame, the wall with the ground
  }
};

TEST_F(WalkTest, SheWalksTheCornersRoundAWallToTheSpotAndHerSummarySaysSo) {
  const Vector3 spot(-1, 0, 4);
  engine::LogCapture log;
  auto walk = tree().Make<AutonomyMoveTo>("wait at command", [&](TaskTarget& t) { t.SetTargetPosition(spot); }, 0.2f);
  bool reached = false, crossed = false;
  walk->onSuccess.Add([&] { reached = true; });
  tree().SetAutonomy(walk);
  for (int i = 0; i < 1000 && !reached; ++i) {
    Step();
    const Vector3 at = her->floorPos();
    if (at.x < 2 && std::abs(at.z - 2) < 0.15f) crossed = true;
  }
  ASSERT_TRUE(reached);
  EXPECT_FALSE(crossed) << "she went round the wall, not through it";
  const Vector3 at = her->floorPos();
  // Her standing point lies 0.2 m from the spot, and she stands within 0.15 m of it.
  EXPECT_LT(std::hypot(at.x - spot.x, at.z - spot.z), 0.35f);
  const LocomotionBehaviors* legs = her->locomotion();
  EXPECT_GE(legs->lastPathCorners, 3) << "a corner at the wall's end at least";
  EXPECT_EQ(legs->searchesNoPath, 0);
  const std::string summary = BehavioursSummary(*her);
  EXPECT_NE(summary.find(", path corners " + std::to_string(legs->lastPathCorners) + ", searches " +
                         std::to_string(legs->searches) + " (no path 0), on mesh yes"),
            std::string::npos)
      << summary;
}

TEST_F(WalkTest, ASpotSheCannotReachFailsTheTaskAfterItsSearch) {
  engine::GameObject* island = engine::GameObject::Create("Island");
  island->SetLayer(Instance::wallsStatic);
  island->transform()->SetPosition(Vector3(0, -0.5f, 30));
  island->AddComponent<engine::BoxCollider>()->SetSize(Vector3(6, 1, 6));
  engine::NavMeshBuildSettings agent;
  ASSERT_TRUE(engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), agent));
  engine::NavMesh::BakeScene(Instance::wallsMask, agent);
  engine::LogCapture log;
  auto walk = tree().Make<AutonomyMoveTo>("far", [](TaskTarget& t) { t.SetTargetPosition(Vector3(0, 0, 30)); }, 0.2f);
  bool failed = false;
  walk->onFail.Add([&] { failed = true; });
  tree().SetAutonomy(walk);
  for (int i = 0; i < 100 && !failed; ++i) Step();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.HasLine("[MoveTo] No Path for far"));
  EXPECT_EQ(her->locomotion()->searchesNoPath, 1);
  EXPECT_NE(BehavioursSummary(*her).find("(no path 1)"), std::string::npos);
}

}  // namespace
}  // namespace quom::test
