// Cloth: a skinned strip whose top row is pinned to its bone; the rest hangs, is pushed out of
// its colliders, and restarts from the skinned pose after being switched off.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Core.h"
#include "engine/physics/Cloth.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// A vertical strip 0.3 m tall, 0.2 m wide (columns x rows of vertices), skinned to one bone.
struct Strip {
  GameObject*          object = nullptr;
  Transform*           bone   = nullptr;
  SkinnedMeshRenderer* smr    = nullptr;
  Cloth*               cloth  = nullptr;
  static constexpr int kColumns = 4, kRows = 6;
};

Strip MakeStrip() {
  Strip s;
  s.object = GameObject::Create("Skirt");
  s.bone   = GameObject::Create("pelvis")->transform();
  s.bone->SetPosition({0, 1, 0});
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vector3>    v;
  std::vector<BoneWeight> w;
  std::vector<int>        tris;
  for (int r = 0; r < Strip::kRows; ++r)
    for (int c = 0; c < Strip::kColumns; ++c) {
      v.emplace_back(c * 0.2f / (Strip::kColumns - 1), 1 - r * 0.3f / (Strip::kRows - 1), 0);
      BoneWeight bw{};
      bw.weight[0] = 1;
      w.push_back(bw);
    }
  for (int r = 0; r + 1 < Strip::kRows; ++r)
    for (int c = 0; c + 1 < Strip::kColumns; ++c) {
      int a = r * Strip::kColumns + c, b = a + 1, d = a + Strip::kColumns, e = d + 1;
      tris.insert(tris.end(), {a, b, e, a, e, d});
    }
  mesh->SetVertices(v);
  mesh->SetTriangles(tris);
  mesh->SetBoneWeights(w);
  mesh->SetBindposes({s.bone->worldToLocalMatrix() * s.object->transform()->localToWorldMatrix()});
  s.object->SetActive(false);
  s.smr = s.object->AddComponent<SkinnedMeshRenderer>();
  s.smr->SetSharedMesh(mesh);
  s.smr->bones = {s.bone};
  s.cloth      = s.object->AddComponent<Cloth>();
  s.object->SetActive(true);
  return s;
}

class ClothTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    world = std::make_unique<World>();
    strip = MakeStrip();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(0.02f);
  }
  std::unique_ptr<World> world;
  Strip                  strip;
};

TEST_F(ClothTest, ThePinnedTopFollowsItsBoneWhileTheRestHangsFromItAndIsDrawn) {
  Steps(1);
  ASSERT_TRUE(strip.cloth->simulating());
  EXPECT_EQ(strip.cloth->pinnedCount(), Strip::kColumns);
  for (int i = 1; i <= 25; ++i) {
    strip.bone->SetPosition(Vector3::Lerp({0, 1, 0}, {0.5f, 1.2f, 0}, i / 25.0f));
    Steps(1);
  }
  Steps(100);
  const std::vector<Vector3>& v = strip.cloth->vertices();
  ASSERT_EQ(v.size(), size_t(Strip::kColumns * Strip::kRows));
  for (int c = 0; c < Strip::kColumns; ++c) {
    EXPECT_NEAR(v[size_t(c)].x, 0.5f + c * 0.2f / 3, 1e-4f);
    EXPECT_NEAR(v[size_t(c)].y, 1.2f, 1e-4f);
  }
  // The bottom row hangs below the top, about a strip's length away, and is what is drawn.
  const Vector3 bottom = v.back();
  EXPECT_LT(bottom.y, 1.2f - 0.2f);
  EXPECT_LT((bottom - v[Strip::kColumns - 1]).magnitude(), 0.4f);
  EXPECT_NEAR((strip.smr->skinnedMesh()->vertices().back() - bottom).magnitude(), 0, 1e-4f);
}

TEST_F(ClothTest, FreeVerticesArePushedOutOfCapsulesAndSpherePairs) {
  // A capsule across the strip's lower half, and a single sphere beside it.
  GameObject* leg = GameObject::Create("leg");
  leg->SetLayer(10);
  auto* capsule = leg->AddComponent<CapsuleCollider>();
  capsule->SetDirection(0);
  capsule->SetRadius(0.05f);
  capsule->SetHeight(0.6f);
  leg->transform()->SetPosition({0.1f, 0.8f, 0.01f});
  auto* hand = GameObject::Create("hand")->AddComponent<SphereCollider>();
  hand->SetRadius(0.04f);
  hand->transform()->SetPosition({0.0f, 0.9f, -0.01f});
  strip.cloth->SetCapsuleColliders({capsule});
  strip.cloth->SetSphereColliders({{hand, nullptr}});
  strip.bone->SetPosition({0, 1, 0});
  Steps(40);
  for (const Vector3& p : strip.cloth->vertices()) {
    const Vector3 onAxis(std::clamp(p.x, 0.1f - 0.25f, 0.1f + 0.25f), 0.8f, 0.01f);
    EXPECT_GE((p - onAxis).magnitude(), 0.05f - 1e-3f);
    EXPECT_GE((p - hand->transform()->position()).magnitude(), 0.04f - 1e-3f);
  }
}

TEST_F(ClothTest, SwitchedOffItIsOnlySkinnedAndItRestartsFromTheSkinnedPose) {
  Steps(30);
  strip.cloth->SetEnabled(false);
  strip.bone->SetPosition({3, 1, 0});
  Steps(1);
  // Skinned only: the strip is rigid on its bone.
  EXPECT_NEAR((strip.smr->skinnedMesh()->vertices().back() - Vector3(3.2f, 0.7f, 0)).magnitude(), 0, 1e-4f);
  strip.cloth->SetEnabled(true);
  Steps(1);
  // One step from rest at the skinned pose: nothing has fallen far.
  EXPECT_NEAR((strip.cloth->vertices().back() - Vector3(3.2f, 0.7f, 0)).magnitude(), 0, 0.01f);
}

}  // namespace
}  // namespace engine
