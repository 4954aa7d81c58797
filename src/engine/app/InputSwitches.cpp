#include "engine/app/InputSwitches.h"

#include <algorithm>

#include "engine/app/InputScript.h"
#include "engine/app/Platform.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace engine {

bool StartInputSwitches(const std::vector<std::string>& arguments) {
  if (std::find(arguments.begin(), arguments.end(), "--touch") != arguments.end()) {
    AppPlatform::SetPlatform(RuntimePlatform::ANDROID);
    Input::SetMouseAsTouch(true);
    Log("[Engine] running as a phone: the mouse plays touch 0");
  }
  auto it = std::find(arguments.begin(), arguments.end(), "--input-script");
  if (it == arguments.end()) return true;
  if (it + 1 == arguments.end()) {
    LogError("[Engine] --input-script needs a file");
    return false;
  }
  InputScript script;
  std::string error;
  if (!script.Load(*(it + 1), error)) {
    LogError("[Engine] input script not used: " + error);
    return false;
  }
  Log("[Engine] input script " + *(it + 1) + ": " + std::to_string(script.records().size()) + " records");
  InputScript::Install(std::move(script));
  return true;
}

}  // namespace engine
