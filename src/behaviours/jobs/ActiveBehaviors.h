#pragma once
// The companion's job in slot 1: one instance of every active behaviour (idle, follow, beg,
// sleep, cook, play cards, work, swim, ride ...) of which exactly one is current. SetTask is
// the only way to change it; every behaviour ends itself with SetTask back to idle. The table
// routes the player's gestures, answers the permission questions of the passive reactions and
// grabbable body parts, and lets a behaviour that handed control to another get it back (the
// poll-result listener). It never touches her task tree.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/jobs/Job.h"
#include "behaviours/jobs/SerializedTaskData.h"
#include "core/director/GameDirector.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"

namespace engine {
struct Collision;
}

namespace quom {

class BegBehavior;
class CharacterCollisionCallback;
class CookingBehavior;
class IdleBehavior;
struct RoutineDeserializeManager;

class ActiveBehaviors : public Job {
public:
  // The slots; the value is the slot index and the task index saved with a companion. 2 is unused.
#define QUOM_ACTIVE_BEHAVIOR_LIST(X)                                                                 \
  X(IDLE, 0) X(FOLLOW, 1) X(CATTAIL, 3) X(CAMERA_POSE, 4) X(CAMERA_USE, 5) X(BEG, 6) X(CHOPSTICKS, 7) \
  X(SLEEPING, 8) X(HORSEBACK, 9) X(CHICKEN_CHASE, 10) X(COOKING, 11) X(POKER, 12) X(SOCIAL, 13)       \
  X(MERCHANT, 14) X(WAYPOINT_FOLLOW, 15) X(ONSEN_CLERK, 16) X(ONSEN_SWIMMING, 17)
  ENGINE_ENUM_NESTED(Behavior, int32_t, QUOM_ACTIVE_BEHAVIOR_LIST)
#undef QUOM_ACTIVE_BEHAVIOR_LIST
  static constexpr int32_t kTableSize = 18;

  // The actions the passive reactions and her body parts ask about.
#define QUOM_PERMISSION_LIST(X)                                                                        \
  X(BEGIN_HEADPAT, 0) X(BEGIN_RIGHT_HANDHOLD, 1) X(BEGIN_LEFT_HANDHOLD, 2) X(CONSTRAINT_PHYSICS_HANDHOLD, 3) \
  X(ALLOW_ROOT_FACING_TARGET_CHANGE, 4) X(ALLOW_IMPULSE_ANIMATION, 5) X(ALLOW_GO_AND_PICKUP, 6)
  ENGINE_ENUM_NESTED(Permission, int32_t, QUOM_PERMISSION_LIST)
#undef QUOM_PERMISSION_LIST

  class ActiveTask;
  using OnTaskChangeCallback = engine::Callback<void(Companion& companion, Behavior type)>;
  using SavedTask            = GameDirector::QuomFile::SerializedCompanion::SerializedTaskData;

  // The table in value order, IDLE first: the begging behaviour's offered-item handler is pushed
  // here, before the passive card-game listener's, so the card game is asked first.
  explicit ActiveBehaviors(Companion& self);
  ~ActiveBehaviors() override;

  // [Switching]
  // The current behaviour; none until her first SetTask (her initialisation).
  ActiveTask* currentTask() const { return m_currentTask; }
  // Makes task current. succeededTask reports the leaving behaviour's result to an armed
  // listener (none: no result, the listener stays armed).
  void SetTask(ActiveTask* task, std::optional<bool> succeededTask = std::nullopt);
  // Arms the listener asked at the next SetTask that reports a result (replacing any armed one).
  void PollNextTaskResult(ActiveTask* listenerTask);
  bool isPolling() const { return m_listenerTask != nullptr; }
  // The behaviour of a slot; none for 2 and outside 0..17.
  ActiveTask* GetTask(Behavior behavior) const { return GetTask(int32_t(behavior)); }
  ActiveTask* GetTask(int32_t taskIndex) const;
  bool IsTaskActive(const ActiveTask* task) const { return task && task == m_currentTask; }
  // Puts a behaviour into the slot of its type and gives back the one it replaces; refused (none
  // back, logged) for slot 2 or while the slot's behaviour is current or the armed listener.
  // How tests watch the table, and how a behaviour made elsewhere can take its slot.
  std::unique_ptr<ActiveTask> ReplaceTask(std::unique_ptr<ActiveTask> task);

  // [Questions]
  // The current behaviour's answer; false without one.
  bool RequestPermission(Permission permission) const;
  // A FOLLOW or HELLO gesture of the player: the current behaviour first unless it is idle,
  // then every slot from the highest value down, until one takes it.
  void OnGesture(Item* source, Gesture gesture);

  // [Typed slots] none when the slot holds something else.
  IdleBehavior*    idle() const;
  BegBehavior*     beg() const;
  CookingBehavior* cooking() const;

  // [Save] the record of the current behaviour: its type and its session's marked properties.
  SavedTask SaveCurrentTask() const;
  // The saved behaviour made current again at a load. Idle, follow and social resume (their
  // session first); the others and a bad index fall back to idle, with a line each.
  void RestoreSavedTask(int32_t taskIndex, const std::vector<SerializedQuomProperty>& properties,
                        const std::shared_ptr<RoutineDeserializeManager>& manager);
  static bool ResumesAfterLoad(Behavior behavior);

  // [Job hooks] each goes to the current behaviour only.
  void OnFixedUpdate() override;
  void OnUpdate() override;
  void OnLateUpdate() override;
  void OnLateUpdatePostIK() override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

  // What her behaviours and item tasks did, for her summary.
  struct Counts {
    int pickups = 0, pickupsFailed = 0, drops = 0, gives = 0, begs = 0, begsTaken = 0, follows = 0, bites = 0,
        hats = 0, throws = 0, waves = 0;
  };
  Counts counts;

  // Raised by every switch with her and the new behaviour's type (the services listen).
  OnTaskChangeCallback onTaskChange;

private:
  void JoinCollisionChain(ActiveTask* task);
  void LeaveCollisionChain(ActiveTask* task);

  std::array<std::unique_ptr<ActiveTask>, kTableSize> m_activeBehaviors;
  ActiveTask* m_currentTask   = nullptr;
  ActiveTask* m_listenerTask  = nullptr;
  bool        m_recursionLock = false;  // a SetTask is deactivating or polling further up the call chain
};

// Base of every active behaviour.
class ActiveBehaviors::ActiveTask : public Job::Task {
public:
  using Behavior   = ActiveBehaviors::Behavior;
  using Permission = ActiveBehaviors::Permission;

  ActiveTask(Companion& self, Behavior type, std::unique_ptr<SerializedTaskData> session = nullptr)
      : ActiveTask(self, type, std::move(session), JobType::ACTIVE) {}

  Behavior type() const { return m_type; }
  // Saved with her while this behaviour is current; none for behaviours without one.
  SerializedTaskData* session() const { return m_session.get(); }

  // [Active hooks] after those of Job::Task, in slot order.
  // Whether this behaviour, while current, allows the action.
  virtual bool RequestPermission(Permission) { return true; }
  // SetTask made it current.
  virtual void OnActivate() {}
  // SetTask replaced it.
  virtual void OnDeactivate() {}
  // Her body parts' contacts while it is current.
  virtual void OnCharacterCollisionEnter(CharacterCollisionCallback*, const engine::Collision&) {}
  // Asked while this is the armed listener and a later SetTask reports the result of
  // returnSource (the behaviour that was current); true takes control back.
  virtual bool OnReturnPollTaskResult(ActiveTask*, bool) { return false; }

protected:
  // A behaviour made for another job (SetTask refuses it).
  ActiveTask(Companion& self, Behavior type, std::unique_ptr<SerializedTaskData> session, JobType jobType)
      : Job::Task(self, jobType), m_type(type), m_session(std::move(session)) {}

private:
  Behavior                            m_type;
  std::unique_ptr<SerializedTaskData> m_session;
};

}  // namespace quom
