#pragma once
// Her task tree: a queue of root tasks of which only the front one is worked on. Every task
// has ordered requirements (subtasks that must succeed before it runs itself), passives (run
// beside it, never deciding its outcome) and callback chains. Each simulated physics step
// validates the front root from the top, requirements first and depth first; the deepest task
// still running becomes the one in progress and is hooked, with its passives, into her step,
// frame, animation-change, collision and trigger notifications and her modify-animation
// chain. Behaviours replace or interrupt the queue; the active table never touches it.
//
// Ownership: the queue and the requirement and passive lists hold tasks by shared pointer, and
// so does the in-progress slot, so a task taken out of the tree while hooked stays alive until
// the next Progress unhooks it. Relays hold their task weakly and call it only while it is
// registered.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/jobs/Job.h"
#include "engine/core/Callback.h"

namespace engine {
class Collider;
struct Collision;
}  // namespace engine

namespace quom {

class CharacterCollisionCallback;
class CharacterTriggerCallback;

class Autonomy : public Job {
public:
  class Task;
  using TaskPtr = std::shared_ptr<Task>;

  explicit Autonomy(Companion& self) : Job(self, JobType::AUTONOMY) {}
  // Unhooks the task in progress, without callbacks (her chains outlive the tree).
  ~Autonomy() override;

  // A task of kind T owned by this tree: T(this, args...).
  template <class T, class... Args>
  std::shared_ptr<T> Make(Args&&... args) {
    return std::make_shared<T>(this, std::forward<Args>(args)...);
  }

  // [Queue]
  // Replaces the whole queue by task; each queued task, front first, is removed from the
  // queue first. The task in progress stays hooked until the next Progress. None: logged.
  void SetAutonomy(const TaskPtr& task);
  // Puts task in front and unhooks the task in progress at once, unless an unfinished queued
  // task has the same name (then nothing). None: logged.
  void Interrupt(const TaskPtr& task);
  // The first queued task of that name leaves the queue (nothing when there is none).
  void RemoveFromQueue(const std::string& name);
  // Abandons the validation pass running now; a callback that changed the tree calls it.
  void RestartValidationHierarchy() { hintBreakValidation = true; }
  // One validation pass; her simulated physics steps call it.
  void Progress();
  // Unhooks the task in progress, if any; her disabling calls it (the queue stays).
  void UnregisterInProgress();

  Task*                      inProgress() const { return m_inProgress.get(); }
  const std::deque<TaskPtr>& queue() const { return m_queue; }
  bool                       hintBreakValidation = false;

private:
  friend class Task;
  std::optional<bool> ValidateHierarchy(Task& task);
  std::optional<bool> RunAsRequirement(Task& task);
  void                RunAsPassive(Task& passive);
  void                RegisterInProgress(Task& task);

  class ListWalk;

  TaskPtr              m_inProgress;
  std::deque<TaskPtr>  m_queue;
  std::vector<TaskPtr> m_walk;  // the validation pass's copies of child lists
};

// A node of the tree. Task kinds implement Progress and hook their other behaviour onto the
// chains in their constructors.
class Autonomy::Task : public std::enable_shared_from_this<Task> {
public:
  using Animation = Job::Animation;
  // The types of her chains of the same names.
  using AnimationChangeCallback = engine::Callback<void(Animation oldAnim, Animation newAnim)>;
  using CollisionCallback       = engine::Callback<void(CharacterCollisionCallback*, const engine::Collision&)>;
  using TriggerCallback         = engine::Callback<void(CharacterTriggerCallback*, engine::Collider*)>;

  // A none tree raises std::invalid_argument "[AUTONOMY] Null autonomy parent!".
  Task(Autonomy* autonomy, std::string name);
  virtual ~Task();
  Task(const Task&)            = delete;
  Task& operator=(const Task&) = delete;

  std::string name;  // in log lines, and how Interrupt and RemoveFromQueue know a task
  Autonomy&   autonomy;

  engine::OnGenericCallback onFail;               // once when it fails
  engine::OnGenericCallback onSuccess;            // once when it succeeds
  engine::OnGenericCallback onRemovedFromQueue;   // its root left the queue, or it was removed
  engine::OnGenericCallback onRegistered, onUnregistered;
  engine::OnGenericCallback onFlagForSuccess;     // FlagForSuccess first set the flag
  engine::OnGenericCallback onReset;
  // While registered: each simulated step, each frame, each step (simulated or not), the
  // modify-animation chain of each simulated step, her animation changes, contacts, triggers.
  engine::OnGenericCallback onFixedUpdate, onUpdate, onLateUpdate, onModifyAnimation;
  AnimationChangeCallback   onAnimationChange;
  CollisionCallback         onCharacterCollisionEnter;
  TriggerCallback           onCharacterTriggerEnter;

  std::optional<double> failTime;     // game time it failed; cleared at each registration
  std::optional<double> successTime;  // game time it succeeded
  bool forceFailed    = false;        // the next run fails without Progress
  bool forceSucceeded = false;        // the next run succeeds without Progress

  Companion& self() const { return autonomy.self; }
  bool registered() const { return m_registered; }
  bool isAPassive() const { return m_isAPassive; }
  bool isARequirement() const { return m_isARequirement; }
  bool failed() const { return failTime.has_value(); }
  bool succeeded() const { return successTime.has_value(); }
  bool finished() const { return failed() || succeeded() || forceFailed || forceSucceeded; }
  int  requirementCount() const { return int(m_requirements.size()); }
  int  passiveCount() const { return int(m_passives.size()); }
  Task* GetRequirement(int index) const { return m_requirements.at(size_t(index)).get(); }
  Task* GetPassive(int index) const { return m_passives.at(size_t(index)).get(); }

  // None: running; true: succeeded; false: failed.
  virtual std::optional<bool> Progress() = 0;

  // [Tree] the refusals log and leave the tree as it was.
  void AddRequirement(const TaskPtr& requirement);
  void PrependRequirement(const TaskPtr& requirement);
  void RemoveRequirement(const TaskPtr& requirement);
  void AddPassive(const TaskPtr& passive);
  void RemovePassive(const TaskPtr& passive);
  // Every requirement, then every passive, recursively; then onRemovedFromQueue.
  void RemovedFromQueue();
  // onReset, then the result times and both force flags are cleared.
  void Reset();
  void FlagForSuccess();
  void FlagForFailure() { forceFailed = true; }

private:
  friend class Autonomy;
  bool EligibleAsChild(const Task* candidate) const;
  bool IsAncestorOrSelf(const Task* candidate) const;
  void Register();
  void Unregister();
  void DetachRelays();
  void Unhook();  // unregistered with its passives, no callbacks
  void InternalSuccess();
  void InternalFail();

  std::vector<TaskPtr> m_requirements;
  std::vector<TaskPtr> m_passives;
  Task*                m_parent         = nullptr;  // the task whose requirement or passive it is
  bool                 m_registered     = false;
  bool                 m_isAPassive     = false;
  bool                 m_isARequirement = false;
};

}  // namespace quom
