#pragma once
// The oven bakes. Whatever item lies in its heat volume is handled once a second: pastries
// bake (done at 10 s, burnt 12 s later), pots heat their water, and food, soap, candles and
// chickens burn up. It is ticked only while something lies in the volume.

#include <string>
#include <vector>

#include "core/director/Mechanism.h"
#include "engine/audio/Audio.h"

namespace engine {
class AudioSource;
class Light;
class ParticleSystem;
}  // namespace engine

namespace quom {

class Oven : public Mechanism {
public:
  static constexpr float kTick        = 1.0f;  // seconds between two baking ticks
  static constexpr int   kSmokeBursts = 10;    // smoke particles per burnt item

  // [Content]
  bool                                startOn = true;
  engine::Ref<engine::AudioSource>    soundSource;
  engine::Ref<engine::ParticleSystem> fireFX;
  engine::Ref<engine::Light>          fireLight;
  engine::Ref<engine::ParticleSystem> burntFX;
  std::string                         bakedburnedSound, bakedReadySound;  // clips; "" none
  engine::Ref<engine::Collider>       heatVolume;  // the trigger whose overlap is checked

  // [Run time]
  double                         lastBakeUpdateTime = 0;
  std::vector<engine::Ref<Item>> itemsBeingBaked;  // once per collider that entered, in entry order

  void Fields(engine::FieldVisitor& v) override;

  void OnMechanismAwake() override;
  void OnMechanismFixedUpdate() override;
  void OnMechanismTriggerEnter(MechanismCollisionCallback* relay, engine::Collider* collider) override;
  void OnMechanismTriggerExit(MechanismCollisionCallback* relay, engine::Collider* collider) override;
  bool AttemptCommandUse(Companion*, Player*) override { return false; }
  void EndUse(Character*) override {}

  void SetOn(bool on);
  bool isOn() const { return m_on; }
  // Drops the object's item from every holder, smoke, destroys it, the burnt sound.
  void BurnAndDestroy(engine::GameObject* target);
  void playBakedReadySound();
  // One baking tick now, whatever the time since the last (tests).
  void BakeTick();

  std::string SummaryState() const { return m_on ? "on" : "off"; }

private:
  // The entry still lies in the volume: it exists, is active and one of its colliders overlaps it.
  bool StillInside(Item* item) const;
  void PlayOnce(const std::string& clipName);
  bool m_on = false;
};

}  // namespace quom
