#pragma once
// Stand-in for the companion's own save and restore operations until her code lands
// (Companion.LoadCompanionFromSerializedCompanion, Companion.InitializeCompanion and
// Companion.Save). Every routine here calls back exactly once, also when it fails, so a
// load that waits for it always ends.

#include <functional>
#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace quom {

class Companion;

class CompanionPersistence {
public:
  using SerializedCompanion = GameDirector::QuomFile::SerializedCompanion;

  // Routine (run it on the director): loads the character card into her head model (one frame
  // here), logs "[Companion] Loaded " + the name or the card's error, then calls back.
  static engine::Routine LoadCompanionFromSerializedCompanion(std::string cardFilename, engine::Ref<Companion> companion,
                                                              std::function<void()> onFinish);
  // Routine (run it on the director): her saved properties and pose, then she is activated,
  // employed by the saved town service when it exists, given her saved behaviour, and joins
  // the characters; then the callback.
  static engine::Routine InitializeCompanion(engine::Ref<Companion> companion,
                                             std::shared_ptr<const SerializedCompanion> record,
                                             std::function<void()> onFinish);
  // Appends her record to "companionAssets" (in place of the default record).
  static void Save(Companion& companion, GameDirector::QuomFile& file);

  // The card her head model came from ("" until one loaded).
  static std::string SourceCardFilename(const Companion& companion);
  // The town's services a saved index may name (the town stand-in has none).
  static int ServiceCount() { return 0; }
  // Behaviours the stand-in knows: only idling (0).
  static bool KnowsTask(int32_t taskIndex) { return taskIndex == 0; }

  static void Reset();  // tests (see ProcessState.h)
};

}  // namespace quom
