#include "props/standins/EnvironmentReactionStandin.h"

#include <charconv>
#include <string>

#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
std::string Fixed2(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}
}  // namespace

bool EnvironmentReactionStandin::AttemptReactToSubstanceSpill(Companion& companion, SubstanceSpill::Substance substance,
                                                              const engine::Vector3& p) {
  ++calls;
  engine::Log("[Props stand-in] " + companion.sessionReferenceName() + " is hit by " +
              std::string(engine::EnumName(substance)) + " from (" + Fixed2(p.x) + ", " + Fixed2(p.y) + ", " +
              Fixed2(p.z) + "); her environment reaction is not built yet, so she does not flinch");
  return false;
}

}  // namespace quom
