// The sky stand-in's lighting override: enough for the photoshoot to light its stage alone.
#include "core/standins/SkyDirector.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace quom {

void SkyDirector::OverrideDayNightCycleLighting(const DayNightCycle::Phase& phase, const engine::Quaternion& sunRotation) {
  engine::Light* light = m_sun.Get();
  // Saved once per override: a second call before the restore finds the flag set and skips this,
  // so the values from before the first call survive instead of being replaced by an override's
  // own.
  if (!m_overridden) {
    m_savedAmbient = engine::RenderSettings::ambientLight;
    if (light) {
      m_savedSunColor     = light->m_color;
      m_savedSunIntensity = light->m_intensity;
      m_savedSunRotation  = light->transform()->localRotation();
    }
    m_overridden = true;
  }
  engine::RenderSettings::ambientLight = phase.ambient;
  if (light) {
    light->m_color     = phase.sunColor;
    light->m_intensity = phase.sunIntensity;
    light->transform()->SetLocalRotation(sunRotation);
  }
  ApplyCompanionToonAmbience(phase.toonAmbience);
}

void SkyDirector::ApplyCompanionToonAmbience(const engine::Color& toonAmbience) {
  // Without a director or a main camera there is no eye position to light from, so the companions
  // keep the ambience they have.
  const GameDirector*   director = GameDirector::instance.Get();
  const engine::Camera* camera   = director ? director->mainCamera.Get() : nullptr;
  if (!camera) return;
  const engine::Vector3 eye = camera->transform()->position();
  for (const auto& ref : GameDirector::characters().objects)
    if (auto* companion = dynamic_cast<Companion*>(ref.Get())) companion->ApplyToonAmbience(eye, toonAmbience);
}

void SkyDirector::RestoreDayNightCycleLighting() {
  // A restore without an override in force does nothing, since the saved values would then be
  // unset or out of date.
  if (!m_overridden) return;
  m_overridden = false;
  engine::RenderSettings::ambientLight = m_savedAmbient;
  if (engine::Light* light = m_sun.Get()) {
    light->m_color     = m_savedSunColor;
    light->m_intensity = m_savedSunIntensity;
    light->transform()->SetLocalRotation(m_savedSunRotation);
  }
  // The companions' ambience is not among the saved values; it comes back from the default phase
  // instead.
  ApplyCompanionToonAmbience(m_defaultDayNightPhase.toonAmbience);
}

}  // namespace quom
