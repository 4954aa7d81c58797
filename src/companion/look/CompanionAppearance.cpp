/*
 * Puts a head model and a set of clothing onto a rig that the caller passes in with each call, and
 * keeps what results for later calls to recolour, move between layers or switch by level. Setting
 * a head builds its mesh first, then gathers materials, fits two colliders and makes the hair
 * chains, because the later steps read what the earlier ones stored. Setting an outfit drops the
 * former pieces and sends each new one down one of three paths: object, deform or cloth. Both take
 * the reference pose for their pose-dependent steps and go back to the current pose near the end,
 * through the caller's hooks.
 */
#include "companion/look/CompanionAppearance.h"

#include <algorithm>

#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "companion/hair/FlexaItem.h"
#include "companion/animation/PoseCache.h"
#include "companion/standins/ClothingPresetBinding.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"

namespace quom {

namespace {
// Hooks are optional: calling an empty std::function would throw, so an unset one is skipped.
void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

// The object must not be null; callers test what they instantiated before they ask for its
// renderers.
std::vector<engine::Ref<engine::Renderer>> RenderersOf(engine::GameObject* go) {
  std::vector<engine::Ref<engine::Renderer>> out;
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(true)) out.emplace_back(r);
  return out;
}

// Null when she has no body mesh, which each clothing path has to test before it reads the bones.
const engine::SkinnedMeshRenderer* FirstBody(const CompanionRig& rig) {
  return rig.bodySMRs.empty() ? nullptr : rig.bodySMRs.front();
}

// The function's static keeps the ID after the first call, so later calls do no lookup by name.
int ToonAmbienceID() {
  static const int id = engine::Shader::PropertyToID("_ToonProximityAmbience");
  return id;
}
}  // namespace

// [SECTION] Head model

void CompanionAppearance::SetHeadModel(const CompanionRig& rig, std::shared_ptr<QuomModel> model,
                                       const ModelBuildSettings& mbs, std::shared_ptr<const PoseCache> basePose,
                                       std::vector<engine::Ref<engine::Transform>> poseBones, const Hooks& hooks) {
  // Everything below depends on a model, so a null one leaves the present head as it is.
  if (!model) return;
  m_headModel = std::move(model);
  QuomModel::BuildTarget target;
  target.object       = rig.object;
  // RebuildFlexas picks its armature by the same rule, so the chains' root bones are searched for
  // in the hierarchy the head was built on.
  target.armature     = rig.bodyArmature ? rig.bodyArmature : rig.anchor;
  target.poseBones    = std::move(poseBones);
  target.createdBones = &outfitInstance.createdBones;
  // Build gets the address of the member, and the material list below reads the new head mesh from
  // there.
  target.headSMR      = &m_headSMR;
  target.basePose     = std::move(basePose);
  m_headModel->Build(target, mbs);
  // The pose has to be set before the collisions are fitted: they turn a sphere into the head's
  // local space with the transforms as they stand at that moment.
  Run(hooks.referencePose);
  RebuildToonMaterialList(rig);
  Run(hooks.rebindLookAt);
  Run(hooks.rebuildVoice);
  ApplyHeadModelCollisions(rig);
  // Colliders come before chains, since RebuildFlexas takes its two pointers from flexaColliders.
  RebuildFlexaColliders(rig);
  RebuildFlexas(rig);
  // The colour goes to the materials in toonMaterials, so it can only reach the new head after the
  // list has been rebuilt.
  SetSkinColor(m_headModel->skinColor);
  Run(hooks.currentPose);
}

// Her renderers' own copies throughout: the companion's material parameters go to them too.
void CompanionAppearance::AddToonMaterials(engine::Renderer* renderer) {
  if (!renderer) return;
  // Empty material slots are left out here, which is why the loops over toonMaterials use their
  // entries without a null test. The search keeps a material shared by two meshes from being
  // listed twice.
  for (const auto& material : renderer->materials())
    if (material && std::find(toonMaterials.begin(), toonMaterials.end(), material) == toonMaterials.end())
      toonMaterials.push_back(material);
}

// Starts from an empty list so that the materials of a replaced head drop out of it.
void CompanionAppearance::RebuildToonMaterialList(const CompanionRig& rig) {
  toonMaterials.clear();
  AddToonMaterials(m_headSMR.Get());
  for (engine::SkinnedMeshRenderer* body : rig.bodySMRs) AddToonMaterials(body);
}

void CompanionAppearance::ApplyHeadModelCollisions(const CompanionRig& rig) {
  if (!m_headModel || !rig.head) return;
  engine::Transform* headBody = rig.headBody;
  // The sphere's centre is worked out in the head body's space, so the body is first brought onto
  // the head bone; a body lagging behind would shift the sphere by the same distance.
  if (headBody) headBody->SetPositionAndRotation(rig.head->position(), rig.head->rotation());
  // The cast gives null for a missing collider and for one of another shape; the message below
  // tells the two apart.
  auto* collider = dynamic_cast<engine::SphereCollider*>(rig.headCollider);
  if (!collider) {
    const std::string who = rig.object ? rig.object->name() : std::string("a companion");
    engine::LogError("[Companion] " + who + ": her head collider (HEAD_SC) is " +
                     (rig.headCollider ? "not a sphere collider" : "missing") + "; her head model's headpat sphere is not applied");
    return;
  }
  // x, y and z are the centre and w is the radius. A radius of 0 means the model brings no sphere,
  // and the defaults are used.
  const engine::Vector4& s = m_headModel->headpatWorldSphere;
  if (s.w != 0) {
    // The centre is read relative to the skeleton root, carried to world space and then into the
    // head body's space. With an unrotated, unscaled root at the origin and the body at height
    // 1.4, a centre at 1.55 becomes a local height of 0.15. The radius is passed on without
    // scaling.
    const engine::Transform* frame = rig.anchor ? rig.anchor : rig.object->transform();
    const engine::Vector3 world    = frame->TransformPoint(engine::Vector3(s.x, s.y, s.z));
    const engine::Transform* space = headBody ? headBody : collider->transform();
    collider->SetRadius(s.w);
    collider->SetCenter(space->InverseTransformPoint(world));
  } else {
    collider->SetRadius(kDefaultHeadpatRadius);
    collider->SetCenter(kDefaultHeadpatCenter);
  }
}

void CompanionAppearance::RebuildFlexaColliders(const CompanionRig& rig) {
  // Takes the collider already on the bone when there is one, so repeated rebuilds do not pile up
  // components. A null bone gives null, and its slot in flexaColliders then keeps its former
  // value.
  auto ensure = [](engine::Transform* bone) -> FlexaCollider* {
    if (!bone) return nullptr;
    FlexaCollider* c = bone->gameObject()->GetComponent<FlexaCollider>();
    return c ? c : bone->gameObject()->AddComponent<FlexaCollider>();
  };
  if (FlexaCollider* head = ensure(rig.head)) {
    // As with the headpat sphere, w is the radius and 0 selects the default one.
    const engine::Vector4 s = m_headModel ? m_headModel->headCollisionWorldSphere : engine::Vector4();
    if (s.w != 0) {
      // Taken straight into the head bone's space, as the model gives it.
      head->m_Center = engine::Vector3(s.x, s.y, s.z);
      head->m_Radius = s.w;
    } else {
      head->m_Center = kDefaultHeadFlexaCenter;
      head->m_Radius = kDefaultHeadFlexaRadius;
    }
    head->m_Height    = 0;
    flexaColliders[0] = head;
  }
  if (FlexaCollider* back = ensure(rig.spine3)) {
    // The back collider is made of constants alone, so changing the head model does not alter it.
    back->m_Center    = kBackFlexaCenter;
    back->m_Radius    = kBackFlexaRadius;
    back->m_Height    = kBackFlexaHeight;
    flexaColliders[1] = back;
  }
}

// Shared by RebuildFlexas, for chains just found or added, and Hotswap, for chains already
// running. In the colliders array slot 0 is the head and slot 1 the back; either may be null and
// is then left off the chain.
void CompanionAppearance::ApplyFlexaInfo(const QuomModel::FlexaInfo* info, Flexa* chain, FlexaCollider* const colliders[2]) {
  if (!info) {
    engine::LogError("ERROR Could not apply null Flexa Info");
    return;
  }
  if (!chain) {
    engine::LogError("ERROR Could not apply Flexa Info to null");
    return;
  }
  // The chain starts at the bone its component sits on.
  chain->m_Root       = chain->transform();
  chain->m_Damping    = info->damping;
  chain->m_Elasticity = info->elasticity;
  chain->m_Stiffness  = info->stiffness;
  // Radius and end length are the same for each chain, and gravity is either off or one fixed
  // small pull; the rest comes from the info.
  chain->m_Radius     = 0.015f;
  chain->m_Force      = info->useGravity ? engine::Vector3(0, -0.005f, 0) : engine::Vector3::zero();
  chain->m_EndLength  = 0.5f;
  // A reused chain still holds the colliders of its last setup, and without the clear they would
  // be listed twice.
  chain->m_Colliders.clear();
  if (info->headCollision && colliders[0]) chain->m_Colliders.emplace_back(colliders[0]);
  if (info->collisionBack && colliders[1]) chain->m_Colliders.emplace_back(colliders[1]);
  // Comes last, once the fields and the collider list are complete.
  chain->UpdateParameters();
}

void CompanionAppearance::RebuildFlexas(const CompanionRig& rig) {
  if (!m_headModel) return;
  // The former chains are switched off while the outfit instance still lists them, before
  // SetActiveFlexas brings in the new list.
  outfitInstance.DisableActiveFlexas();
  // Otherwise the entries of the former head's chains would stay beside those registered below.
  outfitInstance.flexaWithModifications.clear();
  FlexaCollider* colliders[2] = {flexaColliders[0].Get(), flexaColliders[1].Get()};
  engine::Transform* armature = rig.bodyArmature ? rig.bodyArmature : rig.anchor;
  std::vector<engine::Ref<Flexa>> chains;
  for (const QuomModel::FlexaInfo& info : m_headModel->flexaInfos) {
    engine::Transform* bone = armature ? Tools::SearchTransformFamily(armature, info.rootBone) : nullptr;
    if (!bone) {
      engine::LogError("[Companion] Could not find bone " + info.rootBone + " for Flexa");
      // A missing bone costs only its own chain; the others are still built.
      continue;
    }
    Flexa* chain = bone->gameObject()->GetComponent<Flexa>();
    // A bone that already carries a chain keeps its component and just gets the new settings.
    if (!chain) chain = bone->gameObject()->AddComponent<Flexa>();
    ApplyFlexaInfo(&info, chain, colliders);
    if (info.canRelax) outfitInstance.RegisterFlexaWithModifications({chain, info});
    chains.emplace_back(chain);
    AttachFlexaItem(rig, bone, chain);
  }
  outfitInstance.SetActiveFlexas(std::move(chains));
  // The new chains take the present level at once; without this, a head set at level 1 would
  // simulate its hair until the next level change.
  if (rig.lodLevel == 0) outfitInstance.EnableActiveFlexas();
  else outfitInstance.DisableActiveFlexas();
}

// Makes the strand below the bone grabbable. It follows the first child down to the leaf, so side
// branches are not visited and the root bone itself gets no item: for root, a, b, the items sit on
// a and b.
void CompanionAppearance::AttachFlexaItem(const CompanionRig& rig, engine::Transform* bone, Flexa* chain) {
  if (!bone || bone->childCount() == 0) {
    engine::LogError("ERROR FlexaItem parents must have at least 1 child transform");
    return;
  }
  for (engine::Transform* t = bone->GetChild(0); t; t = t->childCount() ? t->GetChild(0) : nullptr) {
    engine::GameObject* go = t->gameObject();
    FlexaItem* item = go->GetComponent<FlexaItem>();
    if (!item) item = Item::AddAndAwakeItemComponent<FlexaItem>(go, flexaItemSettings, rig.owner);
    // Run for reused items too, so that each one points to the chain in use now.
    if (item) item->InitializeFlexaItem(chain);
    go->SetLayer(Instance::bodyPartItemsLayer);
    // A sphere collider already on the strand bone is taken over: its radius is overwritten and it
    // becomes a trigger.
    engine::SphereCollider* trigger = go->GetComponent<engine::SphereCollider>();
    if (!trigger) trigger = go->AddComponent<engine::SphereCollider>();
    trigger->SetRadius(kStrandTrigger);
    trigger->SetIsTrigger(true);
  }
}

void CompanionAppearance::Hotswap(const QuomModel& targetModel) {
  // A refused swap leaves the chains and the colour untouched. After an accepted one nothing is
  // rebuilt here: the chains keep their components and items, and only their settings are written
  // again.
  if (!m_headModel || !m_headModel->AttemptHotswap(targetModel)) return;
  FlexaCollider* colliders[2] = {flexaColliders[0].Get(), flexaColliders[1].Get()};
  const auto& infos = m_headModel->flexaInfos;
  // Stops at the shorter of the two lists, so neither is read past its end.
  for (size_t i = 0; i < infos.size() && i < outfitInstance.activeFlexas.size(); ++i)
    ApplyFlexaInfo(&infos[i], outfitInstance.activeFlexas[i].Get(), colliders);
  SetSkinColor(m_headModel->skinColor);
}

// [SECTION] Colours

void CompanionAppearance::SetSkinColor(const engine::Color& colour) {
  static const int id = engine::Shader::PropertyToID("_SkinColor");
  for (const auto& material : toonMaterials) material->SetColor(id, colour);
}

namespace {
// Goes over the body meshes only, not toonMaterials, so the head and the clothing are not touched.
// It needs no state of the appearance, which lets the two nail functions be static.
void SetBodyColour(const CompanionRig& rig, int id, const engine::Color& colour) {
  for (engine::SkinnedMeshRenderer* body : rig.bodySMRs)
    if (body)
      for (const auto& material : body->materials())
        if (material) material->SetColor(id, colour);
}
}  // namespace

void CompanionAppearance::ApplyFingerNailColor(const CompanionRig& rig, const engine::Color& colour) {
  static const int id = engine::Shader::PropertyToID("_FingerNailColor");
  SetBodyColour(rig, id, colour);
}

void CompanionAppearance::ApplyToeNailColor(const CompanionRig& rig, const engine::Color& colour) {
  static const int id = engine::Shader::PropertyToID("_ToeNailColor");
  SetBodyColour(rig, id, colour);
}

// [SECTION] Outfit

void CompanionAppearance::SetOutfit(const CompanionRig& rig, std::shared_ptr<Outfit> outfit, const Hooks& hooks) {
  // Tested before anything is taken down, so a null outfit leaves her dressed as she was.
  if (!outfit) {
    engine::LogError("[Companion] Outfit cannot be null!");
    return;
  }
  m_outfit = std::move(outfit);
  // The former pieces go first, because the new ones are appended to the same list.
  outfitInstance.DestroyAllAttachmentInstances();
  Run(hooks.referencePose);
  ApplyFingerNailColor(rig, m_outfit->fingerNailColor);
  ApplyToeNailColor(rig, m_outfit->toeNailColor);
  // The attribute decides how a piece is attached. A piece that cannot be worn is left out, and
  // the loop goes on with the next.
  for (int i = 0; i < m_outfit->GetClothingPieceCount(); ++i) {
    const ClothingPreset& piece = *m_outfit->GetClothingPiece(i);
    switch (piece.attribute) {
      case ClothingPreset::Attribute::OBJECT: ApplyOutfitObject(rig, piece); break;
      case ClothingPreset::Attribute::DEFORM: ApplyOutfitDeform(rig, piece); break;
      case ClothingPreset::Attribute::CLOTH: ApplyOutfitCloth(rig, piece); break;
    }
  }
  // Comes after the loop, when the renderers of the new pieces are registered. The overrides
  // belong to m_outfit, which keeps them alive as long as this outfit is worn.
  outfitInstance.ApplyMaterialOverrides(&m_outfit->clothingOverrides);
  // Listeners hear of the change once the pieces are in place; then the animator is bound again,
  // and only after that is her pose restored.
  onRigHierarchyChange.Invoke();
  Run(hooks.rebindAnimator);
  Run(hooks.currentPose);
  Run(hooks.reapplyDirt);
}

namespace {
// Null means the piece has no usable template, which has been logged already, so callers simply
// return.
engine::GameObject* InstantiatePiece(const ClothingPreset& piece) {
  engine::Template tmpl = engine::Template::Load(piece.clothingTemplate);  // a missing file is logged
  if (!tmpl.valid()) {
    engine::LogError("[Companion] Clothing " + piece.assetName + " has no template " + piece.clothingTemplate);
    return nullptr;
  }
  return engine::Instantiate(tmpl);  // with the template's own pose, at the scene root
}

// Under the parent with the pose the template gives it, not its world pose.
void PutUnder(engine::GameObject* go, engine::Transform* parent) {
  // Read before the move and written back after it: an offset of 0.1 in the template becomes 0.1
  // from the new parent. For a shoe or a deformed mesh it is the pose relative to the old parent,
  // so an offset on the template's root is dropped.
  const engine::Vector3    p = go->transform()->localPosition();
  const engine::Quaternion q = go->transform()->localRotation();
  go->transform()->SetParent(parent, false);
  go->transform()->SetLocalPositionAndRotation(p, q);
}
}  // namespace

void CompanionAppearance::ApplyOutfitObject(const CompanionRig& rig, const ClothingPreset& piece) {
  using Wear = ClothingPreset::WearType;
  engine::Transform* parent = nullptr;
  // The bone is chosen before anything is instantiated, so an unsupported wear type leaves nothing
  // to destroy.
  switch (piece.wearType) {
    case Wear::TORSO: parent = rig.spine3; break;
    case Wear::SKIRT: parent = rig.spine2; break;
    case Wear::GROIN: parent = rig.spine1; break;
    case Wear::FACEWEAR: parent = rig.head; break;
    // Stays without a parent here, because shoes go onto two bones and have their own branch
    // below.
    case Wear::FOOTWEAR: break;
    default:
      engine::LogError("ERROR OBJECT Clothing wearType not yet linked to parent!");
      return;
  }
  engine::GameObject* instance = InstantiatePiece(piece);
  if (!instance) return;
  if (piece.wearType == Wear::FOOTWEAR) {
    engine::Transform* root = instance->transform();
    // The root of a footwear template is only a wrapper. The order of its children decides the
    // side: child 0 is the right shoe, child 1 the left.
    if (root->childCount() != 2) {
      engine::LogError("ERROR Footwear prefabs must have 2 children *_r and *_l");
      engine::Destroy(instance);
      return;
    }
    // Both children are fetched before either is moved, since taking the first one away would
    // change the index of the second.
    engine::GameObject* right = root->GetChild(0)->gameObject();
    engine::GameObject* left  = root->GetChild(1)->gameObject();
    if (right->name().find("_r") == std::string::npos) {
      engine::LogError("ERROR First shoe must be *_r as name!");
      engine::Destroy(instance);
      return;
    }
    PutUnder(right, rig.foot_r);
    PutUnder(left, rig.foot_l);
    std::vector<engine::Ref<engine::Renderer>> renderers = RenderersOf(right);
    for (auto& r : RenderersOf(left)) renderers.push_back(r);
    // The pair is one attachment with two containers, so material and layer changes reach both
    // shoes.
    outfitInstance.attachmentInstances.emplace_back(std::vector<engine::Ref<engine::GameObject>>{right, left}, piece,
                                                    std::move(renderers));
    // The empty wrapper is destroyed only after both shoes have left it; earlier, they would go
    // with it.
    engine::Destroy(instance);
    return;
  }
  // Reached when the wear type is supported but her rig lacks the bone for it.
  if (!parent) {
    engine::LogError("[Companion] No bone to wear " + piece.assetName + " on");
    engine::Destroy(instance);
    return;
  }
  PutUnder(instance, parent);
  outfitInstance.attachmentInstances.emplace_back(std::vector<engine::Ref<engine::GameObject>>{instance}, piece,
                                                  RenderersOf(instance));
}

// Makes a clothing mesh follow her body by replacing its bones with those of the first body mesh,
// slot by slot. Only the mesh object is kept from the template.
void CompanionAppearance::ApplyOutfitDeform(const CompanionRig& rig, const ClothingPreset& piece) {
  engine::GameObject* instance = InstantiatePiece(piece);
  if (!instance) return;
  ClothingPresetBinding*       binding = instance->GetComponentInChildren<ClothingPresetBinding>(true);
  engine::SkinnedMeshRenderer* smr     = binding ? binding->m_modelSMR.Get() : nullptr;
  const engine::SkinnedMeshRenderer* body = FirstBody(rig);
  // All that the binding needs is checked before the mesh is moved, so a failed piece can still be
  // destroyed whole through its root.
  if (!smr || !body || !rig.anchor) {
    engine::LogError("[Companion] Clothing " + piece.assetName + " has no binding to a body mesh");
    engine::Destroy(instance);
    return;
  }
  engine::GameObject* meshObject = smr->gameObject();
  PutUnder(meshObject, rig.anchor);
  binding->BindTo(rig.anchor, body->bones);
  // The mesh's own bones give the number of slots and the names for the log. With binding indices
  // 5, 0 and -1 and a body of 20 bones, the slots become body bones 5 and 0 and an empty one,
  // which is logged.
  std::vector<engine::Ref<engine::Transform>> own = smr->bones;
  std::vector<engine::Ref<engine::Transform>> bones(own.size());
  for (size_t i = 0; i < own.size(); ++i) {
    const int32_t at = i < binding->m_boneBindingIndices.size() ? binding->m_boneBindingIndices[i] : -1;
    if (at >= 0 && size_t(at) < body->bones.size()) bones[i] = body->bones[size_t(at)];
    else
      engine::LogError("[Companion] Could not deform clothing bone to " +
                       (own[i] ? own[i]->gameObject()->name() : std::string("(none)")));
  }
  smr->bones    = std::move(bones);
  smr->rootBone = rig.spine1;
  outfitInstance.attachmentInstances.emplace_back(std::vector<engine::Ref<engine::GameObject>>{meshObject}, piece,
                                                  std::vector<engine::Ref<engine::Renderer>>{smr});
  // Puts the piece's materials in the toon list, so that a later SetSkinColor reaches them as
  // well. Object and cloth pieces are not added.
  AddToonMaterials(smr);
  // The mesh may sit on the template's root itself; destroying the root would then destroy the
  // piece just attached.
  if (meshObject != instance) engine::Destroy(instance);
}

// Unlike a deformed piece, cloth keeps its whole instance and does not require a binding: without
// one, or without a body mesh, it keeps the bones it came with and is still registered.
void CompanionAppearance::ApplyOutfitCloth(const CompanionRig& rig, const ClothingPreset& piece) {
  engine::Transform* parent = piece.wearType == ClothingPreset::WearType::SKIRT ? rig.pelvisBody : nullptr;
  engine::Template tmpl = engine::Template::Load(piece.clothingTemplate);
  if (!tmpl.valid()) {
    engine::LogError("[Companion] Clothing " + piece.assetName + " has no template " + piece.clothingTemplate);
    return;
  }
  // The template's own pose under the parent; its motion is cleared below.
  engine::GameObject* instance = engine::Instantiate(tmpl, parent);
  if (!instance) return;
  engine::SkinnedMeshRenderer* smr = instance->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
  const engine::SkinnedMeshRenderer* body = FirstBody(rig);
  if (ClothingPresetBinding* binding = instance->GetComponentInChildren<ClothingPresetBinding>(true);
      binding && body && rig.anchor) {
    binding->BindTo(rig.anchor, body->bones);
    if (smr) {
      std::vector<engine::Ref<engine::Transform>> bones;
      // The new list is as long as the index list, and an index outside the body's bones leaves an
      // empty slot.
      for (int32_t at : binding->m_boneBindingIndices)
        bones.push_back(at >= 0 && size_t(at) < body->bones.size() ? body->bones[size_t(at)] : nullptr);
      smr->bones = std::move(bones);
    }
  }
  if (engine::Cloth* cloth = instance->GetComponentInChildren<engine::Cloth>(true)) {
    // Empty collider lists leave the cloth with what its template set.
    if (!legCC.empty()) cloth->SetCapsuleColliders(legCC);
    if (!handSC.empty()) cloth->SetSphereColliders(handSC);
    // Done once the piece is in its place, so that the jump there is not simulated as movement of
    // the cloth.
    cloth->ClearTransformMotion();
  }
  // A piece without a skinned mesh is registered with an empty renderer reference, so loops over
  // activeRenderers have to test each one.
  outfitInstance.attachmentInstances.emplace_back(std::vector<engine::Ref<engine::GameObject>>{instance}, piece,
                                                  std::vector<engine::Ref<engine::Renderer>>{smr});
}

// [SECTION] Material parameters and level of detail

void CompanionAppearance::SetFloatOnAttachments(int propertyId, float value) {
  for (const auto& instance : outfitInstance.attachmentInstances)
    for (const auto& ref : instance.activeRenderers)
      if (engine::Renderer* r = ref.Get())
        for (const auto& material : r->materials())
          if (material) material->SetFloat(propertyId, value);
}

void CompanionAppearance::ApplyToonAmbience(const CompanionRig& rig, const engine::Vector3& cameraPosition,
                                            const engine::Color& toonAmbience) {
  const engine::Transform* chest = rig.spine2 ? rig.spine2 : rig.object->transform();
  const float d2 = (chest->position() - cameraPosition).sqrMagnitude();
  // The weight falls with the squared distance: at 10 units it is 1 - 0.1 = 0.9 before easing, and
  // from about 31.6 units on, where the square reaches 1000, it is 0.
  const float w  = Tools::EaseInOutQuad(std::clamp(1 - 0.001f * d2, 0.0f, 1.0f));
  // Red, green and blue fade to 0 while alpha moves towards 1: an alpha of 0.5 at weight 0.5 gives
  // 0.75. At weight 0 the result is black with alpha 1.
  const engine::Color c(toonAmbience.r * w, toonAmbience.g * w, toonAmbience.b * w, (toonAmbience.a - 1) * w + 1);
  for (const auto& material : toonMaterials) material->SetColor(ToonAmbienceID(), c);
  for (const auto& instance : outfitInstance.attachmentInstances)
    for (const auto& ref : instance.activeRenderers)
      if (engine::Renderer* r = ref.Get())
        for (const auto& material : r->materials())
          if (material) material->SetColor(ToonAmbienceID(), c);
}

void CompanionAppearance::ApplyLevelOfDetail(int level) {
  for (const auto& instance : outfitInstance.attachmentInstances) {
    // The test for empty containers has to come before front(), which is undefined on an empty
    // vector. A cloth piece is registered with a single container, so the first is enough.
    if (instance.sourceClothingPiece.attribute != ClothingPreset::Attribute::CLOTH || instance.containers.empty()) continue;
    if (engine::GameObject* go = instance.containers.front().Get())
      if (engine::Cloth* cloth = go->GetComponent<engine::Cloth>()) cloth->SetEnabled(level == 0);
  }
  if (level == 0) outfitInstance.EnableActiveFlexas();
  else outfitInstance.DisableActiveFlexas();
}

// [SECTION] Preview

void CompanionAppearance::SetModelLayer(const CompanionRig& rig, int layer) {
  for (engine::SkinnedMeshRenderer* body : rig.bodySMRs)
    if (body) body->gameObject()->SetLayer(layer);
  if (engine::SkinnedMeshRenderer* head = m_headSMR.Get()) head->gameObject()->SetLayer(layer);
  for (const auto& instance : outfitInstance.attachmentInstances)
    for (const auto& container : instance.containers)
      if (engine::GameObject* go = container.Get()) go->SetLayer(layer);
}

void CompanionAppearance::SetPreviewLook(const CompanionRig& rig, bool enable) {
  // Leaving the preview always sets layer 0; a layer given earlier through SetModelLayer is not
  // brought back.
  SetModelLayer(rig, enable ? Instance::offscreenSpecialLayer : 0);
  // The preview poses her head without the ragdoll, so the head mesh's bounds follow the bone.
  if (engine::SkinnedMeshRenderer* head = m_headSMR.Get())
    head->rootBone = engine::Ref<engine::Transform>(enable ? rig.head : rig.headBody);
}

}  // namespace quom
