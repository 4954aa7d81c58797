#pragma once
// Base of the player and the companion. Characters do their work only in the director's
// passes while registered (GameDirector::characters), never in engine hooks of their own.

#include <cstdint>

#include "core/QuomSessionAsset.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
struct Collision;
}  // namespace engine

namespace quom {

class CharacterCollisionCallback;
class CharacterTriggerCallback;

class Character : public QuomSessionAsset {
public:
  // Bits: finders test mask & characterType.
#define QUOM_CHARACTER_TYPE_LIST(X) X(COMPANION, 1) X(PLAYER, 2)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_CHARACTER_TYPE_LIST)
#undef QUOM_CHARACTER_TYPE_LIST

  // [Content]
  Type m_characterType = Type::COMPANION;

  Type characterType() const { return m_characterType; }
  void SetCharacterType(Type type) { m_characterType = type; }
  engine::Vector3 floorPos() { return CalculateFloorPosition(); }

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

  // Floor position of the last footstep (taken at creation).
  const engine::Vector3& lastFloorPos() const { return m_lastFloorPos; }

protected:
  // Leaves the character registry at destruction; overrides must call this.
  void OnEngineDetach() override;

private:
  engine::Vector3 m_lastFloorPos;
};

}  // namespace quom
