#pragma once
// Stand-in for the time-of-day driver: the day-length table, the first-start offset, the sun's
// pitch read from the world time, and the two operations the settings call. The world time
// moves only when something shifts it (the book's daylight button). It stays off until the
// load switches it on.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/math/Math.h"
#include "engine/render/Lighting.h"

namespace quom {

// The lighting keyframes of the day; the stand-in has only the values a special render needs.
struct DayNightCycle {
  struct Phase {
    engine::Color ambient      = engine::Color(0.38f, 0.4f, 0.46f, 1);
    engine::Color sunColor     = engine::Color(1, 0.96f, 0.88f, 1);
    float         sunIntensity = 1;
    engine::Color toonAmbience = engine::Color(0.12f, 0.11f, 0.14f, 0.85f);  // companions' light up close
    void Fields(engine::FieldVisitor& v) {
      v.Visit("ambient", ambient);
      v.Visit("sunColor", sunColor);
      v.Visit("sunIntensity", sunIntensity);
      v.Visit("toonAmbience", toonAmbience);
    }
  };
};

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
    v.Visit("m_sun", m_sun);
    v.Visit("m_defaultDayNightPhase", m_defaultDayNightPhase);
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
  // The sun's pitch: the settings' world time modulo 2 pi, in radians 0..2 pi (0 without
  // settings or for a world time that is not finite).
  float sunPitchRadian() const;
  static float SunPitchOf(float worldTime);
  // Takes the segment of the settings' world time; a change asks the director for the
  // default music with a 3 s fade.
  void UpdateDaySegment();
  void SetDaySegment(DaySegment segment);

  // [Lighting override] for special renders (the photoshoot).
  engine::Ref<engine::Light> m_sun;                   // content: the sun light
  DayNightCycle::Phase       m_defaultDayNightPhase;  // content
  engine::Ref<engine::Light> sun() const { return m_sun; }
  const DayNightCycle::Phase& defaultDayNightPhase() const { return m_defaultDayNightPhase; }
  // Ambient, sun colour and intensity from the phase and the sun's local rotation; the values
  // in force before the first override come back with RestoreDayNightCycleLighting.
  void OverrideDayNightCycleLighting(const DayNightCycle::Phase& phase, const engine::Quaternion& sunRotation);
  void RestoreDayNightCycleLighting();
  // Every registered companion's toon ambience, seen from the main camera (as lighting applies).
  void ApplyCompanionToonAmbience(const engine::Color& toonAmbience);
  bool lightingOverridden() const { return m_overridden; }

  // What the sky last applied (read by tests until the real lighting exists).
  float appliedWorldTime = 0;
  float cycleSpeed       = 0;
  int   applyCount       = 0;
  int   speedUpdateCount = 0;

private:
  bool               m_overridden = false;
  engine::Color      m_savedAmbient;
  engine::Color      m_savedSunColor;
  float              m_savedSunIntensity = 1;
  engine::Quaternion m_savedSunRotation  = engine::Quaternion::identity();
};


}  // namespace quom
