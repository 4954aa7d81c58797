/*
 * Each task here answers when polled through Progress. The two timers note a start at registration
 * and share TimerProgress, differing only in the clock they read. The idle wait also acts on her,
 * repeating its request at each poll until an idle plays.
 */
#include "behaviours/tasks/AutonomyWaits.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "engine/core/Time.h"

namespace quom {

namespace {
// Past `duration` since `started`: none while not, else true, restarting a looping timer.
std::optional<bool> TimerProgress(Autonomy::Task& task, double now, double& started, float duration, bool loop) {
  // The comparison is strict: started at 10 with duration 5, it still runs at 15 and succeeds just
  // after.
  if (!(now - started > double(duration))) return std::nullopt;  // +infinity before registration
  if (loop) {
    // Restarts from the polling time, so lateness adds up: polled at 15.1 instead of 15, the next
    // period ends after 20.1.
    started = now;
    task.Reset();
  }
  return true;
}
}  // namespace

AutonomyEmpty::AutonomyEmpty(Autonomy* autonomy, std::string name, ProgressCallback onProgress)
    : Task(autonomy, std::move(name)), onProgress(std::move(onProgress)) {}

// Calling an empty std::function would throw, hence the test.
std::optional<bool> AutonomyEmpty::Progress() { return onProgress ? onProgress() : std::nullopt; }

AutonomyWait::AutonomyWait(Autonomy* autonomy, std::string name, float duration)
    : Task(autonomy, std::move(name)), duration(duration) {
  onRegistered.Add([this] { timeStarted = double(engine::Time::time()); });
}

std::optional<bool> AutonomyWait::Progress() {
  return TimerProgress(*this, double(engine::Time::time()), timeStarted, duration, loop);
}

AutonomyWaitDayCycle::AutonomyWaitDayCycle(Autonomy* autonomy, std::string name, float duration)
    : Task(autonomy, std::move(name)), duration(duration) {
  onRegistered.Add([this] { dayCycleStarted = WorldTime(); });
}

double AutonomyWaitDayCycle::WorldTime() {
  const GameSettings* settings = GameDirector::settings.Get();
  return settings ? double(settings->worldTime()) : 0.0;
}

// In double: at a large world time the float difference would lose the duration.
std::optional<bool> AutonomyWaitDayCycle::Progress() {
  return TimerProgress(*this, WorldTime(), dayCycleStarted, duration, loop);
}

AutonomyWaitForIdle::AutonomyWaitForIdle(Autonomy* autonomy, std::string name) : Task(autonomy, std::move(name)) {
  onRegistered.Add([this] {
    waiting = true;
    Reset();
  });
}

std::optional<bool> AutonomyWaitForIdle::Progress() {
  Companion& her = self();
  // Once an idle has been seen, later polls stay true even if she leaves it, until the next
  // registration.
  if (!waiting || her.IsCurrentAnimationIdle()) {
    waiting = false;
    return true;
  }
  // Must come before the request, since SetTargetAnimation refuses one whose priority is below the
  // pending one's.
  her.OverrideClearAnimationPriority(int32_t(Companion::Priority::NONE));
  const Companion::Animation idle = her.GetLastReturnableIdleAnimation();
  if (idle != Companion::Animation::NONE) her.SetTargetAnimation(idle);
  return std::nullopt;
}

}  // namespace quom
