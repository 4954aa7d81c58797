#include "core/director/GameDirector.h"

#include <cstdio>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include "companion/hair/Flexa.h"
#include "core/foundations/Instance.h"

#include "core/items/Character.h"
#include "core/director/GameSettings.h"
#include "core/items/Item.h"
#include "core/sound/Language.h"
#include "core/director/Mechanism.h"
#include "core/foundations/Performance.h"
#include "core/director/QuomSessionAsset.h"
#include "companion/Companion.h"
#include "core/standins/LampDirector.h"
#include "player/Player.h"
#include "core/standins/RealtimeReflectionController.h"
#include "core/standins/SkyDirector.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/nav/Navigation.h"

namespace quom {

using engine::Ref;

REGISTER_COMPONENT(GameDirector);

// [SECTION] Records

GameDirector::TransformSave::TransformSave(const engine::Transform* t) {
  if (!t) return;
  position = t->position();
  rotation = t->rotation();
}

GameDirector::QuomFile::SerializedAsset::SerializedAsset(const QuomSessionAsset& asset)
    : targetsSceneAsset(asset.targetsSceneAsset),
      assetName(asset.assetName),
      sessionReferenceName(asset.sessionReferenceName()),
      properties(asset.SerializeProperties()),
      transform(asset.transform()) {}

GameDirector::QuomFile::SerializedAsset::SerializedAsset(std::string sessionName)
    : sessionReferenceName(std::move(sessionName)) {}

// [SECTION] Process-wide registries

Set<Ref<Character>>& GameDirector::characters() {
  static Set<Ref<Character>> set;
  return set;
}
Set<Ref<Mechanism>>& GameDirector::mechanisms() {
  static Set<Ref<Mechanism>> set;
  return set;
}
Set<Ref<Item>>& GameDirector::items() {
  static Set<Ref<Item>> set;
  return set;
}
Set<Ref<Flexa>>& GameDirector::flexas() {
  static Set<Ref<Flexa>> set;
  return set;
}

void GameDirector::ResetStatics() {
  instance         = nullptr;
  skyDirector      = nullptr;
  lampDirector     = nullptr;
  settings         = nullptr;
  player           = nullptr;
  gameUI           = nullptr;
  utilityTransform = nullptr;
  characters()     = {};
  mechanisms()     = {};
  items()          = {};
  flexas()         = {};
}

// [SECTION] Content and start-up

void GameDirector::Fields(engine::FieldVisitor& v) {
  v.Visit("m_player", m_player);
  v.Visit("m_skyDirector", m_skyDirector);
  v.Visit("m_lampDirector", m_lampDirector);
  v.Visit("m_settings", m_settings);
  v.Visit("muteMusic", muteMusic);
  v.Visit("musicSourceA", musicSourceA);
  v.Visit("musicSourceB", musicSourceB);
  v.Visit("globalSoundSource", globalSoundSource);
  v.Visit("music", m_musicClipNames);
  FieldsOfSceneServices(v);
  FieldsOfLoad(v);
  FieldsOfMenuInput(v);
}

void GameDirector::Awake() {
  engine::Log("[GameDirector] Awake");
  Instance::ApplyPhysicsLayers();
  instance     = this;
  skyDirector  = m_skyDirector;
  lampDirector = m_lampDirector;
  settings     = m_settings;
  utilityTransform = engine::GameObject::Create("UTILITY")->transform();
  player     = m_player;
  mainCamera = engine::Camera::main();
  if (m_player) characters().Add(Ref<Character>(m_player.Get()));
  SetEnableCursor(false);
  LoadMusicClips();
  SetUpSceneServices();
}

namespace {
// The walkable mesh of the scene, baked once its objects are all awake: the static colliders of
// the walls layers, with the agent values of settings/navigation.json (defaults when unreadable).
void BakeNavigationMesh() {
  engine::NavMeshBuildSettings agent;
  if (!engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), agent))
    engine::LogError("[GameDirector] the navigation mesh is baked with the default agent values");
  engine::NavMesh::BakeScene(Instance::wallsMask, agent);
}
}  // namespace

void GameDirector::Start() {
  BakeNavigationMesh();
  onFinishLoadingQuomFile.Add(this, &GameDirector::OnPostLoadQuomFile);
  // The settings reach the engine at start-up and again with the values the load restored.
  ApplyAllQualitySettings();
  onFinishLoadingQuomFile.Add(this, &GameDirector::ApplyAllQualitySettings);
  AttemptLoadQuomFile();
  Companion::GenerateAnimations();
  StartRoutine(WatchFallenItems(engine::Ref<GameDirector>(this)));
}

// [SECTION] Items that fell out of the world

engine::Routine GameDirector::WatchFallenItems(engine::Ref<GameDirector> self) {
  while (self) {
    self->ReturnFallenItems();
    co_await engine::Seconds(1);
  }
}

int GameDirector::ReturnFallenItems() {
  engine::World* world = engine::World::Current();
  if (!world) return 0;
  std::vector<Item*> fallen;
  world->ForEachObject([&](engine::GameObject* go) {
    Item* item = go->activeInHierarchy() ? go->GetComponent<Item>() : nullptr;
    // Owned items (her body parts, the player's hands) and held ones go where their owner goes.
    if (!item || item->mainOwner() || item->mainOccupyState()) return;
    if (item->transform()->position().y < m_fallOutHeight) fallen.push_back(item);
  });
  for (Item* item : fallen) {
    engine::Vector3    to  = item->homePosition();
    engine::Quaternion rot = item->homeRotation();
    if (to.y < m_fallOutHeight) {
      engine::Transform* spawn = companionRespawnPoint.Get();
      to  = spawn ? spawn->position() : engine::Vector3(0, 0, 0);
      rot = engine::Quaternion::identity();
    }
    const float y = item->transform()->position().y;
    item->transform()->SetPositionAndRotation(to, rot);
    if (engine::Rigidbody* body = item->rigidBody()) {
      body->SetPosition(to);
      body->SetRotation(rot);
      body->SetVelocity(engine::Vector3::zero());
      body->SetAngularVelocity(engine::Vector3::zero());
    }
    char where[96];
    std::snprintf(where, sizeof(where), " (at y %.1f): brought back to (%.2f, %.2f, %.2f)", double(y), double(to.x),
                  double(to.y), double(to.z));
    engine::Log("[GameDirector] " + item->gameObject()->name() + " fell out of the world" + where);
  }
  return int(fallen.size());
}

void GameDirector::SetEnableCursor(bool enable) {
  engine::Graphics::SetCursor(/*locked=*/!enable, /*visible=*/enable);
}

void GameDirector::AddOnFinishLoadingCallback(const engine::CallbackKey& key, std::function<void()> fn) {
  onFinishLoadingQuomFile.Remove(key);
  onFinishLoadingQuomFile.Add(key, std::move(fn));
}

// The load, the first start and the save are in GameDirectorLoad.cpp.

// [SECTION] Tick passes
//
// Forward passes read the registry's count before every call: an object added during the
// pass is ticked in it, and a removal shifts the later entries down one place.

void GameDirector::FixedUpdate() {
  physicsFrame = true;
  auto& mech = mechanisms();
  for (int i = 0; i < int(mech.Count()); ++i)
    if (Mechanism* m = mech.objects[size_t(i)].Get()) m->OnMechanismFixedUpdate();
  auto& chars = characters();
  for (int i = 0; i < int(chars.Count()); ++i)
    if (Character* c = chars.objects[size_t(i)].Get()) c->OnCharacterFixedUpdate();
  auto& chains = flexas();
  for (int i = 0; i < int(chains.Count()); ++i)
    if (Flexa* f = chains.objects[size_t(i)].Get()) f->QueueStep();
  Flexa::FlushSteps();
}

void GameDirector::Update() {
  Performance::Frame();
  auto& mech = mechanisms();
  for (int i = 0; i < int(mech.Count()); ++i)
    if (Mechanism* m = mech.objects[size_t(i)].Get()) m->OnMechanismUpdate();
  auto& chars = characters();
  for (int i = 0; i < int(chars.Count()); ++i)
    if (Character* c = chars.objects[size_t(i)].Get()) c->OnCharacterUpdate();
}

void GameDirector::LateUpdate() {
  auto& mech = mechanisms();
  for (int i = 0; i < int(mech.Count()); ++i)
    if (Mechanism* m = mech.objects[size_t(i)].Get()) m->OnMechanismLateUpdate();
  auto& list = items();
  for (int i = 0; i < int(list.Count()); ++i)
    if (Item* it = list.objects[size_t(i)].Get()) it->OnItemLateUpdate();
  // Reverse order with the count read once, so a character added now waits for the next
  // frame; the index is checked against the current count at every step because removals
  // during the pass shrink the registry under it.
  auto& chars = characters();
  for (int i = int(chars.Count()) - 1; i >= 0; --i) {
    if (i >= int(chars.Count())) continue;
    if (Character* c = chars.objects[size_t(i)].Get()) c->OnCharacterLateUpdatePostIK();
  }
  for (int i = 0; i < int(list.Count()); ++i)
    if (Item* it = list.objects[size_t(i)].Get()) it->OnItemLateUpdatePostIK();
  // Items get their step hook here, once per rendered frame.
  for (int i = 0; i < int(list.Count()); ++i)
    if (Item* it = list.objects[size_t(i)].Get()) it->OnItemFixedUpdate();
  physicsFrame = false;
}

// [SECTION] Settings carried into the engine

void GameDirector::ApplyAntiAliasingSettings() {
  if (!settings) {
    engine::LogError("[GameDirector] ApplyAntiAliasingSettings: no settings");
    return;
  }
  engine::QualitySettings::SetAntiAliasing(settings->antiAliasing());
}

void GameDirector::ApplyAllQualitySettings() {
  const int q = engine::QualitySettings::qualityLevel();
  if (player) {
    if (RealtimeReflectionController* r = player->realtimeReflectionController()) {
      r->SetEnabled(q > 0);
      r->refreshTimeout = q < 2 ? 1.0f : 0.0f;
      r->longestTimeout = q < 2 ? 8.0f : 0.0f;
      r->probeResolution = q < 2 ? 16 : 64;
    }
  }
  ApplyAntiAliasingSettings();
}

void GameDirector::UpdateMusicVolume() {
  if (settings) m_currentMusicVolume = settings->musicVolume();
  // After a fade only source B plays.
  if (engine::AudioSource* b = musicSourceB.Get()) b->SetVolume(MusicVolume());
}

}  // namespace quom
