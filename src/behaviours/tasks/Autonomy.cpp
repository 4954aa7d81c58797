// The task tree.
//
// [SECTION] Queue
// [SECTION] Validation
// [SECTION] Registration
// [SECTION] Tree operations
#include "behaviours/tasks/Autonomy.h"

#include <algorithm>
#include <stdexcept>

#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace quom {

namespace {
// Lists are walked over a copy: a callback may add or remove entries on the way.
std::vector<Autonomy::TaskPtr> Snapshot(const std::vector<Autonomy::TaskPtr>& list) { return list; }

}  // namespace

// The validation pass walks its copies on the tree's own stack: nested walks stack up behind
// each other and give their room back, so once a tree stands a pass allocates nothing.
class Autonomy::ListWalk {
public:
  ListWalk(std::vector<TaskPtr>& stack, const std::vector<TaskPtr>& list) : m_stack(stack), m_base(stack.size()) {
    stack.insert(stack.end(), list.begin(), list.end());
    m_end = stack.size();
  }
  ~ListWalk() { m_stack.resize(m_base); }
  ListWalk(const ListWalk&)            = delete;
  ListWalk& operator=(const ListWalk&) = delete;
  size_t size() const { return m_end - m_base; }
  // The task stays alive while the walk holds its entry; the entry itself may move.
  Task& operator[](size_t i) const { return *m_stack[m_base + i]; }

private:
  std::vector<TaskPtr>& m_stack;
  size_t                m_base, m_end;
};

// [SECTION] Queue

// Her end unhooked the task in progress already; a tree torn down without it unhooks quietly,
// since her other parts may be gone.
Autonomy::~Autonomy() {
  if (Task* task = m_inProgress.get()) task->Unhook();
}

void Autonomy::SetAutonomy(const TaskPtr& task) {
  if (!task) {
    engine::LogError("[Autonomy] Task is null!");
    return;
  }
  const std::deque<TaskPtr> leaving = m_queue;
  for (const TaskPtr& t : leaving) t->RemovedFromQueue();
  m_queue.clear();
  m_queue.push_back(task);
}

void Autonomy::Interrupt(const TaskPtr& task) {
  if (!task) {
    engine::LogError("[Autonomy] Task is null!");
    return;
  }
  const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                  [&](const TaskPtr& t) { return !t->finished() && t->name == task->name; });
  if (queued) return;
  m_queue.push_front(task);
  UnregisterInProgress();
}

void Autonomy::RemoveFromQueue(const std::string& name) {
  auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const TaskPtr& t) { return t->name == name; });
  if (it == m_queue.end()) return;
  const TaskPtr task = *it;
  m_queue.erase(it);
  task->RemovedFromQueue();
}

void Autonomy::UnregisterInProgress() {
  // Cleared first: a callback of the unregistration may register again.
  const TaskPtr task = std::move(m_inProgress);
  m_inProgress.reset();
  if (task) task->Unregister();
}

// [SECTION] Validation

void Autonomy::Progress() {
  hintBreakValidation = false;
  if (m_queue.empty()) {
    // A task hooked when its root left the queue is let go now.
    UnregisterInProgress();
    return;
  }
  // Held for the whole pass: the root's own callbacks commonly replace the queue.
  const TaskPtr root = m_queue.front();
  const std::optional<bool> r = ValidateHierarchy(*root);
  if (r.has_value()) {
    // By identity and only while still queued: a root replaced or pushed back by its own
    // callbacks must not take the new root with it or leave twice.
    auto it = std::find(m_queue.begin(), m_queue.end(), root);
    if (it != m_queue.end()) {
      m_queue.erase(it);
      root->RemovedFromQueue();
    }
    UnregisterInProgress();
  } else if (hintBreakValidation) {
    UnregisterInProgress();
  }
}

std::optional<bool> Autonomy::ValidateHierarchy(Task& task) {
  const ListWalk requirements(m_walk, task.m_requirements);
  for (size_t i = 0; i < requirements.size(); ++i) {
    Task& requirement = requirements[i];
    if (requirement.m_parent != &task || !requirement.m_isARequirement) continue;  // removed on the way
    const std::optional<bool> r = ValidateHierarchy(requirement);
    if (hintBreakValidation || !r.has_value()) return std::nullopt;
    // The task fails as a whole; only the failed requirement's own failure handling ran.
    if (!*r) return false;
  }
  const std::optional<bool> r = RunAsRequirement(task);
  if (hintBreakValidation) return std::nullopt;
  if (!r.has_value()) RegisterInProgress(task);
  return r;
}

std::optional<bool> Autonomy::RunAsRequirement(Task& task) {
  // The task may leave every list from its own callbacks: it lives to the end of its run.
  const TaskPtr keep = task.shared_from_this();
  std::optional<bool> r;
  if (task.forceFailed) r = false;
  else if (task.forceSucceeded) r = true;
  else r = task.Progress();
  if (r.has_value()) {
    if (*r) task.InternalSuccess();
    else task.InternalFail();
  }
  const ListWalk passives(m_walk, task.m_passives);
  for (size_t i = 0; i < passives.size(); ++i)
    if (Task& passive = passives[i]; passive.m_parent == &task && passive.m_isAPassive) RunAsPassive(passive);
  return r;
}

void Autonomy::RunAsPassive(Task& passive) {
  const TaskPtr keep = passive.shared_from_this();
  const std::optional<bool> r = passive.Progress();  // the force flags are not asked
  const ListWalk passives(m_walk, passive.m_passives);
  for (size_t i = 0; i < passives.size(); ++i)
    if (Task& p = passives[i]; p.m_parent == &passive && p.m_isAPassive) RunAsPassive(p);
  if (!r.has_value()) return;
  if (*r) passive.InternalSuccess();
  else passive.InternalFail();
}

void Autonomy::RegisterInProgress(Task& task) {
  if (m_inProgress.get() == &task) return;
  UnregisterInProgress();
  task.Register();
  m_inProgress = task.shared_from_this();
}

// [SECTION] Registration

Autonomy::Task::Task(Autonomy* autonomy, std::string name)
    : name(std::move(name)), autonomy(autonomy ? *autonomy : throw std::invalid_argument("[AUTONOMY] Null autonomy parent!")) {}

namespace {
enum Relay : uintptr_t { ANIMATION_CHANGE = 1, FIXED_UPDATE, UPDATE, LATE_UPDATE, COLLISION, TRIGGER, MODIFY_ANIMATION };
}  // namespace

Autonomy::Task::~Task() {
  // Unhooked by now in every ordinary course (her tree unhooks at its end); never left listed.
  if (m_registered) DetachRelays();
}

void Autonomy::Task::DetachRelays() {
  Companion& her = self();
  auto key = [this](Relay r) { return engine::CallbackKey::Tag(this, r); };
  her.onAnimationChange.Remove(key(ANIMATION_CHANGE));
  her.onFixedUpdate.Remove(key(FIXED_UPDATE));
  her.onUpdate.Remove(key(UPDATE));
  her.onLateUpdate.Remove(key(LATE_UPDATE));
  her.onCharacterCollisionEnter.Remove(key(COLLISION));
  her.onCharacterTriggerEnter.Remove(key(TRIGGER));
  her.RemoveModifyAnimationCallback(key(MODIFY_ANIMATION));
}

void Autonomy::Task::Register() {
  if (m_registered) return;
  Companion& her = self();
  // Each relay holds the task weakly and asks whether it is still hooked: the chains walk a
  // snapshot, so an entry may be reached after its task was unhooked or freed in the same walk.
  const std::weak_ptr<Task> weak = weak_from_this();
  auto key = [this](Relay r) { return engine::CallbackKey::Tag(this, r); };
  auto live = [weak]() -> std::shared_ptr<Task> {
    std::shared_ptr<Task> t = weak.lock();
    return t && t->m_registered ? t : nullptr;
  };
  her.onAnimationChange.Add(key(ANIMATION_CHANGE), [live](Animation a, Animation b) {
    if (auto t = live(); t && t->onAnimationChange.HasListeners()) t->onAnimationChange.Invoke(a, b);
  });
  her.onFixedUpdate.Add(key(FIXED_UPDATE), [live] {
    if (auto t = live(); t && t->onFixedUpdate.HasListeners()) t->onFixedUpdate.Invoke();
  });
  her.onUpdate.Add(key(UPDATE), [live] {
    if (auto t = live(); t && t->onUpdate.HasListeners()) t->onUpdate.Invoke();
  });
  her.onLateUpdate.Add(key(LATE_UPDATE), [live] {
    if (auto t = live(); t && t->onLateUpdate.HasListeners()) t->onLateUpdate.Invoke();
  });
  her.onCharacterCollisionEnter.Add(key(COLLISION), [live](CharacterCollisionCallback* c, const engine::Collision& k) {
    if (auto t = live(); t && t->onCharacterCollisionEnter.HasListeners()) t->onCharacterCollisionEnter.Invoke(c, k);
  });
  her.onCharacterTriggerEnter.Add(key(TRIGGER), [live](CharacterTriggerCallback* c, engine::Collider* k) {
    if (auto t = live(); t && t->onCharacterTriggerEnter.HasListeners()) t->onCharacterTriggerEnter.Invoke(c, k);
  });
  her.AddModifyAnimationCallback(key(MODIFY_ANIMATION), [live] {
    if (auto t = live(); t && t->onModifyAnimation.HasListeners()) t->onModifyAnimation.Invoke();
  });
  m_registered = true;
  for (const TaskPtr& p : Snapshot(m_passives))
    if (p->m_parent == this && p->m_isAPassive) p->Register();
  failTime.reset();
  successTime.reset();
  onRegistered.Invoke();
  engine::Log("Registered " + name + "  " + her.gameObject()->name());
}

void Autonomy::Task::Unregister() {
  if (!m_registered) return;
  DetachRelays();
  m_registered = false;
  for (const TaskPtr& p : Snapshot(m_passives)) p->Unregister();
  onUnregistered.Invoke();
  engine::Log("Unregistered " + name);
}

void Autonomy::Task::Unhook() {
  if (!m_registered) return;
  DetachRelays();
  m_registered = false;
  for (const TaskPtr& p : m_passives) p->Unhook();
}

void Autonomy::Task::InternalSuccess() {
  if (successTime.has_value()) return;
  successTime = double(engine::Time::time());
  onSuccess.Invoke();
}

void Autonomy::Task::InternalFail() {
  if (failTime.has_value()) return;
  failTime = double(engine::Time::time());
  onFail.Invoke();
}

// [SECTION] Tree operations

bool Autonomy::Task::IsAncestorOrSelf(const Task* candidate) const {
  for (const Task* t = this; t; t = t->m_parent)
    if (t == candidate) return true;
  return false;
}

// An ancestor as a child would make the tree a cycle that validation never leaves.
bool Autonomy::Task::EligibleAsChild(const Task* candidate) const {
  return candidate && !candidate->m_isAPassive && !candidate->m_isARequirement && !IsAncestorOrSelf(candidate);
}

void Autonomy::Task::AddRequirement(const TaskPtr& requirement) {
  if (!EligibleAsChild(requirement.get())) {
    engine::LogError("[Task] Task not eligible for requirement");
    return;
  }
  // A passive's requirements are never validated.
  if (m_isAPassive) engine::LogError("[Task] SHOULD NOT ADD " + requirement->name + " INTO PASSIVE AS REQUIREMENT");
  requirement->m_isARequirement = true;
  requirement->m_parent         = this;
  m_requirements.push_back(requirement);
}

void Autonomy::Task::PrependRequirement(const TaskPtr& requirement) {
  if (!EligibleAsChild(requirement.get())) {
    engine::LogError("[Task] Task not eligible for requirement");
    return;
  }
  requirement->m_isARequirement = true;
  requirement->m_parent         = this;
  m_requirements.insert(m_requirements.begin(), requirement);
}

void Autonomy::Task::RemoveRequirement(const TaskPtr& requirement) {
  if (!requirement || !requirement->m_isARequirement) {
    engine::LogError("[Task] Task not a requirement");
    return;
  }
  auto it = std::find(m_requirements.begin(), m_requirements.end(), requirement);
  if (it == m_requirements.end()) {
    engine::LogError("[Task] Requirement not found");
    return;
  }
  m_requirements.erase(it);
  requirement->m_isARequirement = false;
  requirement->m_parent         = nullptr;
  requirement->RemovedFromQueue();
}

void Autonomy::Task::AddPassive(const TaskPtr& passive) {
  if (!EligibleAsChild(passive.get()) || passive->m_registered) {
    engine::LogError("[Task] Task already registered");
    return;
  }
  m_passives.push_back(passive);
  passive->m_isAPassive = true;
  passive->m_parent     = this;
  if (m_registered) passive->Register();
}

void Autonomy::Task::RemovePassive(const TaskPtr& passive) {
  if (!passive || !passive->m_isAPassive) {
    engine::LogError("[Task] Task not a passive");
    return;
  }
  auto it = std::find(m_passives.begin(), m_passives.end(), passive);
  if (it == m_passives.end()) {
    engine::LogError("[Task] Passive not found");
    return;
  }
  passive->m_isAPassive = false;
  passive->m_parent     = nullptr;
  m_passives.erase(it);
  passive->Unregister();
  passive->RemovedFromQueue();
}

void Autonomy::Task::RemovedFromQueue() {
  const TaskPtr keep = shared_from_this();
  for (const TaskPtr& r : Snapshot(m_requirements)) r->RemovedFromQueue();
  for (const TaskPtr& p : Snapshot(m_passives)) p->RemovedFromQueue();
  onRemovedFromQueue.Invoke();
}

void Autonomy::Task::Reset() {
  onReset.Invoke();
  failTime.reset();
  successTime.reset();
  forceFailed    = false;
  forceSucceeded = false;
}

void Autonomy::Task::FlagForSuccess() {
  if (forceSucceeded) return;
  forceSucceeded = true;
  onFlagForSuccess.Invoke();
}

}  // namespace quom
