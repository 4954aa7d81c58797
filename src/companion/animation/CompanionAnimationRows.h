#pragma once
// The rows of the companion animation table as plain data: one row per registration, read by
// CompanionAnimations::GenerateAnimations. Private to the table's build.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "companion/animation/CompanionAnimations.h"

namespace quom::animation_rows {

using A  = CompanionAnimations::Animation;
using B  = BodyState;
using P  = CompanionAnimations::Priority;
using Ev = CompanionAnimations::AnimationEventName;
using VoiceLine     = CompanionAnimations::VoiceLine;
using AwarenessMode = CompanionAnimations::AwarenessMode;

// What follows a record when its torso clip ends.
enum class End : uint8_t {
  LOOP,            // nothing: the record stays current and loops
  IDLE,            // the shared return to idle
  NEXT,            // a default transition to the row's next animation
  FACE_POKE,       // the poke behaviour's face-poke follow-up
  TUMMY_POKE,      // the poke behaviour's tummy-poke follow-up
  PHOTO_REACTION,  // the idle behaviour's photo reaction
};

struct Logic {
  enum class Kind : uint8_t { VALUES, DEFAULTS, NONE };
  int32_t bodyFlags        = 3;
  float   bodyFlagPercent  = 1;
  float   bodyFlagDuration = 1;
  int32_t eyeFlags         = 7;
  float   eyeFlagDuration  = 1;
  Kind    kind             = Kind::VALUES;

  static Logic None() { return Logic{3, 1, 1, 7, 1, Kind::NONE}; }
  static Logic Default() { return Logic{3, 1, 1, 7, 1, Kind::DEFAULTS}; }
};

struct Event {
  float              time;  // normalized torso time
  Ev                 id;
  std::vector<float> parameter;
};

constexpr int32_t IDLE       = 1;  // AnimationInfo::Flag::IDLE_STATE
constexpr int32_t NO_BALANCE = 2;  // AnimationInfo::Flag::DISABLE_RAGDOLL_CHECK

struct Row {
  A                  key;
  bool               mirror;  // also register the mirrored left twin
  B                  condition;
  B                  result;
  P                  priority;
  End                end;
  A                  next;  // for End::NEXT
  float              fade;  // seconds
  const char*        torso;
  const char*        legs;
  const char*        face;  // nullptr: the face layer stays
  Logic              logic;
  int32_t            flags;
  const char*        sync;  // torso sync parameter name, nullptr: none
  std::vector<Event> events;  // empty: no event array
};

struct LegSpeed {
  const char* legs;
  float       speed;  // as registered (stored x 1.4)
  float       acceleration;
  float       faceYawMaxVel;
  float       faceYawAcc;
};

const std::vector<Row>&      Rows();
const std::vector<LegSpeed>& LegSpeeds();

}  // namespace quom::animation_rows
