// Stand-ins for the stages of the companion that other parts of her fill in: appearance and
// voice, hands, gaze and balance. Each runs at its place in her creation order, physics step
// or event dispatch and says once per process that it is a stand-in; when a part lands, its
// owner moves the definitions below into the part's own file.
//
// The behaviours' own event targets are here too, until the behaviours exist.
#include <array>
#include <string>

#include "companion/Companion.h"
#include "companion/standins/CompanionStages.h"
#include "core/foundations/Instance.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom {

namespace {

enum Stage : size_t { OUTFIT, VOICE, HAND_IK, HOLD_BLEND, VIEW, LOOK_AT, EYES, FLAGS, ANCHOR, BALANCE, kStages };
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

// [SECTION] Hands
void Companion::InitializeHandIK() { Once(HAND_IK, "her arms have no IK yet"); }
void Companion::ApplyAnimationIK() {}
void Companion::UpdateAnimationHoldBlendMaps() {}
void Companion::SetupAnimationHoldBlendMap(bool, const std::vector<float>* parameters) {
  if (parameters) Once(HOLD_BLEND, "her hands have no hold blends yet");
}

// [SECTION] Gaze
void Companion::FixedUpdateViewAwareness() {}
void Companion::FixedUpdateLookAtLogic() { Once(LOOK_AT, "she does not look at anything yet"); }
void Companion::UpdateEyes() { Once(EYES, "her eyes do not move yet"); }
void Companion::setBodyVariables(int32_t, float, float) {}
void Companion::SetEyeVariables(int32_t, float) {}
void Companion::StopActiveAnchor() { Once(ANCHOR, "no anchor holds her yet"); }
void Companion::RebindLookAtLogic() { Once(LOOK_AT, "she does not look at anything yet"); }
void Companion::ResetEyeUniforms() {
  for (const auto& eye : m_eyes) {
    engine::Renderer* r = eye.Get();
    if (!r) continue;
    auto m = r->material();
    if (!m) continue;
    m->SetFloat(Instance::pupilShrinkID, 1);
    m->SetFloat(Instance::pupilRightID, 0);
    m->SetFloat(Instance::pupilUpID, 0);
  }
}

// [SECTION] Balance
void Companion::FixedUpdateBalanceCheck() { Once(BALANCE, "she does not check her balance yet"); }

// [SECTION] Behaviours' event targets
void Companion::DispatchStandInEvent(AnimationEventName id) {
  const size_t i = size_t(int32_t(id));
  if (i >= s_eventLogged.size() || s_eventLogged[i]) return;
  s_eventLogged[i] = true;
  engine::Log("[Companion stand-in] " + std::string(engine::EnumName(id)) + " reaches no behaviour yet");
}

}  // namespace quom
