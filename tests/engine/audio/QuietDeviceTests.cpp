// Runs in its own executable: the device library reads its backend list once per process.
// The search goes through the system's sound layer first (which, on a machine without a
// sound card, has plenty to say) and ends on the null device.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

using namespace engine;

TEST(AudioDeviceSearch, PrintsNothingOfTheSoundLibrarysOwn) {
  ::setenv("ALSOFT_DRIVERS", "alsa,null", 1);
  ::unsetenv("ALSOFT_LOGLEVEL");
  SetLogEcho(false);
  AudioSystem::SetDeviceDisabled(false);

  // Everything the process writes to stderr meanwhile lands in a file.
  char path[] = "/tmp/quom_stderr_XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(file, 2);
  {
    World world;
    world.GetOrCreateSystem<AudioSystem>().EnsureDevice();
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path);
  EXPECT_EQ(text.str(), "");
}
