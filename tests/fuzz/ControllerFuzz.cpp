// The animator-controller reader (content/animation/<name>.controller.json), with the clips it
// names read from the source content.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "engine/animation/AnimatorController.h"

QUOM_FUZZ_TARGET(controller) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  auto controller = engine::AnimatorController::FromJson(json, "fuzz");
  if (!controller) return 0;
  for (const engine::AnimatorLayer& layer : controller->layers)
    for (const engine::AnimatorState& state : layer.states) (void)layer.Find(state.hash);
  return 0;
}
