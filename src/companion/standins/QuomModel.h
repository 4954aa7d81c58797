#pragma once
// Stand-in for the head models of the character-model subsystem until it lands. A head model
// here is a built-in card: content/models/<name>.json holds the model's values, its head mesh
// (parts the rig builder lofts over the companion's own head bones: face, hair, eyes with
// their seven blend shapes) and its materials; no card image is read or decoded. Its hair chain
// infos name hair bones of the companion rig, so a build creates no bones.
//
// Content: content/models/<name>.json =
//   { "voiceIndex": 0, "skinColor": [r, g, b],
//     "headpatWorldSphere": [x, y, z, r], "headCollisionWorldSphere": [x, y, z, r],
//     "hatLocalPosAndPitch": [x, y, z, pitch], "pupilSpanRadius": r, "pupilOffset": [x, y],
//     "flexaInfos": [{ "rootBone", "damping", "elasticity", "stiffness", "useGravity",
//                      "canRelax", "headCollision", "collisionBack" }],
//     "head": { BodyMesh fields }, "materials": [material descriptions, one per submesh],
//     "pupilTexture": { "iris": [r, g, b], "pupil": [r, g, b] } }
// A radius (sphere w, pupil span) that is not a finite number of at least 0 reads as none (0),
// a bad pupil offset as (0, 0), and a chain info with such a value is left out; each is logged.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class GameObject;
class SkinnedMeshRenderer;
class Transform;
}  // namespace engine

namespace quom {

class PoseCache;

// The spheres and hat pose decoded with a model, copied onto it as it is built.
struct ModelBuildSettings {
  engine::Vector4 hatLocalPosAndPitch;
  engine::Vector4 headpatWorldSphere;
  engine::Vector4 headCollisionWorldSphere;
};

class QuomModel {
public:
  struct FlexaInfo {
    enum class Collision : int32_t { HEAD = 0, BACK = 1 };
    std::string rootBone;
    float       damping       = 0.1f;
    float       elasticity    = 0.1f;
    float       stiffness     = 0.1f;
    bool        useGravity    = true;
    bool        canRelax      = false;
    bool        headCollision = true;
    bool        collisionBack = false;
  };

  // What a build works on: the companion's object (renamed), her armature (posed in the base
  // pose while the head is built), her bones' list the base pose indexes, the bones created for
  // the previous head (destroyed) and her head renderer (made when none).
  struct BuildTarget {
    engine::GameObject*                              object   = nullptr;
    engine::Transform*                               armature = nullptr;
    std::vector<engine::Ref<engine::Transform>>      poseBones;
    std::vector<engine::Ref<engine::GameObject>>*    createdBones = nullptr;
    engine::Ref<engine::SkinnedMeshRenderer>*        headSMR      = nullptr;
    std::shared_ptr<const PoseCache>                 basePose;
  };

  std::string            name;
  std::string            sourceCardFilename;
  uint8_t                voiceIndex = 0;
  engine::Color          skinColor  = engine::Color::white();
  engine::Vector4        headpatWorldSphere;
  engine::Vector4        headCollisionWorldSphere;
  engine::Vector4        hatLocalPosAndPitch;
  float                  pupilSpanRadius = 0;
  engine::Vector2        pupilOffset;
  std::vector<FlexaInfo> flexaInfos;
  std::shared_ptr<const engine::Json> head;       // BodyMesh fields of the head mesh
  std::shared_ptr<const engine::Json> materials;  // the head renderer's material descriptions
  engine::Color          irisColor{0.18f, 0.32f, 0.5f, 1};
  engine::Color          pupilColor{0.05f, 0.05f, 0.08f, 1};

  // Decodes a built-in card's file; none (logged) when the file is missing or not a model.
  // settings receives the spheres and hat pose.
  static std::shared_ptr<QuomModel> Decode(const engine::Json& json, const std::string& label, ModelBuildSettings& settings);

  // Renames the object after the model, destroys the bones made for the previous head, poses
  // the armature in the base pose while the head mesh and its materials are built onto the head
  // renderer, copies the settings' spheres and hat pose, then restores the armature's pose.
  void Build(const BuildTarget& target, const ModelBuildSettings& settings);
  // Copies the settings of a model of the same name; true when it did.
  bool AttemptHotswap(const QuomModel& targetModel);
};

}  // namespace quom
