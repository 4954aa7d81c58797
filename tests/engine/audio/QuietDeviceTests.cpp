// Runs in its own executable: the device library reads its backend list once per process.
// The search goes through the system's sound layer first (which, on a machine without a
// sound card, has plenty to say) and ends on the null device.

#include <gtest/gtest.h>

#include <cstdlib>

#include "StderrCapture.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

using namespace engine;

TEST(AudioDeviceSearch, PrintsNothingOfTheSoundLibrarysOwn) {
  ::setenv("ALSOFT_DRIVERS", "alsa,null", 1);
  ::unsetenv("ALSOFT_LOGLEVEL");
  SetLogEcho(false);
  AudioSystem::SetDeviceDisabled(false);
  quom::test::StderrCapture err;
  {
    World world;
    world.GetOrCreateSystem<AudioSystem>().EnsureDevice();
  }
  EXPECT_EQ(err.text(), "");
}
