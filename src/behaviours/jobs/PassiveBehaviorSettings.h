/*
 * Holds the hug distances and offsets and one texture name as plain values with defaults, and
 * lists them by name for a field visitor.
 */
#pragma once
// The passive reactions' settings, one per companion template (content).

#include <string>

#include "engine/core/Fields.h"

namespace quom {

// Each minimum and maximum pair starts out equal at 0.3, so the range between them has no width
// until content sets it.
struct PassiveBehaviorSettings {
  float       hugPlayerHeadMaxProximityDistance = 0.3f;  // metres
  float       hugPlayerHeadMinProximityDistance = 0.3f;  // metres
  float       hugPlayerPitchProximityOffset     = 0;
  float       hugPlayerRollProximityOffset      = 0;
  float       hugPlayerAnimSideMinDistance      = 0.3f;  // metres
  float       hugPlayerAnimSideMaxDistance      = 0.3f;  // metres
  std::string globalDirtTexture;                         // published as "_GlobalDirtTex" at her creation; "" none

  // The visitor knows only what is listed here: a member added above stays invisible to it until
  // it gets its own line.
  void Fields(engine::FieldVisitor& v) {
    v.Visit("hugPlayerHeadMaxProximityDistance", hugPlayerHeadMaxProximityDistance);
    v.Visit("hugPlayerHeadMinProximityDistance", hugPlayerHeadMinProximityDistance);
    v.Visit("hugPlayerPitchProximityOffset", hugPlayerPitchProximityOffset);
    v.Visit("hugPlayerRollProximityOffset", hugPlayerRollProximityOffset);
    v.Visit("hugPlayerAnimSideMinDistance", hugPlayerAnimSideMinDistance);
    v.Visit("hugPlayerAnimSideMaxDistance", hugPlayerAnimSideMaxDistance);
    v.Visit("globalDirtTexture", globalDirtTexture);
  }
};

}  // namespace quom
