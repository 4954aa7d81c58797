#include "core/director/GameStartup.h"

#include "core/director/GameDirector.h"
#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
int g_exitCode = 0;
const engine::Flag kSaveAndQuit("--save-and-quit",
                                "saves the world when the run ends, as the pause menu's save-and-quit does (exit 1 if it fails)");
}

void GameStartup::Configure(engine::Application& app) {
  g_exitCode = 0;
  if (!kSaveAndQuit) return;
  app.onBeforeExit = [](engine::World&) {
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
