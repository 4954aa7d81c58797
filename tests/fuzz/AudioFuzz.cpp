// WAV and Ogg Vorbis clips.
#include "FuzzSupport.h"
#include "engine/audio/Audio.h"

QUOM_FUZZ_TARGET(audio) {
  quom::fuzz::Setup();
  (void)engine::AudioClip::FromMemory("fuzz", data, size, "fuzz");
  return 0;
}
