/*
 * Builds autonomy tasks that show a speech bubble over a companion, with or without an animation
 * to go with it. The bubble is hooked to a task event, so nothing appears until the task is run by
 * her tree. Both overloads return null when she has no autonomy.
 */
#include "companion/CompanionUtility.h"

#include "companion/look/SpeechBubbleDisplay.h"
#include "core/director/GameDirector.h"
#include "companion/Companion.h"
#include "behaviours/tasks/Autonomy.h"

namespace quom {

std::shared_ptr<AutonomyPlayAnimation> CompanionUtility::CreateSpeechAnimation(Companion& companion,
                                                                               CompanionAnimations::Animation entry,
                                                                               SpeechBubble bubble) {
  Autonomy* tree = companion.autonomy();
  if (!tree) return nullptr;
  auto task = tree->Make<AutonomyPlayAnimation>("confused", entry);
  engine::Ref<Companion> who(&companion);
  // Runs later than this call, so the companion, her display and the director are looked up then,
  // and the bubble is dropped if one is absent.
  auto show = [who, bubble] {
    Companion*           c        = who.Get();
    SpeechBubbleDisplay* display  = c ? c->m_speechBubbleDisplay.Get() : nullptr;
    GameDirector*        director = GameDirector::instance.Get();
    if (display && director) display->DisplayBubble(director->GetSpeechBubbleTexture(bubble));
  };
  if (entry != CompanionAnimations::Animation::NONE) {
    task->onAnimationEnter.Add(show);
    return task;
  }
  // A raw pointer, because a shared one held by the task's own event would keep the task alive
  // forever.
  AutonomyPlayAnimation* raw = task.get();
  // With NONE there is no animation entry to wait for, so the bubble shows on registration and the
  // task is flagged as succeeded at once.
  task->onRegistered.Add([raw, show] {
    show();
    raw->FlagForSuccess();
  });
  return task;
}

std::shared_ptr<AutonomyPlayAnimation> CompanionUtility::CreateSpeechAnimation(Companion& companion,
                                                                               AnimationSet animationSet,
                                                                               SpeechBubble bubble) {
  // The animation is picked from the set here, once per task; if the pick is NONE, the task only
  // shows the bubble.
  return CreateSpeechAnimation(companion, companion.GetAnimationFromSet(animationSet), bubble);
}

}  // namespace quom
