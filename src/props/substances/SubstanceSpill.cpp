/*
 * Moves an amount of substance from a spill source to a container by way of physics contacts.
 * Beginning a spill stores one travelling amount on the source; the carriers hold only a reference
 * to that source, so eight of them still stand for a single amount. A carrier's trigger contact
 * looks up a container and offers it the amount; once one accepts, the source zeroes it and the
 * other carriers ignore what they touch. Solid collisions drive the contact sound and the
 * companion's reaction and leave the amount as it is.
 */
#include "props/substances/SubstanceSpill.h"

#include "behaviours/reactions/EnvironmentBehavior.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "core/items/Item.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/substances/Container.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(SubstanceSpill);
REGISTER_COMPONENT(SubstanceCollisionCallback);

// [SECTION] SubstanceSpill

void SubstanceSpill::Fields(engine::FieldVisitor& v) {
  v.Visit("substance", substance);
  v.Visit("spillContactSound", m_spillContactSound);
  v.Visit("m_sourceContainer", m_sourceContainer);
  v.Visit("substanceCollisionCallbackTemplate", substanceCollisionCallbackTemplate);
}

Container* SubstanceSpill::sourceContainer() const { return m_sourceContainer.Get(); }
void SubstanceSpill::SetSourceContainer(Container* c) { m_sourceContainer = c; }

// An amount below 1 empties the carrier list but leaves the travelling amount as it was. Otherwise
// the amount is set before the first carrier exists, so a carrier that touches something at once
// already finds it.
void SubstanceSpill::BeginInstantSpill(int amount, bool spawnCallbackEntities) {
  m_lastCarriers.clear();
  if (amount < 1) return;
  m_activeSpillAmount = float(amount);
  if (!spawnCallbackEntities) return;
  if (substanceCollisionCallbackTemplate.empty()) {
    engine::LogError("[SubstanceSpill] " + gameObject()->name() + " has no carrier template; the spill travels nowhere");
    return;
  }
  const engine::Template tmpl = engine::Template::Load(substanceCollisionCallbackTemplate);  // missing: logged
  if (!tmpl.valid()) return;
  // Watches this component across Instantiate: without the check in the loop, the next pass would
  // go on using the transform and members of a destroyed object.
  const engine::Ref<SubstanceSpill> self(this);
  engine::Transform* t = transform();
  for (int i = 0; i < kCarrierCount; ++i) {
    // The offsets run from (0 - 3) * 0.02 = -0.06 m to (7 - 3) * 0.02 = 0.08 m, with carrier 3
    // exactly at the source's position.
    const Vector3 at = t->position() + t->right() * (float(i - 3) * kCarrierSpacing);
    engine::GameObject* go = engine::Instantiate(tmpl, at, engine::Quaternion::identity());
    if (!self) return;  // a carrier's creation took the spill with it
    auto* carrier = go ? go->GetComponentInChildren<SubstanceCollisionCallback>() : nullptr;
    if (!carrier) {
      engine::LogError("[SubstanceSpill] carrier template " + substanceCollisionCallbackTemplate +
                       " has no SubstanceCollisionCallback");
      // The lifetime timer comes from the callback's Awake, so an instance without that component
      // would not get one and is removed here.
      if (go) engine::Destroy(go);
      return;
    }
    carrier->sourceSubstanceSpill = this;
    // The random factor is drawn anew for each carrier, so they leave at different speeds instead
    // of flying as one row.
    if (engine::Rigidbody* body = carrier->rigidBody.Get())
      body->SetVelocity(t->forward() * (kCarrierSpeed * engine::Random::Effects().value()));
    m_lastCarriers.emplace_back(carrier);
  }
}

void SubstanceSpill::BeginContinuousSpill(float amount) { m_activeSpillAmount = amount; }

// The amount is zeroed before the hook runs, so an override of OnConsumeSpill already reads 0.
void SubstanceSpill::ConsumeSpill(Container* container) {
  m_activeSpillAmount = 0;
  OnConsumeSpill(container);
}

void SubstanceSpill::PlaySpillContactSound(const Vector3& position) {
  const double now = engine::Time::time();
  if (lastSpillAudioSourceTime && now - *lastSpillAudioSourceTime < kContactSoundPause) return;
  lastSpillAudioSourceTime = now;
  if (!m_contactSoundsLoaded) {
    // Set before the load, so a set that cannot be found is looked up and logged once, not at
    // every contact.
    m_contactSoundsLoaded = true;
    if (!m_spillContactSound.empty()) m_contactSounds = SoundSet::Load(m_spillContactSound);  // missing: logged
  }
  if (!m_contactSounds) return;
  if (!spillSoundRandomizer) spillSoundRandomizer.emplace(*m_contactSounds);
  engine::AudioClipPtr clip = m_contactSounds->GetAudioClip(spillSoundRandomizer->GetNextStableRandomIndex());
  if (!clip) return;
  if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(position)->PlayOneShot(clip);
}

// The item itself must carry the head's collision relay, and its main owner must be a companion;
// that type check is also what permits the static_cast.
void SubstanceSpill::CheckCharacterItemContact(Item* targetItem, const Vector3& particlePosition) {
  if (!engine::IsAlive(targetItem)) return;
  auto* part = targetItem->GetComponent<CharacterCollisionCallback>();
  if (!part || part->collisionPart() != CharacterCollisionCallback::Type::HEAD) return;
  Character* owner = targetItem->mainOwner();
  if (owner && owner->characterType() == Character::Type::COMPANION)
    EnvironmentBehavior::AttemptReactToSubstanceSpill(static_cast<Companion&>(*owner), substance, particlePosition);
}

// The routine holds a reference, not a pointer, because the object may be gone by the time the two
// seconds are over.
engine::Routine SubstanceSpill::DestroySoundSource(engine::Ref<engine::GameObject> source) {
  co_await engine::Seconds(2.0);
  if (engine::GameObject* go = source.Get()) engine::Destroy(go);
}

// [SECTION] SubstanceCollisionCallback

void SubstanceCollisionCallback::Fields(engine::FieldVisitor& v) {
  v.Visit("rigidBody", rigidBody);
  v.Visit("disableSelfDestroy", disableSelfDestroy);
  v.Visit("sourceSubstanceSpill", sourceSubstanceSpill);
}

void SubstanceCollisionCallback::Awake() {
  if (!disableSelfDestroy) engine::Destroy(gameObject(), kLifetime);
}

// A refusal changes nothing: the amount keeps travelling and the carrier lives on to try another
// container. After a handover the carrier is destroyed, unless it is a permanent one, which stays
// for the next amount.
void SubstanceCollisionCallback::CheckContainerContact(Container* container) {
  SubstanceSpill* spill = sourceSubstanceSpill.Get();
  if (!spill || !engine::IsAlive(container)) return;
  if (container == spill->sourceContainer() || container->isLidClosed()) return;
  if (!container->AttemptReceiveSubstanceSpill(spill->substance, spill->activeSpillAmount())) return;
  // The receiving container's routines may have ended the spill's object.
  if (!(spill = sourceSubstanceSpill.Get())) return;
  spill->ConsumeSpill(container);
  if (!disableSelfDestroy) engine::Destroy(gameObject());
}

void SubstanceCollisionCallback::OnTriggerEnter(engine::Collider* other) {
  SubstanceSpill* spill = sourceSubstanceSpill.Get();
  // A carrier whose source is gone has nothing left to deliver, so it removes itself, even when
  // disableSelfDestroy is set.
  if (!spill) {
    engine::Destroy(gameObject());
    return;
  }
  if (spill->activeSpillAmount() == 0 || !other) return;
  if (Container* container = Tools::SearchTransformAncestors<Container>(other->transform())) CheckContainerContact(container);
}

void SubstanceCollisionCallback::OnCollisionEnter(const engine::Collision& collision) {
  SubstanceSpill* spill = sourceSubstanceSpill.Get();
  if (!spill) {
    engine::Destroy(gameObject());
    return;
  }
  // After the handover, a carrier still bouncing around makes no sound and draws no reaction. The
  // sound threshold below is a squared speed: 0.3 m/s gives 0.09 and stays silent, 0.4 m/s gives
  // 0.16 and sounds.
  if (spill->activeSpillAmount() == 0) return;
  // The speed it hit with: the step's response has already slowed the body itself.
  if (collision.relativeVelocity.sqrMagnitude() > kSoundSpeedSqr) spill->PlaySpillContactSound(transform()->position());
  engine::Transform* hit = collision.collider ? collision.collider->transform() : collision.transform;
  Character* character = hit ? Tools::SearchTransformAncestors<Character>(hit) : nullptr;
  // A ragdoll part may hang outside her hierarchy; its relay names her. Her palms do not count: her
  // hands hold and pour the very things that spill.
  if (!character && hit)
    if (auto* part = hit->gameObject()->GetComponent<CharacterCollisionCallback>()) {
      using Part = CharacterCollisionCallback::Type;
      if (part->collisionPart() != Part::RIGHT_PALM && part->collisionPart() != Part::LEFT_PALM) character = part->owner();
    }
  if (character && character->characterType() == Character::Type::COMPANION)
    EnvironmentBehavior::AttemptReactToSubstanceSpill(static_cast<Companion&>(*character), spill->substance,
                                                      transform()->position());
}

}  // namespace quom
