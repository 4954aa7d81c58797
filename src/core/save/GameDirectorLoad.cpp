// The director's save-file load, first start and save, and the object restoration they use.
#include <cctype>
#include <exception>
#include <utility>
#include <vector>

#include "core/save/FileLoadStatus.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/foundations/Instance.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/SaveLoad.h"
#include "core/save/SavedProperty.h"
#include "core/standins/Companion.h"
#include "core/standins/CompanionPersistence.h"
#include "core/standins/Player.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"

namespace quom {

using engine::Ref;
using QuomFile            = GameDirector::QuomFile;
using SerializedCompanion = QuomFile::SerializedCompanion;

namespace {

// The language name picks a file under "Languages/": letters, digits, "_" and "-" only.
bool SafeLanguageName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

std::string Count(int32_t waiting) { return std::to_string(waiting); }

}  // namespace

void GameDirector::FieldsOfLoad(engine::FieldVisitor& v) {
  v.Visit("fileLoadStatus", fileLoadStatus);
  v.Visit("firstLoadTemplate", firstLoadTemplate);
  v.Visit("firstLoadHints", firstLoadHints);
  v.Visit("afterFirstLoadHints", afterFirstLoadHints);
  v.Visit("m_loadTimeoutSeconds", m_loadTimeoutSeconds);
}

// [SECTION] Start of the load

void GameDirector::AttemptLoadQuomFile() {
  auto file = std::make_shared<QuomFile>();
  std::string error;
  switch (SaveFiles::Read(*file, error)) {
    case SaveFiles::ReadResult::LOADED:
      if (file->languageName.empty()) {
        m_languageName = "english";
      } else if (!SafeLanguageName(file->languageName)) {
        engine::LogError("[Persistance] Ignored the language name \"" + file->languageName + "\"");
        m_languageName = "english";
      } else {
        m_languageName = file->languageName;
      }
      StartRoutine(LoadQuomFile(std::move(file)));
      return;
    case SaveFiles::ReadResult::UNREADABLE:
      engine::LogError("[Persistance] ERROR Could not load QuomFile!");
      engine::LogError("[Persistance] " + SaveFiles::SavePath() + ": " + error);
      // Kept for the user: the first start must not lead to a save over it.
      SaveFiles::MoveAside();
      break;
    case SaveFiles::ReadResult::MISSING:
      break;
  }
  StartRoutine(LoadQuomFile(nullptr));
}

// [SECTION] The load routine

engine::Routine GameDirector::LoadQuomFile(std::shared_ptr<const QuomFile> file) {
  // Only the UI (the loading panel) is drawn meanwhile.
  Ref<engine::Camera> camera = engine::Camera::main();
  const uint32_t      oldCullingMask = camera ? camera->m_cullingMask : 0xFFFFFFFFu;
  if (camera) camera->m_cullingMask = uint32_t(Instance::uiMask);
  Ref<FileLoadStatus> panel = fileLoadStatus;
  if (panel) panel->Show(true);
  auto describe = [panel](std::string text) {
    if (FileLoadStatus* p = panel.Get()) p->SetDescription(std::move(text));
  };
  auto finish = [this, camera, oldCullingMask, panel] {
    m_loadFinished = true;
    onFinishLoadingQuomFile.Invoke();
    if (FileLoadStatus* p = panel.Get()) p->Show(false);
    if (engine::Camera* c = camera.Get()) c->m_cullingMask = oldCullingMask;
  };

  if (!file) {
    // First start.
    if (GameSettings* s = settings.Get()) {
      if (SkyDirector* sky = skyDirector.Get()) s->SetWorldTime(sky->firstLoadDayOffset());
      s->SetDayNightCycleSpeedIndex(std::min(1, int(GameSettings::dayNightCycleSpeedDesc.size()) - 1));
    }
    StartRoutine(FirstLoadTutorial());
    co_await engine::NextFrame();
    finish();
    co_return;
  }

  if (engine::GameObject* hints = afterFirstLoadHints.Get()) hints->SetActive(true);
  auto counter = std::make_shared<RoutineDeserializeManager>();
  using Pending = std::vector<std::pair<Ref<Companion>, std::shared_ptr<const SerializedCompanion>>>;
  auto toLoad = std::make_shared<Pending>();
  for (const SerializedCompanion& record : file->companionAssets) {
    Ref<Companion> companion = GetCompanionFromPool();
    auto           saved     = std::make_shared<const SerializedCompanion>(record);
    ++counter->waiting;
    StartRoutine(CompanionPersistence::LoadCompanionFromSerializedCompanion(
        record.sourceCardFilename, companion, [counter, toLoad, companion, saved] {
          if (companion) toLoad->push_back({companion, saved});
          --counter->waiting;
        }));
  }
  StartRoutine(QuomSessionAsset::LoadFileSessionAssets(file, counter));

  // A restoration that never calls back must not keep the panel up for good.
  const float started  = engine::Time::unscaledTime();
  auto        giveUpIfLate = [this, counter, started] {
    if (counter->failed || engine::Time::unscaledTime() - started <= m_loadTimeoutSeconds) return;
    engine::LogError("[Persistance] ERROR Gave up waiting for " + Count(counter->waiting) + " restorations");
    counter->failed = true;
  };

  while (!counter->finished() && !counter->failed) {
    describe("正在解析第 " + Count(counter->waiting) + " 个资源");
    co_await engine::NextFrame();
    giveUpIfLate();
  }
  engine::Log("[Persistance] Loaded storage variables...");
  for (auto& [companion, record] : *toLoad) {
    ++counter->waiting;
    StartRoutine(CompanionPersistence::InitializeCompanion(companion, record, [counter] { --counter->waiting; }));
  }
  describe("正在初始化第 " + Count(counter->waiting) + " 个人物");
  co_await engine::NextFrame();
  giveUpIfLate();
  while (!counter->finished() && !counter->failed) {
    describe("正在初始化第 " + Count(counter->waiting) + " 个人物");
    co_await engine::NextFrame();
    giveUpIfLate();
  }
  engine::Log("[Persistance] Loaded file!");
  finish();
}

engine::Routine GameDirector::FirstLoadTutorial() {
  if (!firstLoadTemplate.empty()) {
    engine::Template tmpl = engine::Template::Load(firstLoadTemplate);  // a missing file is logged
    if (tmpl.valid()) engine::Instantiate(tmpl);
  }
  co_await engine::Seconds(0.5);
  if (GameSettings* s = settings.Get()) s->SelectBestVRControllerSetup();
  if (Player* p = player.Get()) {
    p->OpenPauseMenu();
    if (PauseMenu* book = p->pauseMenu()) book->ShowFirstLoadInstructions();
  } else {
    engine::Log("[GameDirector] First start without a player: no menu for the beginner instructions");
  }
  while (IsAnyUIMenuActive()) co_await engine::NextFrame();
  if (engine::GameObject* hints = firstLoadHints.Get()) hints->SetActive(true);
}

void GameDirector::OnPostLoadQuomFile() {
  LoadLanguage();
  // The sky applies the world time and the day-length choice when it is switched on.
  if (skyDirector) skyDirector->SetEnabled(true);
  InitMusic();
}

// [SECTION] Save

bool GameDirector::Save() {
  QuomFile file;
  // Every persistable component, inactive ones too: root order, each hierarchy depth first.
  std::vector<QuomSessionAsset*> assets;
  if (engine::World* world = gameObject()->world()) {
    const std::vector<engine::GameObject*> roots = world->rootObjects();
    for (engine::GameObject* root : roots)
      for (QuomSessionAsset* a : root->GetComponentsInChildren<QuomSessionAsset>(/*includeInactive=*/true))
        assets.push_back(a);
  }
  file.languageName = m_languageName;
  for (QuomSessionAsset* a : assets) {
    if (!engine::IsAlive(a) || a->IgnorePersistance()) continue;
    if (auto* companion = dynamic_cast<Companion*>(a)) CompanionPersistence::Save(*companion, file);
    else a->Save(file);
  }
  std::string error;
  if (!SaveFiles::Write(file, error)) {
    engine::LogError("[Persistance] ERROR Could not write the save file: " + error);
    return false;
  }
  engine::Log("[Persistance] Saved File!");
  return true;
}

// [SECTION] Object restoration

QuomSessionAsset* QuomSessionAsset::InitializeQuomSessionAsset(const QuomFile::SerializedAsset& record) {
  if (record.targetsSceneAsset) {
    if (!record.assetName.empty())
      for (engine::GameObject* go : engine::GameObject::FindAll(record.assetName, /*includeInactive=*/true))
        if (auto* asset = go->GetComponent<QuomSessionAsset>()) return asset;
    engine::LogError("[ITEM] Could not find prefab named " + record.assetName);
    return nullptr;
  }
  if (record.assetName.empty()) return nullptr;  // a companion that is in no file yet

  QuomSessionAsset* made = nullptr;
  GameDirector*     director = GameDirector::instance.Get();
  engine::Template  tmpl = director ? director->FindItemTemplateByName(record.assetName) : engine::Template();
  if (tmpl.valid()) {
    // Named at creation but set up only after its values are applied.
    autoAwake = false;
    engine::GameObject* go = engine::Instantiate(tmpl, record.transform.position, record.transform.rotation);
    autoAwake = true;
    if (go) {
      if (!record.sessionReferenceName.empty()) go->SetName(record.sessionReferenceName);
      made = go->GetComponent<QuomSessionAsset>();
      if (!made) engine::Destroy(go);
    }
  }
  if (!made) engine::LogError("[ITEM] Could not find prefab named " + record.assetName);
  return made;
}

engine::Routine QuomSessionAsset::LoadFileSessionAssets(std::shared_ptr<const QuomFile> file,
                                                        std::shared_ptr<RoutineDeserializeManager> counter) {
  if (!file) {
    engine::LogError("[PERSISTANCE] ERROR Cannot load null QuomFile!");
    co_return;
  }
  if (!counter) counter = std::make_shared<RoutineDeserializeManager>();
  const auto& records = file->serializedAssets;

  // Every object exists before any value is applied, so a reference can name any of them.
  std::vector<Ref<QuomSessionAsset>> objects(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    try {
      objects[i] = InitializeQuomSessionAsset(records[i]);
    } catch (const std::exception& e) {
      autoAwake = true;
      engine::LogError("[PERSISTANCE] Error calling load invoke handler for " + records[i].assetName);
      engine::LogError(e.what());
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (QuomSessionAsset* o = objects[i].Get()) o->DeserializeProperties(records[i].properties, counter);
    // Read again: setting values may have removed it.
    if (QuomSessionAsset* o = objects[i].Get()) {
      o->transform()->SetPositionAndRotation(records[i].transform.position, records[i].transform.rotation);
      o->OnAwake();
    }
  }
  while (!counter->finished() && !counter->failed) co_await engine::NextFrame();
}

}  // namespace quom
