// Stand-in for the behaviours' own animation-event targets, until the behaviours exist: each
// event says once per process that it reaches no behaviour.
#include <array>
#include <string>

#include "companion/Companion.h"
#include "companion/standins/CompanionStages.h"
#include "engine/core/Log.h"

namespace quom {

namespace {

std::array<bool, 64> s_eventLogged{};

}  // namespace

void CompanionStageStandIns::Reset() {
  s_eventLogged.fill(false);
}

// [SECTION] Behaviours' event targets
void Companion::DispatchStandInEvent(AnimationEventName id) {
  const size_t i = size_t(int32_t(id));
  if (i >= s_eventLogged.size() || s_eventLogged[i]) return;
  s_eventLogged[i] = true;
  engine::Log("[Companion stand-in] " + std::string(engine::EnumName(id)) + " reaches no behaviour yet");
}

}  // namespace quom
