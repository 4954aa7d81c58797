/*
 * Runs coroutines as tasks that the scheduler resumes when their wait is over. Start runs a
 * routine at once, up to its first wait; the awaiter then records in the shared task what it waits
 * for and which frame of the nested chain, the leaf, to resume. Resume and ResumeFrameWaits pick
 * the due tasks and hand them to Run, which finishes those that ended or were stopped. Finished
 * tasks stay in the list until Reap or Clear drops them.
 */
#include "engine/core/Routine.h"

#include <algorithm>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

// [SECTION] Coroutine plumbing

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  // When a nested routine ends, control passes straight to its parent, which becomes the leaf
  // again. A root has no parent, so the no-op handle returns control to Run.
  promise_type& p = h.promise();
  if (p.continuation && p.task && !p.task->stopped) {
    p.task->leaf = p.continuation;
    return p.continuation;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("Routine: stopped by an exception: ") + e.what());
  } catch (...) {
    LogError("Routine: stopped by an exception");
  }
  // With the flag set, the final awaiter does not go on to the parent, and Run ends the whole
  // task.
  if (task) task->stopped = true;
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (m_handle) m_handle.destroy();
    m_handle   = o.m_handle;
    o.m_handle = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (m_handle) m_handle.destroy();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
  auto& task                   = parent.promise().task;
  child.promise().task         = task;
  child.promise().continuation = parent;
  if (task) task->leaf = child;
  return child;
}

void detail::WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  RoutineTask* task = h.promise().task.get();
  if (!task) return;
  task->leaf      = h;
  task->wait      = kind;
  task->predicate = std::move(predicate);
  task->stamp     = kind == WaitKind::PHYSICS_STEP ? Time::physicsStepCount() : Time::frameCount();
  if (kind == WaitKind::SECONDS) task->until = double(Time::time()) + seconds;
  else if (kind == WaitKind::UNSCALED_SECONDS) task->until = double(Time::unscaledTime()) + seconds;
}

// [SECTION] Handles

void RoutineScheduler::Finish(detail::RoutineTask& task) {
  // Allocated is asked, not Resolve, because a destroyed host still in memory must have its count
  // lowered, while a freed one must not be touched.
  if (!task.finished && task.host && ObjectTable::Allocated(task.hostSlot, task.hostGeneration)) --task.host->m_routines;
  task.finished = true;
  task.wait     = detail::WaitKind::DONE;
  task.predicate = nullptr;
  // The handles are cleared before the destroy, so code run by the unwinding frames finds a
  // finished task and cannot destroy it twice.
  if (task.root) {
    auto root = task.root;
    task.root = nullptr;
    task.leaf = nullptr;
    root.destroy();  // unwinds nested frames through their Routine objects
  }
}

void RoutineHandle::Stop() {
  if (!m_task || m_task->finished) return;
  m_task->stopped = true;
  // A routine that stops itself is still on the call stack, so its frame cannot be destroyed here;
  // Run finishes it once it suspends.
  if (!m_task->executing) RoutineScheduler::Finish(*m_task);
}

bool RoutineHandle::Running() const { return m_task && !m_task->finished && !m_task->stopped; }

// [SECTION] Scheduler

RoutineHandle RoutineScheduler::Start(Component* host, Routine routine) {
  auto h = routine.Release();
  if (!h) return {};
  auto task  = std::make_shared<detail::RoutineTask>();
  task->root = h;
  task->leaf = h;
  task->host = host;
  if (host) {
    task->hostSlot       = host->slot();
    task->hostGeneration = host->generation();
    ++host->m_routines;
  }
  h.promise().task = task;
  m_tasks.push_back(task);
  Run(*task);
  return RoutineHandle(task);
}

void RoutineScheduler::Run(detail::RoutineTask& task) {
  if (task.finished) return;
  if (task.host && !ObjectTable::Resolve(task.hostSlot, task.hostGeneration)) {
    Finish(task);
    return;
  }
  if (task.stopped) {
    Finish(task);
    return;
  }
  task.wait      = detail::WaitKind::NONE;
  task.predicate = nullptr;
  task.executing = true;
  task.leaf.resume();
  task.executing = false;
  if (task.stopped || !task.root || task.root.done()) Finish(task);
}

void RoutineScheduler::StopAll(const Component* host) {
  if (host && host->m_routines == 0) return;  // most components host none
  for (size_t i = 0; i < m_tasks.size(); ++i) {
    detail::RoutineTask* t = m_tasks[i].get();
    if (t->host == host && !t->finished) {
      t->stopped = true;
      if (!t->executing) Finish(*t);
    }
  }
}

void RoutineScheduler::Resume(detail::WaitKind kind) {
  // Routines started during the pass are appended past n and wait for a later one. Indexing stays
  // valid if that append reallocates the list.
  size_t n = m_tasks.size();
  for (size_t i = 0; i < n && i < m_tasks.size(); ++i) {
    detail::RoutineTask& t = *m_tasks[i];
    if (t.finished || t.wait != kind) continue;
    if (kind == detail::WaitKind::PHYSICS_STEP && Time::physicsStepCount() <= t.stamp) continue;
    // Equal counts pass here, so an end-of-frame wait can end in the frame it began.
    if (kind == detail::WaitKind::END_OF_FRAME && Time::frameCount() < t.stamp) continue;
    Run(t);
  }
  Reap();
}

void RoutineScheduler::ResumeFrameWaits() {
  size_t n = m_tasks.size();
  for (size_t i = 0; i < n && i < m_tasks.size(); ++i) {
    detail::RoutineTask& t = *m_tasks[i];
    if (t.finished) continue;
    bool due = false;
    switch (t.wait) {
      case detail::WaitKind::NEXT_FRAME: due = Time::frameCount() > t.stamp; break;
      // A wait of zero seconds still lasts until a later frame; the small margin absorbs rounding
      // in the sum.
      case detail::WaitKind::SECONDS: due = Time::frameCount() > t.stamp && double(Time::time()) >= t.until - 1e-9; break;
      case detail::WaitKind::UNSCALED_SECONDS:
        due = Time::frameCount() > t.stamp && double(Time::unscaledTime()) >= t.until - 1e-9;
        break;
      case detail::WaitKind::UNTIL: due = !t.predicate || t.predicate(); break;
      default: break;
    }
    if (due) Run(t);
  }
  Reap();
}

void RoutineScheduler::Reap() {
  m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [](const auto& t) { return t->finished; }),
                m_tasks.end());
}

void RoutineScheduler::Clear() {
  // The list is moved out first, so code run while frames are destroyed does not alter the one
  // being walked.
  auto tasks = std::move(m_tasks);
  m_tasks.clear();
  for (auto& t : tasks) {
    t->stopped = true;
    if (!t->executing) Finish(*t);
  }
}

}  // namespace engine
