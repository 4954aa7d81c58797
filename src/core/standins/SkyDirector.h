#pragma once
// Stand-in for the time-of-day driver: the day-length table, the first-start offset, and the
// two operations the settings call. It stays off until the load switches it on.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"

namespace quom {

class SkyDirector : public engine::Component {
public:
  // NONE until the first update, so that the first update reports a change.
#define QUOM_DAY_SEGMENT_LIST(X) X(MORNING, 0) X(DAY, 1) X(NIGHT, 2) X(NONE, 3)
  ENGINE_ENUM_NESTED(DaySegment, int32_t, QUOM_DAY_SEGMENT_LIST)
#undef QUOM_DAY_SEGMENT_LIST

  // [Content]
  float              m_firstLoadDayOffset = 0;  // radians
  std::vector<float> m_dayNightCycleSpeeds{1.0f, 0.5f, 0.3f, 0.1f, 0.0f};  // one per day-length choice

  float firstLoadDayOffset() const { return m_firstLoadDayOffset; }
  int   cycleSpeedCount() const { return int(m_dayNightCycleSpeeds.size()); }

  void Fields(engine::FieldVisitor& v) override {
    v.Visit("m_firstLoadDayOffset", m_firstLoadDayOffset);
    v.Visit("m_dayNightCycleSpeeds", m_dayNightCycleSpeeds);
  }
  void Awake() override { SetEnabled(false); }
  void OnEnable() override;

  // Re-applies sun and lighting from the settings' world time.
  void ApplyDayNightCycle();
  // Takes the settings' day-length index.
  void UpdateDayNightCycleSpeed();

  DaySegment m_currentDaySegment = DaySegment::NONE;
  DaySegment currentDaySegment() const { return m_currentDaySegment; }
  // The segment of a world time (radians, 2 pi per day): sun pitch below 0.35 pi is morning,
  // above pi night, else day.
  static DaySegment CalculateCurrentDayNightSegment(float worldTime);
  // Takes the segment of the settings' world time; a change asks the director for the
  // default music with a 3 s fade.
  void UpdateDaySegment();
  void SetDaySegment(DaySegment segment);

  // What the sky last applied (read by tests until the real lighting exists).
  float appliedWorldTime = 0;
  float cycleSpeed       = 0;
  int   applyCount       = 0;
  int   speedUpdateCount = 0;
};

// Stand-in for the lamp service; the director only keeps it.
class LampDirector : public engine::Component {};

}  // namespace quom
