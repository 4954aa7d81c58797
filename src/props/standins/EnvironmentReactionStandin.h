#pragma once
// Stands in for the companion's environment reaction (her flinch from a spill or a splash)
// until her behaviours carry it: it logs each spill that would reach her and reports that she
// did not react. The spill code calls only this, so the real reaction replaces one call.

#include <cstdint>

#include "engine/math/Math.h"
#include "props/substances/SubstanceSpill.h"

namespace quom {

class Companion;

class EnvironmentReactionStandin {
public:
  // What EnvironmentBehavior::AttemptReactToSubstanceSpill will answer; false (she did not
  // react) after a log line naming her, the substance and where it came from.
  static bool AttemptReactToSubstanceSpill(Companion& companion, SubstanceSpill::Substance substance,
                                           const engine::Vector3& particlePosition);
  // Calls so far (tests).
  inline static int32_t calls = 0;
};

}  // namespace quom
