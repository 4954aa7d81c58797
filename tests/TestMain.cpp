// Test entry point: every suite runs without a sound card or display, on the source content.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Random.h"

namespace {
// Every test starts from the random stream a fresh process has (the seed in Random.cpp), so a
// whole program run in one process draws what each test draws when run alone.
struct FreshRandomStream : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { engine::Random::InitState(5489u); }
};
}  // namespace

int main(int argc, char** argv) {
  setenv("QUOM_CONTENT", QUOM_SOURCE_DIR "/content", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Few rasteriser threads: suites run in parallel, and the leak checker's thread stop has
  // been seen to crash with the software GL driver's full thread pool.
  setenv("LP_NUM_THREADS", "2", 0);
  // No shader disk cache: parallel suites shared one in the home folder, and the leak checker's
  // thread stop crashed on its writer thread.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRandomStream);
  return RUN_ALL_TESTS();
}
