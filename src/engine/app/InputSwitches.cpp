/*
 * Turns two command-line flags into process-wide input settings: the touch flag switches platform
 * and mouse handling, and the script flag loads a file and hands it to InputScript. The phone
 * setup runs first and stays in force even when the script then fails to load.
 */
#include "engine/app/InputSwitches.h"

#include "engine/app/CommandLine.h"
#include "engine/app/InputScript.h"
#include "engine/app/Platform.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace engine {

namespace {
const Flag kTouch("--touch", "runs the window as a phone: the touch overlay shows, the mouse plays touch 0");
// What is in the way is said at once, with the usage, rather than in a run that plays without it.
const Switch<std::string> kInputScript("--input-script", "FILE", "replays the input script FILE (content/input/)", "",
                                       [](const std::string& file) {
                                         const std::string why = NotAFileReason(file);
                                         return why.empty() ? std::string() : "cannot replay " + file + ": " + why;
                                       });
}  // namespace

void RunAsPhone() {
  AppPlatform::SetPlatform(RuntimePlatform::ANDROID);
  Input::SetMouseAsTouch(true);
  Log("[Engine] running as a phone: the mouse plays touch 0");
}

bool StartInputSwitches() {
  if (kTouch) RunAsPhone();
  // Having no script to replay counts as success, so a false result means that loading failed.
  if (!kInputScript.given()) return true;
  InputScript script;
  std::string error;
  if (!script.Load(*kInputScript, error)) {
    LogError("[Engine] the input script does not read: " + error);
    return false;
  }
  // The record count is read before the next statement moves the script away.
  Log("[Engine] input script " + *kInputScript + ": " + std::to_string(script.records().size()) + " records");
  InputScript::Install(std::move(script));
  return true;
}

}  // namespace engine
