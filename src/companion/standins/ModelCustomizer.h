#pragma once
// Stand-in for the model customiser of the character-model subsystem until it lands: it loads
// only the built-in cards (a card "<name>.png" is content/models/<name>.json, see QuomModel.h)
// and never reads a card image; every other name fails as a card error. No customiser menu,
// preview viewport or skin card exists yet.

#include <memory>
#include <string>

#include "companion/standins/QuomModel.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace quom {

class Companion;

class ModelCustomizer {
public:
  struct LoadCompanionFromCardRequest {
    std::string            filename;
    engine::Ref<Companion> target;
    std::string            error;  // empty while nothing failed
  };

  // Routine (run it on the director): a frame later, decodes the built-in card of the request's
  // file name and builds it onto the target with SetHeadModel; on failure the request's error is
  // set and logged. A target that went away meanwhile is left alone.
  static engine::Routine LoadQuomModelCard(std::shared_ptr<LoadCompanionFromCardRequest> request);

  // The built-in card's model (its source card file name set), or none with the error set.
  static std::shared_ptr<QuomModel> LoadBuiltInCard(const std::string& filename, ModelBuildSettings& settings,
                                                    std::string& error);
};

}  // namespace quom
