#pragma once
// Spilled substance. A SubstanceSpill is a spill source (a container's mouth, a cracked egg):
// it holds the amount that is travelling right now, and small carrier bodies
// (SubstanceCollisionCallback) take it to the first other container they enter, which
// receives all of it. Particles only show a spill; the amount is this number.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/sound/SoundSet.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/math/Math.h"

namespace engine {
class Rigidbody;
}

namespace quom {

class Container;
class Item;
class SubstanceCollisionCallback;

class SubstanceSpill : public engine::Component {
public:
#define QUOM_SUBSTANCE_LIST(X) X(FLOUR, 0) X(RAW_GRAIN, 1) X(EGG, 2) X(WATER, 3) X(MILK, 4)
  ENGINE_ENUM_NESTED(Substance, int32_t, QUOM_SUBSTANCE_LIST)
#undef QUOM_SUBSTANCE_LIST

  static constexpr int   kCarrierCount       = 8;     // carriers of one instant spill
  static constexpr float kCarrierSpacing     = 0.02f; // metres between carriers, along the right axis
  static constexpr float kCarrierSpeed       = 1.5f;  // m/s at most, along the forward axis
  static constexpr float kContactSoundPause  = 0.2f;  // seconds between two contact sounds

  // [Content]
  Substance              substance = Substance::FLOUR;
  std::string            m_spillContactSound;                    // sound set; "" none
  engine::Ref<Container> m_sourceContainer;                      // never receives its own spill
  std::string            substanceCollisionCallbackTemplate;     // carrier template; "" none

  // [Run time]
  std::optional<double>                                lastSpillAudioSourceTime;  // game time
  std::optional<SoundSet::StableSoundRandomizer>       spillSoundRandomizer;      // made on first use

  Container* sourceContainer() const;
  void       SetSourceContainer(Container* c);
  // The amount travelling now; 0 when there is nothing to hand over.
  float activeSpillAmount() const { return m_activeSpillAmount; }
  void  SetActiveSpillAmount(float amount) { m_activeSpillAmount = amount; }

  void Fields(engine::FieldVisitor& v) override;

  // A whole number travels (nothing below 1); with spawnCallbackEntities, 8 carriers leave the
  // mouth along its forward axis.
  void BeginInstantSpill(int amount, bool spawnCallbackEntities);
  // Sets the travelling amount; no carriers (a permanent one on the pour carries it).
  void BeginContinuousSpill(float amount);
  // A container took the travelling amount.
  void ConsumeSpill(Container* container);
  // Runs after a container took the travelling amount (the egg yolk overrides it).
  virtual void OnConsumeSpill(Container*) {}
  // The next contact clip at position, at most one per 0.2 s.
  void PlaySpillContactSound(const engine::Vector3& position);
  // A spill particle touching an item: a companion's head gets her spill reaction.
  void CheckCharacterItemContact(Item* targetItem, const engine::Vector3& particlePosition);
  // Destroys the object after 2 s (a contact sound's own source).
  static engine::Routine DestroySoundSource(engine::Ref<engine::GameObject> source);

  // The carriers the last instant spill made (tests and the debug view).
  const std::vector<engine::Ref<SubstanceCollisionCallback>>& lastCarriers() const { return m_lastCarriers; }

private:
  float m_activeSpillAmount = 0;
  std::shared_ptr<const SoundSet> m_contactSounds;
  bool                            m_contactSoundsLoaded = false;
  std::vector<engine::Ref<SubstanceCollisionCallback>> m_lastCarriers;
};

// The body that carries a spill's travelling amount. Short-lived (3 s) unless content makes it
// permanent (a carrier on a continuous pour).
class SubstanceCollisionCallback : public engine::Component {
public:
  static constexpr float kLifetime       = 3.0f;  // seconds
  static constexpr float kSoundSpeedSqr  = 0.1f;  // (m/s)^2 a contact must beat to sound

  // [Content]
  engine::Ref<engine::Rigidbody> rigidBody;
  bool                           disableSelfDestroy = false;
  engine::Ref<SubstanceSpill>    sourceSubstanceSpill;  // set when spawned (or by content)

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  // Hands the travelling amount to container when it takes it.
  void CheckContainerContact(Container* container);
};

}  // namespace quom
