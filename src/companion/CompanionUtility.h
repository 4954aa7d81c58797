#pragma once
// Small services the behaviours build their conversations on.

#include <memory>

#include "companion/animation/CompanionAnimations.h"
#include "companion/animation/CompanionBodyStates.h"
#include "companion/look/SpeechBubble.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"

namespace quom {

class Companion;

class CompanionUtility {
public:
  // The "confused" task: plays the entry animation (chosen by the caller from an animation set
  // for her posture) and shows the bubble's symbol over her head when the animation starts. The
  // caller queues it in her tree. NONE (the set has nothing for her posture) plays nothing: the
  // bubble shows when the task is first worked on and the task succeeds at the next step,
  // instead of standing in front of her queue for ever.
  static std::shared_ptr<AutonomyPlayAnimation> CreateSpeechAnimation(Companion& companion,
                                                                      CompanionAnimations::Animation entry,
                                                                      SpeechBubble bubble);
  // The same with a random animation of the set for her current posture.
  static std::shared_ptr<AutonomyPlayAnimation> CreateSpeechAnimation(Companion& companion, AnimationSet animationSet,
                                                                      SpeechBubble bubble);
};

}  // namespace quom
