#pragma once
// The four jobs of a companion (walking, her one active behaviour, the passive reactions
// beside it, her task tree) share the base Job; every behaviour, active or passive, derives
// from Job::Task. The companion owns the jobs, makes them once at her creation and pumps
// their hooks; a job never runs on its own.

#include <cstdint>

#include "companion/animation/CompanionAnimations.h"
#include "engine/core/Enum.h"
#include "player/ObjectFingerPointer.h"

namespace quom {

class Companion;
class Item;

class Job {
public:
#define QUOM_JOB_TYPE_LIST(X) X(LOCOMOTION, 0) X(ACTIVE, 1) X(PASSIVE, 2) X(AUTONOMY, 3)
  ENGINE_ENUM_NESTED(JobType, int32_t, QUOM_JOB_TYPE_LIST)
#undef QUOM_JOB_TYPE_LIST
  static constexpr int kSlotCount = 3;  // the slotted jobs; the task tree has no slot

  using Animation = CompanionAnimations::Animation;
  using Gesture   = ObjectFingerPointer::Gesture;
  class Task;

  Job(Companion& self, JobType type) : self(self), jobType(type) {}
  virtual ~Job() = default;
  Job(const Job&)            = delete;
  Job& operator=(const Job&) = delete;

  Companion&    self;  // the owner, set once
  const JobType jobType;

  // [Hooks] in slot order; all empty here.
  // Each simulated physics step, after her task tree was advanced.
  virtual void OnFixedUpdate() {}
  // Once per rendered frame.
  virtual void OnUpdate() {}
  // Every physics step, simulated or skipped, at the end of her step.
  virtual void OnLateUpdate() {}
  // Once per rendered frame, after the animation pass and her IK.
  virtual void OnLateUpdatePostIK() {}
  // Her playing animation changed.
  virtual void OnAnimationChange(Animation, Animation) {}
};

// Base of every behaviour; only the job that owns a behaviour calls its hooks.
class Job::Task {
public:
  using Animation = Job::Animation;
  using Gesture   = Job::Gesture;

  Task(Companion& self, JobType type) : self(self), jobType(type) {}
  virtual ~Task() = default;
  Task(const Task&)            = delete;
  Task& operator=(const Task&) = delete;

  Companion&    self;
  const JobType jobType;  // ACTIVE or PASSIVE

  // [Hooks] in slot order.
  virtual void OnAnimationChange(Animation, Animation) {}
  virtual void OnFixedUpdate() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnLateUpdatePostIK() {}
  // A player's gesture; source is the gesturing hand's own item. True: this behaviour took it,
  // and a caller offering it to several behaviours stops here.
  virtual bool OnGesture(Item*, Gesture) { return false; }
};

}  // namespace quom
