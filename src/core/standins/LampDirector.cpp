/*
 * Polls the world time every frame and touches the lamps only when the day segment differs from
 * the remembered one, so a lamp switched elsewhere keeps its state until the next change.
 */
#include "core/standins/LampDirector.h"

#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "props/fixtures/Lamp.h"

namespace quom {

REGISTER_COMPONENT(LampDirector);

void LampDirector::Fields(engine::FieldVisitor& v) { v.Visit("mapLamps", mapLamps); }

void LampDirector::Update() {
  const GameSettings* s = GameDirector::settings.Get();
  // Leaves m_segment untouched, so a change is still noticed once the settings exist.
  if (!s) return;
  const SkyDirector::DaySegment now = SkyDirector::CalculateCurrentDayNightSegment(s->worldTime());
  if (now == m_segment) return;
  m_segment = now;
  const bool on = now == SkyDirector::DaySegment::NIGHT;
  engine::Log("[LampDirector stand-in] " + std::string(engine::EnumName(now)) + ": every lamp " + (on ? "on" : "off") +
              " at once");
  SetLamps(on);
}

void LampDirector::SetLamps(bool on) {
  for (const auto& ref : mapLamps)
    if (Lamp* lamp = ref.Get()) lamp->SetOn(on);
}

}  // namespace quom
