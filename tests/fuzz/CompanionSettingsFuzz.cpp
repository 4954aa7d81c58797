// The companion settings (content/settings/companion), with the sound sets they name read from
// the source content.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "companion/save/CompanionSettings.h"

QUOM_FUZZ_TARGET(companionsettings) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  (void)quom::CompanionSettings::FromJson(json, "fuzz");
  return 0;
}
