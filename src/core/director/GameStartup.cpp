#include "core/director/GameStartup.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
int g_exitCode = 0;
}

void GameStartup::Configure(engine::Application& app, const std::vector<std::string>& arguments) {
  g_exitCode = 0;
  if (std::find(arguments.begin(), arguments.end(), "--save-and-quit") == arguments.end()) return;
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
