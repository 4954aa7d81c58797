#pragma once
// Stand-in for the companion's task queue until her behaviour system lands: named tasks whose
// front task is progressed each simulated step, with Interrupt and a replacing Set, and one
// task kind, a minimal AutonomyPlayAnimation (it asks for its entry animation until she plays
// it and succeeds once it has ended). No children, validation, posture paths, events or exit
// animations. The stand-in task tree (Jobs.h) runs it; it logs each registration.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "companion/animation/CompanionAnimations.h"
#include "engine/core/Callback.h"

namespace quom {

class Companion;

class AutonomyTask {
public:
  explicit AutonomyTask(std::string taskName) : name(std::move(taskName)) {}
  virtual ~AutonomyTask() = default;
  std::string               name;
  engine::OnGenericCallback onSuccess;
  engine::OnGenericCallback onFail;
  bool                      finished = false;
  // Runs when the task reaches the front of the queue.
  virtual void OnRegistered(Companion&) {}
  // None while running, true on success, false on failure.
  virtual std::optional<bool> Progress(Companion& companion) = 0;
};

class AutonomyQueue {
public:
  std::deque<std::shared_ptr<AutonomyTask>> queue;

  // Puts the task in front, unless an unfinished task of the same name is already queued.
  void Interrupt(std::shared_ptr<AutonomyTask> task);
  // Replaces the whole queue with the task.
  void Set(std::shared_ptr<AutonomyTask> task);
  // One simulated step of the front task.
  void Progress(Companion& companion);

private:
  const AutonomyTask* m_registered = nullptr;
};

class AutonomyPlayAnimation : public AutonomyTask {
public:
  using Animation = CompanionAnimations::Animation;

  AutonomyPlayAnimation(std::string taskName, Animation entry) : AutonomyTask(std::move(taskName)), entryAnimation(entry) {}

  Animation                 entryAnimation;
  bool                      played = false;
  std::optional<float>      playing;  // torso normalized time at which the entry began
  engine::OnGenericCallback onAnimationEnter;

  void OnRegistered(Companion& companion) override;
  std::optional<bool> Progress(Companion& companion) override;

private:
  void Enter(Companion& companion);
};

}  // namespace quom
