#pragma once
// Stand-in for the companion's behaviours until they land: the active behaviours' permission
// answer (the idle task is current and denies nothing) and the hand-holding passive behaviour
// with its per-side grab counts (the job stand-ins in Jobs.h carry them). Nothing here walks
// her; each hand-hold change is logged.

#include <cstdint>

#include "engine/core/Enum.h"

namespace quom {

class Companion;

// The active behaviours' permission answer (ActiveBehaviors carries it).
class BehaviourPermissions {
public:
#define QUOM_PERMISSION_LIST(X)                                                                   \
  X(BEGIN_HEADPAT, 0) X(BEGIN_RIGHT_HANDHOLD, 1) X(BEGIN_LEFT_HANDHOLD, 2)                        \
  X(CONSTRAINT_PHYSICS_HANDHOLD, 3) X(ALLOW_ROOT_FACING_TARGET_CHANGE, 4) X(ALLOW_IMPULSE_ANIMATION, 5) \
  X(ALLOW_GO_AND_PICKUP, 6)
  ENGINE_ENUM_NESTED(Permission, int32_t, QUOM_PERMISSION_LIST)
#undef QUOM_PERMISSION_LIST

  // Whether a behaviour task is current (the stand-in's is the idle one) and which permissions
  // that behaviour denies, one bit per Permission value; the idle behaviour denies none.
  bool     hasCurrentTask = true;
  uint32_t deniedByCurrentTask = 0;

  static constexpr uint32_t Bit(Permission p) { return 1u << uint32_t(p); }
  // False without a current task; otherwise the current behaviour's answer.
  bool RequestPermission(Permission permission) const {
    return hasCurrentTask && (deniedByCurrentTask & Bit(permission)) == 0;
  }
};

class HandholdBehavior {
public:
  explicit HandholdBehavior(Companion& her) : m_her(her) {}

  // She is asked for the embarrassed hand-hold of that side and the side's count rises.
  void AddHandhold(bool rightSide);
  // Nothing when the side's count is 0; otherwise it falls, and once no arm of hers is held
  // she goes back to her returnable idle, if her posture has one.
  void RemoveHandHold(bool rightSide);
  int  grabCount(bool rightSide) const { return rightSide ? m_right : m_left; }

private:
  Companion& m_her;
  int        m_right = 0;
  int        m_left  = 0;
};

}  // namespace quom
