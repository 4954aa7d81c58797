/*
 * Keeps the lists of what was put on a companion, so that it can later be destroyed, simulated or
 * retuned as a group. Objects are held by reference and looked up at each use, so entries that
 * have gone are passed over. The chains in activeFlexas are stepped by the director only between
 * EnableActiveFlexas and DisableActiveFlexas, while stiffness and collider changes go to the
 * separate list flexaWithModifications.
 */
#include "companion/look/OutfitInstance.h"

#include <algorithm>

#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

namespace quom {

OutfitInstance::AttachmentInstance::AttachmentInstance(std::vector<engine::Ref<engine::GameObject>> containers_,
                                                       ClothingPreset piece,
                                                       std::vector<engine::Ref<engine::Renderer>> renderers,
                                                       std::string card)
    : containers(std::move(containers_)), sourceClothingPiece(std::move(piece)), activeRenderers(std::move(renderers)),
      cardFilename(std::move(card)) {
  // Erased in a loop because the suffix can be there more than once: "Dress (Instance) (Instance)"
  // becomes "Dress".
  static const std::string kSuffix = " (Instance)";
  for (const auto& ref : activeRenderers)
    if (engine::Renderer* r = ref.Get())
      for (const auto& material : r->materials())
        if (material)
          for (size_t at; (at = material->name.find(kSuffix)) != std::string::npos;) material->name.erase(at, kSuffix.size());
}

void OutfitInstance::DestroyAllAttachmentInstances() {
  for (const AttachmentInstance& instance : attachmentInstances)
    for (const auto& container : instance.containers)
      if (engine::GameObject* go = container.Get()) engine::Destroy(go);
  attachmentInstances.clear();
}

void OutfitInstance::DestroyAllCreatedBones() {
  for (const auto& bone : createdBones)
    if (engine::GameObject* go = bone.Get()) engine::Destroy(go);
  createdBones.clear();
}

void OutfitInstance::EnableActiveFlexas() {
  m_flexasEnabled = true;
  for (const auto& ref : activeFlexas)
    if (Flexa* chain = ref.Get()) {
      // Reset before joining the stepped chains, so that the first step starts from the bones and
      // not from old particle positions.
      chain->ResetParticlesPosition();
      GameDirector::flexas().Add(ref);
    }
}

// Removes the chains listed now. Call it before SetActiveFlexas replaces the list, or the earlier
// chains stay with the director.
void OutfitInstance::DisableActiveFlexas() {
  m_flexasEnabled = false;
  for (const auto& ref : activeFlexas) GameDirector::flexas().Remove(ref);
}

void OutfitInstance::SetFlexaModificationsStiffness(float multiplier) {
  for (const FlexaModification& m : flexaWithModifications)
    if (Flexa* chain = m.bone.Get()) {
      // Computed from the stored info, not from the chain's current value, so repeated calls do
      // not add up: 0.4 with multiplier 0.5 gives 0.2 each time.
      chain->m_Stiffness  = m.info.stiffness * multiplier;
      chain->m_Elasticity = m.info.elasticity * multiplier;
      chain->UpdateParameters();
    }
}

void OutfitInstance::SetFlexaModificationsCollider(FlexaColliderBase* collider, bool add) {
  if (!collider) {
    engine::LogError("ERROR Cannot attach a null plane collider!");
    return;
  }
  const engine::Ref<FlexaColliderBase> ref(collider);
  for (const FlexaModification& m : flexaWithModifications) {
    Flexa* chain = m.bone.Get();
    if (!chain) continue;
    auto& list = chain->m_Colliders;
    // Removing first serves both cases: with add the collider ends up in the list exactly once,
    // however often it is attached, and without add it is simply gone.
    list.erase(std::remove(list.begin(), list.end(), ref), list.end());
    if (add) list.push_back(ref);
  }
}

// A null map returns false, an empty one true. A missing piece is logged and the remaining
// overrides are still applied.
bool OutfitInstance::ApplyMaterialOverrides(const std::map<std::string, Outfit::ClothingOverride>* clothingOverrides) {
  if (!clothingOverrides) return false;
  bool all = true;
  for (const auto& [pieceName, override] : *clothingOverrides) {
    bool found = false;
    for (const AttachmentInstance& instance : attachmentInstances) {
      if (instance.sourceClothingPiece.assetName != pieceName) continue;
      // A matching name is enough to count as found, even if none of the piece's renderers is
      // left. The search goes on, so that every instance of the piece gets the texture.
      found = true;
      for (const auto& ref : instance.activeRenderers)
        if (engine::Renderer* r = ref.Get())
          for (const auto& material : r->materials())
            if (material) material->SetTexture(engine::Material::kMainTex(), override.texture);
    }
    if (!found) {
      engine::LogError("ERROR Could not find material to override " + pieceName);
      all = false;
    }
  }
  return all;
}

}  // namespace quom
