// Scenes and templates: a scene file built into a world and run for a few frames, and the same
// text taken as a template and instantiated.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "core/director/ProcessState.h"
#include "engine/core/Core.h"

QUOM_FUZZ_TARGET(scene) {
  quom::fuzz::Setup();
  quom::ResetProcessState();
  engine::Json json;
  std::string  error;
  if (engine::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), json, error)) {
    {
      engine::World world;
      if (engine::LoadSceneFromJson(json, "fuzz"))
        for (int i = 0; i < 3; ++i) world.StepFrame(1.0f / 60);
    }
    {
      engine::World    world;
      engine::Template t = engine::Template::FromJson("fuzz", json);
      if (t.valid()) engine::Instantiate(t);
      world.StepFrame(1.0f / 60);
    }
  }
  quom::ResetProcessState();
  engine::Template::ClearCache();
  return 0;
}
