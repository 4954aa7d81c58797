/*
 * Counts and logs a spill that reaches a companion, then answers false; the companion herself is
 * asked only for her name.
 */
#include "props/standins/EnvironmentReactionStandin.h"

#include <string>

#include "companion/Companion.h"
#include "engine/core/Log.h"
#include "props/PropsText.h"

namespace quom {

bool EnvironmentReactionStandin::AttemptReactToSubstanceSpill(Companion& companion, SubstanceSpill::Substance substance,
                                                              const engine::Vector3& p) {
  using props_text::Fixed2;
  // Shared by the whole program and not reset here, so compare its values before and after.
  ++calls;
  engine::Log("[Props stand-in] " + companion.sessionReferenceName() + " is hit by " +
              std::string(engine::EnumName(substance)) + " from (" + Fixed2(p.x) + ", " + Fixed2(p.y) + ", " +
              Fixed2(p.z) + "); her environment reaction is not built yet, so she does not flinch");
  return false;
}

}  // namespace quom
