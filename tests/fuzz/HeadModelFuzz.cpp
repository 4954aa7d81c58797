// The head model of a card (content/models/<card>.json).
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "companion/standins/QuomModel.h"

// Decodes any record that parses, with default build settings; the png name is a fixed label, and
// no such file is written here.
QUOM_FUZZ_TARGET(headmodel) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  quom::ModelBuildSettings settings;
  (void)quom::QuomModel::Decode(json, "fuzz.png", settings);
  return 0;
}
