#pragma once
// Stand-in for the clothing binding of the character-model subsystem until it lands: a deform
// or cloth clothing template names its skinned mesh and, per mesh bone, an index into the
// companion body mesh's bones. No imported clothing mesh exists yet, so the mesh is lofted
// over the body's own bones when the piece is bound (the limbs below, as the rig builder
// makes the body), and the indices are found by bone name.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/BodyMesh.h"

namespace engine {
class SkinnedMeshRenderer;
class Transform;
}  // namespace engine

namespace quom {

class ClothingPresetBinding : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::SkinnedMeshRenderer> m_modelSMR;
  std::vector<int32_t>                     m_boneBindingIndices;
  std::vector<engine::BodyMesh::Limb>      m_limbs;  // lofted at bind time
  int                                      m_sides = 14;
  int                                      m_rings = 6;

  void Fields(engine::FieldVisitor& v) override;

  // Lofts the mesh over the bones under boneRoot as they stand (the mesh's object must already
  // be where it is worn) and fills the indices into bodyBones; a bone the body lacks gets -1.
  // The mesh's own bones stay on the renderer until the caller rebinds them.
  bool BindTo(engine::Transform* boneRoot, const std::vector<engine::Ref<engine::Transform>>& bodyBones);
};

}  // namespace quom
