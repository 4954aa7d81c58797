// The director's save-file load, first start and save, and the object restoration they use.
#include <cctype>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/save/FileLoadStatus.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/foundations/Instance.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/LoadLeftovers.h"
#include "core/save/SaveLoad.h"
#include "core/save/SceneNameIndex.h"
#include "core/save/SavedProperty.h"
#include "companion/Companion.h"
#include "companion/save/FirstLoad.h"
#include "player/Player.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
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
  v.Visit("firstLoad", firstLoad);
  v.Visit("firstLoadHints", firstLoadHints);
  v.Visit("afterFirstLoadHints", afterFirstLoadHints);
  v.Visit("m_loadTimeoutSeconds", m_loadTimeoutSeconds);
}

// [SECTION] Start of the load

void GameDirector::AttemptLoadQuomFile() {
  auto file = std::make_shared<QuomFile>();
  // An unreadable save is moved aside and the backup tried (logged inside).
  if (!SaveFiles::Open(*file)) {
    StartRoutine(LoadQuomFile(nullptr));
    return;
  }
  if (file->languageName.empty()) {
    m_languageName = "english";
  } else if (!SafeLanguageName(file->languageName)) {
    engine::LogError("[Persistance] Ignored the language name \"" + engine::ClipForLog(file->languageName) + "\"");
    m_languageName = "english";
  } else {
    m_languageName = file->languageName;
  }
  StartRoutine(LoadQuomFile(std::move(file)));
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

  LoadLeftovers::Clear();
  if (!file) {
    // First start.
    if (GameSettings* s = settings.Get()) {
      if (SkyDirector* sky = skyDirector.Get()) s->SetWorldTime(sky->firstLoadDayOffset());
      s->SetDayNightCycleSpeedIndex(std::min(1, int(GameSettings::dayNightCycleSpeedDesc.size()) - 1));
    }
    if (FirstLoad* first = firstLoad.Get()) StartRoutine(first->LoadFirstCompanion(*this));
    StartRoutine(FirstLoadTutorial());
    co_await engine::NextFrame();
    finish();
    co_return;
  }

  if (engine::GameObject* hints = afterFirstLoadHints.Get()) hints->SetActive(true);
  LoadLeftovers::AddUnreadable(*file);
  auto counter = std::make_shared<RoutineDeserializeManager>();
  struct Pending {
    Ref<Companion>                             companion;
    std::shared_ptr<const SerializedCompanion> record;
    std::shared_ptr<bool>                      restored;  // her record is written back until set
  };
  auto toLoad = std::make_shared<std::vector<Pending>>();
  for (const SerializedCompanion& record : file->companionAssets) {
    Ref<Companion> companion = GetCompanionFromPool();
    Pending        pending{companion, std::make_shared<const SerializedCompanion>(record),
                    LoadLeftovers::AddCompanion(record)};
    // Without a companion the routine says so and ends without calling back: nothing to wait for.
    if (!companion) {
      StartRoutine(Companion::LoadCompanionFromSerializedCompanion(record.sourceCardFilename, nullptr, {}));
      continue;
    }
    ++counter->waiting;
    StartRoutine(Companion::LoadCompanionFromSerializedCompanion(
        record.sourceCardFilename, companion, [counter, toLoad, pending] {
          if (pending.companion) toLoad->push_back(pending);
          --counter->waiting;
        }));
  }
  StartRoutine(QuomSessionAsset::LoadFileSessionAssets(file, counter));

  // A restoration that never calls back must not keep the panel up for good.
  const double started = engine::Time::unscaledTime();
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
  for (const Pending& pending : *toLoad) {
    Companion* companion = pending.companion.Get();
    if (!companion) continue;
    ++counter->waiting;
    StartRoutine(companion->InitializeCompanion(
        pending.record, [counter, companion = pending.companion, restored = pending.restored] {
          if (companion) *restored = true;
          --counter->waiting;
        }));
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
  // Until the load is over the scene holds its defaults, not the player's world.
  if (!m_loadFinished) {
    engine::LogError("[Persistance] Not saving: the save file has not finished loading");
    return false;
  }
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
    a->Save(file);
  }
  LoadLeftovers::AppendTo(file);
  std::string error;
  if (!SaveFiles::Write(file, error)) {
    engine::LogError("[Persistance] ERROR Could not write the save file: " + error);
    return false;
  }
  engine::Log("[Persistance] Saved File!");
  return true;
}

// [SECTION] Object restoration

namespace {

// A record applies only to an object that takes part in saving: not one that ignores
// persistence (a pooled companion waiting inactive for her creation does too).
bool TakesPart(QuomSessionAsset& asset, const QuomFile::SerializedAsset& record) {
  if (!asset.IgnorePersistance()) return true;
  engine::LogError("[PERSISTANCE] Skipped the record of " + engine::ClipForLog(record.sessionReferenceName) +
                   ": its object does not take part in saving");
  return false;
}

}  // namespace

QuomSessionAsset* QuomSessionAsset::InitializeQuomSessionAsset(const QuomFile::SerializedAsset& record) {
  if (record.targetsSceneAsset) {
    QuomSessionAsset* asset = nullptr;
    if (!record.assetName.empty()) {
      if (const SceneNameIndex* index = SceneNameIndex::active) {
        bool found = false;
        asset = index->Find(record.assetName, found);
      } else {
        for (engine::GameObject* go : engine::GameObject::FindAll(record.assetName, /*includeInactive=*/true))
          if ((asset = go->GetComponent<QuomSessionAsset>())) break;
      }
    }
    if (!asset) {
      engine::LogError("[ITEM] Could not find prefab named " + engine::ClipForLog(record.assetName));
      return nullptr;
    }
    return TakesPart(*asset, record) ? asset : nullptr;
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
      if (made && !TakesPart(*made, record)) {
        engine::Destroy(go);
        return nullptr;
      }
      if (!made) engine::Destroy(go);
    }
  }
  if (!made) engine::LogError("[ITEM] Could not find prefab named " + engine::ClipForLog(record.assetName));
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

  {
    // Names are looked up in one index for the whole load, not by a search of the scene per
    // record and per reference. Both passes run inside this call, so its pointers hold.
    std::optional<SceneNameIndex> index;
    if (engine::World* world = engine::World::Current()) index.emplace(*world);
    struct Scope {
      explicit Scope(const SceneNameIndex* i) { SceneNameIndex::active = i; }
      ~Scope() { SceneNameIndex::active = nullptr; }
    } scope(index ? &*index : nullptr);

    // Every object exists before any value is applied, so a reference can name any of them.
    std::vector<Ref<QuomSessionAsset>> objects(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      try {
        objects[i] = InitializeQuomSessionAsset(records[i]);
        if (QuomSessionAsset* made = objects[i].Get(); made && index && !records[i].targetsSceneAsset)
          index->Add(made->gameObject());
      } catch (const std::exception& e) {
        autoAwake = true;
        engine::LogError("[PERSISTANCE] Error calling load invoke handler for " + engine::ClipForLog(records[i].assetName));
        engine::LogError(e.what());
      }
      // Kept for the next save; a record made for a new companion restores nothing by design.
      if (!objects[i] && (records[i].targetsSceneAsset || !records[i].assetName.empty()))
        LoadLeftovers::AddObject(records[i]);
    }
    for (size_t i = 0; i < records.size(); ++i) {
      if (QuomSessionAsset* o = objects[i].Get()) o->DeserializeProperties(records[i].properties, counter);
      // Read again: setting values may have removed it.
      if (QuomSessionAsset* o = objects[i].Get()) {
        if (records[i].poseRead)
          o->transform()->SetPositionAndRotation(records[i].transform.position, records[i].transform.rotation);
        o->OnAwake();
      }
    }
  }
  while (!counter->finished() && !counter->failed) co_await engine::NextFrame();
}

}  // namespace quom
