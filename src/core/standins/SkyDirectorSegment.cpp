// The day segment of the sky stand-in: enough of the time of day for the music to follow.
#include <cmath>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/Log.h"

namespace quom {

SkyDirector::DaySegment SkyDirector::CalculateCurrentDayNightSegment(float worldTime) {
  constexpr float kPi = 3.14159265f;
  // Needs its own test: SunPitchOf turns such a time into 0, which would read as MORNING.
  if (!std::isfinite(worldTime)) return DaySegment::DAY;
  const float pitch = SunPitchOf(worldTime);
  // The limits are about 1.1 and 3.14 radians, so a world time of 1 is morning, 2 is day and 4 is
  // night.
  if (pitch < 0.35f * kPi) return DaySegment::MORNING;
  if (pitch > kPi) return DaySegment::NIGHT;
  return DaySegment::DAY;
}

float SkyDirector::SunPitchOf(float worldTime) {
  constexpr float kTwoPi = 6.2831855f;
  if (!std::isfinite(worldTime)) return 0;
  // fmod keeps the sign of its argument, so a world time of -1 gives -1 and needs a full turn
  // added to become about 5.28.
  float pitch = std::fmod(worldTime, kTwoPi);
  if (pitch < 0) pitch += kTwoPi;
  return pitch;
}

float SkyDirector::sunPitchRadian() const {
  const GameSettings* s = GameDirector::settings.Get();
  // Without settings, the world time last applied stands in.
  return SunPitchOf(s ? s->worldTime() : appliedWorldTime);
}

void SkyDirector::UpdateDaySegment() {
  GameSettings* s = GameDirector::settings.Get();
  SetDaySegment(CalculateCurrentDayNightSegment(s ? s->worldTime() : appliedWorldTime));
}

void SkyDirector::SetDaySegment(DaySegment segment) {
  // Repeated updates within one segment stop here, so the music is not asked for again each time.
  if (segment == m_currentDaySegment) return;
  m_currentDaySegment = segment;
  engine::Log("[Day Cycle] " + std::string(engine::EnumName(segment)));
  if (GameDirector* director = GameDirector::instance.Get())
    director->SetMusic(director->GetDefaultMusic(), 3.0f);
}

}  // namespace quom
