/*
 * Progress runs the task as a small state machine: it requests the entry animation until that is
 * current, marks it entered, then succeeds on the first call that finds another one current.
 */
#include "behaviours/standins/AutonomyPlayAnimation.h"

#include "companion/Companion.h"

namespace quom {

AutonomyPlayAnimation::AutonomyPlayAnimation(Autonomy* autonomy, std::string name, Animation entry)
    : Task(autonomy, std::move(name)), entryAnimation(entry) {
  // Registered while its entry already plays: that counts as entered.
  onRegistered.Add([this] {
    // Without this, an entry that ends before the first Progress call would be requested again.
    if (!playing && entryAnimation != Animation::NONE && self().currentAnim() == entryAnimation) Enter();
  });
}

void AutonomyPlayAnimation::Enter() {
  playing = self().GetLayerAnimNormTime(1);
  onAnimationEnter.Invoke();
}

std::optional<bool> AutonomyPlayAnimation::Progress() {
  if (played) return true;
  Companion& her = self();
  if (entryAnimation == Animation::NONE) {
    Enter();
    played = true;
    return true;
  }
  if (!playing) {
    if (her.currentAnim() == entryAnimation) Enter();
    else her.SetTargetAnimation(entryAnimation);
    return std::nullopt;
  }
  if (her.currentAnim() == entryAnimation) return std::nullopt;
  playing.reset();
  played = true;
  return true;
}

}  // namespace quom
