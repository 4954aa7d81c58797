// The customiser's off-screen preview on her template body, and her name tag.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "companion/CompanionTestKit.h"
#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "companion/body/Marionel.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "companion/standins/ModelCustomizer.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Her template body with the built-in head and the default outfit, no ground under her and
// the camera 40 m away.
class PreviewModeTest : public CompanionContentTest {
protected:
  // Builds the director, the camera, the companion and then her head, in that order. The fatal
  // assertions at the end cover pointers that the tests dereference without checking; when one
  // fails, the test body does not run.
  void SetUp() override {
    CompanionContentTest::SetUp();
    // The scene director's wardrobe and base pose: her default outfit and head bind to them.
    director = Spawn<GameDirector>("Director", [](GameDirector& d) {
      // One piece for each of the attributes DEFORM, OBJECT and CLOTH, which gives the three
      // attachment instances that the first test counts and ModelLayer() walks.
      engine::ReadFields(&d, engine::Json::parse(R"({"companionSettings": "default", "m_companionBasePose": "base_pose",
          "m_wardrobe": [
            {"assetName": "top 1", "attribute": "DEFORM", "wearType": "TORSO", "clothingTemplate": "ClothingTop1", "basePiece": true},
            {"assetName": "shoes 1", "attribute": "OBJECT", "wearType": "FOOTWEAR", "clothingTemplate": "ClothingShoes1", "basePiece": true},
            {"assetName": "skirt 1", "attribute": "CLOTH", "wearType": "SKIRT", "clothingTemplate": "ClothingSkirt1"}]})"),
                         "test director");
    });
    engine::GameObject* cam = engine::GameObject::Create("Camera");
    // The distance matters for the level of detail. With the preview off the first test expects
    // level 2 from here, so level 0 during the preview cannot be put down to a near camera.
    cam->transform()->SetPosition(Vector3(0, 1, 40));
    director->mainCamera = engine::Ref<engine::Camera>(cam->AddComponent<engine::Camera>());
    her = SpawnCompanion();
    ASSERT_NE(her, nullptr);
    ModelBuildSettings mbs;
    std::string        error;
    her->SetHeadModel(ModelCustomizer::LoadBuiltInCard("Wendrel.png", mbs, error), mbs);
    // If no head renderer came of the card, the loader's error text is printed with the failure.
    ASSERT_TRUE(her->headSMR()) << error;
    ASSERT_NE(her->marionel(), nullptr);
    ASSERT_NE(her->active()->idle(), nullptr);
  }
  // The layer of every object her model is drawn from, or -1 when they differ.
  int ModelLayer() {
    // The head goes in first, so the list is never empty and front() below is valid.
    std::vector<engine::GameObject*> objects{her->headSMR()->gameObject()};
    for (engine::SkinnedMeshRenderer* body : her->bodySMRs()) objects.push_back(body->gameObject());
    for (const auto& instance : her->outfitInstance().attachmentInstances)
      for (const auto& container : instance.containers) objects.push_back(container.Get());
    // A single object on another layer turns the whole answer into -1, which is no layer number. A
    // piece left behind therefore fails the check after switching on as well as the one after
    // switching off.
    for (engine::GameObject* go : objects)
      if (go->layer() != objects.front()->layer()) return -1;
    return objects.front()->layer();
  }

  GameDirector* director = nullptr;
  Companion*    her      = nullptr;
};

TEST_F(PreviewModeTest, APreviewedCompanionIsDrawnOffscreenStaysNearAndNeverFallsAndSwitchingOffGivesAllBack) {
  ASSERT_EQ(her->outfitInstance().attachmentInstances.size(), 3u);
  engine::GameObject* stage = engine::GameObject::Create("Stage");
  stage->transform()->SetPositionAndRotation(Vector3(2, 0, 3), engine::Quaternion::Euler(0, 30, 0));
  her->transform()->SetParent(stage->transform(), false);
  // The stage is moved and turned so that her local and world poses differ. Half a metre along the
  // stage's x axis, turned by 30 degrees, puts her at about (2.43, 0, 2.75) in the world.
  // Detaching her with the local values kept would make her jump to (0.5, 0, 0), which the
  // comparison with the world pose taken below would catch.
  her->transform()->SetLocalPosition(Vector3(0.5f, 0, 0));
  const Vector3            position = her->transform()->position();
  const engine::Quaternion rotation = her->transform()->rotation();

  her->SetPreviewMode(true);
  EXPECT_TRUE(her->previewMode);
  EXPECT_EQ(her->transform()->parent(), nullptr);
  ExpectNear(her->transform()->position(), position);
  EXPECT_NEAR(engine::Quaternion::Angle(her->transform()->rotation(), rotation), 0, 0.01f);
  EXPECT_FALSE(her->active()->idle()->enableFaceTargetTimer);
  EXPECT_EQ(her->marionel()->mappingWeight, 0);
  EXPECT_EQ(ModelLayer(), Instance::offscreenSpecialLayer);
  // The head renderer hangs on the head bone during the preview and on the head's rigid body
  // otherwise, so switching off has to set this back too.
  EXPECT_EQ(her->headSMR()->rootBone.Get(), her->headBone());
  // Far from the camera and with nothing under her, she stays at the nearest level and upright.
  Run(2);
  EXPECT_EQ(her->lodLevel(), 0);
  EXPECT_TRUE(her->hasBalance);
  EXPECT_EQ(her->ragdollCount, 0);

  her->SetPreviewMode(false);
  EXPECT_FALSE(her->previewMode);
  EXPECT_TRUE(her->active()->idle()->enableFaceTargetTimer);
  EXPECT_EQ(her->marionel()->mappingWeight, 1);
  EXPECT_EQ(ModelLayer(), 0);
  EXPECT_EQ(her->headSMR()->rootBone.Get(), her->headRigidBody()->transform());
  Run(2);
  // The same run as before, now without the preview: she drops to a coarser level and loses her
  // footing at least once. This shows that the earlier values were held by the preview and not by
  // too short a run.
  EXPECT_EQ(her->lodLevel(), 2);
  EXPECT_GE(her->ragdollCount, 1);
}

TEST_F(PreviewModeTest, TheNameTagShowsItsTextureAtTheOffsetAndHidesWithNone) {
  engine::MeshRenderer* tag = her->nametagMR.Get();
  ASSERT_TRUE(tag);
  auto texture = std::make_shared<engine::Texture2D>(4, 4);
  her->SetNameTagTexture(texture, 0.25f);
  EXPECT_TRUE(tag->gameObject()->activeSelf());
  EXPECT_EQ(tag->material()->mainTexture(), texture);
  // The number passed in goes to the vertical offset; the horizontal one stays 0.
  EXPECT_EQ(tag->material()->mainTextureOffset(), engine::Vector2(0, 0.25f));
  her->SetNameTagTexture(nullptr, 0.5f);
  EXPECT_FALSE(tag->gameObject()->activeSelf());
  // Passing no texture switches the tag's object off and leaves the material alone, so the earlier
  // texture is still bound.
  EXPECT_EQ(tag->material()->mainTexture(), texture);
}

}  // namespace
}  // namespace quom::test
