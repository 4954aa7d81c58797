/*
 * Works out the floor type under a character from the trigger volumes it enters and leaves, and
 * loads a sound set for each named type. FootstepTypeVolume looks for a FootstepInfo on the other
 * collider's own object and reports its type there, which changes that type's count and may change
 * the current type.
 */
#include "core/items/Footsteps.h"

#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(FootstepInfo);
REGISTER_COMPONENT(FootstepTypeVolume);

void FootstepInfo::Fields(engine::FieldVisitor& v) { v.Visit("m_sounds", m_soundNames); }

void FootstepInfo::Awake() {
  // Needs the names that Fields reads. An empty name leaves its set null, and names past the sixth
  // are ignored.
  for (size_t i = 0; i < m_soundNames.size() && i < size_t(kTypeCount); ++i)
    if (!m_soundNames[i].empty()) m_sounds[i] = SoundSet::Load(m_soundNames[i]);
}

int32_t FootstepInfo::RegionCount(Type type) const {
  const int i = int(type);
  return i >= 0 && i < kTypeCount ? footstepRegionCount[size_t(i)] : 0;
}

void FootstepInfo::AddtoFootstepRegion(Type footstep) {
  const int i = int(footstep);
  if (i < 0 || i >= kTypeCount) return;
  m_currentType = footstep;
  ++footstepRegionCount[size_t(i)];
}

void FootstepInfo::RemoveFromFootstepRegion(Type footstep) {
  const int i = int(footstep);
  if (i < 0 || i >= kTypeCount) return;
  int32_t& count = footstepRegionCount[size_t(i)];
  // A leave without its enter (a volume that appeared around the character) must not push
  // the count negative, or the next real enter would leave the type uncounted.
  if (count <= 0) return;
  // With two WOOD volumes entered, leaving one stops here at count 1.
  if (--count > 0) return;
  m_currentType = Type::DIRT;
  // Scans from the lowest value: when WATER is left with WOOD and STONE still counted, WOOD
  // becomes current.
  for (int t = 0; t < kTypeCount; ++t) {
    if (footstepRegionCount[size_t(t)] > 0) {
      m_currentType = Type(t);
      break;
    }
  }
}

void FootstepTypeVolume::Fields(engine::FieldVisitor& v) { v.Visit("type", type); }

void FootstepTypeVolume::OnTriggerEnter(engine::Collider* other) {
  if (!other) return;
  if (FootstepInfo* info = other->gameObject()->GetComponent<FootstepInfo>()) info->AddtoFootstepRegion(type);
}

void FootstepTypeVolume::OnTriggerExit(engine::Collider* other) {
  if (!other) return;
  if (FootstepInfo* info = other->gameObject()->GetComponent<FootstepInfo>()) info->RemoveFromFootstepRegion(type);
}

}  // namespace quom
