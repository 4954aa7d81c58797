#pragma once
// Stand-in for the companion until her own code lands: only what the core calls.

#include <cstdint>

#include "engine/core/Enum.h"

namespace quom {

class Companion {
public:
  // The hand's hold form per item kind; only the default exists here.
#define QUOM_HOLD_FORM_LIST(X) X(STRAWBERRY, 0)
  ENGINE_ENUM_NESTED(HoldFormAnimation, int32_t, QUOM_HOLD_FORM_LIST)
#undef QUOM_HOLD_FORM_LIST

  // Builds the static animation table once; it is only read afterwards.
  static void GenerateAnimations() { ++generateAnimationsCalls; }
  inline static int generateAnimationsCalls = 0;
};

}  // namespace quom
