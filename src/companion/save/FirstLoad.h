#pragma once
// The first start's companion: at a first start (no save file) the director asks this object
// for one companion from its pool, given a made-up record (her card, idle, no town service)
// and restored at this object's place through the same routines a loaded one goes through.
// From then on she is saved and comes back with the save file.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace quom {

class GameDirector;

class FirstLoad : public engine::Component {
public:
  // [Content]
  std::string m_cardFilename = "Wendrel.png";

  void Fields(engine::FieldVisitor& v) override;
  // Routine (run it on the director): one companion at this object's pose.
  engine::Routine LoadFirstCompanion(GameDirector& director);
};

}  // namespace quom
