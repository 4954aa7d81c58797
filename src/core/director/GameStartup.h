#pragma once
// The game's start-up switches, read from the arguments the engine left for the game.
//   --save-and-quit   when the run ends, saves the world as the pause menu's save-and-quit does;
//                     the process then exits with 1 if the save could not be written.

#include <string>
#include <vector>

namespace engine {
class Application;
}

namespace quom {

class GameStartup {
public:
  // Hooks the game's switches into the application before it runs.
  static void Configure(engine::Application& app, const std::vector<std::string>& arguments);
  // The exit code the game asks for (0 unless a requested save failed).
  static int exitCode();
};

}  // namespace quom
