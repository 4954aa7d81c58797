#pragma once
// The game's start-up switches that hook into the run itself (--save-and-quit).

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
};

}  // namespace quom
