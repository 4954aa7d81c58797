/*
 * Decodes a head model from JSON and builds it as a skinned mesh on a companion. Decode is
 * lenient: a bad value is logged and replaced by a default, and only a root that is no object
 * yields no model. The spheres and hat pose go out through the build settings, and Build copies
 * them onto the model. Build poses the bones, lofts the mesh, sets up materials and then puts the
 * pose back, so its steps depend on their order. AttemptHotswap refreshes plain values without
 * rebuilding the mesh.
 */
#include "companion/standins/QuomModel.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "companion/animation/PoseCache.h"
#include "companion/look/Voice.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/BodyMesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

namespace quom {

namespace {

constexpr int kPupilTextureSize = 32;

bool Finite(const engine::Json& j) { return j.is_number() && std::isfinite(j.get<double>()); }

// A list of n finite numbers, else none.
bool Numbers(const engine::Json& j, size_t n, float* out) {
  // The length is checked before anything is written, but a bad element later in the list leaves
  // out partly filled, so callers must not use it after a false result.
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!Finite(j[i])) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// Looks up values by key and logs the bad ones with the card's label. It keeps references only, so
// the JSON and the label must outlive it. An absent key gives the default silently; only a present
// but malformed value is logged.
class Reader {
public:
  Reader(const engine::Json& json, const std::string& label) : m_json(json), m_label(label) {}

  const engine::Json* Find(const char* key) const {
    auto it = m_json.find(key);
    return it == m_json.end() ? nullptr : &*it;
  }
  void Bad(const std::string& what) const { engine::LogError("[QuomModel] " + m_label + ": " + what); }

  // A sphere (x, y, z, radius): a radius that is not a finite number >= 0 makes it none.
  engine::Vector4 Sphere(const char* key) const {
    const engine::Json* j = Find(key);
    if (!j) return {};
    float v[4];
    if (!Numbers(*j, 4, v)) {
      Bad(std::string("\"") + key + "\" is not four numbers; none");
      return {};
    }
    if (v[3] < 0) {
      Bad(std::string("\"") + key + "\" has a negative radius; none");
      return {};
    }
    return {v[0], v[1], v[2], v[3]};
  }
  engine::Vector4 Vector4(const char* key) const {
    const engine::Json* j = Find(key);
    float v[4] = {0, 0, 0, 0};
    if (j && !Numbers(*j, 4, v)) {
      Bad(std::string("\"") + key + "\" is not four numbers; zero");
      // Returns a fresh zero because v may already hold the leading numbers of a list that failed
      // later.
      return {};
    }
    return {v[0], v[1], v[2], v[3]};
  }
  engine::Color Colour(const char* key, engine::Color fallback) const {
    const engine::Json* j = Find(key);
    return j ? ColourOf(*j, key, fallback) : fallback;
  }
  engine::Color ColourOf(const engine::Json& j, const char* key, engine::Color fallback) const {
    // Alpha starts at 1 and stays so for a three-number list; a four-number list overwrites it.
    // The first test rejects four numbers by length, before touching v.
    float v[4] = {0, 0, 0, 1};
    if (!Numbers(j, 3, v) && !Numbers(j, 4, v)) {
      Bad(std::string("\"") + key + "\" is not a colour");
      return fallback;
    }
    bool clamped = false;
    // Parts are clamped one by one and reported once: [1.2, 0.5, 0] becomes (1, 0.5, 0, 1).
    for (float& c : v)
      if (c < 0 || c > 1) {
        c       = std::clamp(c, 0.0f, 1.0f);
        clamped = true;
      }
    if (clamped) Bad(std::string("\"") + key + "\" has parts outside 0 to 1; clamped");
    return {v[0], v[1], v[2], v[3]};
  }

private:
  const engine::Json& m_json;
  const std::string&  m_label;
};

// Absent keys keep the defaults of FlexaInfo. A bad number drops the whole chain, while a bad flag
// only keeps its default. The index is the place in the JSON list, which can differ from the place
// in flexaInfos once a chain was left out.
std::optional<QuomModel::FlexaInfo> ReadFlexaInfo(const engine::Json& j, const Reader& r, size_t index) {
  const std::string where = "chain " + std::to_string(index);
  if (!j.is_object() || !j.contains("rootBone") || !j["rootBone"].is_string()) {
    r.Bad(where + " names no root bone; left out");
    return std::nullopt;
  }
  QuomModel::FlexaInfo info;
  info.rootBone = j["rootBone"].get<std::string>();
  // Each key is paired with a pointer to its member, so one loop checks and stores all three
  // numbers.
  for (auto [key, field] : {std::pair{"damping", &info.damping}, std::pair{"elasticity", &info.elasticity},
                            std::pair{"stiffness", &info.stiffness}}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    if (!Finite(*it) || it->get<float>() < 0 || it->get<float>() > 1) {
      r.Bad(where + " (" + info.rootBone + "): \"" + key + "\" is not a number from 0 to 1; left out");
      return std::nullopt;
    }
    *field = it->get<float>();
  }
  for (auto [key, field] : {std::pair{"useGravity", &info.useGravity}, std::pair{"canRelax", &info.canRelax},
                            std::pair{"headCollision", &info.headCollision},
                            std::pair{"collisionBack", &info.collisionBack}}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    if (it->is_boolean()) *field = it->get<bool>();
    else r.Bad(where + " (" + info.rootBone + "): \"" + key + "\" is not true or false; " + (*field ? "true" : "false"));
  }
  return info;
}

std::shared_ptr<engine::Texture2D> PupilTexture(const engine::Color& iris, const engine::Color& pupil) {
  auto tex  = std::make_shared<engine::Texture2D>(kPupilTextureSize, kPupilTextureSize);
  tex->name = "pupil";
  tex->wrapMode = engine::TextureWrapMode::Clamp;
  const float half = kPupilTextureSize * 0.5f;
  for (int y = 0; y < kPupilTextureSize; ++y)
    for (int x = 0; x < kPupilTextureSize; ++x) {
      // Distance from the texture's centre to the pixel's centre, where 1 is the middle of an
      // edge. In row 16, x = 16 gives 0.04 (pupil), x = 23 gives 0.47 (the half-and-half ring that
      // softens the rim) and x = 24 gives 0.53 (iris). Corners exceed 1 and are iris too.
      const float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
      tex->SetPixel(x, y, d < 0.42f ? pupil : (d < 0.5f ? pupil * 0.5f + iris * 0.5f : iris));
    }
  tex->Apply();
  return tex;
}

}  // namespace

std::shared_ptr<QuomModel> QuomModel::Decode(const engine::Json& json, const std::string& label,
                                             ModelBuildSettings& settings) {
  if (!json.is_object()) {
    engine::LogError("[QuomModel] " + label + " is not a head model");
    return nullptr;
  }
  Reader r(json, label);
  auto   model = std::make_shared<QuomModel>();
  if (const engine::Json* v = r.Find("voiceIndex")) {
    // The range is tested on the 64-bit value before narrowing; otherwise 256 would wrap to voice
    // 0 without a log. A byte that matches no VoiceType is refused as well.
    if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > 255) r.Bad("\"voiceIndex\" is not a byte; 0");
    else if (!engine::EnumIsValid<Voice::VoiceType>(int32_t(v->get<int64_t>()))) r.Bad("\"voiceIndex\" names no voice; 0");
    else model->voiceIndex = uint8_t(v->get<int>());
  }
  model->skinColor = r.Colour("skinColor", engine::Color::white());
  // These three go to settings; the model's own members of the same names stay zero until Build
  // copies them.
  settings.headpatWorldSphere       = r.Sphere("headpatWorldSphere");
  settings.headCollisionWorldSphere = r.Sphere("headCollisionWorldSphere");
  settings.hatLocalPosAndPitch      = r.Vector4("hatLocalPosAndPitch");
  if (const engine::Json* v = r.Find("pupilSpanRadius")) {
    if (Finite(*v) && v->get<float>() >= 0) model->pupilSpanRadius = v->get<float>();
    else r.Bad("\"pupilSpanRadius\" is not a number of at least 0; none");
  }
  if (const engine::Json* v = r.Find("pupilOffset")) {
    float o[2];
    if (Numbers(*v, 2, o)) model->pupilOffset = {o[0], o[1]};
    else r.Bad("\"pupilOffset\" is not two numbers; none");
  }
  if (const engine::Json* list = r.Find("flexaInfos")) {
    if (!list->is_array()) r.Bad("\"flexaInfos\" is not a list; no hair chains");
    else
      for (size_t i = 0; i < list->size(); ++i)
        if (auto info = ReadFlexaInfo((*list)[i], r, i)) model->flexaInfos.push_back(std::move(*info));
  }
  // The record is copied, so the model does not depend on the parsed JSON staying alive. A missing
  // head is logged but the model is still returned.
  if (const engine::Json* head = r.Find("head"); head && head->is_object()) model->head = std::make_shared<const engine::Json>(*head);
  else r.Bad(head ? "\"head\" is not a mesh record; no head mesh" : "no \"head\" mesh");
  if (const engine::Json* m = r.Find("materials"); m && m->is_array()) {
    // ReadFields in Build fills the renderer by field name, so the bare list is wrapped in an
    // object under "m_materials".
    auto fields = std::make_shared<engine::Json>(engine::Json::object());
    (*fields)["m_materials"] = *m;
    model->materials = fields;
  } else if (m) {
    r.Bad("\"materials\" is not a list; the head keeps the default material");
  }
  if (const engine::Json* p = r.Find("pupilTexture"); p && p->is_object()) {
    // The model's current colour is the fallback, so a bad iris or pupil keeps its default without
    // affecting the other.
    if (auto it = p->find("iris"); it != p->end()) model->irisColor = r.ColourOf(*it, "iris", model->irisColor);
    if (auto it = p->find("pupil"); it != p->end()) model->pupilColor = r.ColourOf(*it, "pupil", model->pupilColor);
  } else if (p) {
    r.Bad("\"pupilTexture\" is not a record; the default pupils");
  }
  return model;
}

void QuomModel::Build(const BuildTarget& target, const ModelBuildSettings& settings) {
  // Object, armature and renderer slot are required, and without them nothing is changed.
  // createdBones and basePose may be null.
  if (!target.object || !target.armature || !target.headSMR) return;
  target.object->SetName(name);
  if (target.createdBones) {
    // A bone may already be gone, hence the check. The list is cleared so the next build does not
    // visit these bones again.
    for (const auto& bone : *target.createdBones)
      if (engine::GameObject* go = bone.Get()) engine::Destroy(go);
    target.createdBones->clear();
  }

  // The head is lofted over the bones as the base pose has them.
  std::vector<std::pair<engine::Vector3, engine::Quaternion>> saved;
  // Base pose and bone list are matched by index alone, so unequal counts would put transforms on
  // the wrong bones or read past the end.
  const bool posed = target.basePose && target.basePose->boneCount() == target.poseBones.size();
  if (posed) {
    saved.reserve(target.poseBones.size());
    for (size_t i = 0; i < target.poseBones.size(); ++i) {
      engine::Transform* bone = target.poseBones[i].Get();
      // A missing bone still gets a placeholder entry, which keeps saved[i] in step with
      // poseBones[i] for the restore at the end.
      saved.emplace_back(bone ? bone->localPosition() : engine::Vector3(), bone ? bone->localRotation() : engine::Quaternion::identity());
      if (bone) bone->SetLocalPositionAndRotation(target.basePose->positions[i], target.basePose->quaternions[i]);
    }
  } else {
    engine::LogError("[QuomModel] No base pose fits her bones; the head is built over her current pose");
  }

  // The previous head's whole object goes, not just its renderer, because each build creates a new
  // "Head" object.
  if (engine::SkinnedMeshRenderer* old = target.headSMR->Get()) engine::Destroy(old->gameObject());
  // Built here, not at the head object's creation: she may still wait inactive in the pool.
  engine::GameObject* go = engine::GameObject::Create("Head " + name, target.object->transform());
  go->SetLayer(target.object->layer());
  auto* smr = go->AddComponent<engine::SkinnedMeshRenderer>();
  if (materials) engine::ReadFields(smr, *materials, "head model " + name);
  // The descriptions just read become real materials in list order, which must be kept because
  // each one belongs to the submesh of the same index.
  std::vector<std::shared_ptr<engine::Material>> built;
  for (const engine::MaterialDesc& desc : smr->m_materials) built.push_back(desc.Build());
  smr->SetSharedMaterials(std::move(built));
  auto* loft = go->AddComponent<engine::BodyMesh>();
  if (head) engine::ReadFields(loft, *head, "head model " + name);
  // The loft needs the bone root before BuildInto, and the bones must still be in the base pose
  // then. The component only serves the build: its result goes into smr, so it is destroyed
  // straight after.
  loft->m_boneRoot = target.armature;
  loft->BuildInto(*smr);
  engine::Destroy(loft);
  // Both eyes share one texture. It is assigned after SetSharedMaterials, since the loop finds the
  // eye materials on the renderer by name prefix: "pupil_r" or "pupil_l", with anything following.
  const auto pupil = PupilTexture(irisColor, pupilColor);
  for (const auto& material : smr->sharedMaterials())
    if (material && (material->name.rfind("pupil_r", 0) == 0 || material->name.rfind("pupil_l", 0) == 0))
      material->SetTexture("_MainTex", pupil);
  *target.headSMR = engine::Ref<engine::SkinnedMeshRenderer>(smr);

  hatLocalPosAndPitch      = settings.hatLocalPosAndPitch;
  headpatWorldSphere       = settings.headpatWorldSphere;
  headCollisionWorldSphere = settings.headCollisionWorldSphere;

  // Undoes the base pose, only if it was applied; otherwise saved is empty.
  if (posed)
    for (size_t i = 0; i < target.poseBones.size(); ++i)
      if (engine::Transform* bone = target.poseBones[i].Get()) bone->SetLocalPositionAndRotation(saved[i].first, saved[i].second);
}

// Takes over values that need no new mesh. Head record, materials and eye colours stay as they
// were built, so a change to those needs Build. The spheres and hat pose are read from
// targetModel's own members, which Build fills and Decode does not.
bool QuomModel::AttemptHotswap(const QuomModel& targetModel) {
  if (targetModel.name != name) return false;
  voiceIndex               = targetModel.voiceIndex;
  skinColor                = targetModel.skinColor;
  headpatWorldSphere       = targetModel.headpatWorldSphere;
  headCollisionWorldSphere = targetModel.headCollisionWorldSphere;
  hatLocalPosAndPitch      = targetModel.hatLocalPosAndPitch;
  pupilSpanRadius          = targetModel.pupilSpanRadius;
  pupilOffset              = targetModel.pupilOffset;
  flexaInfos               = targetModel.flexaInfos;
  return true;
}

}  // namespace quom
