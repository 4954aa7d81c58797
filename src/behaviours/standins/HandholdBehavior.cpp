#include "behaviours/standins/HandholdBehavior.h"

#include <string>

#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
const char* SideName(bool rightSide) { return rightSide ? "right" : "left"; }
}  // namespace

void HandholdBehavior::AddHandhold(bool rightSide) {
  using A = Companion::Animation;
  self.SetTargetAnimation(rightSide ? A::STAND_HANDHOLD_HAPPY_EMBARRASSED_RIGHT : A::STAND_HANDHOLD_HAPPY_EMBARRASSED_LEFT);
  int& count = rightSide ? m_right : m_left;
  ++count;
  engine::Log(std::string("[Behaviour stand-in] her ") + SideName(rightSide) + " hand is held (" + std::to_string(count) +
              " on that side); she walks nowhere yet");
}

void HandholdBehavior::RemoveHandHold(bool rightSide) {
  int& count = rightSide ? m_right : m_left;
  if (count == 0) return;
  --count;
  engine::Log(std::string("[Behaviour stand-in] her ") + SideName(rightSide) + " hand is let go (" +
              std::to_string(count) + " left on that side)");
  if (anyHandBeingHeld()) return;
  // Mid posture change (getting up, sitting down) she has no idle to return to: the change
  // ends in one of its own.
  const Companion::Animation idle = self.GetLastReturnableIdleAnimation();
  if (idle != Companion::Animation::NONE) self.SetTargetAnimation(idle);
}

}  // namespace quom
