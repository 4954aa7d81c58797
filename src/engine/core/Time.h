#pragma once
// Game clock. The frame loop writes it; tests step it by hand through World::StepFrame.

#include <cstdint>

namespace engine {

namespace detail {
// Clocks are doubles: a float sum of frame times drifts (-2 % after 7 M frames) and past about
// 65,000 s a 1 ms frame no longer moves it. Lengths of one step stay float.
struct TimeState {
  double   time              = 0;
  float    deltaTime         = 0;
  float    fixedDeltaTime    = 0.02f;
  double   fixedTime         = 0;
  double   unscaledTime      = 0;
  float    unscaledDeltaTime = 0;
  float    timeScale         = 1;
  float    maximumDeltaTime  = 0.1f;
  uint64_t frameCount        = 0;
  uint64_t physicsStepCount  = 0;
  bool     inFixedTimeStep   = false;
  double   accumulator       = 0;
};
}  // namespace detail

class Time {
public:
  static double   time() { return s.time; }                  // game seconds since the world started
  static float    deltaTime() { return s.deltaTime; }        // the step length inside a physics step
  static float    fixedDeltaTime() { return s.fixedDeltaTime; }
  static void     SetFixedDeltaTime(float seconds);          // > 0; default 0.02
  static double   fixedTime() { return s.fixedTime; }
  static double   unscaledTime() { return s.unscaledTime; }
  static float    unscaledDeltaTime() { return s.unscaledDeltaTime; }
  static float    timeScale() { return s.timeScale; }
  static void     SetTimeScale(float scale);                 // >= 0
  static float    maximumDeltaTime() { return s.maximumDeltaTime; }  // catch-up cap per frame
  static double   realtimeSinceStartup();                    // wall clock
  static uint64_t frameCount() { return s.frameCount; }
  static uint64_t physicsStepCount() { return s.physicsStepCount; }
  static bool     inFixedTimeStep() { return s.inFixedTimeStep; }
  // A device paces the frames itself (a headset's runtime waits for its display in the input
  // phase): the main loop then adds no waiting of its own.
  static void     SetFramesPacedByDevice(bool paced) { s_pacedByDevice = paced; }
  static bool     framesPacedByDevice() { return s_pacedByDevice; }

private:
  friend class World;
  using State = detail::TimeState;
  inline static State s;
  inline static bool  s_pacedByDevice = false;
};

}  // namespace engine
