#pragma once
// The input switches of a run: --input-script FILE replays a script, --touch runs the window as
// a phone (platform ANDROID, the mouse plays touch 0).

namespace engine {

// Runs the window as a phone: platform ANDROID, the mouse plays touch 0 (--touch does this).
void RunAsPhone();

// Applies the switches given on the command line to the current world; false when the input
// script cannot be used (the run goes on without it).
bool StartInputSwitches();

}  // namespace engine
