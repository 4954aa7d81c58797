#pragma once
// Stand-in for the companion's task tree until her behaviour system lands: a queue of named
// tasks whose front task is progressed each simulated step, with Interrupt and SetAutonomy, and
// one task kind, a minimal AutonomyPlayAnimation (it asks for its entry animation until she
// plays it and succeeds once it has ended). No children, validation, posture paths, events or
// exit animations. It logs "(stand-in)" with every registration.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "companion/CompanionAnimations.h"
#include "engine/core/Callback.h"

namespace quom {

class Companion;

class Autonomy {
public:
  class Task {
  public:
    explicit Task(std::string taskName) : name(std::move(taskName)) {}
    virtual ~Task() = default;
    std::string name;
    engine::OnGenericCallback onSuccess;
    engine::OnGenericCallback onFail;
    // Runs when the task reaches the front of the queue.
    virtual void OnRegistered(Companion&) {}
    // None while running, true on success, false on failure.
    virtual std::optional<bool> Progress(Companion& companion) = 0;
    bool finished = false;
  };

  explicit Autonomy(Companion& owner) : self(owner) {}
  Companion& self;
  std::deque<std::shared_ptr<Task>> queue;

  // Puts the task in front, unless an unfinished task of the same name is already queued.
  void Interrupt(std::shared_ptr<Task> task);
  // Replaces the whole queue with the task.
  void SetAutonomy(std::shared_ptr<Task> task);
  // One simulated step of the front task.
  void Progress();

private:
  const Task* m_registered = nullptr;
};

class AutonomyPlayAnimation : public Autonomy::Task {
public:
  using Animation = CompanionAnimations::Animation;

  AutonomyPlayAnimation(std::string taskName, Animation entry) : Task(std::move(taskName)), entryAnimation(entry) {}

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
