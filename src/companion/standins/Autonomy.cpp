#include "companion/standins/Autonomy.h"

#include <algorithm>

#include "core/standins/Companion.h"
#include "engine/core/Log.h"

namespace quom {

// [SECTION] Queue

void Autonomy::Interrupt(std::shared_ptr<Task> task) {
  if (!task) return;
  const bool queued = std::any_of(queue.begin(), queue.end(),
                                  [&](const std::shared_ptr<Task>& t) { return !t->finished && t->name == task->name; });
  if (queued) return;
  queue.push_front(std::move(task));
}

void Autonomy::SetAutonomy(std::shared_ptr<Task> task) {
  queue.clear();
  m_registered = nullptr;
  if (task) queue.push_back(std::move(task));
}

void Autonomy::Progress() {
  while (!queue.empty()) {
    std::shared_ptr<Task> front = queue.front();
    if (m_registered != front.get()) {
      m_registered = front.get();
      engine::Log("[Autonomy] Registered " + front->name + " (stand-in task tree)");
      front->OnRegistered(self);
    }
    const std::optional<bool> result = front->Progress(self);
    if (!result) return;
    front->finished = true;
    queue.erase(std::find(queue.begin(), queue.end(), front));
    m_registered = nullptr;
    engine::Log("[Autonomy] Unregistered " + front->name);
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
  if (!playing && entryAnimation != Animation::NONE && companion.currentAnimation == entryAnimation) Enter(companion);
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
    if (companion.currentAnimation == entryAnimation) Enter(companion);
    else companion.SetTargetAnimation(entryAnimation);
    return std::nullopt;
  }
  if (companion.currentAnimation == entryAnimation) return std::nullopt;
  playing.reset();
  played = true;
  return true;
}

}  // namespace quom
