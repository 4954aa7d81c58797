// The sky stand-in's lighting override: enough for the photoshoot to light its stage alone.
#include "core/standins/SkyDirector.h"
#include "engine/core/Transform.h"

namespace quom {

void SkyDirector::OverrideDayNightCycleLighting(const DayNightCycle::Phase& phase, const engine::Quaternion& sunRotation) {
  engine::Light* light = m_sun.Get();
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
}

void SkyDirector::RestoreDayNightCycleLighting() {
  if (!m_overridden) return;
  m_overridden = false;
  engine::RenderSettings::ambientLight = m_savedAmbient;
  if (engine::Light* light = m_sun.Get()) {
    light->m_color     = m_savedSunColor;
    light->m_intensity = m_savedSunIntensity;
    light->transform()->SetLocalRotation(m_savedSunRotation);
  }
}

}  // namespace quom
