#include "core/director/GameStartup.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"
#include "mobile/MobileSwitches.h"

namespace quom {

namespace {
int g_exitCode = 0;

// One line per companion the director ticks, at the end of the run.
void LogCompanionSummaries() {
  const auto& registry = GameDirector::characters().objects;
  for (size_t i = 0; i < registry.size(); ++i)
    if (auto* c = dynamic_cast<Companion*>(registry[i].Get())) engine::Log(c->Summary());
}
const engine::Flag kSaveAndQuit("--save-and-quit",
                                "saves the world when the run ends, as the pause menu's save-and-quit does (exit 1 if it fails)");
}

void GameStartup::Configure(engine::Application& app) {
  g_exitCode = 0;
  app.onBeforeSceneLoad = [](engine::World&) { MobileSwitches::Apply(); };
  app.onBeforeExit = [](engine::World&) {
    LogCompanionSummaries();
    if (BrenkSdk* bridge = BrenkSdk::Instance()) engine::Log(bridge->Summary());
    if (!kSaveAndQuit) return;
    GameDirector* director = GameDirector::instance.Get();
    if (!director) {
      engine::LogError("[GameDirector] save-and-quit: the scene has no director");
      g_exitCode = 1;
      return;
    }
    if (!director->Save()) g_exitCode = 1;
  };
}

int GameStartup::exitCode() { return g_exitCode; }

}  // namespace quom
