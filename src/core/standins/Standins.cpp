// Registrations and the few bodies of the stand-ins.
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "companion/Companion.h"
#include "core/standins/RealtimeReflectionController.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(SkyDirector);
REGISTER_COMPONENT(RealtimeReflectionController);


void SkyDirector::OnEnable() {
  ApplyDayNightCycle();
  UpdateDayNightCycleSpeed();
}

void SkyDirector::ApplyDayNightCycle() {
  ++applyCount;
  // Without settings the last applied time stays, and UpdateDaySegment falls back on it.
  if (GameSettings* s = GameDirector::settings.Get()) appliedWorldTime = s->worldTime();
  UpdateDaySegment();
  ApplyCompanionToonAmbience(m_defaultDayNightPhase.toonAmbience);
}

// Only a valid index changes cycleSpeed. With no settings, an empty table or an index outside it,
// the previous speed stays in force; only the bad index is logged.
void SkyDirector::UpdateDayNightCycleSpeed() {
  ++speedUpdateCount;
  GameSettings* s = GameDirector::settings.Get();
  if (!s || m_dayNightCycleSpeeds.empty()) return;
  int i = s->dayNightCycleSpeedIndex();
  // The index comes from the settings while the table is content, so the two can disagree in size.
  if (i < 0 || i >= cycleSpeedCount()) {
    engine::LogError("[Day Cycle] Day-length index " + std::to_string(i) + " is outside the table");
    return;
  }
  cycleSpeed = m_dayNightCycleSpeeds[size_t(i)];
}

}  // namespace quom
