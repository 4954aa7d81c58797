#pragma once
// The symbols a companion's speech bubble can show; the value indexes the director's textures.

#include <cstdint>

#include "engine/core/Enum.h"

namespace quom {

#define QUOM_SPEECH_BUBBLE_LIST(X) X(EXCLAMATION, 0) X(INTERROGATION, 1) X(FULL, 2)
ENGINE_ENUM(SpeechBubble, int32_t, QUOM_SPEECH_BUBBLE_LIST)
#undef QUOM_SPEECH_BUBBLE_LIST

inline constexpr int kSpeechBubbleCount = 3;

}  // namespace quom
