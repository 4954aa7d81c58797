// The companion base pose (content/companion/<name>.json).
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "companion/animation/PoseCache.h"

// Bytes that are not JSON end the run here, so PoseCache::FromJson only ever gets a parsed record.
QUOM_FUZZ_TARGET(basepose) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  (void)quom::PoseCache::FromJson(json, "fuzz", "fuzz");
  return 0;
}
