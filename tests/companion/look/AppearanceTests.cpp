// A companion's look on a small rig: head models and their hair chains and colliders, the
// outfit's three kinds of clothing, overrides, the proximity ambience and the level switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "companion/look/CompanionAppearance.h"
#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "companion/hair/FlexaItem.h"
#include "companion/standins/ModelCustomizer.h"
#include "core/SpawnSupport.h"
#include "core/director/GameDirector.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

#include "companion/CompanionTestKit.h"

namespace quom::test {
namespace {

namespace fs = std::filesystem;
using Wear = ClothingPreset::WearType;
using Kind = ClothingPreset::Attribute;

// anchor / spine1 / spine2 / spine3 / head / (hair1 / hair2 / hair3, bald), feet under spine1.
struct Rig {
  engine::GameObject*  root = nullptr;
  // Indexed in the order of MakeRig's names: 0 anchor, 1 to 3 the spine, 4 head, 5 and 6 the right
  // and left foot, 7 to 9 the hair, 10 bald. The tests use these numbers directly.
  engine::Transform*   bone[11] = {};
  engine::SkinnedMeshRenderer* body = nullptr;
  engine::SphereCollider*      headCollider = nullptr;
  // An object of its own, not a child of the head bone, so a test can move it away and see whether
  // the code brings it back.
  engine::Transform*           headBody = nullptr;
  // Builds a new CompanionRig at each call, so a test may swap a field, such as the head collider,
  // without changing the Rig. Two bones serve twice: the anchor is also the body armature, and
  // spine1 is also the pelvis body that skirts hang from.
  CompanionRig view() const {
    CompanionRig r;
    r.object = root;
    r.anchor = bone[0], r.spine1 = bone[1], r.spine2 = bone[2], r.spine3 = bone[3], r.head = bone[4];
    r.foot_r = bone[5], r.foot_l = bone[6], r.bodyArmature = bone[0], r.pelvisBody = bone[1];
    r.headBody = headBody, r.headCollider = headCollider;
    r.bodySMRs = {body};
    return r;
  }
};

Rig MakeRig() {
  Rig rig;
  rig.root = engine::GameObject::Create("Companion");
  const char* names[] = {"anchor", "spine1", "spine2", "spine3", "head", "foot_r", "foot_l", "hair1", "hair2", "hair3", "bald"};
  // Index of each bone's parent, with -1 for the root object. A parent must come before its
  // children, because the loop reads rig.bone[parent[i]] while it is still filling the array.
  const int   parent[] = {-1, 0, 1, 2, 3, 1, 1, 4, 7, 8, 4};
  // Offsets from the parent, not world positions. The head therefore stands at 0.8 + 0.12 + 0.16 +
  // 0.25 = 1.33 above the anchor, the number the headpat test subtracts.
  const engine::Vector3 at[] = {{0, 0, 0}, {0, 0.8f, 0}, {0, 0.12f, 0}, {0, 0.16f, 0}, {0, 0.25f, 0}, {0.1f, -0.75f, 0},
                                {-0.1f, -0.75f, 0}, {0.1f, 0.1f, 0}, {0, -0.05f, 0}, {0, -0.05f, 0}, {-0.1f, 0.1f, 0}};
  for (int i = 0; i < 11; ++i) {
    engine::Transform* p = parent[i] < 0 ? rig.root->transform() : rig.bone[parent[i]];
    rig.bone[i] = engine::GameObject::Create(names[i], p)->transform();
    rig.bone[i]->SetLocalPosition(at[i]);
  }
  rig.body = rig.root->AddComponent<engine::SkinnedMeshRenderer>();
  // Only the first seven bones, anchor to foot_l, belong to the body mesh. The hair bones are left
  // out, so a clothing limb that names hair1 finds no match there.
  for (int i = 0; i < 7; ++i) rig.body->bones.emplace_back(rig.bone[i]);
  // The body's single toon material, which the tests count along with those of the head and the
  // clothes.
  auto skin = engine::Material::Create("ToonSkin");
  rig.body->SetSharedMaterials({skin});
  rig.headBody     = engine::GameObject::Create("head body")->transform();
  rig.headCollider = rig.headBody->gameObject()->AddComponent<engine::SphereCollider>();
  return rig;
}

class AppearanceTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    // The process id and the test's name keep the folders of tests running at the same time apart,
    // so one test's TearDown cannot delete another's templates.
    root = fs::temp_directory_path() / ("quom_look_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "templates");
    fs::create_directories(root / "models");
    // The accepted form of footwear: two children, the one ending in _r first.
    Write("templates/Shoes.json", R"({"name": "shoes", "children": [
        {"name": "shoe_r", "components": [{"type": "MeshFilter", "m_mesh": "Cube"}, {"type": "MeshRenderer"}]},
        {"name": "shoe_l", "components": [{"type": "MeshFilter", "m_mesh": "Cube"}, {"type": "MeshRenderer"}]}]})");
    // Breaks the rule of two children for footwear.
    Write("templates/ThreeShoes.json", R"({"name": "three", "children": [{"name": "a_r"}, {"name": "b_l"}, {"name": "c"}]})");
    // Has two children as required, but the first does not end in _r.
    Write("templates/LeftFirst.json", R"({"name": "left first", "children": [{"name": "shoe_l"}, {"name": "shoe_x"}]})");
    // The root's own position matters: it becomes the bow's offset from the head. The Toon
    // material brings the bow into the set that receives ambience.
    Write("templates/Bow.json", R"({"name": "bow", "position": [0, 0.1, 0.05],
        "components": [{"type": "MeshFilter", "m_mesh": "Sphere"}, {"type": "MeshRenderer", "m_materials": [{"m_shader": "Toon"}]}]})");
    // "#mesh" points at the child with that id. The first two limbs name bones that the body mesh
    // has and the third one does not, so one template covers both the match and the logged miss.
    Write("templates/Top.json", R"({"name": "top", "components": [{"type": "ClothingPresetBinding", "m_modelSMR": "#mesh",
        "m_limbs": [{"from": "spine1", "to": "spine2"}, {"from": "spine2", "to": "spine3"}, {"from": "hair1", "to": "hair2"}]}],
        "children": [{"name": "mesh", "id": "mesh", "components": [{"type": "SkinnedMeshRenderer",
        "m_materials": [{"m_shader": "Toon"}]}]}]})");
    // Renderer, binding and cloth sit on one object, and the binding refers to its own object by
    // id. The limb has an end point in place of a second bone.
    Write("templates/Skirt.json", R"({"name": "skirt", "id": "skirt", "components": [
        {"type": "SkinnedMeshRenderer"},
        {"type": "ClothingPresetBinding", "m_modelSMR": "#skirt", "m_limbs": [{"from": "spine1", "end": [0, -0.3, 0], "radius0": [0.1, 0.1], "radius1": [0.2, 0.2]}]},
        {"type": "Cloth"}]})");
    engine::Content::SetRoot(root.string());
    // Templates loaded under the earlier root would otherwise still be served from the cache.
    engine::Template::ClearCache();
    rig = MakeRig();
  }
  // The content root and the template cache are shared by the whole process, so both are put back
  // before the folder is deleted. Otherwise later tests would look for their content in a folder
  // that is gone.
  void TearDown() override {
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    engine::Template::ClearCache();
    fs::remove_all(root);
    CompanionTest::TearDown();
  }
  void Write(const std::string& relative, const std::string& text) { std::ofstream(root / relative) << text; }
  // The asset name is also the key under which an outfit's clothingOverrides find the piece.
  static ClothingPreset Piece(const char* name, Kind kind, Wear wear, const char* tmpl) {
    ClothingPreset p;
    p.assetName = name, p.attribute = kind, p.wearType = wear, p.clothingTemplate = tmpl;
    return p;
  }
  // Decodes a model and keeps the build settings that Decode hands back in `mbs`, so `mbs` belongs
  // to the model decoded last. Every model is named "Test": the companion's object takes that
  // name, and Hotswap compares it.
  std::shared_ptr<QuomModel> Model(const std::string& json) {
    ModelBuildSettings ignored;
    auto m  = QuomModel::Decode(engine::Json::parse(json), "test", ignored);
    m->name = "Test";
    mbs     = ignored;
    return m;
  }

  fs::path                root;
  Rig                     rig;
  CompanionAppearance     look;
  ModelBuildSettings      mbs;
  std::vector<std::string> trace;
  // Each hook only writes its name to `trace`, which turns the order of the calls into something a
  // test can compare. Tests that don't look at the order pass {} and run without hooks.
  CompanionAppearance::Hooks Hooks() {
    CompanionAppearance::Hooks h;
    h.referencePose  = [this] { trace.push_back("reference pose"); };
    h.currentPose    = [this] { trace.push_back("current pose"); };
    h.rebindLookAt   = [this] { trace.push_back("look-at"); };
    h.rebuildVoice   = [this] { trace.push_back("voice"); };
    h.rebindAnimator = [this] { trace.push_back("animator"); };
    h.reapplyDirt    = [this] { trace.push_back("dirt"); };
    return h;
  }
};

TEST_F(AppearanceTest, AHeadModelBuildsItsHeadPosedThenRebindsInOrderAndSetsTheSkinColour) {
  auto model = Model(R"({"skinColor": [0.9, 0.7, 0.6],
      "head": {"m_blobs": [{"bone": "head", "radii": [0.1, 0.1, 0.1]}],
               "m_eyes": [{"bone": "head", "side": "r", "pupilMaterial": 1}, {"bone": "head", "side": "l", "pupilMaterial": 2}]},
      "materials": [{"m_name": "skin", "m_shader": "ToonSkin"}, {"m_name": "pupil_r", "m_shader": "Pupil"}, {"m_name": "pupil_l", "m_shader": "Pupil"}]})");
  look.SetHeadModel(rig.view(), model, mbs, nullptr, {}, Hooks());
  // The head is built between the reference pose and the return to the current one. The animator
  // and dirt hooks stay silent here, as they are part of an outfit change.
  EXPECT_EQ(trace, (std::vector<std::string>{"reference pose", "look-at", "voice", "current pose"}));
  EXPECT_EQ(rig.root->name(), "Test");
  engine::SkinnedMeshRenderer* head = look.m_headSMR.Get();
  ASSERT_TRUE(head);
  const engine::Mesh* mesh = head->sharedMesh().get();
  // The JSON describes only blobs and eyes, so these shapes have to come from the build itself.
  for (const char* shape : {"pupilShrink", "upperEyelid_r", "upperEyelid_l", "lowerEyelid_r", "lowerEyelid_l", "madEye_r", "madEye_l"})
    EXPECT_GE(mesh->GetBlendShapeIndex(shape), 0) << shape;
  ASSERT_EQ(head->sharedMaterials().size(), 3u);
  // The JSON gives the pupil material no texture, so the one found here was supplied while the
  // head was built.
  EXPECT_TRUE(head->sharedMaterials()[1]->mainTexture());
  // The head's materials and the body's are the toon set, and all have her skin colour.
  EXPECT_EQ(look.toonMaterials.size(), 4u);
  for (const auto& m : look.toonMaterials) EXPECT_EQ(m->GetColor("_SkinColor"), engine::Color(0.9f, 0.7f, 0.6f, 1));

  // Nothing for none.
  trace.clear();
  // A null model returns before the first hook, and the earlier model stays in place.
  look.SetHeadModel(rig.view(), nullptr, mbs, nullptr, {}, Hooks());
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(look.m_headModel, model);
}

TEST_F(AppearanceTest, TheHeadColliderTakesTheHeadpatSphereOrItsDefault) {
  // Moved far off first, so that finding it at the head bone afterwards proves that SetHeadModel
  // placed it.
  rig.headBody->SetPosition({5, 5, 5});
  look.SetHeadModel(rig.view(), Model("{}"), mbs, nullptr, {}, {});
  ExpectNear(rig.headBody->position(), rig.bone[4]->position());
  EXPECT_FLOAT_EQ(rig.headCollider->radius(), 0.121875f);
  ExpectNear(rig.headCollider->center(), {0, 0.1575f, 0});

  // The companion is moved sideways while the model's sphere keeps x = 0. The expected centre also
  // keeps x = 0, which holds only if the sphere is read relative to the anchor and not to the
  // world.
  rig.root->transform()->SetPosition({1, 0, 0});
  look.SetHeadModel(rig.view(), Model(R"({"headpatWorldSphere": [0, 1.5, 0, 0.14]})"), mbs, nullptr, {}, {});
  EXPECT_FLOAT_EQ(rig.headCollider->radius(), 0.14f);
  ExpectNear(rig.headCollider->center(), {0, 1.5f - 1.33f, 0});  // from the anchor's frame into the head body's
}

// A head collider of another shape (or none) cannot take the sphere: she says so.
TEST_F(AppearanceTest, AHeadColliderThatIsNoSphereIsLogged) {
  engine::LogCapture log;
  CompanionRig view = rig.view();
  // Only the view gets the capsule. rig.headCollider still points to the sphere, which is how the
  // last check can show that it was not touched.
  view.headCollider = rig.headBody->gameObject()->AddComponent<engine::CapsuleCollider>();
  look.SetHeadModel(view, Model(R"({"headpatWorldSphere": [0, 1.5, 0, 0.14]})"), mbs, nullptr, {}, {});
  EXPECT_TRUE(log.Contains(": her head collider (HEAD_SC) is not a sphere collider; her head model's headpat sphere is not applied"));
  view.headCollider = nullptr;
  look.SetHeadModel(view, Model("{}"), mbs, nullptr, {}, {});
  EXPECT_TRUE(log.Contains("her head collider (HEAD_SC) is missing"));
  EXPECT_FLOAT_EQ(rig.headCollider->radius(), 0.5f) << "the sphere nobody named is left alone";
}

// Of the three chains, nose1 names no bone and is skipped. "bald" has no child bones, which logs
// an error but still leaves an active chain, so two chains remain: hair first, then bald.
TEST_F(AppearanceTest, HairChainsSkipMissingBonesCollideHeadFirstAndOnlyRelaxableOnesRelax) {
  engine::LogCapture log;
  look.SetHeadModel(rig.view(), Model(R"({"flexaInfos": [
      {"rootBone": "nose1"},
      {"rootBone": "hair1", "stiffness": 0.4, "elasticity": 0.2, "headCollision": true, "collisionBack": true, "canRelax": true},
      {"rootBone": "bald", "stiffness": 0.3, "headCollision": false, "collisionBack": true}]})"),
                    mbs, nullptr, {}, {});
  EXPECT_TRUE(log.HasLine("[Companion] Could not find bone nose1 for Flexa"));
  EXPECT_TRUE(log.HasLine("ERROR FlexaItem parents must have at least 1 child transform"));
  ASSERT_EQ(look.outfitInstance.activeFlexas.size(), 2u);
  Flexa* hair = look.outfitInstance.activeFlexas[0].Get();
  Flexa* bald = look.outfitInstance.activeFlexas[1].Get();
  ASSERT_TRUE(hair && bald);
  // hair1 asks for both head and back collision. The head's collider must be first in the list and
  // the back's second.
  ASSERT_EQ(hair->m_Colliders.size(), 2u);
  EXPECT_EQ(hair->m_Colliders[0].Get(), look.flexaColliders[0].Get());
  EXPECT_EQ(hair->m_Colliders[1].Get(), look.flexaColliders[1].Get());
  // The JSON sets no force, so this slight downward pull is what a chain gets by default.
  EXPECT_EQ(hair->m_Force, engine::Vector3(0, -0.005f, 0));
  // Strand items on every bone below the root; none on the bald root, which still swings.
  EXPECT_TRUE(rig.bone[8]->gameObject()->GetComponent<FlexaItem>());
  EXPECT_TRUE(rig.bone[9]->gameObject()->GetComponent<FlexaItem>());
  EXPECT_TRUE(GameDirector::flexas().Contains(engine::Ref<Flexa>(bald)));
  // The head collider without a model sphere, and the back collider.
  EXPECT_FLOAT_EQ(look.flexaColliders[0]->m_Radius, 0.128f);
  EXPECT_FLOAT_EQ(look.flexaColliders[1]->m_Height, 0.83f);

  // Scales the chains marked canRelax: 0.4 * 0.1 = 0.04 for stiffness and 0.2 * 0.1 = 0.02 for
  // elasticity. "bald" is not marked and keeps its 0.3.
  look.outfitInstance.SetFlexaModificationsStiffness(0.1f);
  EXPECT_FLOAT_EQ(hair->m_Stiffness, 0.04f);
  EXPECT_FLOAT_EQ(hair->m_Elasticity, 0.02f);
  EXPECT_FLOAT_EQ(bald->m_Stiffness, 0.3f);
  // A factor of 1 brings back 0.4, so the factor applies to the model's own value. Applied to the
  // current 0.04 it would change nothing, and repeated calls would wear the stiffness away.
  look.outfitInstance.SetFlexaModificationsStiffness(1);
  EXPECT_FLOAT_EQ(hair->m_Stiffness, 0.4f);
}

TEST_F(AppearanceTest, AHotswapFromAModelOfTheSameNameReappliesItsChainsAndSkinColourAndAnotherChangesNothing) {
  look.SetHeadModel(rig.view(), Model(R"({"skinColor": [1, 1, 1], "flexaInfos": [{"rootBone": "hair1", "stiffness": 0.4}]})"),
                    mbs, nullptr, {}, {});
  Flexa* hair = look.outfitInstance.activeFlexas[0].Get();
  ASSERT_TRUE(hair);
  auto other  = Model(R"({"skinColor": [0.2, 0.3, 0.4], "flexaInfos": [{"rootBone": "hair1", "stiffness": 0.9}]})");
  // Renamed after decoding, so it no longer matches the "Test" model she wears. Its 0.9 stiffness
  // and its colour must both be ignored.
  other->name = "Other";
  look.Hotswap(*other);
  EXPECT_FLOAT_EQ(hair->m_Stiffness, 0.4f);
  EXPECT_EQ(look.toonMaterials[0]->GetColor("_SkinColor"), engine::Color::white());

  // Model() names this one "Test", so it applies. `hair` is still used afterwards: the existing
  // chain is updated in place, not rebuilt.
  look.Hotswap(*Model(R"({"skinColor": [0.2, 0.3, 0.4], "flexaInfos": [{"rootBone": "hair1", "stiffness": 0.9, "headCollision": false, "collisionBack": true}]})"));
  EXPECT_FLOAT_EQ(hair->m_Stiffness, 0.9f);
  // Head collision is now off and back collision on, so the list is made anew with the back
  // collider alone. Adding to the old list would leave the head's collider in it.
  ASSERT_EQ(hair->m_Colliders.size(), 1u);
  EXPECT_EQ(hair->m_Colliders[0].Get(), look.flexaColliders[1].Get());
  for (const auto& m : look.toonMaterials) EXPECT_EQ(m->GetColor("_SkinColor"), engine::Color(0.2f, 0.3f, 0.4f, 1));
}

TEST_F(AppearanceTest, AnOutfitBindsEachKindOfPieceInOrderBetweenThePoses) {
  auto outfit    = std::make_shared<Outfit>();
  outfit->pieces = {Piece("bow", Kind::OBJECT, Wear::FACEWEAR, "Bow"), Piece("shoes", Kind::OBJECT, Wear::FOOTWEAR, "Shoes"),
                    Piece("top", Kind::DEFORM, Wear::TORSO, "Top"), Piece("skirt", Kind::CLOTH, Wear::SKIRT, "Skirt")};
  // One leg capsule, which is the single collider expected on the skirt's cloth further down.
  look.legCC = {rig.root->AddComponent<engine::CapsuleCollider>()};
  engine::CallbackKey key;
  key.owner = this;
  look.onRigHierarchyChange.Add(key, [this] { trace.push_back("rig listeners"); });
  engine::LogCapture log;
  look.SetOutfit(rig.view(), outfit, Hooks());
  // The listeners and the animator are told once the rig's hierarchy has changed and before the
  // current pose returns. Dirt comes last, when the new pieces are on her.
  EXPECT_EQ(trace, (std::vector<std::string>{"reference pose", "rig listeners", "animator", "current pose", "dirt"}));
  // Instances stand in the order of outfit->pieces: 0 bow, 1 shoes, 2 top, 3 skirt. This is a
  // reference into the outfit instance, so it must not be read for the old pieces once another
  // outfit is set.
  const auto& made = look.outfitInstance.attachmentInstances;
  ASSERT_EQ(made.size(), 4u);
  // The bow under the head with its template pose; the shoes on the feet, right first.
  EXPECT_EQ(made[0].containers[0]->transform()->parent(), rig.bone[4]);
  ExpectNear(made[0].containers[0]->transform()->localPosition(), {0, 0.1f, 0.05f});
  ASSERT_EQ(made[1].containers.size(), 2u);
  EXPECT_EQ(made[1].containers[0]->transform()->parent(), rig.bone[5]);
  EXPECT_EQ(made[1].containers[1]->transform()->parent(), rig.bone[6]);
  // The top deforms with the body's bones; its hair limb names a bone the body mesh lacks.
  auto* top = dynamic_cast<engine::SkinnedMeshRenderer*>(made[2].activeRenderers[0].Get());
  ASSERT_TRUE(top);
  EXPECT_EQ(top->transform()->parent(), rig.bone[0]);
  EXPECT_EQ(top->rootBone.Get(), rig.bone[1]);
  EXPECT_TRUE(log.HasLine("[Companion] Could not deform clothing bone to hair1"));
  // The first limb starts at spine1, so the first clothing bone is the body's own spine1 and moves
  // with it.
  EXPECT_EQ(top->bones[0].Get(), rig.bone[1]);
  EXPECT_NE(std::find(look.toonMaterials.begin(), look.toonMaterials.end(), top->sharedMaterials()[0]), look.toonMaterials.end());
  // The skirt hangs from the pelvis body and collides with the legs.
  engine::GameObject* skirt = made[3].containers[0].Get();
  EXPECT_EQ(skirt->transform()->parent(), rig.bone[1]);
  ASSERT_TRUE(skirt->GetComponent<engine::Cloth>());
  EXPECT_EQ(skirt->GetComponent<engine::Cloth>()->m_capsuleColliders.size(), 1u);

  // A new outfit replaces every piece; none changes nothing.
  const engine::Ref<engine::GameObject> oldBow = made[0].containers[0];
  auto shoesOnly    = std::make_shared<Outfit>();
  shoesOnly->pieces = {outfit->pieces[1]};
  look.SetOutfit(rig.view(), shoesOnly, {});
  EXPECT_EQ(look.ClothingPieceCount(), 1);
  EXPECT_FALSE(oldBow);
  // A null outfit is refused with a log line, and the shoes set just before stay on.
  look.SetOutfit(rig.view(), nullptr, {});
  EXPECT_TRUE(log.HasLine("[Companion] Outfit cannot be null!"));
  EXPECT_EQ(look.m_outfit, shoesOnly);
}

TEST_F(AppearanceTest, ObjectPiecesOfTheWrongShapeOrAnUnlinkedWearTypeAttachNothingAndLeaveNothing) {
  struct Case {
    ClothingPreset piece;
    const char*    error;
  } cases[] = {
      {Piece("three", Kind::OBJECT, Wear::FOOTWEAR, "ThreeShoes"), "ERROR Footwear prefabs must have 2 children *_r and *_l"},
      {Piece("left first", Kind::OBJECT, Wear::FOOTWEAR, "LeftFirst"), "ERROR First shoe must be *_r as name!"},
      {Piece("gloves", Kind::OBJECT, Wear::HANDS, "Bow"), "ERROR OBJECT Clothing wearType not yet linked to parent!"},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    auto outfit    = std::make_shared<Outfit>();
    outfit->pieces = {c.piece};
    look.SetOutfit(rig.view(), outfit, {});
    // One frame passes before the search, so that objects whose destruction waits for a frame are
    // gone by then.
    world->StepFrame(0.02f);
    EXPECT_TRUE(log.HasLine(c.error)) << c.piece.assetName;
    EXPECT_EQ(look.ClothingPieceCount(), 0) << c.piece.assetName;
    // Covers the roots of the three templates and some of their children, since a shoe already
    // detached from its root could stay behind on its own.
    for (const char* left : {"three", "left first", "bow", "shoe_l", "a_r"})
      EXPECT_EQ(engine::GameObject::Find(left), nullptr) << c.piece.assetName << " left " << left;
  }
}

// "bow" has a piece to apply to and "cape" has none. The call returns false for the missing one,
// yet the bow still gets its texture, so a false result does not mean that nothing was changed.
TEST_F(AppearanceTest, AnOverrideWithoutItsPieceFailsTheCallButTheOthersApply) {
  auto outfit    = std::make_shared<Outfit>();
  outfit->pieces = {Piece("bow", Kind::OBJECT, Wear::FACEWEAR, "Bow")};
  auto texture   = std::make_shared<engine::Texture2D>(2, 2);
  outfit->clothingOverrides["bow"].texture  = texture;
  outfit->clothingOverrides["cape"].texture = texture;
  engine::LogCapture log;
  look.SetOutfit(rig.view(), outfit, {});
  EXPECT_TRUE(log.HasLine("ERROR Could not find material to override cape"));
  EXPECT_FALSE(look.outfitInstance.ApplyMaterialOverrides(&outfit->clothingOverrides));
  auto* bow = look.outfitInstance.attachmentInstances[0].activeRenderers[0].Get();
  EXPECT_EQ(bow->sharedMaterials()[0]->mainTexture(), texture);
  // With the unmatched entry gone the same call succeeds. A null override map counts as failure,
  // not as an empty map.
  outfit->clothingOverrides.erase("cape");
  EXPECT_TRUE(look.outfitInstance.ApplyMaterialOverrides(&outfit->clothingOverrides));
  EXPECT_FALSE(look.outfitInstance.ApplyMaterialOverrides(nullptr));
}

TEST_F(AppearanceTest, ToonAmbienceFadesOutWithTheSquaredDistanceOfTheChestToTheCamera) {
  auto outfit    = std::make_shared<Outfit>();
  outfit->pieces = {Piece("bow", Kind::OBJECT, Wear::FACEWEAR, "Bow")};
  look.SetOutfit(rig.view(), outfit, {});
  look.RebuildToonMaterialList(rig.view());
  const engine::Vector3 chest = rig.bone[2]->position();
  const engine::Color   ambience(0.4f, 0.2f, 0.1f, 0.5f);
  const auto* bow = look.outfitInstance.attachmentInstances[0].activeRenderers[0].Get();
  struct Case {
    float         d2;
    engine::Color expected;
  } cases[] = {{0, ambience}, {1000, {0, 0, 0, 1}}, {5000, {0, 0, 0, 1}}, {750, {0.05f, 0.025f, 0.0125f, 0.9375f}}};
  for (const Case& c : cases) {
    // The camera is moved by the root of d2 along one axis, so its squared distance to the chest
    // is exactly d2.
    look.ApplyToonAmbience(rig.view(), chest + engine::Vector3(std::sqrt(c.d2), 0, 0), ambience);
    // Checks one material from the list and the bow's own, so clothing has to fade together with
    // the body.
    for (const engine::Color& got : {look.toonMaterials[0]->GetColor("_ToonProximityAmbience"),
                                     bow->sharedMaterials()[0]->GetColor("_ToonProximityAmbience")})
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-3f) << "d2 " << c.d2;
  }
}

TEST_F(AppearanceTest, BeyondTheNearestLevelTheClothOnlyDeformsAndTheChainsAreNotStepped) {
  look.SetHeadModel(rig.view(), Model(R"({"flexaInfos": [{"rootBone": "hair1"}]})"), mbs, nullptr, {}, {});
  auto outfit    = std::make_shared<Outfit>();
  outfit->pieces = {Piece("skirt", Kind::CLOTH, Wear::SKIRT, "Skirt")};
  look.SetOutfit(rig.view(), outfit, {});
  auto* cloth = look.outfitInstance.attachmentInstances[0].containers[0]->GetComponent<engine::Cloth>();
  const engine::Ref<Flexa> chain = look.outfitInstance.activeFlexas[0];
  // A few frames pass so that the cloth is simulating before the level changes. Without that, the
  // check for a stopped simulation could pass for the wrong reason.
  for (int step = 0; step < 3; ++step) world->StepFrame(0.02f);
  EXPECT_TRUE(cloth->simulating());
  EXPECT_TRUE(GameDirector::flexas().Contains(chain));
  // At level 1 the chain leaves the director's registry but is not destroyed: the same Ref is
  // found there again at level 0.
  look.ApplyLevelOfDetail(1);
  EXPECT_FALSE(cloth->simulating());
  EXPECT_FALSE(GameDirector::flexas().Contains(chain));
  look.ApplyLevelOfDetail(0);
  // Asks only whether the cloth is enabled, as no frame has been stepped since the switch back.
  EXPECT_TRUE(cloth->enabled());
  EXPECT_TRUE(GameDirector::flexas().Contains(chain));
}

}  // namespace
}  // namespace quom::test
