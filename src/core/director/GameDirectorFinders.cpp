// The director's scene-wide services: character finders, the companion pool, item templates,
// wardrobe pieces, speech-bubble textures, the water splash and the fixture highlight.
#include <cmath>

#include "behaviours/standins/WaterSplashParticleCallback.h"
#include "companion/save/CompanionSettings.h"
#include "companion/animation/PoseCache.h"
#include "core/items/Character.h"
#include "core/director/GameDirector.h"
#include "core/effects/GamePostProcessing.h"
#include "core/director/Mechanism.h"
#include "core/foundations/Tools.h"
#include "companion/Companion.h"
#include "player/Player.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"

namespace quom {

using engine::Ref;
using engine::Vector3;

// Both shader property names are resolved to IDs once here, so the highlight fade can write the
// material each frame by ID. The members are const, so they can only be set in this initializer
// list.
GameDirector::GameDirector()
    : highlightColorID(engine::Shader::PropertyToID("_Color")),
      highlightOutlineID(engine::Shader::PropertyToID("_Outline")) {}

GameDirector::~GameDirector() = default;

// Content keys and members don't always share a name: "companionSettings", "highlightSound" and
// "speechBubbleTextures" fill the name strings, not the loaded assets that bear those names.
// SetUpSceneServices turns the strings into assets, so it has to run after these fields are read.
void GameDirector::FieldsOfSceneServices(engine::FieldVisitor& v) {
  v.Visit("companionTemplate", companionTemplate);
  v.Visit("companionPool", companionPool);
  v.Visit("companionRespawnPoint", companionRespawnPoint);
  v.Visit("m_fallOutHeight", m_fallOutHeight);
  v.Visit("slipperyMaterial", slipperyMaterial);
  v.Visit("stickyMaterial", stickyMaterial);
  v.Visit("itemTemplateManifest", itemTemplateManifest);
  v.Visit("m_wardrobe", m_wardrobe);
  v.Visit("m_waterSplashFX", m_waterSplashFX);
  v.Visit("m_companionBasePose", m_companionBasePose);
  v.Visit("companionSettings", m_companionSettings);
  v.Visit("highlightObj", highlightObj);
  v.Visit("highlightSound", m_highlightSound);
  v.Visit("photoshootCamera", photoshootCamera);
  v.Visit("utilityCamera", utilityCamera);
  v.Visit("photoshootStage", photoshootStage);
  v.Visit("photoshootSun", photoshootSun);
  v.Visit("m_postProcessing", m_postProcessing);
  v.Visit("speechBubbleTextures", m_speechBubbleTextureFiles);
}

// Loads what the content fields name and puts the helper objects into their idle state. An empty
// name skips its load and leaves that asset unset. The bubble loop stops at the shorter of the two
// lists, so surplus file names are ignored and slots without a name stay empty.
void GameDirector::SetUpSceneServices() {
  if (!m_highlightSound.empty()) highlightSound = engine::AudioClip::Load(m_highlightSound);
  if (!m_companionBasePose.empty()) m_companionBasePoseCache = PoseCache::Load(m_companionBasePose);
  if (!m_companionSettings.empty()) companionSettings = CompanionSettings::Load(m_companionSettings);
  // The stage camera draws only when a photoshoot asks it to.
  if (engine::Camera* cam = photoshootCamera.Get()) cam->SetEnabled(false);
  if (engine::GameObject* stage = photoshootStage.Get()) stage->SetActive(false);
  // Here the whole object is switched off, while the photoshoot camera above only has its
  // component disabled and its object stays active.
  if (engine::Camera* cam = utilityCamera.Get()) cam->gameObject()->SetActive(false);
  if (engine::GameObject* outline = highlightObj.Get()) outline->SetActive(false);
  // A missing file leaves its symbol empty (logged by the loader); a bubble asked for it hides.
  for (size_t i = 0; i < m_speechBubbleTextureFiles.size() && i < speechBubbleTextures.size(); ++i)
    if (!m_speechBubbleTextureFiles[i].empty()) speechBubbleTextures[i] = engine::Image::LoadSprite(m_speechBubbleTextureFiles[i]);
}

// [SECTION] Finders

namespace {

// The head once characters carry one; until then the character's own position.
template <class C>
Vector3 HeadPositionOf(C& character) {
  // Decided at compile time: the head branch exists only for a class whose head() can be tested
  // and has a position. The test inside it then handles a character whose head is unset at run
  // time, which falls through to the character's own position.
  if constexpr (requires { character.head()->position(); bool(character.head()); }) {
    if (auto head = character.head()) return head->position();
  }
  return character.transform()->position();
}

}  // namespace

Vector3 GameDirector::FinderPosition(Character& character) { return HeadPositionOf(character); }

// Searches the registry for the nearest character whose dynamic type is exactly the one asked for,
// so instances of derived classes are passed over. The template wrapper supplies the cast test,
// because this function knows the type only as a type_info.
Character* GameDirector::FindClosestCharacterOfType(const std::type_info& exactType, const Vector3& point,
                                                    float radius, bool (*convertible)(Character*)) {
  Character* best   = nullptr;
  // Starting from the squared radius makes one comparison serve as both range limit and best so
  // far. With radius 2 the limit is 4: a head 1.5 away scores 2.25 and becomes the new limit,
  // while one exactly 2 away is rejected.
  float      bestSq = radius * radius;
  auto&      chars  = characters();
  for (int32_t i = 0; i < chars.Count(); ++i) {
    Character* c = chars[i].Get();
    if (!c || typeid(*c) != exactType) continue;
    if (!convertible(c)) {
      engine::LogError("ERROR Object could not be cast!");
      continue;
    }
    const float sq = (FinderPosition(*c) - point).sqrMagnitude();
    if (sq < bestSq) {
      best   = c;
      bestSq = sq;
    }
  }
  return best;
}

Player* GameDirector::FindNearbyPlayer(const Vector3& position, float distance) {
  return FindClosestCharacter<Player>(position, distance);
}

Companion* GameDirector::FindNearbyCompanion(const Vector3& position, float distance) {
  return FindClosestCharacter<Companion>(position, distance);
}

std::vector<Character*> GameDirector::FindCharactersInSphere(int32_t typeMask, const Vector3& point, float radius) {
  std::vector<Character*> found;
  const float limit = radius * radius;
  auto&       chars = characters();
  for (int32_t i = 0; i < chars.Count(); ++i) {
    Character* c = chars[i].Get();
    // An entry whose object is gone reads as null and is skipped. The mask is a bit test, so 3
    // accepts companions and the player alike, and 0 matches nobody.
    if (!c || (int32_t(c->characterType()) & typeMask) == 0) continue;
    if ((FinderPosition(*c) - point).sqrMagnitude() < limit) found.push_back(c);
  }
  return found;
}

namespace {

// Registered companions that see the source and lie within maxBearing of its facing, in
// registry order, with their squared distance to the source.
std::vector<std::pair<Companion*, float>> CompanionsInGeneralDirection(const engine::Transform* source, float maxBearing) {
  // Shared by both general-direction finders, which apply their own distance rule to the squared
  // distances returned here. A null source gives an empty list.
  std::vector<std::pair<Companion*, float>> found;
  if (!source) return found;
  const Vector3 from  = source->position();
  auto&         chars = GameDirector::characters();
  for (int32_t i = 0; i < chars.Count(); ++i) {
    // The cast of a vanished entry yields null, so one test covers both that and other kinds of
    // character. Unlike the exact-type search, this also accepts classes derived from Companion.
    auto* c = dynamic_cast<Companion*>(chars[i].Get());
    if (!c || !c->CanSeePoint(from)) continue;
    const Vector3 head = GameDirector::FinderPosition(*c);
    // The absolute value treats both sides of the facing alike: with maxBearing 30, bearings from
    // -30 to 30 pass, the ends included.
    if (std::fabs(Tools::Bearing(source, head)) > maxBearing) continue;
    found.emplace_back(c, (head - from).sqrMagnitude());
  }
  return found;
}

}  // namespace

Companion* GameDirector::FindClosestGeneralDirectionCompanion(const engine::Transform* source, float maxBearing) {
  Companion* best   = nullptr;
  // No distance limit applies here; the first candidate at any finite distance beats infinity, and
  // on a tie the earlier one stays.
  float      bestSq = INFINITY;
  for (const auto& [c, sq] : CompanionsInGeneralDirection(source, maxBearing)) {
    if (sq < bestSq) {
      best   = c;
      bestSq = sq;
    }
  }
  return best;
}

std::vector<Companion*> GameDirector::FindGeneralDirectionCompanions(const engine::Transform* source, float maxBearing,
                                                                     float maxDist) {
  std::vector<Companion*> found;
  for (const auto& [c, sq] : CompanionsInGeneralDirection(source, maxBearing))
    if (sq < maxDist * maxDist) found.push_back(c);
  return found;
}

// [SECTION] Companion pool, templates, wardrobe, bubbles

Companion* GameDirector::FirstRegisteredCompanion() {
  for (const auto& c : characters().objects)
    if (auto* companion = dynamic_cast<Companion*>(c.Get())) return companion;
  return nullptr;
}

// Returns null when the pool yields nobody and the template is missing, cannot be instantiated or
// carries no companion, so callers must check the result.
Companion* GameDirector::GetCompanionFromPool() {
  if (engine::Transform* pool = companionPool.Get()) {
    // The first child that is a companion; anything else stays where it is.
    for (int i = 0; i < pool->childCount(); ++i) {
      engine::Transform* child = pool->GetChild(i);
      auto* companion = child->gameObject()->GetComponent<Companion>();
      if (!companion) {
        engine::LogError("[GameDirector] Pooled object " + child->gameObject()->name() + " has no companion; left in the pool");
        continue;
      }
      // Detaching takes her out of the pool, so the next call finds another child. Changing the
      // child list inside the index loop does no harm because the function returns at once.
      child->SetParent(nullptr, /*keepWorldPose=*/true);
      return companion;
    }
  }
  engine::Template tmpl = engine::Template::Load(companionTemplate);
  if (!tmpl.valid()) {
    engine::LogError("[GameDirector] No companion template \"" + companionTemplate + "\"");
    return nullptr;
  }
  engine::GameObject* go = engine::Instantiate(tmpl, Vector3(), engine::Quaternion::identity());
  if (!go) return nullptr;
  auto* companion = go->GetComponent<Companion>();
  if (!companion) {
    engine::LogError("[GameDirector] The companion template " + companionTemplate + " makes no companion");
    // The failed instance is destroyed so that it does not stay behind in the scene; the null
    // companion is then returned below.
    engine::Destroy(go);
  }
  return companion;
}

// The manifest acts as the list of permitted names: a template that exists but is not listed is
// refused without a load attempt.
engine::Template GameDirector::FindItemTemplateByName(std::string_view name) {
  for (const std::string& entry : itemTemplateManifest)
    if (entry == name) return engine::Template::Load(entry);  // a missing file is logged by the loader
  engine::LogError("Could not find item in manifest: " + std::string(name));
  return {};
}

// The result points into m_wardrobe, so it must not be kept across a change to that list. If two
// pieces share a name, the first one wins.
const ClothingPreset* GameDirector::FindClothing(std::string_view clothingName) const {
  for (const ClothingPreset& piece : m_wardrobe)
    if (piece.assetName == clothingName) return &piece;
  engine::LogError("#Wardrobe piece not found# " + std::string(clothingName));
  return nullptr;
}

std::shared_ptr<engine::Texture2D> GameDirector::GetSpeechBubbleTexture(SpeechBubble bubble) const {
  const auto i = size_t(int32_t(bubble));
  // A value outside the table gives no texture, the same result as a slot that was never filled,
  // so callers need only one null check.
  if (int32_t(bubble) < 0 || i >= speechBubbleTextures.size()) return nullptr;
  return speechBubbleTextures[i];
}

void GameDirector::SplashWaterFXAt(int num, const Vector3& position, const engine::Quaternion& rotation, float size,
                                   float startSpeed, const Character* madeBy) {
  engine::ParticleSystem* fx = m_waterSplashFX.Get();
  if (!fx) {
    engine::LogError("[GameDirector] No water splash system");
    return;
  }
  // Both ranges are set before Emit so that the new particles start with them. A size of 0.4 gives
  // start sizes from 0.2 to 0.4.
  fx->m_startSize  = engine::FloatRange{size / 2, size};
  fx->m_startSpeed = engine::FloatRange{startSpeed / 2, startSpeed};
  // The callers aim the splash along the rotation's forward; the particle cone opens around
  // the system's up, so up is turned onto that forward.
  fx->transform()->SetPositionAndRotation(position, rotation * engine::Quaternion::Euler(90, 0, 0));
  // With no particles to emit, the system has still been moved and its ranges changed, but the
  // splash callback is not told, so nobody gets splashed.
  if (num <= 0) return;
  fx->Emit(num);
  WaterSplashParticleCallback::OnWaterSplashEmitted(position, madeBy);
}

// [SECTION] Highlight

void GameDirector::HighlightMechanism(Mechanism* targetMechanism) {
  if (!targetMechanism) {
    engine::LogError("ERROR Highlight mechanism is null! ");
    return;
  }
  // There is a single outline object, so the running fade must end before the next begins;
  // otherwise both would write its material and the older one would hide it early. A null target
  // returns above this line and leaves a running fade alone.
  highlightRoutine.Stop();
  PlayGlobalSound(highlightSound);
  highlightRoutine = StartRoutine(HighlightFade(Ref<GameDirector>(this), Ref<Mechanism>(targetMechanism), 1.0f));
}

// Static, with the director and fixture held as Refs, so the routine can notice after a wait that
// an object has gone. The fixture is needed only before the first wait, since its mesh and pose
// are copied to the outline; the outline therefore does not follow a fixture that moves during the
// fade.
engine::Routine GameDirector::HighlightFade(Ref<GameDirector> self, Ref<Mechanism> target, float length) {
  engine::GameObject* outline = self->highlightObj.Get();
  if (!outline || !target) {
    if (!outline) engine::LogError("[GameDirector] No highlight object");
    co_return;
  }
  outline->SetActive(true);
  if (auto* filter = outline->GetComponent<engine::MeshFilter>()) {
    std::shared_ptr<engine::Mesh> mesh = engine::Mesh::Find(target->highlightMesh());
    if (!mesh && !target->highlightMesh().empty())
      engine::LogError("[GameDirector] No highlight mesh named " + target->highlightMesh());
    // Set even when no mesh was found, which clears the shape left by the previously highlighted
    // fixture. An empty mesh name does this without logging.
    filter->SetSharedMesh(std::move(mesh));
  }
  std::shared_ptr<engine::Material> material;
  if (auto* renderer = outline->GetComponent<engine::Renderer>()) material = renderer->material();
  if (material) material->SetColor(self->highlightColorID, engine::Color(0, 0.66f, 0.88f, 1));

  engine::Transform* reference = target->highlightTransformOverride().Get();
  if (!reference) reference = target->transform();
  outline->transform()->SetPositionAndRotation(reference->position(), reference->rotation());
  // The fixture's world scale goes in as a local scale, so the sizes match as long as the
  // outline's own parents are unscaled.
  outline->transform()->SetLocalScale(reference->lossyScale());

  Ref<engine::GameObject> outlineRef(outline);
  for (float timer = length; timer > 0;) {
    // Squaring the remaining fraction makes the fade quick at first and slow at the end. Halfway
    // through, t is 0.25: the outline value is 0.01, green and blue are at a quarter, and alpha,
    // squared once more, is 0.0625.
    const float t = (timer / length) * (timer / length);
    if (material) {
      material->SetFloat(self->highlightOutlineID, 0.04f * t);
      material->SetColor(self->highlightColorID, engine::Color(0, 0.66f * t, 0.88f * t, t * t));
    }
    timer -= engine::Time::deltaTime();
    co_await engine::NextFrame();
    // Either object may have been destroyed during the wait, so both are checked before the next
    // pass touches them.
    if (!self || !outlineRef) co_return;
  }
  // Reached only when the fade runs to its end. A fade stopped by a new highlight leaves the
  // outline showing, and the new routine takes it over.
  outlineRef->SetActive(false);
}

}  // namespace quom
