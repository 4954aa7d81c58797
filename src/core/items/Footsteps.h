#pragma once
// Footstep state of a character, and the trigger volumes that say what floor is underfoot.
// Overlapping volumes are counted per floor type: the most recently entered type is current,
// and leaving the last volume of a type falls back to the lowest type still counted (DIRT
// when none is).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace quom {

class SoundSet;

class FootstepInfo : public engine::Component {
public:
#define QUOM_FOOTSTEP_TYPE_LIST(X) X(DIRT, 0) X(WOOD, 1) X(TILE, 2) X(WATER, 3) X(STONE, 4) X(STONE_WET, 5)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_FOOTSTEP_TYPE_LIST)
#undef QUOM_FOOTSTEP_TYPE_LIST
  static constexpr int kTypeCount = 6;

  // [Content] one sound set per Type, by content/soundsets name.
  std::vector<std::shared_ptr<const SoundSet>> m_sounds = std::vector<std::shared_ptr<const SoundSet>>(kTypeCount);

  // [Run time]
  engine::Vector3            lastFloorPos;
  Type                       m_currentType = Type::DIRT;
  std::array<int32_t, kTypeCount> footstepRegionCount{};

  const std::vector<std::shared_ptr<const SoundSet>>& sounds() const { return m_sounds; }
  Type currentType() const { return m_currentType; }
  int32_t RegionCount(Type type) const;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  // A volume of this type was entered: it becomes current at once.
  void AddtoFootstepRegion(Type footstep);
  // A volume of this type was left. The count never goes below 0: a leave without an enter
  // changes nothing.
  void RemoveFromFootstepRegion(Type footstep);

private:
  std::vector<std::string> m_soundNames;
};

// A trigger volume whose floor is of one type.
class FootstepTypeVolume : public engine::Component {
public:
  FootstepInfo::Type type = FootstepInfo::Type::DIRT;

  void Fields(engine::FieldVisitor& v) override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
};

}  // namespace quom
