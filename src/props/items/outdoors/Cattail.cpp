// The water reed.

#include "props/items/outdoors/Cattail.h"

#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace quom {

REGISTER_COMPONENT(Cattail);

void Cattail::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("smackFX", smackFX);
}

// The set is loaded once and kept; with an empty name m_smack stays null and the reed is silent.
void Cattail::OnItemAwake() {
  if (!smackFX.empty() && !m_smack) m_smack = SoundSet::Load(smackFX);
}

// The position is read at the call, so the sound stays there if the reed moves on.
void Cattail::PlaySmackSound() {
  if (!m_smack) return;
  if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(m_smack->GetRandomAudioClip());
}

}  // namespace quom
