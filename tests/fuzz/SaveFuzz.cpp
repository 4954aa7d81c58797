// The save file: read at the start of a run and loaded into a small scene (settings, a jar of
// every kind of saved value, two pooled companions), then saved; what was saved must read back.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/director/ProcessState.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/FileLoadStatus.h"
#include "core/save/SaveLoad.h"
#include "companion/Companion.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"

namespace {

using namespace quom;

template <class T, class Fill>
T* Make(const char* name, Fill fill, engine::Transform* parent = nullptr) {
  engine::GameObject* go = engine::GameObject::Create(name, parent);
  go->SetActive(false);
  T* c = go->AddComponent<T>();
  fill(*c);
  go->SetActive(true);
  return c;
}

}  // namespace

QUOM_FUZZ_TARGET(save) {
  fuzz::Setup();
  ResetProcessState();
  const auto folder = fuzz::Scratch() / "save";
  std::error_code ec;
  std::filesystem::remove_all(folder / "Saves", ec);
  SaveFiles::SetBaseFolder(folder.string());
  // The bytes are the save, and when their last byte is odd the backup too: the fallback path
  // then reads the same damage.
  fuzz::WriteFile(folder / "Saves" / "save.quom", data, size);
  if (size > 0 && (data[size - 1] & 1)) fuzz::WriteFile(folder / "Saves" / "save.quom.bak", data, size);
  {
    engine::World world;
    Make<engine::Camera>("Main Camera", [](engine::Camera& c) { c.m_mainCamera = true; });
    auto* sky      = Make<SkyDirector>("Sky", [](SkyDirector&) {});
    auto* settings = Make<GameSettings>("GameSettings", [](GameSettings& g) { g.targetsSceneAsset = true; });
    auto* panel    = Make<FileLoadStatus>("Loading panel", [](FileLoadStatus&) {});
    panel->gameObject()->SetActive(false);
    engine::GameObject* pool = engine::GameObject::Create("Pool");
    for (int i = 0; i < 2; ++i) {
      engine::GameObject* go = engine::GameObject::Create("Companion", pool->transform());
      go->SetActive(false);
      go->AddComponent<Companion>();
    }
    auto* director = Make<GameDirector>("Director", [&](GameDirector& d) {
      d.m_settings           = settings;
      d.m_skyDirector        = sky;
      d.fileLoadStatus       = panel;
      d.itemTemplateManifest = {"Donut", "Hat"};
      d.companionPool        = pool->transform();
    });
    for (int frame = 0; frame < 8 && !director->loadFinished(); ++frame) world.StepFrame(1.0f / 60);
    if (director->loadFinished() && director->Save()) {
      GameDirector::QuomFile again;
      std::string error;
      if (SaveFiles::Read(again, error) != SaveFiles::ReadResult::LOADED) std::abort();  // we wrote it
    }
  }
  ResetProcessState();
  return 0;
}
