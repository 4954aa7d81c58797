#pragma once
// Task kinds that decide when something may go on rather than move her: a task whose outcome
// a callback decides, waits in game time and in world time, and a wait until she plays an idle.
// Behaviours use them as roots, requirements and passives.

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"

namespace quom {

// The callback's answer; without one it runs until it is removed or flagged (a never-ending
// root that carries passives which do the work).
class AutonomyEmpty : public Autonomy::Task {
public:
  using ProgressCallback = std::function<std::optional<bool>()>;

  AutonomyEmpty(Autonomy* autonomy, std::string name, ProgressCallback onProgress = {});

  ProgressCallback onProgress;

  std::optional<bool> Progress() override;
};

// Succeeds once more than `duration` seconds of game time have passed since its registration;
// every registration starts the timer again. With `loop` the timer restarts at each success,
// so as a passive it succeeds once per period.
class AutonomyWait : public Autonomy::Task {
public:
  AutonomyWait(Autonomy* autonomy, std::string name, float duration);

  float  duration;
  double timeStarted = std::numeric_limits<double>::infinity();  // until the first registration
  bool   loop        = false;

  std::optional<bool> Progress() override;
};

// The same in world time (radians, 2 pi per in-game day), read from the game settings.
class AutonomyWaitDayCycle : public Autonomy::Task {
public:
  AutonomyWaitDayCycle(Autonomy* autonomy, std::string name, float duration);

  float  duration;
  double dayCycleStarted = std::numeric_limits<double>::infinity();
  bool   loop            = false;

  std::optional<bool> Progress() override;

  // The settings' world time; 0 without settings.
  static double WorldTime();
};

// Succeeds once she plays an idle; until then it clears her animation priorities and asks for
// the idle of her mood, so that request wins. Every registration starts it waiting again.
class AutonomyWaitForIdle : public Autonomy::Task {
public:
  AutonomyWaitForIdle(Autonomy* autonomy, std::string name);

  bool waiting = true;

  std::optional<bool> Progress() override;
};

}  // namespace quom
