#pragma once
// Stand-in for the companion's behaviours and task system until they land: the three job
// slots with empty hooks, the idle behaviour's refusal, gestures that are only logged, and a
// task tree whose one task kind walks her straight to a spot (no navigation mesh). Nothing
// here chooses what she does; her own step runs them at their places, so the order of ticks
// is already the real one. Each call from outside logs "[Companion stand-in] " + the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "companion/animation/BodyState.h"
#include "companion/animation/CompanionAnimations.h"
#include "companion/standins/Autonomy.h"
#include "companion/standins/Behaviours.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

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
  // Walls' floor under the spot, facing up (no navigation mesh here).
  static bool isOnWalkableFloor(const engine::Vector3& position);
};

// Her idle behaviour: only its refusal.
class IdleBehaviorStandIn {
public:
  explicit IdleBehaviorStandIn(Companion& self) : self(self) {}
  // STAND_TIRED_REFUSE when she is tired, else STAND_REFUSE.
  void PlayAvailableRefuseAnimation();
  // Her preview switches it off; no facing countdown reads it here yet.
  bool enableFaceTargetTimer = true;

private:
  Companion& self;
};

class ActiveBehaviors : public Job, public BehaviourPermissions {
public:
  explicit ActiveBehaviors(Companion& self) : Job(self, JobType::ACTIVE), idle(self) {}
  IdleBehaviorStandIn idle;
  // A player's gesture (the gesturing hand's own item, an ObjectFingerPointer gesture); logged.
  void OnGesture(Item* source, int32_t gesture);
  // The behaviour she does, by type value: only idling (0) exists here, without a session.
  int32_t currentTaskIndex = 0;
  static bool IsBehavior(int32_t taskIndex) { return taskIndex == 0; }
  static bool HasSession(int32_t) { return false; }
  void SetTask(int32_t taskIndex) { currentTaskIndex = IsBehavior(taskIndex) ? taskIndex : 0; }
};

// Her tummy-poke reaction: only its answer (accepts while accept is set); logged.
class PokeBehaviorStandIn {
public:
  bool accept = true;
  bool AttemptTummyPoke(Item* item);
};

class PassiveBehaviors : public Job {
public:
  PassiveBehaviors(Companion& self, const PassiveBehaviorSettings& settings)
      : Job(self, JobType::PASSIVE), settings(settings) {}
  PassiveBehaviorSettings settings;
  PokeBehaviorStandIn     poke;
  HandholdBehavior        handhold{self};  // stand-in (Behaviours.h)
};

// A task that takes her to a spot read again at every use and faces a point there.
struct AutonomyMoveTo {
  std::string                      name;
  std::function<engine::Vector3()> readTargetLocation;
  float                            distance           = 0;
  BodyState                        preferredBodyState = BodyState::STAND;
  std::function<engine::Vector3()> overrideFinalCornerLookAtPos;
};

// The task tree: one move-to task at a time, walked straight.
class Autonomy {
public:
  explicit Autonomy(Companion& self) : self(self) {}
  Autonomy(const Autonomy&)            = delete;
  Autonomy& operator=(const Autonomy&) = delete;

  Companion&                      self;
  std::shared_ptr<AutonomyMoveTo> current;
  engine::RoutineHandle           walk;
  AutonomyQueue                   tasks;  // queued tasks (companion/standins/Autonomy.h)
  void Progress() { tasks.Progress(self); }
  // Puts the task in front of the queue unless one of that name is queued unfinished.
  void Interrupt(std::shared_ptr<AutonomyTask> task) { tasks.Interrupt(std::move(task)); }
  // Replaces her queue by the task; a none task logs "[Autonomy] Task is null!".
  void SetAutonomy(std::shared_ptr<AutonomyMoveTo> task);
};

}  // namespace quom
