// The helpers that query the physics world: padded raycasts, collider bounds, the sphere
// finder, and the layer set-up from the game's table and settings file.
#include "FoundationsTestKit.h"

#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/physics/Physics.h"

namespace quom::test {

// Empty marker: the sphere finder looks for it by type and the test compares the pointer it gets
// back.
class SphereProbe : public engine::Component {};

namespace {

using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Vector3;

// Cases place colliders, call Step, then query through GamePhysics or Tools. The last hit is kept
// in GamePhysics statics and the layer matrix in Physics statics, so both outlive a single call
// and the set-up and tear-down have to reset them.
class PhysicsHelpersTest : public FoundationsTest {
protected:
  void SetUp() override {
    FoundationsTest::SetUp();
    // The settings are static and not part of the new world, so changes made by an earlier test
    // would still be in force here.
    Physics::ResetSettings();
  }
  void TearDown() override {
    FoundationsTest::TearDown();
    // Undoes what the layer test does to the collision matrix before other suites run in this
    // process.
    Physics::ResetSettings();
  }
  // A floor whose top face is at y = 0.
  GameObject* Floor(int layer) {
    GameObject* go = GameObject::Create("Floor");
    // The unit box is scaled to 20 x 1 x 20, so with its centre at -0.5 it reaches from y = -1 up
    // to 0.
    go->transform()->SetPosition({0, -0.5f, 0});
    go->transform()->SetLocalScale({20, 1, 20});
    go->SetLayer(layer);
    go->AddComponent<engine::BoxCollider>();
    return go;
  }
  // One frame of exactly one fixed step. Cases with colliders call it after placing them and
  // before the first query, so the physics world has taken in their final poses.
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }
};

TEST_F(PhysicsHelpersTest, RaycastPosIsPushedOffTheSurfaceByThePadding) {
  Floor(Instance::wallsStatic);
  Step();
  // The ray from y = 2 meets the floor at (1, 0, 1); the padding of 0.05 lifts the returned
  // position to (1, 0.05, 1).
  const auto pos = GamePhysics::getRaycastPos({1, 2, 1}, Vector3::down(), 5, Instance::wallsMask,
                                              QueryTriggerInteraction::Ignore, 0.05f);
  ASSERT_TRUE(pos);
  EXPECT_TRUE(engine::Approximately(*pos, {1, 0.05f, 1}, 1e-4f));
  EXPECT_NEAR(GamePhysics::result().point.y, 0.0f, 1e-4f);  // the shared hit keeps the surface point
  EXPECT_EQ(GamePhysics::result().collider->gameObject()->name(), "Floor");

  // Unlike getRaycastPos, this one answers with a bool and leaves the padded hit in testHit, so
  // read it before the next raycast.
  ASSERT_TRUE(GamePhysics::GetRaycastInfo({1, 2, 1}, Vector3::down(), 5, Instance::wallsMask,
                                          QueryTriggerInteraction::Ignore, 0.05f));
  EXPECT_NEAR(GamePhysics::testHit.point.y, 0.05f, 1e-4f);  // here the hit record itself moves
  EXPECT_TRUE(engine::Approximately(GamePhysics::testHit.normal, Vector3::up(), 1e-4f));
}

TEST_F(PhysicsHelpersTest, RaycastMissesOnMaskLengthAndIgnoredTriggers) {
  Floor(Instance::wallsStatic);
  GameObject* region = GameObject::Create("Region");
  // The trigger box spans y 0.5 to 1.5, above the floor and in the path of the rays below.
  region->transform()->SetPosition({0, 1, 0});
  region->SetLayer(Instance::regionLayer);
  region->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  Step();
  // Each miss has a single cause. Here the ray is long enough and triggers count, but neither
  // object is on a layer of itemsMask.
  EXPECT_FALSE(GamePhysics::getRaycastPos({0, 2, 0}, Vector3::down(), 5, Instance::itemsMask,
                                          QueryTriggerInteraction::Collide, 0));
  // The mask fits the floor, but a ray of length 1 from y = 2 ends at y = 1.
  EXPECT_FALSE(GamePhysics::getRaycastPos({0, 2, 0}, Vector3::down(), 1.0f, Instance::wallsMask,
                                          QueryTriggerInteraction::Collide, 0));
  EXPECT_FALSE(GamePhysics::GetRaycastInfo({0, 3, 0}, Vector3::down(), 5, Instance::regionMask,
                                           QueryTriggerInteraction::Ignore, 0));
  // Same ray and mask as the call before; only the trigger setting differs, which proves it caused
  // that miss.
  EXPECT_TRUE(GamePhysics::GetRaycastInfo({0, 3, 0}, Vector3::down(), 5, Instance::regionMask,
                                          QueryTriggerInteraction::Collide, 0));
}

TEST_F(PhysicsHelpersTest, BoundsCoverTheObjectsOwnCollidersOnly) {
  GameObject* pot = GameObject::Create("Pot");
  pot->transform()->SetPosition({2, 1, 0});
  pot->AddComponent<engine::BoxCollider>();  // unit cube around (2, 1, 0)
  auto* lid = pot->AddComponent<engine::SphereCollider>();
  lid->SetCenter({0, 1, 0});
  lid->SetRadius(0.25f);
  GameObject* handle = GameObject::Create("Handle", pot->transform());
  handle->transform()->SetLocalPosition({5, 0, 0});
  handle->AddComponent<engine::BoxCollider>();  // a child: not counted
  Step();
  // The box covers y 0.5 to 1.5 and the sphere, centred at y = 2, reaches 2.25. The union grown by
  // 0.1 on each side gives 0.4 to 2.35. Counting the child at x = 7 would push the maximum x past
  // 7.
  const engine::Bounds b = Tools::CalculateCenterAndBoundingHeight(pot, 0.1f);
  EXPECT_TRUE(engine::Approximately(b.min(), {1.4f, 0.4f, -0.6f}, 1e-3f));
  EXPECT_TRUE(engine::Approximately(b.max(), {2.6f, 2.35f, 0.6f}, 1e-3f));

  engine::LogCapture log;
  const engine::Bounds none = Tools::CalculateCenterAndBoundingHeight(GameObject::Create("Empty"), 0.1f);
  // Without a collider the padding is not applied either: the extents are exactly zero, so a
  // caller can tell this case apart.
  EXPECT_EQ(none.extents, Vector3::zero());
  EXPECT_TRUE(log.Contains("has no collider"));
}

TEST_F(PhysicsHelpersTest, SphereFinderReturnsTheFirstColliderWithTheComponentAbove) {
  GameObject* owner = GameObject::Create("Owner");
  SphereProbe* probe = owner->AddComponent<SphereProbe>();
  // The collider sits on the child and the component on its parent, so the finder has to climb
  // from the collider it hits.
  GameObject* part = GameObject::Create("Part", owner->transform());
  part->SetLayer(Instance::itemsLayer);
  part->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  // A second collider at the same spot with no SphereProbe above it: it must be passed over,
  // whichever of the two the query reports first.
  GameObject* stranger = GameObject::Create("Stranger");
  stranger->SetLayer(Instance::itemsLayer);
  stranger->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  Step();
  EXPECT_EQ(Tools::FindClosestToSphere<SphereProbe>({0, 0, 0}, 1, Instance::itemsMask,
                                                    QueryTriggerInteraction::Ignore),
            probe);
  EXPECT_EQ(Tools::FindClosestToSphere<SphereProbe>({0, 0, 0}, 1, Instance::regionMask,
                                                    QueryTriggerInteraction::Ignore),
            nullptr);
  // The mask ~0 admits every layer, so only the distance can cause this miss.
  EXPECT_EQ(Tools::FindClosestToSphere<SphereProbe>({9, 9, 9}, 1, ~0, QueryTriggerInteraction::Ignore), nullptr);
}

TEST_F(PhysicsHelpersTest, ApplyPhysicsLayersNamesLayersAndSetsTheMatrix) {
  ASSERT_TRUE(Instance::ApplyPhysicsLayers(std::string(QUOM_SOURCE_DIR) + "/content/settings/physics_layers.json"));
  EXPECT_EQ(engine::LayerMask::NameToLayer("characterMovement"), Instance::characterMovementLayer);
  EXPECT_EQ(engine::LayerMask::LayerToName(Instance::waterLayer), "water");
  // Masks built from the applied names must equal the constants in Instance; renaming or
  // renumbering a layer on one side alone breaks this.
  EXPECT_EQ(engine::LayerMask::GetMask({"bodyPartItems", "items"}), Instance::visionMask);
  EXPECT_EQ(engine::LayerMask::GetMask({"wallsStatic", "wallsStaticForCompanionOnly"}), Instance::wallsMask);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Instance::heldItemsLayer, Instance::playerMovementLayer));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Instance::noneLayer, Instance::noneLayer));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Instance::itemsLayer, Instance::wallsStatic));

  // Applying again starts from a clean matrix: a pair dropped from the file collides again.
  Physics::IgnoreLayerCollision(Instance::itemsLayer, Instance::wallsStatic, true);
  engine::LogCapture log;
  // A missing file makes the call return false, but only after the names are set and the matrix is
  // cleared, so the pair ignored just above collides again.
  EXPECT_FALSE(Instance::ApplyPhysicsLayers("/nonexistent/physics_layers.json"));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Instance::itemsLayer, Instance::wallsStatic));
  EXPECT_EQ(engine::LayerMask::NameToLayer("items"), Instance::itemsLayer);  // names still set
}

}  // namespace
}  // namespace quom::test
