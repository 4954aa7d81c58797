#pragma once
// Plays one animation from whatever posture she is in: walks her body-state graph to the
// posture the entry needs, asks for the entry, fires timed callbacks on it, and succeeds once
// the exit animation (the entry itself unless overridden) has played at least
// minimumReqTorsoNormTime of its clip. With `loop` it raises onAnimationExit after each pass
// and asks for the entry again, never succeeding by itself. A posture the graph cannot reach
// fails it at its next validation.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/tasks/Autonomy.h"
#include "companion/animation/BodyState.h"
#include "core/foundations/AnimationEvent.h"
#include "engine/core/Callback.h"

namespace quom {

class AutonomyPlayAnimation : public Autonomy::Task {
public:
  using OnAnimationCallback = engine::OnGenericCallback;

  AutonomyPlayAnimation(Autonomy* autonomy, std::string name, Animation entryAnimation);

  Animation entryAnimation() const { return m_entryAnimation; }
  Animation exitAnimation() const { return m_exitAnimation; }
  BodyState targetBodyState() const { return m_targetBodyState; }
  const std::vector<Animation>& transferAnims() const { return m_transferAnims; }

  bool                 played = false;
  std::optional<float> playing;  // her torso normalized time when the entry began; none while not playing
  bool                 loop                    = false;
  float                minimumReqTorsoNormTime = 0.8f;
  OnAnimationCallback  onAnimationEnter;  // the entry began
  OnAnimationCallback  onAnimationExit;   // the exit finished

  void OverrideAnimations(Animation entryAnimation) { OverrideAnimations(entryAnimation, entryAnimation); }
  void OverrideAnimations(Animation entryAnimation, Animation exitAnimation);
  // Callbacks at normalized times of the playing animation, each once per pass.
  void SetupAnimationEvents(std::vector<CallbackAnimationEvent> animationEvents);

  std::optional<bool> Progress() override;

private:
  void OnRegistered();
  void HandleAnimationChange(Animation oldAnim, Animation newAnim);
  void PlayStep();
  void Finish();
  void Recompute();
  void SetTargetBodyState(BodyState state);

  Animation m_entryAnimation;
  Animation m_exitAnimation;
  BodyState m_targetBodyState = BodyState::NONE;
  std::vector<Animation> m_transferAnims;
  std::unique_ptr<CallbackAnimationEvent::Context> m_animationEventContext;
  std::vector<CallbackAnimationEvent>              m_animationEvents;
};

}  // namespace quom
