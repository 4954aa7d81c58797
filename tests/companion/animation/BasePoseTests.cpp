// The director's companion base pose against the body it restores: one entry per bone of her
// body mesh's bone list, each the bone's rest pose. Run with QUOM_WRITE_BASE_POSE=1 after the
// rig changes to write content/companion/base_pose.json from the template.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "companion/animation/PoseCache.h"
#include "core/director/ProcessState.h"
#include "core/director/QuomSessionAsset.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"

namespace quom::test {
namespace {

TEST(BasePoseTest, TheBasePoseHoldsTheRestPoseOfEveryBoneOfTheBodyMesh) {
  engine::SetLogEcho(false);
  ResetProcessState();
  engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  auto world = std::make_unique<engine::World>();
  // Her creation poses her; the rest pose is the template's as made.
  QuomSessionAsset::autoAwake = false;
  engine::GameObject* body = engine::Instantiate(engine::Template::Load("Companion"));
  ASSERT_TRUE(body);
  body->SetActive(true);
  auto* smr = body->GetComponent<engine::SkinnedMeshRenderer>();
  ASSERT_TRUE(smr);
  const auto& bones = smr->bones;
  ASSERT_FALSE(bones.empty());

  if (std::getenv("QUOM_WRITE_BASE_POSE")) {
    std::ofstream out(std::string(QUOM_SOURCE_DIR) + "/content/companion/base_pose.json");
    out << "{\n    \"bones\": [";
    for (size_t i = 0; i < bones.size(); ++i) out << (i ? ", " : "") << '"' << bones[i]->name() << '"';
    out << "],\n    \"positions\": [\n";
    for (size_t i = 0; i < bones.size(); ++i) {
      const auto p = bones[i]->localPosition();
      out << "        [" << p.x << ", " << p.y << ", " << p.z << "]" << (i + 1 < bones.size() ? ",\n" : "\n");
    }
    out << "    ],\n    \"quaternions\": [\n";
    for (size_t i = 0; i < bones.size(); ++i) {
      const auto q = bones[i]->localRotation();
      out << "        [" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << "]" << (i + 1 < bones.size() ? ",\n" : "\n");
    }
    out << "    ]\n}\n";
  }

  const auto pose = PoseCache::Load("base_pose", bones.size());
  ASSERT_TRUE(pose) << "regenerate with QUOM_WRITE_BASE_POSE=1";
  for (size_t i = 0; i < bones.size(); ++i) {
    EXPECT_LT((pose->positions[i] - bones[i]->localPosition()).magnitude(), 1e-4f) << bones[i]->name();
    EXPECT_GT(std::abs(engine::Quaternion::Dot(pose->quaternions[i], bones[i]->localRotation())), 0.9999f)
        << bones[i]->name();
  }
  QuomSessionAsset::autoAwake = true;
  world.reset();
  ResetProcessState();
}

}  // namespace
}  // namespace quom::test
