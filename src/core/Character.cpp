/*
 * Adds the character type to the inherited fields and handles creation and removal from the
 * director's registry.
 */
#include "core/Character.h"

#include "core/GameDirector.h"
#include "engine/core/Registry.h"

namespace quom {

void Character::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("m_characterType", m_characterType);
}

void Character::OnAwake() {
  // Runs before OnCharacterAwake, so a subclass's CalculateFloorPosition cannot rely on that
  // hook's set-up.
  m_lastFloorPos = CalculateFloorPosition();
  OnCharacterAwake();
}

void Character::OnEngineDetach() {
  GameDirector::characters().Remove(engine::Ref<Character>(this));
}

}  // namespace quom
