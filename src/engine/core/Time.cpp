/*
 * Guards the shared clock settings against unusable values and measures wall time from a point
 * taken at static initialisation.
 */
#include "engine/core/Time.h"

#include <chrono>

#include "engine/core/Log.h"

namespace engine {

namespace {
const auto g_start = std::chrono::steady_clock::now();
}

void Time::SetFixedDeltaTime(float seconds) {
  // The negated test refuses NaN too; World::StepFrame's catch-up loop needs a positive step to
  // end.
  if (!(seconds > 0)) {
    LogError("Time::SetFixedDeltaTime: step must be positive");
    return;
  }
  s.fixedDeltaTime = seconds;
}

void Time::SetTimeScale(float scale) { s.timeScale = scale < 0 ? 0 : scale; }

double Time::realtimeSinceStartup() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

}  // namespace engine
