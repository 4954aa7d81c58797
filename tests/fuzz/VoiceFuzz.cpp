// A companion voice (content/companion/voices), with the sound sets it names read from the
// source content.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "companion/look/Voice.h"

QUOM_FUZZ_TARGET(voice) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  if (auto voice = quom::Voice::FromJson(json, "fuzz", "fuzz"))
    for (int32_t line = -1; line <= quom::Voice::kSlots; ++line) (void)voice->GetVoiceLine(line);
  return 0;
}
