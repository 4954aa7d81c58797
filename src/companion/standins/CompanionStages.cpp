// Stand-ins for the stages of the companion that other parts of her fill in: appearance and
// voice. Each runs at its place in her creation order, physics step
// or event dispatch and says once per process that it is a stand-in; when a part lands, its
// owner moves the definitions below into the part's own file.
//
// The behaviours' own event targets are here too, until the behaviours exist.
#include <array>
#include <string>

#include "companion/Companion.h"
#include "companion/standins/CompanionStages.h"
#include "engine/core/Log.h"

namespace quom {

namespace {

enum Stage : size_t { OUTFIT, VOICE, kStages };
std::array<bool, kStages> s_stageLogged{};
std::array<bool, 64>      s_eventLogged{};

void Once(Stage stage, const char* what) {
  if (s_stageLogged[stage]) return;
  s_stageLogged[stage] = true;
  engine::Log(std::string("[Companion stand-in] ") + what);
}

}  // namespace

void CompanionStageStandIns::Reset() {
  s_stageLogged.fill(false);
  s_eventLogged.fill(false);
}

// [SECTION] Appearance and voice
void Companion::InitOutfit() { Once(OUTFIT, "no outfit is bound to her body yet"); }
void Companion::Speak(int32_t voiceLine, bool bindToAnimation) {
  Once(VOICE, "she does not speak yet");
  (void)voiceLine;
  (void)bindToAnimation;
}
void Companion::SpeakAtRandomIntervals(int32_t, float, float) { Once(VOICE, "she does not speak yet"); }
void Companion::StopSpeaking() {}
void Companion::PlayClapSound() { Once(VOICE, "she does not speak yet"); }


// [SECTION] Behaviours' event targets
void Companion::DispatchStandInEvent(AnimationEventName id) {
  const size_t i = size_t(int32_t(id));
  if (i >= s_eventLogged.size() || s_eventLogged[i]) return;
  s_eventLogged[i] = true;
  engine::Log("[Companion stand-in] " + std::string(engine::EnumName(id)) + " reaches no behaviour yet");
}

}  // namespace quom
