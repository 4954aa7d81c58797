// The settings assets read from content: item settings, sound sets, physics-sound settings,
// the navigation mesh's agent values and the containers' surface settings.
// Each takes the same bytes as its file.
#include "FuzzSupport.h"
#include "core/items/Item.h"
#include "core/sound/PhysicsSound.h"
#include "core/sound/SoundSet.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/nav/Navigation.h"
#include "props/substances/Container.h"

// Writes the same bytes to five settings paths under a scratch content root, points the engine
// there and runs each loader. The root and the caches are process-wide, so they are put back or
// emptied before returning.
QUOM_FUZZ_TARGET(settings) {
  quom::fuzz::Setup();
  const auto root = quom::fuzz::Scratch() / "content";
  quom::fuzz::WriteFile(root / "settings/items/fuzz.json", data, size);
  quom::fuzz::WriteFile(root / "soundsets/fuzz.json", data, size);
  quom::fuzz::WriteFile(root / "settings/physics_sounds/fuzz.json", data, size);
  quom::fuzz::WriteFile(root / "settings/navigation.json", data, size);
  quom::fuzz::WriteFile(root / "settings/substances/fuzz.json", data, size);
  // Kept as a string of its own, since the root is replaced on the next line.
  const std::string old = engine::Content::Root();
  engine::Content::SetRoot(root.string());
  // Every run loads the same name, "fuzz", so a record left in a cache could stand in for the new
  // bytes.
  quom::Item::ItemSettings::ClearCache();
  quom::SoundSet::ClearCache();
  quom::PhysicsSoundSettings::ClearCache();
  (void)quom::Item::ItemSettings::Load("fuzz");
  (void)quom::SoundSet::Load("fuzz");
  (void)quom::PhysicsSoundSettings::Load("fuzz");
  quom::SubstanceSurfaceSim::ClearCache();
  (void)quom::SubstanceSurfaceSim::Load("fuzz");
  quom::SubstanceSurfaceSim::ClearCache();
  engine::NavMeshBuildSettings navigation;
  (void)engine::NavMeshBuildSettings::Load((root / "settings/navigation.json").string(), navigation);
  // Emptied again so that nothing read from the scratch root outlives the switch back. Audio clips
  // are included because sound sets can bring them in.
  quom::Item::ItemSettings::ClearCache();
  quom::SoundSet::ClearCache();
  quom::PhysicsSoundSettings::ClearCache();
  engine::AudioClip::ClearCache();
  engine::Content::SetRoot(old);
  return 0;
}
