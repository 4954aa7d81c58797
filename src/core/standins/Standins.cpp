// Registrations and the few bodies of the stand-ins.
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "companion/Companion.h"
#include "core/standins/IdleMechanism.h"
#include "core/standins/RealtimeReflectionController.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(SkyDirector);
REGISTER_COMPONENT(RealtimeReflectionController);
REGISTER_COMPONENT(IdleMechanism);


void SkyDirector::OnEnable() {
  ApplyDayNightCycle();
  UpdateDayNightCycleSpeed();
}

void SkyDirector::ApplyDayNightCycle() {
  ++applyCount;
  if (GameSettings* s = GameDirector::settings.Get()) appliedWorldTime = s->worldTime();
  UpdateDaySegment();
  ApplyCompanionToonAmbience(m_defaultDayNightPhase.toonAmbience);
}

void SkyDirector::UpdateDayNightCycleSpeed() {
  ++speedUpdateCount;
  GameSettings* s = GameDirector::settings.Get();
  if (!s || m_dayNightCycleSpeeds.empty()) return;
  int i = s->dayNightCycleSpeedIndex();
  if (i < 0 || i >= cycleSpeedCount()) {
    engine::LogError("[Day Cycle] Day-length index " + std::to_string(i) + " is outside the table");
    return;
  }
  cycleSpeed = m_dayNightCycleSpeeds[size_t(i)];
}

void IdleMechanism::OnMechanismAwake() {
  if (m_registerForTicks) RegisterForTicks();
}

bool IdleMechanism::AttemptCommandUse(Companion* targetCompanion, Player*) {
  engine::Log("[Mechanism stand-in] " + gameObject()->name() + (m_acceptCommands ? " accepts" : " refuses") +
              " the command of " + (targetCompanion ? targetCompanion->gameObject()->name() : std::string("none")));
  return m_acceptCommands;
}

void IdleMechanism::OnMechanismFixedUpdate() {
  if (m_loggedFixed) return;
  m_loggedFixed = true;
  engine::LogDebug("[Mechanism] " + gameObject()->name() + " physics-step tick");
}

// Frame and post-animation ticks are logged in the first frame that had a physics step, so
// the three lines come out in pass order.
void IdleMechanism::OnMechanismUpdate() {
  if (m_loggedFrame || !m_loggedFixed) return;
  m_loggedFrame = true;
  engine::LogDebug("[Mechanism] " + gameObject()->name() + " frame tick");
}

void IdleMechanism::OnMechanismLateUpdate() {
  if (m_loggedLate || !m_loggedFrame) return;
  m_loggedLate = true;
  engine::LogDebug("[Mechanism] " + gameObject()->name() + " post-animation tick");
}

}  // namespace quom
