// Whether the OpenXR loader has a runtime to load.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/xr/XRPrivate.h"

namespace engine {

// Where the loader looks for the active runtime's manifest.
bool OpenXRRuntimeManifestExists() {
  // A non-empty XR_RUNTIME_JSON settles the answer at once; whether the file it names exists is
  // not checked here.
  if (const char* explicitJson = std::getenv("XR_RUNTIME_JSON"); explicitJson && *explicitJson) return true;
  std::vector<std::string> folders;
  if (const char* home = std::getenv("XDG_CONFIG_HOME"); home && *home) folders.push_back(home);
  else if (const char* user = std::getenv("HOME"); user && *user) folders.push_back(std::string(user) + "/.config");
  std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "/etc/xdg";
  // Splits at colons: "/a::/b" adds "/a", skips the empty piece, then adds "/b". After a trailing
  // colon start equals the size, where substr still gives an empty piece and the loop ends.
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

}  // namespace engine
