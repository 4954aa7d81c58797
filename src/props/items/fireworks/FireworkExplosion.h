#pragma once
// A rocket's burst in the sky: at its creation a coloured flash, light and sparks, a boom that
// reaches the camera at the speed of sound, and the companions frightened close by or watching
// from farther. The flash and light fade; the component goes after its lifespan, the object
// stays (she may still be looking at it).

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Math.h"

namespace engine {
class Light;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine

namespace quom {

class FireworkExplosion : public engine::Component {
public:
  static constexpr float kSpeedOfSound   = 343;  // m/s: the boom's delay per metre from the camera
  static constexpr float kBoomMaxDistance = 200;  // metres

  // [Content]
  float                               lifespan = 20;  // seconds until this component goes (10 to 30)
  engine::Ref<engine::ParticleSystem> fireworksPSys;
  engine::Ref<engine::ParticleSystem> fireworksSmokeTrailPSys;
  engine::Ref<engine::MeshRenderer>   flashMR;  // its material gets "_Color" and "_Size"
  float                               flashDuration = 0.4f;  // seconds (0 to 0.4)
  std::string                         fireworkBooms;  // sound set
  engine::Ref<engine::Light>          environmentLight;
  float                               lightDuration = 2;  // seconds (1 to 4)

  // [Run time]
  double timeStart = 0;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void LateUpdate() override;

  // The flash, the sparks' start colour and the light.
  void SetFireworkColor(const engine::Color& color);
  // Frightens the companions close by; farther ones who can see it watch.
  void AlertLocalCompanions();

  // What the flash and light show `seconds` after the burst: the flash's size (negative: off)
  // and the light's intensity (negative: off).
  static float FlashSize(float seconds, float flashDuration);
  static float LightIntensity(float seconds, float lightDuration);

private:
  engine::Vector3 m_flashScale = engine::Vector3::one();  // the flash object's own, as made
};

}  // namespace quom
