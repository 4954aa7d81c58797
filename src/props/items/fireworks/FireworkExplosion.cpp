/*
 * Awake sets off the particles, boom, colour and companion alert in one pass, and LateUpdate then
 * drives the flash and light. Each frame works from the time since timeStart through two pure
 * curve functions, so no progress is stored and uneven frames cannot make the fade drift. Both
 * curves use a negative result for off, because zero is a valid size or intensity.
 */
#include "props/items/fireworks/FireworkExplosion.h"

#include <algorithm>
#include <cmath>

#include "behaviours/reactions/ScaredBehaviour.h"
#include "core/director/GameDirector.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(FireworkExplosion);

namespace {
int SizeID() {
  static const int id = engine::Shader::PropertyToID("_Size");
  return id;
}

void Activate(engine::ParticleSystem* system) {
  if (system) system->gameObject()->SetActive(true);
}
// The sparks come out at once, as many as the system holds; its own emission is the content's.
void Burst(engine::ParticleSystem* system) {
  if (system) system->Emit(system->m_maxParticles);
}
}  // namespace

void FireworkExplosion::Fields(engine::FieldVisitor& v) {
  v.Visit("lifespan", lifespan);
  v.Visit("fireworksPSys", fireworksPSys);
  v.Visit("fireworksSmokeTrailPSys", fireworksSmokeTrailPSys);
  v.Visit("flashMR", flashMR);
  v.Visit("flashDuration", flashDuration);
  v.Visit("fireworkBooms", fireworkBooms);
  v.Visit("environmentLight", environmentLight);
  v.Visit("lightDuration", lightDuration);
}

// Grows linearly from 0 to 4, then is off: 0.2 s into 0.4 s gives t = 0.5 and size 2. A duration
// of zero or less sets t to 2, which means off from the start without dividing by zero.
float FireworkExplosion::FlashSize(float seconds, float duration) {
  const float t = duration > 0 ? seconds / duration : 2;
  return t > 1 ? -1 : 4 * std::max(t, 0.0f);
}

// Falls from 10 along a cube, fast at first and slowly near the end: 1 s into 2 s leaves rest =
// 0.5 and an intensity of 1.25.
float FireworkExplosion::LightIntensity(float seconds, float duration) {
  const float t = duration > 0 ? seconds / duration : 2;
  if (t > 1) return -1;
  const float rest = 1 - std::max(t, 0.0f);
  return 10 * rest * rest * rest;
}

void FireworkExplosion::Awake() {
  timeStart = engine::Time::time();
  // Taken before LateUpdate first scales the flash, because each later size multiplies this
  // original scale.
  if (engine::MeshRenderer* flash = flashMR.Get()) m_flashScale = flash->transform()->localScale();
  Activate(fireworksPSys.Get());
  Activate(fireworksSmokeTrailPSys.Get());

  // Heard where it is, as far as 200 m, once the sound has come from there to the camera.
  const engine::Vector3 at = transform()->position();
  SoundManager* pool = SoundManager::main.Get();
  std::shared_ptr<const SoundSet> booms = fireworkBooms.empty() ? nullptr : SoundSet::Load(fireworkBooms);
  if (pool && booms) {
    float delay = 0;
    // A camera 171.5 m away gets a delay of 0.5 s; without a director or camera it stays 0.
    if (GameDirector* director = GameDirector::instance.Get())
      if (engine::Camera* camera = director->mainCamera.Get()) delay = (camera->transform()->position() - at).magnitude() / kSpeedOfSound;
    SoundManager::HandlePtr handle = pool->RequestHandle(at);
    handle->SetMaxDistance(kBoomMaxDistance);
    if (engine::AudioClipPtr clip = booms->GetRandomAudioClip()) handle->PlayDelayed(clip, delay);
  }

  // A random hue at full saturation, set before the bursts so that the sparks emitted there start
  // with it.
  SetFireworkColor(engine::Color::HSVToRGB(engine::Random::value(), 1, 1));
  Burst(fireworksPSys.Get());
  Burst(fireworksSmokeTrailPSys.Get());
  // This ends LateUpdate too, so lifespan must outlast flashDuration and lightDuration, or both
  // would stay at their last values.
  engine::Destroy(this, lifespan);
  AlertLocalCompanions();
  // Applies the curves at once, so the content's own flash scale and light intensity are not shown
  // first.
  LateUpdate();
}

void FireworkExplosion::SetFireworkColor(const engine::Color& color) {
  if (engine::MeshRenderer* flash = flashMR.Get())
    if (const std::shared_ptr<engine::Material> m = flash->material()) m->SetColor(color);
  if (engine::ParticleSystem* sparks = fireworksPSys.Get()) sparks->m_startColor = color;
  if (engine::Light* light = environmentLight.Get()) light->m_color = color;
}

void FireworkExplosion::AlertLocalCompanions() { AlertCompanionsOfBurst(transform()); }

void FireworkExplosion::LateUpdate() {
  const float since = float(engine::Time::time() - timeStart);
  if (engine::MeshRenderer* flash = flashMR.Get()) {
    const float size = FlashSize(since, flashDuration);
    if (size < 0) {
      flash->SetEnabled(false);
    } else {
      if (const std::shared_ptr<engine::Material> m = flash->material()) m->SetFloat(SizeID(), size);
      // Our shaders do not read "_Size": the flash object grows with it too.
      flash->transform()->SetLocalScale(m_flashScale * size);
    }
  }
  if (engine::Light* light = environmentLight.Get()) {
    const float intensity = LightIntensity(since, lightDuration);
    if (intensity < 0) light->SetEnabled(false);
    else light->m_intensity = intensity;
  }
}

}  // namespace quom
