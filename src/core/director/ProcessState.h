#pragma once
// One call that puts every process-wide piece of game state back to its start-up value:
// the director's statics and registries, the session-name counter, and the stand-ins'
// statics, and the performance sampler. Tests call it between cases.

namespace quom {

void ResetProcessState();

}  // namespace quom
