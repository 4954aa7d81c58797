#pragma once
// A companion's look: the head model built onto her (head mesh, toon materials, skin colour,
// head collider, hair chains with their grabbable strands) and her outfit (clothing pieces as
// rigid objects on bones, meshes deformed by her skeleton, or cloth), nail colours, texture
// overrides, and the proximity ambience of her toon materials. The companion owns one and
// calls it with her rig; the steps that pose her or rebind her animator stay hers (Hooks).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "companion/look/OutfitInstance.h"
#include "companion/standins/QuomModel.h"
#include "core/items/Item.h"
#include "core/standins/Outfit.h"
#include "engine/core/Callback.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Cloth.h"

namespace engine {
class CapsuleCollider;
class GameObject;
class Material;
class Renderer;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;
}  // namespace engine

namespace quom {

class Character;
class Flexa;
class FlexaCollider;
class PoseCache;

// The bones and parts of her body the look binds to; valid for one call.
struct CompanionRig {
  engine::GameObject* object       = nullptr;
  engine::Transform*  anchor       = nullptr;  // skeleton root
  engine::Transform*  spine1       = nullptr;  // pelvis
  engine::Transform*  spine2       = nullptr;  // chest
  engine::Transform*  spine3       = nullptr;  // upper spine
  engine::Transform*  head         = nullptr;
  engine::Transform*  foot_r       = nullptr;
  engine::Transform*  foot_l       = nullptr;
  engine::Transform*  bodyArmature = nullptr;
  engine::Transform*  pelvisBody   = nullptr;  // the pelvis rigid body's transform
  engine::Transform*  headBody     = nullptr;  // the head rigid body's transform
  engine::Collider*   headCollider = nullptr;  // the body-part head collider, a sphere in good content
  std::vector<engine::SkinnedMeshRenderer*> bodySMRs;  // the first is the one clothing binds to
  Character* owner = nullptr;  // of the hair items
  int        lodLevel = 0;
};

class CompanionAppearance {
public:
  static constexpr float kDefaultHeadpatRadius = 0.121875f;
  static inline const engine::Vector3 kDefaultHeadpatCenter{0, 0.1575f, 0};
  static constexpr float kDefaultHeadFlexaRadius = 0.128f;
  static inline const engine::Vector3 kDefaultHeadFlexaCenter{0, 0.08f, 0};
  static inline const engine::Vector3 kBackFlexaCenter{0, 0.09f, -0.24f};
  static constexpr float kBackFlexaRadius = 0.31f;
  static constexpr float kBackFlexaHeight = 0.83f;
  static constexpr float kStrandTrigger   = 0.03f;
  static constexpr float kDirtScale       = 0.05f;
  // The steps of a rebuild that belong to the companion.
  struct Hooks {
    std::function<void()> referencePose;  // ForceImmediatePose(NONE)
    std::function<void()> currentPose;    // ForceImmediatePose(current animation)
    std::function<void()> rebindLookAt;
    std::function<void()> rebuildVoice;
    std::function<void()> rebindAnimator;
    std::function<void()> reapplyDirt;    // IncreaseDirt(0)
  };

  // [Content] from the companion template
  std::shared_ptr<const ItemSettings>              flexaItemSettings;
  std::vector<engine::Ref<engine::CapsuleCollider>> legCC;
  std::vector<engine::ClothSphereColliderPair>      handSC;

  // [Run time]
  std::shared_ptr<QuomModel>                       m_headModel;
  engine::Ref<engine::SkinnedMeshRenderer>         m_headSMR;
  std::vector<std::shared_ptr<engine::Material>>   toonMaterials;  // no duplicates
  engine::Ref<FlexaCollider>                       flexaColliders[2];  // HEAD, BACK
  std::shared_ptr<Outfit>                          m_outfit;
  OutfitInstance                                   outfitInstance;
  engine::Callback<void()>                         onRigHierarchyChange;

  // Head model (nothing when either is none).
  void SetHeadModel(const CompanionRig& rig, std::shared_ptr<QuomModel> model, const ModelBuildSettings& mbs,
                    std::shared_ptr<const PoseCache> basePose, std::vector<engine::Ref<engine::Transform>> poseBones,
                    const Hooks& hooks);
  void RebuildToonMaterialList(const CompanionRig& rig);
  void ApplyHeadModelCollisions(const CompanionRig& rig);
  void RebuildFlexaColliders(const CompanionRig& rig);
  void RebuildFlexas(const CompanionRig& rig);
  static void ApplyFlexaInfo(const QuomModel::FlexaInfo* info, Flexa* chain, FlexaCollider* const colliders[2]);
  void AttachFlexaItem(const CompanionRig& rig, engine::Transform* bone, Flexa* chain);
  // The head model's infos again onto the active chains, then its skin colour, when the
  // model takes the other's settings.
  void Hotswap(const QuomModel& targetModel);

  void SetSkinColor(const engine::Color& colour);
  static void ApplyFingerNailColor(const CompanionRig& rig, const engine::Color& colour);
  static void ApplyToeNailColor(const CompanionRig& rig, const engine::Color& colour);

  // Outfit (a none outfit is logged and changes nothing).
  void SetOutfit(const CompanionRig& rig, std::shared_ptr<Outfit> outfit, const Hooks& hooks);
  void ApplyOutfitObject(const CompanionRig& rig, const ClothingPreset& piece);
  void ApplyOutfitDeform(const CompanionRig& rig, const ClothingPreset& piece);
  void ApplyOutfitCloth(const CompanionRig& rig, const ClothingPreset& piece);

  // Sets a float on every material of every active renderer of the clothing.
  void SetFloatOnAttachments(int propertyId, float value);
  // "_ToonProximityAmbience": the colour faded out with the chest's squared distance to the camera.
  void ApplyToonAmbience(const CompanionRig& rig, const engine::Vector3& cameraPosition, const engine::Color& toonAmbience);
  // Cloth and hair chains simulated at level 0 only.
  void ApplyLevelOfDetail(int level);

  // Every body mesh's object, the head mesh's and every clothing container take the layer.
  void SetModelLayer(const CompanionRig& rig, int layer);
  // The look's share of the customiser's preview: on, the offscreen layer and the head mesh's
  // bounds on the head bone; off, layer 0 and the bounds on the head body again.
  void SetPreviewLook(const CompanionRig& rig, bool enable);

  int ClothingPieceCount() const { return int(outfitInstance.attachmentInstances.size()); }

private:
  void AddToonMaterials(engine::Renderer* renderer);
};

}  // namespace quom
