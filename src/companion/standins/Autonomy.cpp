/*
 * Runs queued tasks from the front until one reports that it is still running. A task is
 * registered when it comes to the front, progressed, and on a result taken out before its success
 * or failure callback runs. The play-animation task fits this by asking for its entry animation,
 * noting when that begins and succeeding once another animation is current.
 */
#include "companion/standins/Autonomy.h"

#include <algorithm>

#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom {

// [SECTION] Queue

void AutonomyQueue::Interrupt(std::shared_ptr<AutonomyTask> task) {
  if (!task) return;
  const bool queued = std::any_of(queue.begin(), queue.end(),
                                  [&](const std::shared_ptr<AutonomyTask>& t) { return !t->finished && t->name == task->name; });
  if (queued) return;
  queue.push_front(std::move(task));
}

void AutonomyQueue::Set(std::shared_ptr<AutonomyTask> task) {
  queue.clear();
  // The pointer serves only as an identity mark; a stale one could match a new task at the same
  // address, which would then miss OnRegistered.
  m_registered = nullptr;
  if (task) queue.push_back(std::move(task));
}

void AutonomyQueue::Progress(Companion& companion) {
  while (!queue.empty()) {
    std::shared_ptr<AutonomyTask> front = queue.front();
    // A task pushed back by Interrupt no longer matches when it returns to the front, so its
    // OnRegistered runs again.
    if (m_registered != front.get()) {
      m_registered = front.get();
      engine::Log("[Autonomy] Registered " + front->name + " (stand-in task queue)");
      front->OnRegistered(companion);
    }
    const std::optional<bool> result = front->Progress(companion);
    if (!result) return;
    front->finished = true;
    queue.erase(std::find(queue.begin(), queue.end(), front));
    m_registered = nullptr;
    engine::Log("[Autonomy] Unregistered " + front->name);
    // The task has left the queue by now, so a task queued by the callback is picked up by this
    // loop in the same call.
    if (*result) front->onSuccess.Invoke();
    else front->onFail.Invoke();
  }
}

// [SECTION] Play animation

void AutonomyPlayAnimation::Enter(Companion& companion) {
  playing = companion.GetLayerAnimNormTime(1);
  onAnimationEnter.Invoke();
}

void AutonomyPlayAnimation::OnRegistered(Companion& companion) {
  // Registered while its entry already plays: that counts as entered.
  if (!playing && entryAnimation != Animation::NONE && companion.currentAnim() == entryAnimation) Enter(companion);
}

std::optional<bool> AutonomyPlayAnimation::Progress(Companion& companion) {
  if (played) return true;
  if (entryAnimation == Animation::NONE) {
    // Nothing of the set fits her posture: no reference pose, but the callbacks still run.
    Enter(companion);
    played = true;
    return true;
  }
  if (!playing) {
    if (companion.currentAnim() == entryAnimation) Enter(companion);
    else companion.SetTargetAnimation(entryAnimation);
    return std::nullopt;
  }
  // Any change away from the entry counts as its end, whether it ran out or was replaced.
  if (companion.currentAnim() == entryAnimation) return std::nullopt;
  playing.reset();
  played = true;
  return true;
}

}  // namespace quom
