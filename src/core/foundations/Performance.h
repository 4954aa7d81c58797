#pragma once
// Frame statistics sampled once per second of real time. The director calls Frame() first
// thing in every rendered frame; the developer overlay reads the results.

#include <array>
#include <cstdint>

namespace quom {

class Performance {
public:
  static constexpr int kCategoryCount = 6;

  static inline int32_t TargetFrameRate = 60;

  // Counts one frame; once the stopwatch shows at least 1 s, samples and restarts it.
  static void Frame();
  // Files the second that just ended. The elapsed time does not scale the count.
  static void OneSecond(double timelapse);
  static void UpdateFrameBuckets();

  // 0: < T/4, 1: < T/2, 2: < T-10, 3: < T+10, 4: < T+30, 5: otherwise (T = TargetFrameRate).
  static int CategorizeFrameRate(int32_t frameCount);
  static int FramerateCategory() { return CategorizeFrameRate(FrameCountLastSecond); }
  // Milliseconds per frame over the last sample; 0 before the first one.
  static float AvgFrameTimeLastSecond();

  static int32_t GetFrameCount(int category);     // 0 for a category outside 0..5
  static float   GetFrameFraction(int category);  // 0 for a category outside 0..5
  static const std::array<int32_t, kCategoryCount>& CategorizedFrameCount() { return frameBuckets; }

  // Resident memory in whole MiB, read from the process (0 where it cannot be read).
  static int32_t SampleMemoryUsage();

  // Real-time clock in seconds; tests swap it for a fake one.
  using Clock = double (*)();
  static void SetClock(Clock clock);
  // The clock's reading now (seconds since the app started, unless a fake clock is set).
  static double Now();

  // Back to the start-up state (tests; the game never resets the statistics).
  static void Reset();

  static inline int32_t frames               = 0;  // frames counted in the current second
  static inline int32_t FrameCountLastSecond = 0;  // frames of the last completed sample
  static inline int32_t MemoryUsage          = 0;  // MiB (1,048,576 bytes), rounded down
  // Collections of the youngest heap generation. The game has no collector: stays 0.
  static inline int32_t GarbageCollections   = 0;

  static inline std::array<int32_t, kCategoryCount> frameBuckets{};
  static inline std::array<float, kCategoryCount>   frameBucketFractions{};

private:
  static inline Clock  s_clock        = nullptr;
  static inline bool   s_started      = false;
  static inline double s_stopwatchAt  = 0;  // clock reading when the stopwatch last started
};

}  // namespace quom
