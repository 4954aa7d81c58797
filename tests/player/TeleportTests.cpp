// Teleporting in VR: the arc from the movement hand, the target test and the fade.

#include <string>

#include "PlayerTestKit.h"
#include "core/foundations/Instance.h"
#include "core/items/FingerAnimator.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "player/PauseMenu.h"

using namespace quom;
using namespace quom::test;
using engine::Quaternion;
using engine::Vector3;

namespace {

struct TeleportTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    engine::GameObject* arc = engine::GameObject::Create("Arc", player->transform());
    player->teleportMF = arc->AddComponent<engine::MeshFilter>();
    player->teleportMR = arc->AddComponent<engine::MeshRenderer>();
    player->teleportRing = engine::GameObject::Create("Ring");
    player->teleportRing->SetActive(false);
  Box(Vector3(0, 0, 40), Vector3(40, 1, 40));  // ground for six teleports ahead
    fade = engine::GameObject::Create("Fade");
    black = engine::GameObject::Create("Black", fade->transform())->AddComponent<engine::Image>();
    fade->SetActive(false);
    player->m_pauseMenu = Spawn<PauseMenu>("Book", [&](PauseMenu& m) { m.fadePanel = fade; });
    settings->SetVRControls(Player::VRControlType::TELEPORT);
    player->SetControls(Player::ControlType::VR);
    Box(Vector3::zero(), Vector3(40, 1, 40));  // its top at 0.5
    player->rigidBody()->SetPosition(Vector3(0, 0.5f, 0));
    Aim();
  }
  // The right hand walks: aim it forward and 45 degrees up.
  void Aim() {
    engine::Transform* tracked = right->absoluteHandTransform();
    tracked->SetPosition(Vector3(0.2f, 1.2f, 0.3f));
    Step();
    const Vector3 up = right->fingerAnimator()->hand()->up();
    tracked->SetRotation(Quaternion::FromToRotation(up, Vector3(0, 1, 1).normalized()) * tracked->rotation());
  }
  engine::GameObject* Box(const Vector3& centre, const Vector3& size, const Vector3& euler = Vector3::zero()) {
    engine::GameObject* go = engine::GameObject::Create("Wall");
    go->SetLayer(Instance::wallsStatic);
    go->transform()->SetPositionAndRotation(centre, Quaternion::Euler(euler.x, euler.y, euler.z));
    go->transform()->SetLocalScale(size);
    go->AddComponent<engine::BoxCollider>();
    return go;
  }
  // A frame of its own for each step, so a button's edge lasts one step.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      world->StepFrame(0);
      Step();
    }
  }
  void Press() {
    right->trackpadButtonState.UpdateState(true);
    Step();
    Frames(2);
  }
  void Release() {
    world->StepFrame(0);
    right->trackpadButtonState.UpdateState(false);
    Step();
  }
  Vector3 Ring() const { return player->teleportRing->transform()->position(); }
  float   Moved(const Vector3& from) const { return (player->transform()->position() - from).magnitude(); }

  engine::GameObject* fade  = nullptr;
  engine::Image*      black = nullptr;
};

TEST_F(TeleportTest, TheArcLandsOnOpenLevelGroundAsAValidTargetButNotBesideAPostNorOnASteepSlope) {
  Press();
  EXPECT_EQ(player->teleportTestSide, 1);
  EXPECT_TRUE(player->teleportMR->enabled());
  ASSERT_TRUE(player->teleportRing->activeSelf());
  EXPECT_TRUE(player->teleportLocationValid);
  const Vector3 target = Ring();
  EXPECT_NEAR(target.y, 0.5f, 1e-3f);
  EXPECT_GT(target.z, 2);
  const size_t segments = player->teleportIndices.size() / 6;
  EXPECT_GT(segments, 2u);
  EXPECT_LE(segments, size_t(Player::kTeleportMaxQuads));
  EXPECT_EQ(player->teleportMesh->triangles(), player->teleportIndices);

  // A post 0.23 m from the point leaves no room for the body's 0.25 m capsule.
  engine::GameObject* post = Box(target + Vector3(0.28f, 1, 0), Vector3(0.1f, 2, 0.1f));
  Frames(1);
  EXPECT_TRUE(player->teleportRing->activeSelf());
  EXPECT_FALSE(player->teleportLocationValid);
  engine::Destroy(post);
  Frames(1);
  EXPECT_TRUE(player->teleportLocationValid);

  Box(target + Vector3(0, 0.2f, 0), Vector3(6, 0.1f, 6), Vector3(-50, 0, 0));  // rising away
  Frames(1);
  EXPECT_FALSE(player->teleportRing->activeSelf());
  EXPECT_FALSE(player->teleportLocationValid);

  // Releasing over no valid target ends the sampling and moves nothing.
  const Vector3 start = player->transform()->position();
  player->rigidBody()->SetVelocity(Vector3(1, 0, 0));
  Release();
  EXPECT_EQ(player->teleportTestSide, 0);
  EXPECT_FALSE(player->teleportMR->enabled());
  EXPECT_FALSE(player->blackFadeRoutine.Running());
  EXPECT_EQ(player->rigidBody()->velocity(), Vector3::zero());
  world->RunFor(1);
  EXPECT_LT(Moved(start), 1e-3f);
}

TEST_F(TeleportTest, ReleasingOverAValidTargetFadesToBlackMovesTheHeadAboveItAndFadesBack) {
  head->SetLocalPosition(Vector3(0.1f, 1.6f, -0.2f));
  Press();
  const Vector3 target = Ring();
  const Vector3 start  = player->transform()->position();
  Release();
  EXPECT_FALSE(player->teleportRing->activeSelf());
  EXPECT_FALSE(player->teleportMR->enabled());
  ASSERT_TRUE(player->blackFadeRoutine.Running());
  world->RunFor(0.3f);
  EXPECT_TRUE(fade->activeSelf());
  EXPECT_GT(black->alpha(), 0.5f);
  EXPECT_LT(Moved(start), 1e-3f);  // still fading to black
  for (int i = 0; i < 30 && player->teleportTestSide != 0; ++i) world->StepFrame(1.0f / 60);
  EXPECT_EQ(player->teleportTestSide, 0);
  EXPECT_NEAR(head->position().x, target.x, 1e-3f);
  EXPECT_NEAR(head->position().z, target.z, 1e-3f);
  EXPECT_NEAR(player->transform()->position().y, target.y - 0.05f, 1e-3f);
  world->RunFor(0.5f);
  EXPECT_FALSE(fade->activeSelf());
  EXPECT_FALSE(player->blackFadeRoutine.Running());
}

// At 60 frames a second one frame in six runs no physics step; a press or a release in such a
// frame waits for the next step instead of being lost. Every phase of the cycle is tried.
TEST_F(TeleportTest, PressesAndReleasesInFramesWithoutAStepStillTeleportAt60FramesASecond) {
  player->teleportRing->SetActive(false);
  int frames = 0;
  auto frame = [&] {
    world->StepFrame(1.0f / 60);
    ++frames;
  };
  while (frames < 60) frame();  // past the first start's VR presets and book
  if (director->IsAnyUIMenuActive()) director->StopUIInput();
  settings->SetVRControls(Player::VRControlType::TELEPORT);
  Aim();  // the presets moved the calibrated hands
  for (int phase = 0; phase < 6; ++phase) {
    SCOPED_TRACE(phase);
    while (frames % 6 != phase) frame();
    const Vector3 from = player->transform()->position();
    right->trackpadButtonState.UpdateState(true);
    frame();
    frame();  // a step has run by now, whatever the phase
    EXPECT_EQ(player->teleportTestSide, 1) << "the press began sampling";
    for (int i = 0; i < 11; ++i) frame();  // the release falls in another phase
    ASSERT_TRUE(player->teleportLocationValid);
    right->trackpadButtonState.UpdateState(false);
    frame();
    frame();
    EXPECT_TRUE(player->blackFadeRoutine.Running()) << "the release teleports";
    for (int i = 0; i < 90 && player->blackFadeRoutine.Running(); ++i) frame();
    EXPECT_GT(Moved(from), 1);
  }
}

}  // namespace
