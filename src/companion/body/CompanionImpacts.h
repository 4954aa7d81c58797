#pragma once
// What the companion does with the contacts and trigger meetings of her body parts: impact
// sounds graded by the contact's speed, a hard hit that knocks her over or curls her on the
// floor, the return to the respawn point when she touches the out-of-bounds volume, and the
// touches that may start a headpat or a poke. Her Character collision hooks call the Handle
// operations; contacts reach her after the world step, never inside the physics library.

#include <cstdint>
#include <vector>

#include "companion/body/CompanionBalance.h"
#include "core/items/Character.h"
#include "engine/audio/Audio.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"

namespace engine {
class Collider;
struct Collision;
}  // namespace engine

namespace quom {

class Item;

class CompanionImpacts : public CompanionBalance {
public:
#define QUOM_COMPANION_BODY_PART_LIST(X) X(NONE, 0) X(HEAD_SC, 1) X(TUMMY_CC, 2) X(RIGHT_FOOT_CC, 3) X(LEFT_FOOT_CC, 4)
  ENGINE_ENUM_NESTED(BodyPart, int32_t, QUOM_COMPANION_BODY_PART_LIST)
#undef QUOM_COMPANION_BODY_PART_LIST
  static constexpr int kBodyPartCount = 5;

  using OnCharacterCollisionCallback = engine::Callback<void(CharacterCollisionCallback*, const engine::Collision&)>;
  using OnCharacterTriggerCallback   = engine::Callback<void(CharacterTriggerCallback*, engine::Collider*)>;

  static constexpr float kHardHitSqrSpeed    = 36;    // (m/s)^2: above 6 m/s
  static constexpr float kSoftHitSqrSpeed    = 12;    // (m/s)^2: above about 3.46 m/s
  static constexpr float kImpactSoundSpacing = 0.1f;  // game seconds between two impact sounds

  // [Content] head sphere, tummy capsule and the two foot capsules, by BodyPart.
  std::vector<engine::Ref<engine::Collider>> colliderBodyParts = std::vector<engine::Ref<engine::Collider>>(kBodyPartCount);

  // [Run time]
  double                       lastCollisionSoundTime = 1;  // game time of the last impact sound
  OnCharacterCollisionCallback onCharacterCollisionEnter;   // every contact, before her own handling
  OnCharacterTriggerCallback   onCharacterTriggerEnter;     // every trigger meeting with an item

  // The collider of a part; none outside the table.
  engine::Collider* GetColliderBodyPart(BodyPart part) const;
  // The first part whose collider is test; NONE when none is.
  BodyPart IdentifyCollider(const engine::Collider* test) const;

  // [Collisions] (CompanionImpacts.cpp) called by her Character hooks.
  void HandleCharacterCollisionEnter(CharacterCollisionCallback* ccc, const engine::Collision& collision);
  void HandleCharacterTriggerEnter(CharacterTriggerCallback* ctc, engine::Collider* collider);
  void HandleCharacterTriggerExit(CharacterTriggerCallback* ctc, engine::Collider* collider);
  void OnHitHard(CharacterCollisionCallback* ccc, const engine::Collision& collision);
  // At most one impact sound per 0.1 s; a startle with the hard ones. A none clip is silent.
  void PlayPhysicsCollisionSound(const engine::AudioClipPtr& clip, bool playStartleSound);

  // [Host] what her collisions need of the companion, beyond her balance's.
  // Her behaviour tables exist (before that, contacts do nothing).
  virtual bool BehaviourTablesReady() const { return true; }
  virtual bool RidingHorse() const { return false; }
  // Puts her at the respawn point with the given root rotation.
  virtual void TeleportForOutOfBounds(const engine::Vector3& position, const engine::Quaternion& rotation) = 0;
  virtual void SpeakImpactLine(BalanceVoiceLine line) = 0;
  virtual bool IsSpeakingLine(BalanceVoiceLine line) const = 0;
  // Her view trigger met or left an item.
  virtual void ViewTriggerEnter(Item*) {}
  virtual void ViewTriggerExit(Item*) {}
  // Her proximity trigger met or left a collider of an item.
  virtual void ProximityTriggerEnter(Item*) {}
  virtual void ProximityTriggerExit(Item*) {}
  // A stranger's item touched her head (a headpat, else a face poke), a foot or her tummy:
  // her passive reactions answer whether they took it.
  virtual bool TouchHeadpat(Item&) { return false; }
  virtual bool TouchFacePoke(Item&) { return false; }
  virtual bool TouchFootPoke(Item&) { return false; }
  virtual bool TouchTummyPoke(Item&) { return false; }

private:
  void                 DispatchTouch(CharacterCollisionCallback* ccc, const engine::Collision& collision);
};

}  // namespace quom
