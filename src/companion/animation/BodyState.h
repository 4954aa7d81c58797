#pragma once
// The companion's posture, which decides which animations she may be asked to play. A _LEFT
// state directly follows its _RIGHT twin (the animation table mirrors by that rule).

#include <cstdint>

#include "engine/core/Enum.h"

namespace quom {

#define QUOM_BODY_STATE_LIST(X)                                                              \
  X(NONE, 0) X(OFFBALANCE, 1) X(STAND, 2) X(STANDING_HUG, 3) X(FLOOR_SIT, 4)                 \
  X(CRAWL_TIRED, 9) X(AWAKE_PILLOW_UP, 10) X(AWAKE_PILLOW_SIDE_RIGHT, 11)                    \
  X(AWAKE_PILLOW_SIDE_LEFT, 12) X(SLEEP_PILLOW_SIDE_RIGHT, 13) X(SLEEP_PILLOW_SIDE_LEFT, 14) \
  X(SLEEP_PILLOW_UP, 15) X(HORSEBACK, 16) X(SQUAT, 17) X(RELAX, 18)
ENGINE_ENUM(BodyState, int32_t, QUOM_BODY_STATE_LIST)
#undef QUOM_BODY_STATE_LIST

}  // namespace quom
