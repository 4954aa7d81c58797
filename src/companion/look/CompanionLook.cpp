// The companion's look and voice: her head model and outfit bound to her rig, the material
// parameters that follow her, the level switch of her cloth and hair, and her voice lines.
//
// [SECTION] Rig and creation
// [SECTION] Head model and outfit
// [SECTION] Voice
#include <algorithm>

#include "companion/Companion.h"

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "companion/look/CompanionAppearance.h"
#include "companion/look/CompanionVoice.h"
#include "companion/body/Marionel.h"
#include "engine/animation/Animator.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/BodyMesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

namespace quom {

// [SECTION] Rig and creation

CompanionRig Companion::LookRig() {
  // Filled anew for each call, so the raw pointers and the level are those of the moment.
  CompanionRig rig;
  rig.object       = gameObject();
  rig.anchor       = anchor();
  // Bones the template does not name are found by their rig names.
  auto bone = [this](const engine::Ref<engine::Transform>& ref, const char* name) {
    // The search by name goes through the skeleton root, so that must exist whenever a bone
    // reference is unset.
    return ref ? ref.Get() : anchor()->FindDeep(name);
  };
  rig.spine1       = bone(m_spine1, "spine1");
  rig.spine2       = bone(m_spine2, "spine2");
  rig.spine3       = bone(m_spine3, "spine3");
  rig.head         = headBone();
  rig.foot_r       = bone(m_foot_r, "foot_r");
  rig.foot_l       = bone(m_foot_l, "foot_l");
  rig.bodyArmature = m_bodyArmature ? m_bodyArmature.Get() : anchor();
  engine::Rigidbody* pelvis = spine1RigidBody();
  // The pelvis falls back to its bone, but the head body below stays null without a rigid body;
  // the headpat sphere is then placed in the collider's own space.
  rig.pelvisBody   = pelvis ? pelvis->transform() : rig.spine1;
  engine::Rigidbody* head   = headRigidBody();
  rig.headBody     = head ? head->transform() : nullptr;
  rig.headCollider = GetColliderBodyPart(BodyPart::HEAD_SC);
  for (engine::SkinnedMeshRenderer* smr : bodySMRs()) rig.bodySMRs.push_back(smr);
  rig.owner    = this;
  // RebuildFlexas reads the level from here to decide whether new hair chains start enabled.
  rig.lodLevel = m_lodLevel;
  return rig;
}

std::vector<engine::SkinnedMeshRenderer*> Companion::bodySMRs() const {
  std::vector<engine::SkinnedMeshRenderer*> out;
  for (const auto& smr : m_bodySMRs)
    if (smr) out.push_back(smr.Get());
  // The fallback to a mesh on her own object is for a list with no entries at all. When the list
  // has entries but their meshes are gone, the result is empty, so callers must handle that.
  if (m_bodySMRs.empty())
    if (auto* own = gameObject()->GetComponent<engine::SkinnedMeshRenderer>()) out.push_back(own);
  return out;
}

namespace {
// The steps of a rebuild that are hers: poses, gaze, voice, animator, dirt.
CompanionAppearance::Hooks LookHooks(Companion& c) {
  // The lambdas hold her by reference, so the hooks must not outlive her; they are made for one
  // call. The current animation is looked up when the hook runs, not when it is made.
  CompanionAppearance::Hooks hooks;
  hooks.referencePose  = [&c] { c.ForceImmediatePose(Companion::Animation::NONE); };
  hooks.currentPose    = [&c] { c.ForceImmediatePose(c.currentAnim()); };
  hooks.rebindLookAt   = [&c] { c.RebindLookAtLogic(); };
  hooks.rebuildVoice   = [&c] { c.RebuildVoice(); };
  hooks.rebindAnimator = [&c] {
    if (engine::Animator* a = c.animator()) a->Rebind();
  };
  hooks.reapplyDirt = [&c] { c.IncreaseDirt(0); };
  return hooks;
}
}  // namespace

// Can be called again at any time: look and voice are tested separately and each is made once. Her
// collider lists are copied at that moment, so later changes to them do not reach an existing
// look.
void Companion::InitLook() {
  if (!m_look) {
    m_look = std::make_unique<CompanionAppearance>();
    if (!m_flexaItemSettings.empty()) m_look->flexaItemSettings = ItemSettings::Load(m_flexaItemSettings);
    m_look->legCC  = legCC;
    m_look->handSC = handSC;
  }
  if (!m_voice) {
    m_voice = std::make_unique<CompanionVoice>();
    m_voice->voiceSource = voiceSource;
    // May still be empty here when she has not been prepared yet; PrepareLookParts then fills the
    // list in later.
    m_voice->voices      = m_loadedVoices;
    if (!m_clapping.empty()) m_voice->clapping = SoundSet::Load(m_clapping);
  }
}

// A pooled companion gets her card before she wakes: her voices and lofted body meshes (clothing
// and the head bind to their bones) are made on first need, once.
void Companion::PrepareLookParts() {
  if (m_loadedVoices.empty())
    for (const std::string& name : m_voices) m_loadedVoices.push_back(Voice::Load(name));
  // Catches up a voice part that was made before the recordings were loaded.
  if (m_voice && m_voice->voices.empty()) m_voice->voices = m_loadedVoices;
  for (engine::SkinnedMeshRenderer* body : bodySMRs())
    if (!body->sharedMesh())
      if (auto* loft = body->gameObject()->GetComponent<engine::BodyMesh>()) loft->BuildInto(*body);
}

// Creation steps 1 and 2: the default outfit when she was given none.
void Companion::InitOutfit() {
  // The body meshes have to be ready before the outfit, because deformed clothing takes its bones
  // from the first of them.
  PrepareLookParts();
  if (!m_look) InitLook();
  if (!m_outfit) m_outfit = Outfit::Create({"skirt 1"});
  SetOutfit(m_outfit);
}

// [SECTION] Head model and outfit

void Companion::SetHeadModel(std::shared_ptr<QuomModel> newHeadModel, const ModelBuildSettings& mbs) {
  if (!newHeadModel) return;
  // A model without a source card keeps the name of the former one.
  if (!newHeadModel->sourceCardFilename.empty()) sourceCardFilename = newHeadModel->sourceCardFilename;
  // Has to precede the bone copy below, which reads the first body mesh.
  PrepareLookParts();
  if (!m_look) InitLook();
  const GameDirector* director = GameDirector::instance.Get();
  std::vector<engine::Ref<engine::Transform>> poseBones;
  // The same mesh that clothing binds to. Without any body mesh the list stays empty.
  if (const auto bodies = bodySMRs(); !bodies.empty()) poseBones = bodies.front()->bones;
  // With no director the base pose is passed as null.
  m_look->SetHeadModel(LookRig(), std::move(newHeadModel), mbs, director ? director->companionBasePose() : nullptr,
                       std::move(poseBones), LookHooks(*this));
}

void Companion::ApplyFingerNailColor(const engine::Color& color) { CompanionAppearance::ApplyFingerNailColor(LookRig(), color); }

void Companion::ApplyToeNailColor(const engine::Color& color) { CompanionAppearance::ApplyToeNailColor(LookRig(), color); }

void Companion::SetOutfit(std::shared_ptr<Outfit> outfit) {
  if (!m_look) InitLook();
  // A null outfit leaves m_outfit unchanged but is still passed on, so that the look logs it. The
  // copy is taken before the pointer is moved away below.
  if (outfit) m_outfit = outfit;
  m_look->SetOutfit(LookRig(), std::move(outfit), LookHooks(*this));
}

// Does not create a look: without one there is no head whose settings could change.
void Companion::Hotswap(const QuomModel& targetModel) {
  if (m_look) m_look->Hotswap(targetModel);
}

void Companion::ApplyToonAmbience(const engine::Vector3& cameraPosition, const engine::Color& toonAmbience) {
  if (m_look) m_look->ApplyToonAmbience(LookRig(), cameraPosition, toonAmbience);
}

void Companion::ApplyLookLevelOfDetail(int level) {
  if (m_look) m_look->ApplyLevelOfDetail(level);
}

void Companion::SetLookFloatParameter(int propertyId, float value) {
  if (m_look) m_look->SetFloatOnAttachments(propertyId, value);
}

void Companion::SetNameTagTexture(std::shared_ptr<engine::Texture2D> texture, float yOffset) {
  engine::MeshRenderer* tag = nametagMR.Get();
  if (!tag) return;
  // A null texture hides the tag, and its material is then not touched.
  tag->gameObject()->SetActive(texture != nullptr);
  if (!texture) return;
  auto m = tag->material();
  m->SetTexture(engine::Material::kMainTex(), std::move(texture));
  m->SetMainTextureOffset({0, yOffset});
}

// Serves both entering and leaving the preview. Apart from the detaching, each step is reversed
// when it is turned off; she is taken off her parent both times and not put back.
void Companion::SetPreviewMode(bool enable) {
  if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->enableFaceTargetTimer = !enable;
  if (Marionel* body = marionel()) body->mappingWeight = enable ? 0.0f : 1.0f;
  transform()->SetParent(nullptr, true);
  previewMode = enable;
  look().SetPreviewLook(LookRig(), enable);
}

void Companion::SetModelLayer(int layer) { look().SetModelLayer(LookRig(), layer); }

// Makes the look on first use, so callers always get a valid reference. The const getters
// headModel and headSMR cannot do that and return null instead.
CompanionAppearance& Companion::look() {
  if (!m_look) InitLook();
  return *m_look;
}
OutfitInstance& Companion::outfitInstance() { return look().outfitInstance; }
CompanionVoice& Companion::voice() {
  if (!m_voice) InitLook();
  return *m_voice;
}

QuomModel* Companion::headModel() const { return m_look ? m_look->m_headModel.get() : nullptr; }
engine::SkinnedMeshRenderer* Companion::headSMR() const { return m_look ? m_look->m_headSMR.Get() : nullptr; }

// Works before she has a look or a voice: the missing parts count as 0 and the head as none.
std::string Companion::LookSummary() const {
  const QuomModel* head = headModel();
  return "head " + (head ? head->sourceCardFilename : std::string("none")) + ", outfit " +
         std::to_string(m_look ? m_look->ClothingPieceCount() : 0) + " pieces, hair chains " +
         std::to_string(m_look ? m_look->outfitInstance.activeFlexas.size() : 0) + ", voice lines " +
         std::to_string(m_voice ? m_voice->VoiceLinesWithRecordings() : 0);
}

// [SECTION] Voice

void Companion::RebuildVoice() {
  // During a head change this runs as a hook after the new model is stored, so the voice index is
  // that of the new head.
  if (!m_voice || !headModel()) return;
  // The full list is put back first, so the index counts in m_loadedVoices.
  m_voice->voices = m_loadedVoices;
  m_voice->RebuildVoice(headModel()->voiceIndex);
}

void Companion::Speak(int32_t voiceLine, bool bindToAnimation) {
  // A number that matches no voice line gives an empty result, and the call is ignored.
  const auto line = engine::EnumFromInt<VoiceLine>(voiceLine);
  if (!m_voice || !line) return;
  m_voice->Speak(*line, bindToAnimation);
  // The voice part sets this flag while it starts the line, so it is copied to her afterwards.
  bindVoiceToCurrentAnim = m_voice->bindVoiceToCurrentAnim;
}

void Companion::SpeakAtRandomIntervals(int32_t voiceLine, float minWait, float maxWait) {
  const auto line = engine::EnumFromInt<VoiceLine>(voiceLine);
  if (!m_voice || !line) return;
  m_voice->SpeakAtRandomIntervals(*line, minWait, maxWait);
  bindVoiceToCurrentAnim = m_voice->bindVoiceToCurrentAnim;
}

void Companion::StopSpeaking() {
  if (m_voice && m_voice->IsSpeakingAtAll()) m_voice->StopSpeaking();
}

bool Companion::IsSpeaking(int32_t voiceLine) const {
  const auto line = engine::EnumFromInt<VoiceLine>(voiceLine);
  // An unknown line number or a missing voice counts as not speaking.
  return m_voice && line && m_voice->IsSpeaking(*line);
}

bool Companion::IsSpeakingAtAll() const { return m_voice && m_voice->IsSpeakingAtAll(); }

void Companion::PlayClapSound() {
  if (!m_voice) return;
  const HandState* hand = rightHandState();
  // Without a right hand state the sound comes from her own position.
  m_voice->PlayClapSound(hand ? hand->transform()->position() : transform()->position());
}

}  // namespace quom
