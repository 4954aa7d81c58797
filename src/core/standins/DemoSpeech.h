#pragma once
// Stand-in for the companion's confused speech animation until her task system lands: at a
// set time it shows a symbol in her speech bubble, as the task does when its animation begins,
// and logs when the bubble pops up and when it has faded away. It plays no animation.

#include "companion/look/SpeechBubble.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace quom {

class Companion;

class DemoSpeech : public engine::Component {
public:
  // [Content]
  engine::Ref<Companion> m_companion;
  SpeechBubble           m_symbol = SpeechBubble::INTERROGATION;
  float                  m_time   = 2;  // game seconds since the scene started

  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

private:
  enum class Phase { WAITING, SHOWN, DONE };
  Phase m_phase = Phase::WAITING;
};

}  // namespace quom
