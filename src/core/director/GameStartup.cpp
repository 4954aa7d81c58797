/*
 * Connects the game to the application's run: phone switches are applied before a scene loads, and
 * summaries are logged when the run ends. Configure installs both hooks, and the exit hook also
 * saves the world if the command line asked for it. The outcome goes into g_exitCode, so
 * exitCode() is final only once that hook has run.
 */
#include "core/director/GameStartup.h"

#include <charconv>
#include <vector>

#include "behaviours/jobs/BehavioursSummary.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "mobile/BrenkSdk.h"
#include "mobile/MobileSwitches.h"
#include "player/Player.h"

namespace quom {

namespace {
int g_exitCode = 0;

// Created on the first call, so AddRunSummary works even from another file's static initialiser.
std::vector<std::function<void()>>& RunSummaries() {
  static std::vector<std::function<void()>> summaries;
  return summaries;
}

// Two lines per companion the director ticks, at the end of the run: her body, then what she does.
void LogCompanionSummaries() {
  const auto& registry = GameDirector::characters().objects;
  for (size_t i = 0; i < registry.size(); ++i)
    if (auto* c = dynamic_cast<Companion*>(registry[i].Get())) {
      engine::Log(c->Summary());
      engine::Log(BehavioursSummary(*c));
    }
}
// The largest float has 39 digits before the point; with sign, point and decimals that is 43
// characters, within the 64.
std::string Fixed2(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string Shortest(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Where the player ended up and what it was allowed, so a run can check what it did.
void LogPlayerSummary() {
  const Player* player = GameDirector::player.Get();
  if (!player) return;
  const engine::Vector3 p = player->transform()->position();
  const GameDirector* director = GameDirector::instance.Get();
  const std::string controls =
      director ? std::string(engine::EnumName(director->controlsAllowed())) : std::string("none (no director)");
  engine::Log("[Player] summary: position (" + Fixed2(p.x) + ", " + Fixed2(p.y) + ", " + Fixed2(p.z) + "), walk speed " +
              Shortest(player->walkSpeed) + ", controls " + controls);
}

const engine::Flag kSaveAndQuit("--save-and-quit",
                                "saves the world when the run ends, as the pause menu's save-and-quit does (exit 1 if it fails)");
}

void GameStartup::Configure(engine::Application& app) {
  // Cleared here so a second run in one process does not start with the failure of the first.
  g_exitCode = 0;
  app.onBeforeSceneLoad = [](engine::World&) { MobileSwitches::Apply(); };
  app.onBeforeExit = [](engine::World&) {
    LogPlayerSummary();
    LogCompanionSummaries();
    if (BrenkSdk* bridge = BrenkSdk::Instance()) engine::Log(bridge->Summary());
    for (const auto& summary : RunSummaries()) summary();
    // The summaries above are logged with or without the switch; past this point a missing
    // director or a failed Save makes the exit code 1.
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

void GameStartup::ChooseScene(engine::AppOptions& options) {
  // The phone starts with its notice, consent and first-start copy; a given scene still wins.
  if (MobileSwitches::RunsAsPhone() && !options.sceneGiven) options.scene = "startup";
}

int GameStartup::exitCode() { return g_exitCode; }

bool GameStartup::AddRunSummary(std::function<void()> logLines) {
  // An empty function is dropped, because calling one at the end of the run would throw. The
  // result is true either way, so a call can initialise a static variable.
  if (logLines) RunSummaries().push_back(std::move(logLines));
  return true;
}

}  // namespace quom
