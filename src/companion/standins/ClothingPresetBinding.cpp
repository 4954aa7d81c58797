/*
 * Builds a clothing mesh over a body's bones and records where each mesh bone sits in the body's
 * bone list. A temporary BodyMesh does the lofting, after which the renderer's bones are matched
 * one by one.
 */
#include "companion/standins/ClothingPresetBinding.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(ClothingPresetBinding);

void ClothingPresetBinding::Fields(engine::FieldVisitor& v) {
  v.Visit("m_modelSMR", m_modelSMR);
  v.Visit("m_boneBindingIndices", m_boneBindingIndices);
  v.Visit("m_limbs", m_limbs);
  v.Visit("m_sides", m_sides);
  v.Visit("m_rings", m_rings);
}

bool ClothingPresetBinding::BindTo(engine::Transform* boneRoot, const std::vector<engine::Ref<engine::Transform>>& bodyBones) {
  engine::SkinnedMeshRenderer* smr = m_modelSMR.Get();
  // Leaving here keeps any earlier indices as they were.
  if (!smr || !boneRoot || m_limbs.empty()) return false;
  // A BodyMesh lofts the limbs in the renderer's space; it goes again once done.
  auto* loft       = smr->gameObject()->AddComponent<engine::BodyMesh>();
  loft->m_limbs    = m_limbs;
  loft->m_sides    = m_sides;
  loft->m_rings    = m_rings;
  loft->m_boneRoot = boneRoot;
  loft->BuildInto(*smr);
  engine::Destroy(loft);
  m_boneBindingIndices.clear();
  for (const auto& bone : smr->bones) {
    int32_t found = -1;
    // Transforms are compared by identity and the last match wins: a bone at 2 and 5 gives 5. The
    // test of bone keeps an empty entry from matching an empty body bone, so it stays -1.
    for (size_t i = 0; i < bodyBones.size() && bone; ++i)
      if (bodyBones[i].Get() == bone.Get()) found = int32_t(i);
    m_boneBindingIndices.push_back(found);
  }
  // A bone left at -1 does not make the binding fail; only a missing mesh does.
  return smr->sharedMesh() != nullptr;
}

}  // namespace quom
