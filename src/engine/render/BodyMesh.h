#pragma once
// Builds one smooth skinned mesh from a rig at load: lofted tubes along bones with rounded
// ends, ellipsoids on bones, and eyes with lids that close through blend shapes. Weights blend
// into the neighbouring bone near each joint, so bends stay smooth. The mesh goes to the
// SkinnedMeshRenderer on the same object (its materials are that renderer's content, one per
// submesh). All sizes are content; the rig must be in its rest pose when the object wakes.
// Every vertex has texture coordinates: (0.5, 0.5), except on a pupil, where they run over the
// unit square across its cap.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {

class Mesh;
class SkinnedMeshRenderer;

class BodyMesh : public Component {
public:
  // A tube from a bone to its child bone (or to `end`, a point in the bone's frame), with
  // elliptical rings: radius x along the bone's x axis, y along its z axis.
  struct Limb {
    std::string from;
    std::string to;         // empty: use end
    Vector3     end;
    Vector2     radius0{0.05f, 0.05f};
    Vector2     radius1{0.05f, 0.05f};
    int         material = 0;
    bool        capStart = true;
    bool        capEnd   = true;
    void Fields(FieldVisitor& v);
  };
  // An ellipsoid in a bone's frame.
  struct Blob {
    std::string bone;
    Vector3     center;
    Vector3     radii{0.05f, 0.05f, 0.05f};
    int         material = 0;
    void Fields(FieldVisitor& v);
  };
  // An eyeball on its bone, looking along the bone's +z, with a pupil patch and two lids.
  // Blend shapes: "upperEyelid_" + side, "lowerEyelid_" + side, "madEye_" + side, and one
  // "pupilShrink" for all eyes.
  struct Eye {
    std::string bone;
    std::string side = "r";
    float       radius        = 0.02f;
    int         whiteMaterial = 0;
    int         pupilMaterial = 0;
    int         lidMaterial   = 0;
    void Fields(FieldVisitor& v);
  };

  // [Content]
  std::vector<Limb> m_limbs;
  std::vector<Blob> m_blobs;
  std::vector<Eye>  m_eyes;
  int               m_sides = 14;  // around each ring
  int               m_rings = 8;   // along each tube
  Ref<Transform>    m_boneRoot;    // where the bones are searched; none: this object

  void Fields(FieldVisitor& v) override;
  void Awake() override;

  // Builds the mesh from the bones under this object as they stand now; also run by Awake.
  // Parts naming a missing bone are logged and left out.
  std::shared_ptr<Mesh> Build(std::vector<Ref<Transform>>& outBones);
  // Builds and hands the renderer the mesh, its bones and this object as the root bone.
  void BuildInto(SkinnedMeshRenderer& renderer);
};

}  // namespace engine
