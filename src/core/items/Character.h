#pragma once
// Base of the player and the companion. Characters do their work only in the director's
// passes while registered (GameDirector::characters), never in engine hooks of their own.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/director/QuomSessionAsset.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
struct Collision;
}  // namespace engine

namespace quom {

class CharacterCollisionCallback;
class CharacterTriggerCallback;
class FootstepInfo;
class HandState;
class HeadState;
class Item;
class OccupyState;
class ShoulderState;

class Character : public QuomSessionAsset {
public:
  // Bits: finders test mask & characterType.
#define QUOM_CHARACTER_TYPE_LIST(X) X(COMPANION, 1) X(PLAYER, 2)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_CHARACTER_TYPE_LIST)
#undef QUOM_CHARACTER_TYPE_LIST

  static constexpr int kOccupationSlots = 5;  // one holder slot per Occupation value

  // [Content]
  Type                                  m_characterType = Type::COMPANION;
  engine::Ref<Item>                     m_headItem;  // the head as an item; tasks aim at it
  engine::Ref<engine::Transform>        m_head;
  std::vector<engine::Ref<OccupyState>> m_occupyStates = std::vector<engine::Ref<OccupyState>>(kOccupationSlots);
  engine::Ref<FootstepInfo>             m_footstepInfo;

  // The modify-animation chain: run by the subclasses in their physics step, after their
  // animation and before their bodies are driven. The holders' hold blends live on it.
  engine::OnGenericCallback onModifyAnimations;

  Type characterType() const { return m_characterType; }
  void SetCharacterType(Type type) { m_characterType = type; }
  engine::Vector3 floorPos() { return CalculateFloorPosition(); }
  Item*              headItem() const;
  engine::Transform* head() const { return m_head.Get(); }
  FootstepInfo*      footstepInfo() const;
  const std::vector<engine::Ref<OccupyState>>& occupyStates() const { return m_occupyStates; }
  // The holder in a slot (none when the slot is empty or outside the table).
  OccupyState* occupyStateAt(int slot) const;

  // Typed holders of the slots; none when the slot holds another kind.
  HeadState* headState() const;
  HandState* rightHandState() const;
  HandState* leftHandState() const;
  ShoulderState* rightShoulderState() const;
  ShoulderState* leftShoulderState() const;
  // The first holder, in slot order, that holds heldItem.
  OccupyState* FindOccupyStateByHeldItem(const Item* heldItem) const;
  // The right, then the left hand whose own hand item is selfItem.
  HandState* FindHandStateBySelfItem(const Item* selfItem) const;
  // The item of class T held by the right hand, else by the left (defined in HandState.h).
  template <class T> T* GetItemIfHeldByEitherHand() const;

  // A callback is in the chain at most once; adding it again moves it to the end.
  template <class C>
  void AddModifyAnimationCallback(C* obj, void (C::*method)()) {
    onModifyAnimations.Remove(obj, method);
    onModifyAnimations.Add(obj, method);
  }
  template <class C>
  void RemoveModifyAnimationCallback(C* obj, void (C::*method)()) { onModifyAnimations.Remove(obj, method); }
  void AddModifyAnimationCallback(const engine::CallbackKey& key, std::function<void()> fn) {
    onModifyAnimations.Remove(key);
    onModifyAnimations.Add(key, std::move(fn));
  }
  void RemoveModifyAnimationCallback(const engine::CallbackKey& key) { onModifyAnimations.Remove(key); }
  // Runs the chain once (additions and removals inside it count from the next run).
  void RunModifyAnimations() { onModifyAnimations.Invoke(); }

  // [Footsteps]
  // The footstep state starts at the character's floor position.
  void InitFootstepSounds();
  // A footstep each time the floor position has moved more than 1 m from the last one.
  void UpdateFootstepCheck();
  // The floor type's sound at the floor position (and a splash in water), then OnFootstep.
  void PlayFootstep();
  // True while this character rides the horse; no character has one yet.
  virtual bool IsRidingHorse() const { return false; }

  void Fields(engine::FieldVisitor& v) override;

  // Footstep set-up, then OnCharacterAwake.
  void OnAwake() override;

  // [Character operations] in slot order.
  // The point on the floor under the character.
  virtual engine::Vector3 CalculateFloorPosition() = 0;
  virtual bool IsSittingOnFloor() = 0;
  // The subclass's creation hook (runs again when the load restores the character).
  virtual void OnCharacterAwake() = 0;
  // Director's physics-step pass, in registration order.
  virtual void OnCharacterFixedUpdate() = 0;
  // Director's frame pass, in registration order.
  virtual void OnCharacterUpdate() = 0;
  // Director's post-animation pass, in reverse registration order.
  virtual void OnCharacterLateUpdatePostIK() = 0;
  // A body-part collider of this character touched, keeps touching or stopped touching something.
  virtual void OnCharacterCollisionEnter(CharacterCollisionCallback*, const engine::Collision&) {}
  virtual void OnCharacterCollisionStay(CharacterCollisionCallback*, const engine::Collision&) {}
  virtual void OnCharacterCollisionExit(CharacterCollisionCallback*, const engine::Collision&) {}
  // A body-part trigger of this character met, keeps meeting or left a collider.
  virtual void OnCharacterTriggerEnter(CharacterTriggerCallback*, engine::Collider*) {}
  virtual void OnCharacterTriggerStay(CharacterTriggerCallback*, engine::Collider*) {}
  virtual void OnCharacterTriggerExit(CharacterTriggerCallback*, engine::Collider*) {}
  // After every footstep sound.
  virtual void OnFootstep() {}

  // Floor position of the last footstep (taken at creation); zero without footstep state.
  engine::Vector3 lastFloorPos() const;

protected:
  void SplashAtFeet(const engine::Vector3& floorPos) const;
  // Leaves the character registry at destruction; overrides must call this.
  void OnEngineDetach() override;
};

// Relays a body-part collider's contacts to its character.
class CharacterCollisionCallback : public engine::Component {
public:
#define QUOM_CCC_TYPE_LIST(X)                                                                     \
  X(RIGHT_INDEX_FINGER, 0) X(LEFT_INDEX_FINGER, 1) X(RIGHT_PALM, 2) X(LEFT_PALM, 3) X(HEAD, 4)    \
  X(ROOT, 5) X(RIGHT_FOOT, 6) X(LEFT_FOOT, 7) X(KEYBOARD_HELPER, 8) X(PLAYER_PROXIMITY, 9)        \
  X(TORSO, 10) X(RIGHT_ARM, 11) X(LEFT_ARM, 12)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_CCC_TYPE_LIST)
#undef QUOM_CCC_TYPE_LIST

  engine::Ref<Character> m_owner;
  Type                   m_collisionPart = Type::ROOT;

  Character* owner() const { return m_owner.Get(); }
  Type       collisionPart() const { return m_collisionPart; }

  void Fields(engine::FieldVisitor& v) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
};

// Relays a body-part trigger's meetings to its character.
class CharacterTriggerCallback : public engine::Component {
public:
#define QUOM_CTC_TYPE_LIST(X)                                                                     \
  X(VIEW, 0) X(RIGHT_INDEX_FINGER, 1) X(LEFT_INDEX_FINGER, 2) X(RIGHT_PALM, 3) X(LEFT_PALM, 4)    \
  X(ROOT, 5) X(HEAD, 6) X(PLAYER_PROXIMITY, 7)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_CTC_TYPE_LIST)
#undef QUOM_CTC_TYPE_LIST

  engine::Ref<Character> m_owner;
  Type                   m_collisionPart = Type::ROOT;

  Character* owner() const { return m_owner.Get(); }
  Type       collisionPart() const { return m_collisionPart; }

  void Fields(engine::FieldVisitor& v) override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerStay(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
};

}  // namespace quom
