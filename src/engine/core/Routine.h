#pragma once
// Routines: C++20 coroutines that run over several frames.
//
//   Routine Fade(Ref<Panel> panel) {
//     for (float t = 0; t < 1; t += Time::deltaTime()) {
//       if (!panel) co_return;        // read Refs again after every co_await
//       ...
//       co_await NextFrame();
//     }
//   }
//   RoutineHandle h = host->StartRoutine(Fade(panel));  // first step runs inside this call
//
// Waits: NextFrame(), EndOfFrame(), NextPhysicsStep(), Seconds(t), UnscaledSeconds(t),
// WaitUntil(predicate), another routine (co_await Child() runs it nested; co_await handle
// waits for a separately started one) and a PendingRequest.

#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

class Component;

namespace detail {

enum class WaitKind { NONE, NEXT_FRAME, END_OF_FRAME, PHYSICS_STEP, SECONDS, UNSCALED_SECONDS, UNTIL, DONE };

struct RoutineTask {
  std::coroutine_handle<> root;             // outermost frame; destroying it unwinds nested ones
  std::coroutine_handle<> leaf;             // frame to resume
  Component*              host = nullptr;   // checked through hostSlot/hostGeneration before use
  uint32_t                hostSlot = 0, hostGeneration = 0;
  WaitKind                wait     = WaitKind::NONE;
  uint64_t                stamp    = 0;     // frame or physics step count when the wait began
  double                  until    = 0;     // seconds target
  std::function<bool()>   predicate;
  bool                    executing = false;
  bool                    stopped   = false;
  bool                    finished  = false;
};

}  // namespace detail

class Routine {
public:
  struct promise_type {
    std::shared_ptr<detail::RoutineTask> task;
    std::coroutine_handle<>              continuation;  // parent frame when nested

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : m_handle(o.m_handle) { o.m_handle = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&)            = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return bool(m_handle); }

  // co_await Child(): runs the child now, nested; the parent goes on when it ends.
  struct NestedAwaiter {
    std::coroutine_handle<promise_type> child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() const noexcept {}
  };
  NestedAwaiter operator co_await() & noexcept { return {m_handle}; }
  NestedAwaiter operator co_await() && noexcept { return {m_handle}; }

private:
  friend class Component;
  friend class RoutineScheduler;
  explicit Routine(std::coroutine_handle<promise_type> h) : m_handle(h) {}
  std::coroutine_handle<promise_type> Release() { auto h = m_handle; m_handle = nullptr; return h; }
  std::coroutine_handle<promise_type> m_handle;
};

class RoutineHandle {
public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineTask> task) : m_task(std::move(task)) {}
  // Safe from inside the routine itself (it ends at its next wait) and on finished routines.
  void Stop();
  bool Running() const;
  bool valid() const { return bool(m_task); }
  const std::shared_ptr<detail::RoutineTask>& task() const { return m_task; }

private:
  std::shared_ptr<detail::RoutineTask> m_task;
};

// Something that completes later (a file, web or job request). Polled once a frame.
class PendingRequest {
public:
  virtual ~PendingRequest() = default;
  virtual bool IsDone() const = 0;
};

namespace detail {
struct WaitAwaiter {
  WaitKind              kind;
  double                seconds = 0;
  std::function<bool()> predicate;
  explicit WaitAwaiter(WaitKind k, double s = 0, std::function<bool()> p = {})
      : kind(k), seconds(s), predicate(std::move(p)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter NextFrame() { return detail::WaitAwaiter(detail::WaitKind::NEXT_FRAME); }
inline detail::WaitAwaiter EndOfFrame() { return detail::WaitAwaiter(detail::WaitKind::END_OF_FRAME); }
inline detail::WaitAwaiter NextPhysicsStep() { return detail::WaitAwaiter(detail::WaitKind::PHYSICS_STEP); }
inline detail::WaitAwaiter Seconds(double t) { return detail::WaitAwaiter(detail::WaitKind::SECONDS, t); }
inline detail::WaitAwaiter UnscaledSeconds(double t) { return detail::WaitAwaiter(detail::WaitKind::UNSCALED_SECONDS, t); }
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
  return detail::WaitAwaiter(detail::WaitKind::UNTIL, 0, std::move(predicate));
}
// The request must outlive the wait (keep it in the routine's frame or a shared_ptr).
inline detail::WaitAwaiter operator co_await(const PendingRequest& request) {
  const PendingRequest* r = &request;
  return detail::WaitAwaiter(detail::WaitKind::UNTIL, 0, [r] { return r->IsDone(); });
}
inline detail::WaitAwaiter operator co_await(const std::shared_ptr<PendingRequest>& request) {
  return detail::WaitAwaiter(detail::WaitKind::UNTIL, 0, [request] { return request->IsDone(); });
}
inline detail::WaitAwaiter operator co_await(const RoutineHandle& other) {
  auto task = other.task();
  return detail::WaitAwaiter(detail::WaitKind::UNTIL, 0, [task] { return !task || task->finished; });
}

}  // namespace engine
