/*
 * Counts rendered frames against a clock and turns the count into a sample once at least one
 * second has passed. Frame() drives the work: it calls OneSecond(), which stores the frame count
 * and the memory reading and then files the rate into a histogram through UpdateFrameBuckets().
 * The getters read what the latest sample left behind, so their values stay the same between
 * samples. All state is static and shared by every caller.
 */
#include "core/foundations/Performance.h"

#include <cstdio>
#include <unistd.h>

#include "engine/core/Time.h"

namespace quom {

namespace {
double RealClock() { return engine::Time::realtimeSinceStartup(); }
}  // namespace

void Performance::SetClock(Clock clock) {
  s_clock   = clock;
  s_started = false;  // the stopwatch restarts on the next frame with the new clock
}

double Performance::Now() { return s_clock ? s_clock() : RealClock(); }

// Also drops a fake clock and puts the target rate back to 60, so set both again after this call,
// not before.
void Performance::Reset() {
  frames               = 0;
  FrameCountLastSecond = 0;
  MemoryUsage          = 0;
  GarbageCollections   = 0;
  frameBuckets.fill(0);
  frameBucketFractions.fill(0.0f);
  TargetFrameRate = 60;
  s_clock         = nullptr;
  s_started       = false;
  s_stopwatchAt   = 0;
}

void Performance::Frame() {
  const double now = Now();
  if (!s_started) {  // the stopwatch starts with the first use
    s_started     = true;
    s_stopwatchAt = now;
  }
  ++frames;
  const double elapsed = now - s_stopwatchAt;
  if (elapsed >= 1.0) {
    OneSecond(elapsed);
    // Restarts from now instead of adding 1, so a stall of 3.5 s gives one sample, not three.
    s_stopwatchAt = now;
  }
}

void Performance::OneSecond(double /*timelapse*/) {
  FrameCountLastSecond = frames;
  frames               = 0;
  MemoryUsage          = SampleMemoryUsage();
  UpdateFrameBuckets();
}

void Performance::UpdateFrameBuckets() {
  // The category comes from FrameCountLastSecond, so OneSecond() must store the new count before
  // this runs.
  ++frameBuckets[static_cast<size_t>(FramerateCategory())];
  double total = 0;
  for (int32_t b : frameBuckets) total += b;
  for (size_t i = 0; i < frameBuckets.size(); ++i)
    frameBucketFractions[i] = total > 0 ? static_cast<float>(frameBuckets[i] / total) : 0.0f;
}

int Performance::CategorizeFrameRate(int32_t n) {
  const int32_t t = TargetFrameRate;
  // With a target of 60 the bounds are 15, 30, 50, 70 and 90, so 55 frames give category 3.
  if (n < t / 4) return 0;
  if (n < t / 2) return 1;
  if (n < t - 10) return 2;
  if (n < t + 10) return 3;
  if (n < t + 30) return 4;
  return 5;
}

float Performance::AvgFrameTimeLastSecond() {
  if (FrameCountLastSecond == 0) return 0.0f;
  return 1000.0f / static_cast<float>(FrameCountLastSecond);
}

int32_t Performance::GetFrameCount(int category) {
  if (category < 0 || category >= kCategoryCount) return 0;
  return frameBuckets[static_cast<size_t>(category)];
}

float Performance::GetFrameFraction(int category) {
  if (category < 0 || category >= kCategoryCount) return 0.0f;
  return frameBucketFractions[static_cast<size_t>(category)];
}

int32_t Performance::SampleMemoryUsage() {
  // Resident set from /proc: pages in use by the process, not what the allocator holds free.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long sizePages = 0, residentPages = 0;
  const int read = std::fscanf(f, "%lld %lld", &sizePages, &residentPages);
  std::fclose(f);
  if (read != 2 || residentPages < 0) return 0;
  const long long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // The product is formed in 64 bits: 51200 pages of 4096 bytes are 209715200 bytes, or 200 MiB.
  return static_cast<int32_t>((residentPages * pageSize) / (1024LL * 1024LL));
}

}  // namespace quom
