// Performance sampler: one sample per second of the (fake) clock, six frame-rate buckets.
#include "FoundationsTestKit.h"

#include "core/foundations/Performance.h"

namespace quom::test {
namespace {

double g_now = 0;
double FakeClock() { return g_now; }

class PerformanceTest : public FoundationsTest {
protected:
  void SetUp() override {
    FoundationsTest::SetUp();
    g_now = 100.0;  // the stopwatch starts at first use, not at zero
    Performance::SetClock(&FakeClock);
  }
  // n frames spread over one second; the last one lands on the second's end.
  void RunSecond(int n) {
    const double start = g_now;
    for (int i = 1; i <= n; ++i) {
      g_now = start + double(i) / n;
      Performance::Frame();
    }
  }
};

TEST_F(PerformanceTest, EachSampleFilesItsSecondIntoABucket) {
  Performance::Frame();  // first use at 100.0 starts the stopwatch and counts a frame
  RunSecond(119);
  EXPECT_EQ(Performance::FrameCountLastSecond, 120);
  RunSecond(45);
  EXPECT_EQ(Performance::FrameCountLastSecond, 45);
  EXPECT_EQ(Performance::FramerateCategory(), 2);
  EXPECT_EQ(Performance::CategorizedFrameCount(), (std::array<int32_t, 6>{0, 0, 1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(Performance::GetFrameFraction(2), 0.5f);
  EXPECT_FLOAT_EQ(Performance::GetFrameFraction(5), 0.5f);
  EXPECT_FLOAT_EQ(Performance::GetFrameFraction(0), 0.0f);
  EXPECT_EQ(Performance::GetFrameCount(5), 1);
  EXPECT_GT(Performance::MemoryUsage, 0);  // resident memory of this process
  EXPECT_EQ(Performance::GarbageCollections, 0);
}

TEST_F(PerformanceTest, NothingIsSampledBeforeTheFirstSecond) {
  for (int i = 0; i < 50; ++i) {
    g_now = 100.0 + i * 0.019;
    Performance::Frame();
  }
  EXPECT_EQ(Performance::frames, 50);
  EXPECT_EQ(Performance::FrameCountLastSecond, 0);
  EXPECT_EQ(Performance::AvgFrameTimeLastSecond(), 0.0f);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Performance::GetFrameFraction(c), 0.0f);
}

TEST_F(PerformanceTest, ALongSecondCountsAllItsFramesUnscaled) {
  Performance::Frame();
  g_now += 1.2;  // one hitch: 1.2 s since the stopwatch started
  Performance::Frame();
  EXPECT_EQ(Performance::FrameCountLastSecond, 2);
  EXPECT_EQ(Performance::frames, 0);
  Performance::Frame();
  EXPECT_EQ(Performance::frames, 1);  // the stopwatch restarted at the sample
}

TEST_F(PerformanceTest, SixCategoriesAgainstTheTargetOf60) {
  struct Case { int frames, category; };
  const Case cases[] = {{0, 0},  {14, 0}, {15, 1}, {29, 1}, {30, 2}, {49, 2}, {50, 3},
                        {60, 3}, {69, 3}, {70, 4}, {89, 4}, {90, 5}, {500, 5}};
  for (const Case& c : cases) EXPECT_EQ(Performance::CategorizeFrameRate(c.frames), c.category) << c.frames;
  Performance::FrameCountLastSecond = 60;
  EXPECT_NEAR(Performance::AvgFrameTimeLastSecond(), 16.6667f, 1e-3f);
  EXPECT_EQ(Performance::GetFrameCount(-1), 0);
  EXPECT_EQ(Performance::GetFrameFraction(6), 0.0f);
}

}  // namespace
}  // namespace quom::test
