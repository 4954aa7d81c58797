// The skinned body builder on a three-bone stick and one eye: weights blend across joints,
// the lids close over the eye through their shapes, and parts without bones are left out.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/render/BodyMesh.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

struct BodyMeshTest : ::testing::Test {
  void SetUp() override {
    SetLogEcho(false);
    root = GameObject::Create("Body");
    a    = GameObject::Create("a", root->transform())->transform();
    b    = GameObject::Create("b", a)->transform();
    c    = GameObject::Create("c", b)->transform();
    b->SetLocalPosition({0, 1, 0});
    c->SetLocalPosition({0, 1, 0});
    eye = GameObject::Create("eye_r", root->transform())->transform();
    eye->SetLocalPosition({2, 0, 0});
  }
  void TearDown() override { SetLogEcho(true); }

  BodyMesh::Limb Limb(std::string from, std::string to) {
    BodyMesh::Limb l;
    l.from    = std::move(from);
    l.to      = std::move(to);
    l.radius0 = l.radius1 = {0.1f, 0.1f};
    return l;
  }

  World       world;
  GameObject* root = nullptr;
  Transform * a = nullptr, *b = nullptr, *c = nullptr, *eye = nullptr;
};

float WeightOf(const BoneWeight& w, int bone) {
  float sum = 0;
  for (int k = 0; k < 4; ++k)
    if (w.boneIndex[k] == bone) sum += w.weight[k];
  return sum;
}

TEST_F(BodyMeshTest, LimbsShareTheirWeightsAcrossEachJointSoBendsStaySmooth) {
  auto* smr  = root->AddComponent<SkinnedMeshRenderer>();
  auto* body = root->AddComponent<BodyMesh>();
  body->m_limbs = {Limb("a", "b"), Limb("b", "c")};
  std::vector<Ref<Transform>> bones;
  auto mesh = body->Build(bones);
  ASSERT_EQ(bones.size(), 3u);  // a, b and c; the root object is not a bone
  ASSERT_EQ(mesh->boneWeights().size(), size_t(mesh->vertexCount()));
  int ia = -1, ib = -1;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].Get() == a) ia = int(i);
    if (bones[i].Get() == b) ib = int(i);
  }
  int joint = 0, middle = 0;
  for (int v = 0; v < mesh->vertexCount(); ++v) {
    const BoneWeight& w = mesh->boneWeights()[size_t(v)];
    EXPECT_NEAR(w.weight[0] + w.weight[1] + w.weight[2] + w.weight[3], 1.0f, 1e-5f);
    float y = mesh->vertices()[size_t(v)].y;
    if (std::fabs(y - 1) < 1e-4f) {  // the knee ring of either tube
      EXPECT_NEAR(WeightOf(w, ia), 0.5f, 1e-4f);
      EXPECT_NEAR(WeightOf(w, ib), 0.5f, 1e-4f);
      ++joint;
    }
    if (std::fabs(y - 0.5f) < 0.08f) {
      EXPECT_FLOAT_EQ(WeightOf(w, ia), 1.0f);
      ++middle;
    }
  }
  EXPECT_GT(joint, 0);
  EXPECT_GT(middle, 0);

  // Bending the joint moves the lower tube, half of the knee, and none of the upper middle.
  smr->bones = bones;
  smr->SetSharedMesh(mesh);
  b->SetLocalRotation(Quaternion::AngleAxis(90, Vector3::right()));
  const Mesh* skinned = smr->skinnedMesh();
  ASSERT_TRUE(skinned);
  for (int v = 0; v < mesh->vertexCount(); ++v) {
    Vector3 rest = mesh->vertices()[size_t(v)];
    Vector3 now  = root->transform()->InverseTransformPoint(skinned->vertices()[size_t(v)]);
    if (std::fabs(rest.y - 0.5f) < 0.08f) {
      EXPECT_TRUE(Approximately(rest, now, 1e-4f));
    }
    if (rest.y > 1.6f) {
      EXPECT_GT(Vector3::Distance(rest, now), 0.3f);
    }
  }
}

TEST_F(BodyMeshTest, EyelidShapesCloseOverTheEyeAndPartsWithoutBonesAreLeftOut) {
  root->AddComponent<SkinnedMeshRenderer>();
  auto* body = root->AddComponent<BodyMesh>();
  BodyMesh::Eye e;
  e.bone          = "eye_r";
  e.radius        = 0.1f;
  e.pupilMaterial = 1;
  body->m_eyes    = {e};
  body->m_limbs   = {Limb("a", "nowhere")};
  LogCapture log;
  std::vector<Ref<Transform>> bones;
  auto mesh = body->Build(bones);
  EXPECT_TRUE(log.Contains("\"nowhere\" is missing"));
  for (const char* shape : {"upperEyelid_r", "lowerEyelid_r", "madEye_r", "pupilShrink"})
    EXPECT_GE(mesh->GetBlendShapeIndex(shape), 0) << shape;
  EXPECT_FALSE(mesh->GetTriangles(1).empty());  // the pupil has its own material

  // Lid vertices in front of the eye's centre (within 30 degrees of its gaze, +z).
  const Vector3 centre(2, 0, 0);
  auto lidsInFront = [&](float upper, float lower) {
    const BlendShape* up = mesh->GetBlendShape(mesh->GetBlendShapeIndex("upperEyelid_r"));
    const BlendShape* lo = mesh->GetBlendShape(mesh->GetBlendShapeIndex("lowerEyelid_r"));
    int count = 0;
    for (int v = 0; v < mesh->vertexCount(); ++v) {
      bool moves = up->deltaVertices[size_t(v)] != Vector3::zero() || lo->deltaVertices[size_t(v)] != Vector3::zero();
      bool lid   = moves || (mesh->vertices()[size_t(v)] - centre).magnitude() > 0.11f;
      if (!lid) continue;
      Vector3 p = mesh->vertices()[size_t(v)] + up->deltaVertices[size_t(v)] * upper + lo->deltaVertices[size_t(v)] * lower;
      if (Vector3::Angle(p - centre, Vector3::forward()) < 30) ++count;
    }
    return count;
  };
  EXPECT_EQ(lidsInFront(0, 0), 0);  // open: the pupil shows
  EXPECT_GT(lidsInFront(1, 1), 10);  // shut
}

}  // namespace
