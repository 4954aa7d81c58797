// The animation clip reader (content/animation/clips).
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "engine/animation/AnimationClip.h"

QUOM_FUZZ_TARGET(clip) {
  quom::fuzz::Setup();
  engine::Json json;
  if (!quom::fuzz::ParseJson(data, size, json)) return 0;
  std::string error;
  auto clip = engine::AnimationClip::FromJson(json, error);
  if (!clip) return 0;
  // What a read clip promises: every curve samples anywhere in and around the clip.
  for (float t : {-1.0f, 0.0f, clip->length() * 0.37f, clip->length(), clip->length() * 2}) {
    for (const engine::BoneCurve& b : clip->bones) {
      if (!b.rotations.empty()) (void)b.SampleRotation(t);
      if (!b.positions.empty()) (void)b.SamplePosition(t);
      (void)b.boneName();
    }
    for (const engine::ShapeCurve& s : clip->shapes) (void)s.Sample(t);
  }
  return 0;
}
