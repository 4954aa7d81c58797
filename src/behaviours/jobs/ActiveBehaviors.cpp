// The active behaviour table.
//
// [SECTION] The table
// [SECTION] Switching
// [SECTION] Questions and gestures
// [SECTION] Save and load
// [SECTION] Job hooks
#include "behaviours/jobs/ActiveBehaviors.h"

#include <string>

#include "behaviours/behaviours/BegBehavior.h"
#include "behaviours/behaviours/FollowBehavior.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/behaviours/SleepingBehavior.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "props/kitchen/CookingBehavior.h"

namespace quom {

namespace {
std::string NameOf(ActiveBehaviors::Behavior b) { return std::string(engine::EnumName(b)); }
}  // namespace

// [SECTION] The table

ActiveBehaviors::ActiveBehaviors(Companion& self) : Job(self, JobType::ACTIVE) {
  // Value order: the begging behaviour pushes its offered-item handler here, before the passive
  // card-game listener pushes its own.
  std::unique_ptr<ActiveTask> made[] = {
      std::make_unique<IdleBehavior>(self),           std::make_unique<FollowBehavior>(self),
      std::make_unique<CattailBehavior>(self),        std::make_unique<CameraPoseBehavior>(self),
      std::make_unique<CameraUseBehavior>(self),      std::make_unique<BegBehavior>(self),
      std::make_unique<ChopsticksBehavior>(self),     std::make_unique<SleepingBehavior>(self),
      std::make_unique<HorsebackBehavior>(self),      std::make_unique<ChickenChaseBehavior>(self),
      std::make_unique<CookingBehavior>(self),        std::make_unique<PokerBehavior>(self),
      std::make_unique<SocialBehavior>(self),         std::make_unique<MerchantBehavior>(self),
      std::make_unique<WaypointFollowBehavior>(self), std::make_unique<OnsenClerkBehavior>(self),
      std::make_unique<OnsenSwimming>(self)};
  // The slot comes from each behaviour's own type, so the list's order decides only the order of
  // construction.
  for (auto& task : made) {
    const size_t slot = size_t(task->type());
    m_activeBehaviors[slot] = std::move(task);
  }
}

ActiveBehaviors::~ActiveBehaviors() {
  // The companion's collision event would otherwise still list a behaviour that is destroyed with
  // this table.
  if (m_currentTask) LeaveCollisionChain(m_currentTask);
}

// Null for an index outside the table, which lets RestoreSavedTask pass a saved number straight
// in.
ActiveBehaviors::ActiveTask* ActiveBehaviors::GetTask(int32_t taskIndex) const {
  if (taskIndex < 0 || taskIndex >= kTableSize) return nullptr;
  return m_activeBehaviors[size_t(taskIndex)].get();
}

// On success the caller receives the behaviour that was in the slot. On refusal it gets null, and
// the one it passed in is destroyed on return.
std::unique_ptr<ActiveBehaviors::ActiveTask> ActiveBehaviors::ReplaceTask(std::unique_ptr<ActiveTask> task) {
  if (!task) return nullptr;
  const int32_t slot = int32_t(task->type());
  std::unique_ptr<ActiveTask>& place = m_activeBehaviors[size_t(slot)];
  // The current behaviour and the listener are also held as plain pointers, which would dangle if
  // the caller dropped the replaced object.
  if (!place || place.get() == m_currentTask || place.get() == m_listenerTask) {
    engine::LogError("[ActiveBehaviors] The " + NameOf(task->type()) + " slot cannot be replaced now");
    return nullptr;
  }
  std::swap(place, task);
  return task;
}

// ReplaceTask can put another class into a slot, so these casts may give null and callers must
// check.
IdleBehavior* ActiveBehaviors::idle() const { return dynamic_cast<IdleBehavior*>(GetTask(Behavior::IDLE)); }
BegBehavior* ActiveBehaviors::beg() const { return dynamic_cast<BegBehavior*>(GetTask(Behavior::BEG)); }
CookingBehavior* ActiveBehaviors::cooking() const { return dynamic_cast<CookingBehavior*>(GetTask(Behavior::COOKING)); }

// [SECTION] Switching

void ActiveBehaviors::JoinCollisionChain(ActiveTask* task) {
  // Removed first: a behaviour switched to again must not be listed twice.
  self.onCharacterCollisionEnter.Remove(task, &ActiveTask::OnCharacterCollisionEnter);
  self.onCharacterCollisionEnter.Add(task, &ActiveTask::OnCharacterCollisionEnter);
}

void ActiveBehaviors::LeaveCollisionChain(ActiveTask* task) {
  self.onCharacterCollisionEnter.Remove(task, &ActiveTask::OnCharacterCollisionEnter);
}

// Order of a switch: a waiting listener hears the result and may claim the switch, the new
// behaviour becomes current, the old one is deactivated, listeners of onTaskChange are told, and
// the new one is activated. Null or the current behaviour changes nothing, and a waiting listener
// then hears nothing either.
void ActiveBehaviors::SetTask(ActiveTask* task, std::optional<bool> succeededTask) {
  if (!task || task == m_currentTask) return;
  // Serves the log only: a behaviour outside the table is still switched to, without these lines.
  for (const auto& slot : m_activeBehaviors) {
    if (slot.get() != task) continue;
    if (m_listenerTask) engine::Log("returning poll result");
    engine::Log("#new Task [" + NameOf(task->type()) + "]");
    break;
  }
  if (task->jobType != JobType::ACTIVE) {
    engine::LogError("ERROR Task not compatible with Job!");
    return;
  }
  // A nested switch is reported but still carried out. The earlier value is kept so that the inner
  // call does not clear the outer one's lock.
  const bool nested = m_recursionLock;
  if (nested)
    engine::LogError("setTask RECURSION DETECTED! Move SetTask code outside of OnEnable/OnDisable/OnPollTaskResult!");
  m_recursionLock = true;

  // Without a result the listener goes on waiting. If A listens while B runs and B ends with
  // SetTask(idle, true), A is asked about B; answering true makes A current instead of idle.
  if (m_listenerTask && succeededTask.has_value()) {
    ActiveTask* listener = m_listenerTask;
    // Cleared before the call, so each registration is answered once and the listener can register
    // again from inside its answer.
    m_listenerTask       = nullptr;
    if (listener->OnReturnPollTaskResult(m_currentTask, *succeededTask)) task = listener;
  }

  ActiveTask* previous = m_currentTask;
  // Set before the deactivation, so a nested switch made there starts from the new behaviour.
  // Going from A to B, if A's OnDeactivate switches to C, the inner call deactivates B and
  // activates C, and the outer one then skips its own last steps. B is thus deactivated without
  // having been activated, which every OnDeactivate must bear.
  m_currentTask        = task;
  JoinCollisionChain(task);
  if (previous) {
    previous->OnDeactivate();
    // A listener taking control back may be the behaviour it leaves, and a nested switch may
    // have made the previous one current again: only the current behaviour stays listed.
    if (previous != m_currentTask) LeaveCollisionChain(previous);
  }
  // A nested switch from the deactivation already told everyone and activated its behaviour;
  // this one then only finishes: the last notification names the behaviour that is current.
  const bool stillCurrent = m_currentTask == task;
  if (stillCurrent) onTaskChange.Invoke(self, task->type());
  // Restored before the activation, so a switch made from OnActivate in an outermost call is not
  // reported as recursion.
  m_recursionLock = nested;
  if (stillCurrent) task->OnActivate();
}

// There is room for one listener: a later call replaces the earlier one, and null cancels the
// wait.
void ActiveBehaviors::PollNextTaskResult(ActiveTask* listenerTask) { m_listenerTask = listenerTask; }

// [SECTION] Questions and gestures

bool ActiveBehaviors::RequestPermission(Permission permission) const {
  // With no current behaviour every permission is refused.
  return m_currentTask && m_currentTask->RequestPermission(permission);
}

// The current behaviour is asked first unless it is idle, then the table from the highest slot
// down until one accepts. Behaviours that are not current are asked too, so an OnGesture must not
// assume that its behaviour is running.
void ActiveBehaviors::OnGesture(Item* source, Gesture gesture) {
  ActiveTask* idleTask = GetTask(Behavior::IDLE);
  ActiveTask* current  = m_currentTask;
  if (current && current != idleTask && current->OnGesture(source, gesture)) return;
  for (int32_t v = kTableSize - 1; v >= 0; --v) {
    ActiveTask* task = GetTask(v);
    // Skips the one that has already declined above. Idle was not asked there, so it gets its turn
    // here even when it is current: a declining BEG is passed over, a current IDLE is not.
    if (!task || (current != idleTask && task == current)) continue;
    if (task->OnGesture(source, gesture)) return;
  }
  engine::Log("[Behaviours] " + self.gameObject()->name() + ": no behaviour takes the " +
              std::string(engine::EnumName(gesture)) + " gesture of " +
              (source ? source->gameObject()->name() : std::string("nothing")));
}

// [SECTION] Save and load

bool ActiveBehaviors::ResumesAfterLoad(Behavior behavior) {
  return behavior == Behavior::IDLE || behavior == Behavior::FOLLOW || behavior == Behavior::SOCIAL;
}

// Records whatever is current, even a behaviour that will not resume; that choice is made on
// loading. With none current the index is 0 with no properties, and one without a session saves
// its index alone.
ActiveBehaviors::SavedTask ActiveBehaviors::SaveCurrentTask() const {
  SavedTask record(m_currentTask ? int32_t(m_currentTask->type()) : 0);
  if (m_currentTask && m_currentTask->session()) record.properties = m_currentTask->session()->Serialize();
  return record;
}

void ActiveBehaviors::RestoreSavedTask(int32_t taskIndex, const std::vector<SerializedQuomProperty>& properties,
                                       const std::shared_ptr<RoutineDeserializeManager>& manager) {
  const std::string who  = self.gameObject()->name();
  ActiveTask*       idle = GetTask(Behavior::IDLE);
  ActiveTask*       task = GetTask(taskIndex);
  if (!task) {
    engine::LogError("[Companion] No behaviour " + std::to_string(taskIndex) + " to restore for " + who + "; she idles");
    SetTask(idle);
    return;
  }
  if (!ResumesAfterLoad(task->type())) {
    // Their places, items and partners are not saved: resuming would start them half set up.
    engine::Log("[Companion] " + who + ": " + NameOf(task->type()) + " does not resume after a load; IDLE");
    SetTask(idle);
    return;
  }
  // The session is filled before the switch, so OnActivate already finds the restored values.
  if (task->session()) task->session()->Deserialize(properties, manager);
  else if (!properties.empty())
    engine::LogError("[Companion] Behaviour " + NameOf(task->type()) + " keeps no session; its saved values are left out");
  engine::Log("[Companion] " + who + " resumes " + NameOf(task->type()));
  SetTask(task);
}

// [SECTION] Job hooks

void ActiveBehaviors::OnFixedUpdate() {
  // A hook may itself switch behaviour, as sleeping does when its bed is gone, so nothing here
  // uses the pointer after the call. Before the first switch there is none to call.
  if (m_currentTask) m_currentTask->OnFixedUpdate();
}
void ActiveBehaviors::OnUpdate() {
  if (m_currentTask) m_currentTask->OnUpdate();
}
void ActiveBehaviors::OnLateUpdate() {
  if (m_currentTask) m_currentTask->OnLateUpdate();
}
void ActiveBehaviors::OnLateUpdatePostIK() {
  if (m_currentTask) m_currentTask->OnLateUpdatePostIK();
}
void ActiveBehaviors::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  // Only the current behaviour hears of animation changes; one that was just left must have undone
  // its effects in OnDeactivate.
  if (m_currentTask) m_currentTask->OnAnimationChange(oldAnim, newAnim);
}

}  // namespace quom
