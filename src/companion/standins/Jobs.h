#pragma once
// Stand-in for the companion's behaviours and task system until they land: the three job
// slots with empty hooks, a task tree that holds no tasks, and the passive settings. Nothing
// here chooses what she does; her own step runs them at their places, so the order of ticks
// is already the real one.

#include <memory>
#include <string>

#include "companion/CompanionAnimations.h"
#include "engine/core/Fields.h"

namespace quom {

class Companion;
class Item;

// What the passive job is made with (from her template).
struct PassiveBehaviorSettings {
  std::string globalDirtTexture;  // texture published as "_GlobalDirtTex"; "" none
  void Fields(engine::FieldVisitor& v) { v.Visit("globalDirtTexture", globalDirtTexture); }
};

// One job slot's behaviour set; every hook is empty here.
class Job {
public:
#define QUOM_JOB_TYPE_LIST(X) X(LOCOMOTION, 0) X(ACTIVE, 1) X(PASSIVE, 2) X(AUTONOMY, 3)
  ENGINE_ENUM_NESTED(JobType, int32_t, QUOM_JOB_TYPE_LIST)
#undef QUOM_JOB_TYPE_LIST
  using Animation = CompanionAnimations::Animation;

  Job(Companion& self, JobType type) : self(self), jobType(type) {}
  virtual ~Job() = default;
  Job(const Job&)            = delete;
  Job& operator=(const Job&) = delete;

  Companion&    self;
  const JobType jobType;

  virtual void OnAnimationChange(Animation, Animation) {}
  virtual void OnFixedUpdate() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnLateUpdatePostIK() {}
};

class LocomotionBehaviors : public Job {
public:
  explicit LocomotionBehaviors(Companion& self) : Job(self, JobType::LOCOMOTION) {}
  // Whether she walks a path with a corner still ahead; she walks none here.
  bool HasPathCornerLeft() const { return false; }
};

class ActiveBehaviors : public Job {
public:
  explicit ActiveBehaviors(Companion& self) : Job(self, JobType::ACTIVE) {}
};

class PassiveBehaviors : public Job {
public:
  PassiveBehaviors(Companion& self, const PassiveBehaviorSettings& settings)
      : Job(self, JobType::PASSIVE), settings(settings) {}
  PassiveBehaviorSettings settings;
};

// The task tree; it holds no tasks here.
class Autonomy {
public:
  explicit Autonomy(Companion& self) : self(self) {}
  Companion& self;
  void Progress() {}
};

}  // namespace quom
