// Mood on a four-step scale, tiredness, and the idle and variant pickers that follow them.
#include <algorithm>

#include "companion/Companion.h"
#include "engine/core/Random.h"

namespace quom {

void Companion::ShiftHappiness(int32_t amount) {
  // In 64 bits: a huge amount must clamp, not wrap.
  happiness = int32_t(std::clamp<int64_t>(int64_t(happiness) + amount, int32_t(Happiness::VERY_ANGRY),
                                          int32_t(Happiness::VERY_HAPPY)));
}

// The angry variant directly follows its happy one in the animation list.
Companion::Animation Companion::GetAnimationFromMood(Animation baseAnim) const {
  return happiness < 0 ? Animation(int32_t(baseAnim) + 1) : baseAnim;
}

Companion::Animation Companion::GetLastReturnableIdleAnimation() {
  if (Tired) return GetAnimationFromSet(AnimationSet::IDLE_TIRED);
  if (happiness < 0) return GetAnimationFromSet(AnimationSet::IDLE_ANGRY);
  return GetAnimationFromSet(AnimationSet::IDLE_HAPPY);
}

Companion::Animation Companion::GetAnimationFromSet(Animation baseAnim, int side, int sets) {
  const int32_t first = int32_t(baseAnim) + side;
  // Fewer than one variant: the first one, rather than a division by zero.
  if (sets < 1) return Animation(first);
  const int i = engine::Random::Range(0, sets);
  const Animation pick = Animation(first + 2 * i);
  if (pick != m_currentAnim) return pick;
  return Animation(first + 2 * ((i + 1) % sets));
}

}  // namespace quom
