#pragma once
// The input switches of a run: --input-script FILE replays a script, --touch runs the window as
// a phone (platform ANDROID, the mouse plays touch 0).

#include <string>
#include <vector>

namespace engine {

// Applies the switches found among the arguments to the current world; false when the input
// script cannot be used (the run goes on without it).
bool StartInputSwitches(const std::vector<std::string>& arguments);

}  // namespace engine
