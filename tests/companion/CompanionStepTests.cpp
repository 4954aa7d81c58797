// Her physics step: which steps a level of detail simulates, what a skipped step leaves out,
// the smoothed speed, root follow, floor point, teleports and dirt.
#include <gtest/gtest.h>

#include "companion/CompanionTestKit.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/items/Footsteps.h"
#include "engine/animation/Animator.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Calls the parts of her physics step one by one, so that a test can set the state before each.
// FixedUpdateLOD turns the camera distance into a level; FixedUpdateAnimation then decides from
// level, balance, id and lowLODstep whether to simulate, and leaves 0 in lastPhysicsStepMult for a
// skipped step. Bare companions are enough for levels, step patterns and speed. The tests of body,
// teleports and dirt build her from the template, and those that need her body settled run some
// frames on a floor first.
class CompanionStepTest : public CompanionContentTest {
protected:
  void SetUp() override {
    // The base goes first: it resets the process state and creates the world in which the director
    // is made.
    CompanionContentTest::SetUp();
    director = test::MakeDirector();
  }
  // A companion without animator or body: her floor point is her own position.
  Companion* Bare(const Vector3& at = Vector3()) {
    engine::GameObject* go = engine::GameObject::Create("Bare");
    // Placed before the component is added, so she starts at this position and not at the origin.
    go->transform()->SetPosition(at);
    return go->AddComponent<Companion>();
  }
  Companion* FromTemplate(const Vector3& at = Vector3()) {
    return SpawnCompanion(at);
  }
  void Floor() {
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    // The box is 1 m high, so a centre at -0.5 puts its top at y 0.
    floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(20, 1, 20));
  }
  engine::Camera* Camera(const Vector3& at) {
    engine::GameObject* cam = engine::GameObject::Create("Camera");
    cam->transform()->SetPosition(at);
    director->mainCamera = engine::Ref<engine::Camera>(cam->AddComponent<engine::Camera>());
    return director->mainCamera.Get();
  }
  void Run(float seconds) {
    // The small margin keeps rounding in the summed time from adding a frame: 0.5 s is 25 frames.
    for (float t = 0; t < seconds - 1e-4f; t += 0.02f) world->StepFrame(0.02f);
  }
  GameDirector* director = nullptr;
};

TEST_F(CompanionStepTest, TheLevelOfDetailComesFromTheSquaredCameraDistanceAndAPreviewStaysNear) {
  struct Case {
    float d2;
    int   level;
  };
  // The limits belong to the farther level: 200 is already level 1 and 500 level 2, which is about
  // 14.1 m and 22.4 m.
  for (const Case& k : std::vector<Case>{{0, 0}, {199.9f, 0}, {200, 1}, {499.9f, 1}, {500, 2}, {1e6f, 2}})
    EXPECT_EQ(Companion::LevelForSqrDistance(k.d2), k.level) << k.d2;

  Camera(Vector3(0, 0, 0));
  Companion* c = Bare(Vector3(0, 0, 30));
  c->FixedUpdateLOD();
  EXPECT_EQ(c->lodLevel(), 2);
  // The camera stays 30 m away, so it is the preview alone that brings her back to level 0.
  c->previewMode = true;
  c->FixedUpdateLOD();
  EXPECT_EQ(c->lodLevel(), 0);
}

// Which of eight steps are simulated, by id, level and balance.
TEST_F(CompanionStepTest, FarBalancedCompanionsSimulateEverySecondOrFourthStepSpreadByTheirIds) {
  Camera(Vector3(0, 0, 0));
  // The ids follow the order of creation in a fresh process state. 30 m squared is 900 and gives
  // level 2, 18 m squared is 324 and gives level 1.
  Companion* id0 = Bare(Vector3(0, 0, 30));
  Companion* id1 = Bare(Vector3(0, 0, 18));
  Companion* id2 = Bare(Vector3(0, 0, 30));
  ASSERT_EQ(id1->companionID(), 1);
  for (Companion* c : {id0, id1, id2}) c->FixedUpdateAnimation();  // her first idle starts: a change
  struct Case {
    Companion*  c;
    bool        balanced;
    std::string pattern;  // s = 0..7: 'x' simulated
  };
  // In these rows a step is simulated when s and the id leave the same remainder after division by
  // the multiplier: 2 at level 1, 4 at level 2, and 1 without balance. Companions with different
  // ids thus spread their work over different steps.
  const std::vector<Case> cases = {
      {id0, true, "x...x..."},   // level 2, id 0: s divisible by 4
      {id1, true, ".x.x.x.x"},   // level 1, id 1: odd s
      {id2, true, "..x...x."},   // level 2, id 2
      {id2, false, "xxxxxxxx"},  // falling: every step
  };
  for (const Case& k : cases) {
    k.c->FixedUpdateLOD();
    k.c->hasBalance = k.balanced;
    // Sets her counter to match s; the update counts it on from there, and a leftover value would
    // shift the pattern.
    k.c->lowLODstep = 0;
    std::string seen;
    for (int s = 0; s < 8; ++s) {
      k.c->FixedUpdateAnimation();
      seen += k.c->lastPhysicsStepMult() > 0 ? 'x' : '.';
      if (k.c->lastPhysicsStepMult() > 0) {
        // The animation catches up the steps it skipped.
        EXPECT_FLOAT_EQ(k.c->animationDelta(), 0.02f * float(Companion::StepMultiplier(k.c->lodLevel(), k.balanced)));
      }
    }
    EXPECT_EQ(seen, k.pattern) << k.c->companionID() << " level " << k.c->lodLevel();
  }
  id0->animationSpeed = 0.5f;
  // Step 0 is one that id 0 simulates. On a skipped step there would be no new delta to check.
  id0->lowLODstep     = 0;
  id0->hasBalance     = true;
  id0->FixedUpdateAnimation();
  // The speed scales the time that is caught up: four steps of 0.02 s at half speed make 0.04 s.
  EXPECT_FLOAT_EQ(id0->animationDelta(), 4 * 0.02f * 0.5f);
}

TEST_F(CompanionStepTest, ASkippedStepRunsTheLateHooksButNotTheAnimatorTheBodyOrTheTaskTick) {
  Floor();
  Companion* c = FromTemplate();
  ASSERT_TRUE(c);
  Run(0.5f);
  ASSERT_NE(c->marionel(), nullptr);
  // Measured from where she stands after settling, so the squared distance is 900 whatever she
  // moved meanwhile.
  Camera(c->floorPos() + Vector3(0, 0, 30));  // level 2
  c->FixedUpdateLOD();
  ASSERT_EQ(c->lodLevel(), 2);
  int fixed = 0, late = 0;
  c->onFixedUpdate.Add([&] { ++fixed; });
  c->onLateUpdate.Add([&] { ++late; });
  c->lowLODstep = 1;  // id 0: steps 1..3 are skipped
  // The layer time and the muscle target are taken before the skipped step and compared exactly
  // after it, because neither may change.
  const float torso = c->GetLayerAnimNormTime(1);
  const Vector3 chest = c->marionel()->muscles[1].targetAnimatedPosition;
  c->FixedUpdateAnimation();
  EXPECT_EQ(c->lastPhysicsStepMult(), 0);
  EXPECT_EQ(fixed, 0);
  EXPECT_EQ(late, 1);
  EXPECT_FLOAT_EQ(c->GetLayerAnimNormTime(1), torso);
  EXPECT_EQ(c->marionel()->muscles[1].targetAnimatedPosition, chest);  // the body read nothing new
  // Step 4 is the next turn of id 0, and its multiplier of 4 covers the three skipped steps as
  // well as its own.
  c->lowLODstep = 4;
  c->FixedUpdateAnimation();
  EXPECT_EQ(c->lastPhysicsStepMult(), 4);
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(late, 2);
  EXPECT_GT(c->GetLayerAnimNormTime(1), torso);
}

TEST_F(CompanionStepTest, TheSmoothedSpeedRampsOverFourSamplesToTheFloorSpeed) {
  Companion* c = Bare();
  c->ClearSpeedHistory();
  const float s = 1.4f;  // 1 m/s along x, times the speed-to-animation factor
  std::vector<float> xs;
  for (int i = 1; i <= 300; ++i) {
    // Writes the floor position by hand in place of a moving body: 0.02 m per step of 0.02 s is 1
    // m/s.
    c->lastFloorPos = Vector3(0.02f * float(i), 0, 0);
    xs.push_back(c->CalculateSmoothSpeed().x);
  }
  EXPECT_NEAR(xs[0], 0, 1e-5f);
  EXPECT_NEAR(xs[1], 0, 1e-5f);
  // The first two samples are still zero and the third gives an eighth of the full value, 0.175.
  EXPECT_NEAR(xs[2], s / 8, 1e-4f);
  // The floor position is the same as in the last round of the loop, yet the smoothed value holds
  // at full speed.
  const Vector3 settled = c->CalculateSmoothSpeed();
  EXPECT_NEAR(settled.x, s, 1e-3f);
  EXPECT_NEAR(settled.y, 0, 1e-5f);
  // z is 2.4 although nothing moved along z, so it must not be read as a velocity on that axis.
  EXPECT_NEAR(settled.z, s + 1, 1e-3f);
}

TEST_F(CompanionStepTest, HerRootFollowsThePelvisBodyAndHerFloorIsBetweenHerFeetAndRoot) {
  Floor();
  Companion* c = FromTemplate();
  ASSERT_TRUE(c);
  Run(0.5f);
  Marionel* body = c->marionel();
  ASSERT_NE(body, nullptr);
  engine::Rigidbody* pelvis = c->spine1RigidBody();
  // Moves the body without its animated target, which leaves a gap of 0.3 m for the root to close.
  pelvis->SetPosition(pelvis->position() + Vector3(0.3f, 0, 0));
  c->UpdateRootTransform();
  EXPECT_LT((body->muscles[0].target->position() - pelvis->position()).magnitude(), 1e-4f);

  const Vector3 l = body->muscles[12].rigidbody->position(), r = body->muscles[15].rigidbody->position();
  const Vector3 a = c->anchor()->position();
  const Vector3 floor = c->CalculateCurrentFloorPosition();
  // Across the ground the floor point is the mean of both feet and the root, but its height comes
  // from the feet alone, so a raised root does not lift it.
  EXPECT_NEAR(floor.x, (l.x + r.x + a.x) / 3, 1e-5f);
  EXPECT_NEAR(floor.y, (l.y + r.y) / 2, 1e-5f);
  EXPECT_NEAR(floor.z, (l.z + r.z + a.z) / 3, 1e-5f);

  // A root anchor or a preview holds her root where it is.
  const Vector3 held = c->anchor()->position();
  pelvis->SetPosition(pelvis->position() + Vector3(0.3f, 0, 0));
  // Each flag is tried alone and cleared at the end of its round. The pelvis stays 0.3 m off
  // throughout, so a root that was not held would move.
  for (bool* hold : {&c->anchors.anchorActive, &c->previewMode}) {
    *hold = true;
    c->UpdateRootTransform();
    EXPECT_EQ(c->anchor()->position(), held);
    *hold = false;
  }
}

TEST_F(CompanionStepTest, TeleportsPutHerBodyAtThePlaceStillAndTheSpawnPutsHerPelvisOnThePoint) {
  Floor();
  Companion* c = FromTemplate();
  ASSERT_TRUE(c);
  Run(0.5f);
  Marionel* body = c->marionel();
  ASSERT_NE(body, nullptr);
  // Gives every body part a speed, since the check for rest after the teleport would prove nothing
  // on a body already still.
  for (Muscle& m : body->muscles) m.rigidbody->SetVelocity(Vector3(1, 2, 3));
  const Vector3 to(3, 0, 2);
  c->Teleport(to, engine::Quaternion::Euler(0, 90, 0));
  // Read with no step in between, so Teleport has to refresh the floor position itself.
  EXPECT_LT((c->floorPos() - to).magnitude(), 0.15f);
  for (const Muscle& m : body->muscles) EXPECT_EQ(m.rigidbody->velocity(), Vector3()) << m.name;
  Run(0.5f);
  // The height is left out, as this checks that she does not drift sideways once physics runs
  // again.
  EXPECT_LT((Vector3(c->floorPos().x, 0, c->floorPos().z) - to).magnitude(), 0.15f);

  // This point is for her pelvis, hence the height of 1, whereas Teleport above takes a point on
  // the floor.
  const Vector3 spawn(-2, 1, -2);
  c->TeleportToSpawn(spawn, engine::Quaternion::identity());
  EXPECT_LT((body->muscles[0].target->position() - spawn).magnitude(), 1e-4f);
  EXPECT_LT((c->spine1RigidBody()->position() - spawn).magnitude(), 1e-3f);
}

TEST_F(CompanionStepTest, FootstepsOnDirtOrInWaterDirtyHerUpToTheFullLevel) {
  Companion* c = FromTemplate();
  ASSERT_TRUE(c);
  auto* steps = c->gameObject()->AddComponent<FootstepInfo>();
  c->m_footstepInfo = engine::Ref<FootstepInfo>(steps);
  // Fetches the value from the material at each call, so it shows what the last change of dirt
  // wrote there.
  auto dirtOnMaterial = [&] {
    return c->gameObject()->GetComponent<engine::SkinnedMeshRenderer>()->materials()[0]->GetFloat(
        engine::Shader::PropertyToID("_Dirt"));
  };
  using T = FootstepInfo::Type;
  struct Case {
    T     type;
    float dirt;
  };
  // The expected values are running totals: the hard floors add nothing, dirt adds 0.0001, and
  // water adds the same again to reach 0.0002.
  for (const Case& k : std::vector<Case>{{T::WOOD, 0}, {T::TILE, 0}, {T::STONE, 0}, {T::STONE_WET, 0},
                                         {T::DIRT, 0.0001f}, {T::WATER, 0.0002f}}) {
    steps->m_currentType = k.type;
    c->OnFootstep();
    EXPECT_NEAR(c->dirt(), k.dirt, 1e-7f) << engine::EnumName(k.type);
  }
  // The material receives the level times 0.05, here 0.00001, so the full level of 1 shows as
  // 0.05.
  EXPECT_NEAR(dirtOnMaterial(), 0.05f * 0.0002f, 1e-8f);
  // Amounts far outside the range show the clamping: 5 stops at 1, and -9 from there stops at 0.
  c->IncreaseDirt(5);
  EXPECT_EQ(c->dirt(), 1);
  EXPECT_FLOAT_EQ(dirtOnMaterial(), 0.05f);
  c->IncreaseDirt(-9);
  EXPECT_EQ(c->dirt(), 0);
}

}  // namespace
}  // namespace quom::test
