/*
 * Holds what characters share: a table of holders by slot, footsteps driven by distance, and
 * relays that carry body-part contacts to the owning character. OnAwake records the first floor
 * position, UpdateFootstepCheck compares later ones with it, and PlayFootstep picks the sound by
 * the current floor type. The typed holder getters and both finders read the same m_occupyStates
 * table. Subclasses supply the floor position and override the hooks.
 */
#include "core/items/Character.h"

#include "companion/body/ShoulderState.h"
#include "core/items/Footsteps.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "core/items/OccupyState.h"
#include "core/foundations/Tools.h"
#include "player/Player.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(CharacterCollisionCallback);
REGISTER_COMPONENT(CharacterTriggerCallback);

void Character::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("m_characterType", m_characterType);
  v.Visit("m_headItem", m_headItem);
  v.Visit("m_head", m_head);
  // A list longer than the table is cut as well: seven entries read become five, and three become
  // five with two empty.
  v.Visit("m_occupyStates", m_occupyStates);
  v.Visit("m_footstepInfo", m_footstepInfo);
  // Content may list fewer slots; the table always has one entry per slot.
  if (v.reading()) m_occupyStates.resize(kOccupationSlots);
}

void Character::OnAwake() {
  // Calls the subclass's CalculateFloorPosition before OnCharacterAwake, so that override can't
  // rely on anything the hook sets up.
  InitFootstepSounds();
  OnCharacterAwake();
}

void Character::OnEngineDetach() {
  GameDirector::characters().Remove(engine::Ref<Character>(this));
}

// [SECTION] Holders

Item*         Character::headItem() const { return m_headItem.Get(); }
FootstepInfo* Character::footstepInfo() const { return m_footstepInfo.Get(); }

OccupyState* Character::occupyStateAt(int slot) const {
  if (slot < 0 || slot >= int(m_occupyStates.size())) return nullptr;
  return m_occupyStates[size_t(slot)].Get();
}

HeadState* Character::headState() const { return dynamic_cast<HeadState*>(occupyStateAt(int(Occupation::HEAD))); }
HandState* Character::rightHandState() const {
  return dynamic_cast<HandState*>(occupyStateAt(int(Occupation::HAND_RIGHT)));
}
HandState* Character::leftHandState() const {
  return dynamic_cast<HandState*>(occupyStateAt(int(Occupation::HAND_LEFT)));
}
ShoulderState* Character::rightShoulderState() const {
  return dynamic_cast<ShoulderState*>(occupyStateAt(int(Occupation::SHOULDER_RIGHT)));
}
ShoulderState* Character::leftShoulderState() const {
  return dynamic_cast<ShoulderState*>(occupyStateAt(int(Occupation::SHOULDER_LEFT)));
}

OccupyState* Character::FindOccupyStateByHeldItem(const Item* heldItem) const {
  // Without this test a null heldItem would match the first empty holder, whose own Get() is null
  // too.
  if (!heldItem) return nullptr;
  for (const auto& ref : m_occupyStates)
    if (OccupyState* s = ref.Get(); s && s->heldItem.Get() == heldItem) return s;
  return nullptr;
}

HandState* Character::FindHandStateBySelfItem(const Item* selfItem) const {
  // Likewise, null would match a hand that has no item of its own.
  if (!selfItem) return nullptr;
  if (HandState* r = rightHandState(); r && r->selfItem() == selfItem) return r;
  if (HandState* l = leftHandState(); l && l->selfItem() == selfItem) return l;
  return nullptr;
}

// [SECTION] Footsteps

engine::Vector3 Character::lastFloorPos() const {
  FootstepInfo* info = footstepInfo();
  return info ? info->lastFloorPos : engine::Vector3::zero();
}

void Character::InitFootstepSounds() {
  if (FootstepInfo* info = footstepInfo()) info->lastFloorPos = CalculateFloorPosition();
}

void Character::UpdateFootstepCheck() {
  // While the player rides, the horse's own steps are heard instead.
  if (Player* p = GameDirector::player.Get(); p && p->IsRidingHorse()) return;
  // The riding return above leaves lastFloorPos alone, so the first check after a ride measures
  // from the last step before it.
  FootstepInfo* info = footstepInfo();
  if (!info) return;
  const engine::Vector3 pos = CalculateFloorPosition();
  // Compares squared lengths, which saves a root; 1 m squared is still 1. Height counts too: a
  // move of 0.8 across and 0.7 up gives 0.64 + 0.49 = 1.13 and makes a step.
  if ((pos - info->lastFloorPos).sqrMagnitude() > 1.0f) {
    info->lastFloorPos = pos;
    PlayFootstep();
  }
}

void Character::PlayFootstep() {
  FootstepInfo* info = footstepInfo();
  const engine::Vector3 pos = CalculateFloorPosition();
  if (info) {
    const auto& sets = info->sounds();
    // A negative type turns into a huge index here and fails the bounds test below. The set itself
    // may also be null, for a type without a sound name.
    const size_t type = size_t(info->currentType());
    const SoundSet* set = type < sets.size() ? sets[type].get() : nullptr;
    SoundManager* pool = SoundManager::main.Get();
    if (set && pool) {
      if (engine::AudioClipPtr clip = set->GetRandomAudioClip()) pool->RequestHandle(pos)->PlayOneShot(clip);
    }
    if (info->currentType() == FootstepInfo::Type::WATER) SplashAtFeet(pos);
  }
  // Reached even without footstep state, a sound set or a clip, so subclasses hear of silent steps
  // too.
  OnFootstep();
}

void Character::SplashAtFeet(const engine::Vector3& floorPos) const {
  GameDirector* director = GameDirector::instance.Get();
  if (!director) return;
  const engine::Vector3 forward = head() ? head()->forward() : transform()->forward();
  // The -60 degree tilt below is multiplied on the right, so it turns about the look rotation's
  // own x axis and follows the facing.
  const engine::Quaternion look = engine::Quaternion::LookRotation(Tools::FlatForward(forward), engine::Vector3::up());
  director->SplashWaterFXAt(15, floorPos + forward * 0.2f, look * engine::Quaternion::Euler(-60, 0, 0), 0.7f, 1.8f, this);
}

// [SECTION] Body-part relays

void CharacterCollisionCallback::Fields(engine::FieldVisitor& v) {
  v.Visit("m_owner", m_owner);
  v.Visit("m_collisionPart", m_collisionPart);
}
// Passes itself along so the character can read collisionPart and tell which part was hit; without
// an owner the contact is dropped.
void CharacterCollisionCallback::OnCollisionEnter(const engine::Collision& collision) {
  if (Character* c = owner()) c->OnCharacterCollisionEnter(this, collision);
}
void CharacterCollisionCallback::OnCollisionStay(const engine::Collision& collision) {
  if (Character* c = owner()) c->OnCharacterCollisionStay(this, collision);
}
void CharacterCollisionCallback::OnCollisionExit(const engine::Collision& collision) {
  if (Character* c = owner()) c->OnCharacterCollisionExit(this, collision);
}

void CharacterTriggerCallback::Fields(engine::FieldVisitor& v) {
  v.Visit("m_owner", m_owner);
  v.Visit("m_collisionPart", m_collisionPart);
}
void CharacterTriggerCallback::OnTriggerEnter(engine::Collider* other) {
  if (Character* c = owner()) c->OnCharacterTriggerEnter(this, other);
}
void CharacterTriggerCallback::OnTriggerStay(engine::Collider* other) {
  if (Character* c = owner()) c->OnCharacterTriggerStay(this, other);
}
void CharacterTriggerCallback::OnTriggerExit(engine::Collider* other) {
  if (Character* c = owner()) c->OnCharacterTriggerExit(this, other);
}

}  // namespace quom
