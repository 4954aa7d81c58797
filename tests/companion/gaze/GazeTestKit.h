#pragma once
// A small gaze rig: a root facing +z, an upper spine, a neck and a head with two eyeballs whose
// pupil bones look along their up axis, and a face mesh with the seven eye shapes and the two
// pupil materials. The fixture resets the animated pose as her animator would before each step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "companion/CompanionTestKit.h"
#include "companion/gaze/CompanionGaze.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

namespace quom::test {

inline const std::vector<std::string> kEyeShapes = {"pupilShrink",   "upperEyelid_r", "upperEyelid_l", "lowerEyelid_r",
                                                    "lowerEyelid_l", "madEye_r",      "madEye_l"};

class GazeTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    root   = engine::GameObject::Create("Companion")->transform();
    spine2 = Child("spine2", root, {0, 1, 0});
    neck   = Child("neck", spine2, {0, 0.3f, 0});
    head   = Child("head", neck, {0, 0.1f, 0});
    for (int side = 0; side < 2; ++side) {
      const float x  = side == 0 ? 0.04f : -0.04f;
      eyeball[side]  = Child(side == 0 ? "eyeball_r" : "eyeball_l", head, {x, 0.08f, 0.1f});
      pupil[side]    = Child(side == 0 ? "pupil_r" : "pupil_l", eyeball[side], {0, 0, 0.014f});
      pupil[side]->SetLocalRotation(engine::Quaternion::Euler(90, 0, 0));  // up = gaze
    }
  }

  engine::Transform* Child(const char* name, engine::Transform* parent, engine::Vector3 pos) {
    engine::Transform* t = engine::GameObject::Create(name, parent)->transform();
    t->SetLocalPosition(pos);
    return t;
  }

  // The face mesh with the given shapes; a pupil material without texture makes that eye invalid.
  engine::SkinnedMeshRenderer* MakeFace(const std::vector<std::string>& shapes = kEyeShapes, bool leftTexture = true) {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->SetTriangles({0, 1, 2});
    for (const std::string& s : shapes) mesh->AddBlendShape(s, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    face = engine::GameObject::Create("Face", root)->AddComponent<engine::SkinnedMeshRenderer>();
    face->SetSharedMesh(mesh);
    std::vector<std::shared_ptr<engine::Material>> materials;
    for (const char* name : {"skin", "pupil_r", "pupil_l"}) {
      auto m  = engine::Material::Create("Lit");
      m->name = name;
      if (std::string(name) != "pupil_l" || leftTexture)
        m->SetMainTexture(std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::RGB24, false, true));
      materials.push_back(m);
    }
    face->SetSharedMaterials(materials);
    return face;
  }

  void Bind(engine::SkinnedMeshRenderer* mesh) {
    CompanionGaze::Binding b;
    b.root = root, b.head = head, b.spine2 = spine2, b.pupilR = pupil[0], b.pupilL = pupil[1];
    b.eyeballR = eyeball[0], b.eyeballL = eyeball[1], b.headMesh = mesh;
    b.pupilSpanRadius = 0.3f, b.pupilOffset = {0.05f, 0.02f}, b.headRestPitch = 0;
    gaze.RebindLookAtLogic(b);
  }

  // The animated pose the bones return to at each evaluation.
  void ResetPose() {
    for (engine::Transform* t : {spine2, neck, head}) t->SetLocalRotation(engine::Quaternion::identity());
    for (int side = 0; side < 2; ++side) eyeball[side]->SetLocalRotation(engine::Quaternion::identity());
  }
  void Shape(const std::string& name, float weight) { face->SetBlendShapeWeight(name, weight); }
  float Weight(const std::string& name) const {
    return face->GetBlendShapeWeight(face->sharedMesh()->GetBlendShapeIndex(name));
  }
  // A target object at a world position.
  engine::Transform* Target(engine::Vector3 pos, const char* name = "Target") {
    engine::Transform* t = engine::GameObject::Create(name)->transform();
    t->SetPosition(pos);
    return t;
  }
  // One simulated step: animated pose, then look-at, then eyes.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      ResetPose();
      gaze.FixedUpdateLookAtLogic();
      gaze.UpdateEyes();
    }
  }
  engine::Material* PupilMaterial(int side) {
    return (side == 0 ? gaze.rightEye() : gaze.leftEye()).material.get();
  }

  CompanionGaze                gaze;
  engine::Transform*           root = nullptr;
  engine::Transform*           spine2 = nullptr;
  engine::Transform*           neck = nullptr;
  engine::Transform*           head = nullptr;
  engine::Transform*           eyeball[2] = {nullptr, nullptr};
  engine::Transform*           pupil[2]   = {nullptr, nullptr};
  engine::SkinnedMeshRenderer* face       = nullptr;
};

}  // namespace quom::test
