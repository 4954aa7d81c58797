#pragma once
// The command-line arguments the engine left for the game (switches for test runs and
// screenshots), set once by the executable before the first scene loads.

#include <string>
#include <vector>

namespace quom {

class GameOptions {
public:
  static void SetArguments(std::vector<std::string> arguments);
  static const std::vector<std::string>& arguments();
  static void Reset();  // tests (see ProcessState.h)
};

}  // namespace quom
