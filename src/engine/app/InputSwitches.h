#pragma once
// The input switches of a run: --input-script FILE replays a script, --touch runs the window as
// a phone (platform ANDROID, the mouse plays touch 0).

namespace engine {

// Runs the window as a phone: platform ANDROID, the mouse plays touch 0 (--touch does this).
void RunAsPhone();

// Applies the switches given on the command line to the current world; false (logged) when the
// input script does not read, which ends the run as any bad switch value does.
bool StartInputSwitches();

}  // namespace engine
