#pragma once
// Stand-in for the player's reflection refresher: it keeps the values the quality settings
// give it until the reflection probe exists.

#include "engine/core/Component.h"

namespace quom {

class RealtimeReflectionController : public engine::Component {
public:
  float refreshTimeout  = 0;  // seconds
  float longestTimeout  = 0;  // seconds
  int   probeResolution = 64; // pixels per face
};

}  // namespace quom
