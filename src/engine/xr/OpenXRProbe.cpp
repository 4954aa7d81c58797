// Looks for an OpenXR runtime through the loader: an instance, then a head-mounted system.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <openxr/openxr.h>

#include "engine/core/Files.h"
#include "engine/xr/XRPrivate.h"

namespace engine {

namespace {
// Where the loader looks for the active runtime's manifest; without one it has nothing to load
// (and would only print its own complaints).
bool RuntimeManifestExists() {
  if (const char* explicitJson = std::getenv("XR_RUNTIME_JSON"); explicitJson && *explicitJson) return true;
  std::vector<std::string> folders;
  if (const char* home = std::getenv("XDG_CONFIG_HOME"); home && *home) folders.push_back(home);
  else if (const char* user = std::getenv("HOME"); user && *user) folders.push_back(std::string(user) + "/.config");
  std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "/etc/xdg";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) folders.push_back(dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  folders.push_back("/etc");
  for (const std::string& f : folders)
    if (FileExists(f + "/openxr/1/active_runtime.json")) return true;
  return false;
}
}  // namespace

bool ProbeOpenXRRuntime(std::string& outRuntimeName) {
  if (!RuntimeManifestExists()) return false;
  XrInstanceCreateInfo info{};
  info.type = XR_TYPE_INSTANCE_CREATE_INFO;
  std::strncpy(info.applicationInfo.applicationName, "quom", XR_MAX_APPLICATION_NAME_SIZE - 1);
  std::strncpy(info.applicationInfo.engineName, "quom", XR_MAX_ENGINE_NAME_SIZE - 1);
  info.applicationInfo.applicationVersion = 1;
  info.applicationInfo.apiVersion         = XR_MAKE_VERSION(1, 0, 0);
  XrInstance instance = XR_NULL_HANDLE;
  if (XR_FAILED(xrCreateInstance(&info, &instance))) return false;
  bool found = false;
  XrSystemGetInfo systemInfo{};
  systemInfo.type       = XR_TYPE_SYSTEM_GET_INFO;
  systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  if (XR_SUCCEEDED(xrGetSystem(instance, &systemInfo, &system))) {
    XrInstanceProperties props{};
    props.type = XR_TYPE_INSTANCE_PROPERTIES;
    if (XR_SUCCEEDED(xrGetInstanceProperties(instance, &props))) outRuntimeName = props.runtimeName;
    found = true;
  }
  xrDestroyInstance(instance);
  return found;
}

}  // namespace engine
