#pragma once
// The game's start-up switches that hook into the run itself (--save-and-quit), and the lines
// that end a run.

#include <functional>

namespace engine {
class Application;
struct AppOptions;
}

namespace quom {

class GameStartup {
public:
  // Hooks the game's switches into the application before it runs.
  static void Configure(engine::Application& app);
  // The first scene: under --mobile without --scene, the phone's start-up scene.
  static void ChooseScene(engine::AppOptions& options);
  // The exit code the game asks for (0 unless a requested save failed).
  static int exitCode();
  // A subsystem's own end-of-run lines, logged after the player's and the companions' in the
  // order they were added (subsystems add theirs from a static initialiser).
  static bool AddRunSummary(std::function<void()> logLines);
};

}  // namespace quom
