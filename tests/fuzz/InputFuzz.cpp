// The input-action asset and the input scripts of headless runs: parsed, and a parsed script
// applied over its whole length.
#include "FuzzSupport.h"
#include "engine/app/InputScript.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"

QUOM_FUZZ_TARGET(input) {
  quom::fuzz::Setup();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto asset = engine::InputActionAsset::FromJson(text, error)) {
    for (const auto& map : asset->actionMaps()) (void)asset->FindActionMap(map->name());
    (void)asset->FindAction("Player/Move");
  }
  engine::InputScript script;
  if (script.Parse(text, error)) script.Apply(1e9f);
  engine::Input::Reset();  // what the script pressed
  return 0;
}
