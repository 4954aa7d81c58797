#pragma once
// What a companion wears and grows on her head, as applied: the clothing pieces instantiated
// from her outfit, her head model's hair chains (those that may relax listed with their
// infos), and the bones made for her head model.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "companion/standins/QuomModel.h"
#include "core/standins/ClothingPreset.h"
#include "core/standins/Outfit.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Renderer;
}  // namespace engine

namespace quom {

class Flexa;
class FlexaColliderBase;

struct FlexaModification {
  engine::Ref<Flexa>   bone;
  QuomModel::FlexaInfo info;
};

class OutfitInstance {
public:
  struct AttachmentInstance {
    std::vector<engine::Ref<engine::GameObject>> containers;  // destroyed when the outfit changes
    ClothingPreset                               sourceClothingPiece;
    std::vector<engine::Ref<engine::Renderer>>   activeRenderers;
    std::string                                  cardFilename;
    // Every material of the renderers loses " (Instance)" from its name.
    AttachmentInstance(std::vector<engine::Ref<engine::GameObject>> containers, ClothingPreset piece,
                       std::vector<engine::Ref<engine::Renderer>> renderers, std::string cardFilename = {});
  };

  std::vector<AttachmentInstance>              attachmentInstances;
  std::vector<FlexaModification>               flexaWithModifications;
  std::vector<engine::Ref<Flexa>>              activeFlexas;
  std::vector<engine::Ref<engine::GameObject>> createdBones;

  void DestroyAllAttachmentInstances();
  void DestroyAllCreatedBones();
  void RegisterFlexaWithModifications(FlexaModification modification) {
    flexaWithModifications.push_back(std::move(modification));
  }
  void SetActiveFlexas(std::vector<engine::Ref<Flexa>> chains) { activeFlexas = std::move(chains); }
  // Each chain's particles go back onto its bones and it joins the director's stepped chains.
  void EnableActiveFlexas();
  void DisableActiveFlexas();
  bool flexasEnabled() const { return m_flexasEnabled; }
  // Relaxable chains: stiffness and elasticity = their info's values x multiplier.
  void SetFlexaModificationsStiffness(float multiplier);
  void SetFlexaModificationsCollider(FlexaColliderBase* collider, bool add);
  // Each override's texture onto the pieces made from its piece; false when one found none.
  bool ApplyMaterialOverrides(const std::map<std::string, Outfit::ClothingOverride>* clothingOverrides);

private:
  bool m_flexasEnabled = false;
};

}  // namespace quom
