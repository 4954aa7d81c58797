/*
 * Two inputs drive a pass: animation changes, which mark the entry in `playing`, and physics
 * steps, which request animations and measure how much has played. Either can detect the end, and
 * both go through Finish, where `playing` ensures a pass ends once. The target posture is the
 * entry's condition until it begins and its result afterwards; a new target or a posture change
 * while registered rebuilds the transfer list.
 */
#include "behaviours/tasks/AutonomyPlayAnimation.h"

#include "companion/Companion.h"

namespace quom {

namespace {
constexpr int kTorsoLayer = 1;

BodyState ConditionOf(CompanionAnimations::Animation anim) {
  const auto info = CompanionAnimations::FindAnimationInfo(anim);
  return info ? info->conditionBodyState : BodyState::NONE;
}
BodyState ResultOf(CompanionAnimations::Animation anim) {
  const auto info = CompanionAnimations::FindAnimationInfo(anim);
  return info ? info->newBodyState : BodyState::NONE;
}
}  // namespace

AutonomyPlayAnimation::AutonomyPlayAnimation(Autonomy* autonomy, std::string name, Animation entryAnimation)
    : Task(autonomy, std::move(name)), m_entryAnimation(entryAnimation), m_exitAnimation(entryAnimation) {
  m_transferAnims.reserve(8);
  OverrideAnimations(entryAnimation, entryAnimation);
  onAnimationChange.Add([this](Animation oldAnim, Animation newAnim) { HandleAnimationChange(oldAnim, newAnim); });
  onFixedUpdate.Add([this] { PlayStep(); });
  onReset.Add([this] {
    playing.reset();
    played = false;
  });
  onRegistered.Add([this] { OnRegistered(); });
  onSuccess.Add([this] { played = true; });
  // Once begun, the posture to hold is the one the entry leads to.
  onAnimationEnter.Add([this] { SetTargetBodyState(ResultOf(m_entryAnimation)); });
  onUnregistered.Add([this] { self().OnBodyStateChanged.Remove(engine::CallbackKey::Tag(this, 0)); });
}

void AutonomyPlayAnimation::OverrideAnimations(Animation entryAnimation, Animation exitAnimation) {
  m_entryAnimation = entryAnimation;
  m_exitAnimation  = exitAnimation;
  SetTargetBodyState(ConditionOf(entryAnimation));
}

void AutonomyPlayAnimation::SetTargetBodyState(BodyState state) {
  // An unchanged target skips the path search, so OnRegistered has to call Recompute itself.
  if (state == m_targetBodyState) return;
  m_targetBodyState = state;
  Recompute();
}

void AutonomyPlayAnimation::SetupAnimationEvents(std::vector<CallbackAnimationEvent> animationEvents) {
  m_animationEvents = std::move(animationEvents);
  if (m_animationEventContext) return;
  m_animationEventContext = std::make_unique<CallbackAnimationEvent::Context>([](const CallbackAnimationEvent& e) {
    if (e.parameter) e.parameter();
  });
}

void AutonomyPlayAnimation::Recompute() {
  Companion& her = self();
  if (!Companion::FindBodyStatePath(her, m_transferAnims, her.bodyState(), m_targetBodyState)) forceFailed = true;
}

void AutonomyPlayAnimation::OnRegistered() {
  Companion& her = self();
  OverrideAnimations(m_entryAnimation, m_exitAnimation);
  // The way there starts from the posture she is in now, not the one she had when the task was
  // made (a task queued behind others finds her elsewhere).
  Recompute();
  // Registered while its entry already plays: that counts as entered.
  HandleAnimationChange(her.lastAnim(), her.currentAnim());
  // The listener sits on her, not on the task, so it holds a weak reference and ignores posture
  // changes once the task is gone or unregistered.
  std::weak_ptr<Task> weak = weak_from_this();
  her.OnBodyStateChanged.Add(engine::CallbackKey::Tag(this, 0), [weak](BodyState, BodyState) {
    if (auto t = weak.lock(); t && t->registered()) static_cast<AutonomyPlayAnimation&>(*t).Recompute();
  });
}

void AutonomyPlayAnimation::HandleAnimationChange(Animation oldAnim, Animation newAnim) {
  Companion& her = self();
  if (m_animationEventContext) m_animationEventContext->ResetCounters();
  if (newAnim == m_entryAnimation && !playing) {
    // The start may be mid-clip when the task registers late: from 0.3, with the default minimum
    // of 0.8, PlayStep finishes only past 1.1.
    playing = her.GetLayerAnimNormTime(kTorsoLayer);
    onAnimationEnter.Invoke();
  }
  // Covers an exit animation that was replaced before PlayStep saw it pass the minimum.
  if (her.lastTorsoNormTimePlayed > minimumReqTorsoNormTime && oldAnim == m_exitAnimation) Finish();
}

void AutonomyPlayAnimation::PlayStep() {
  if (m_entryAnimation == Animation::NONE) return;
  Companion& her = self();
  if (playing) {
    const float t = her.GetLayerAnimNormTime(kTorsoLayer);
    if (m_animationEventContext)
      m_animationEventContext->UpdateAnimationEvents(&m_animationEvents, her.currentAnimationLoops, t);
    // `playing` is tested again because an event callback just run may have reset the task, and
    // reading an empty optional is undefined.
    if (her.currentAnim() == m_exitAnimation && playing && t - *playing > minimumReqTorsoNormTime) {
      Finish();
      return;
    }
  }
  if (played) return;
  if (her.currentAnim() == m_entryAnimation || her.currentAnim() == m_exitAnimation) return;
  if (her.bodyState() == m_targetBodyState) {
    her.SetTargetAnimation(m_entryAnimation);
    return;
  }
  // Only the first transfer is requested, and only from an idle. When it changes her posture,
  // Recompute rebuilds the list from there, so the front is again the next step.
  if (her.IsCurrentAnimationIdle() && !m_transferAnims.empty() && m_transferAnims.front() != Animation::NONE)
    her.SetTargetAnimation(m_transferAnims.front());
}

void AutonomyPlayAnimation::Finish() {
  if (!playing) return;
  // Cleared before the listeners run, so a nested Finish returns at once and the next entry counts
  // as a new pass.
  playing.reset();
  onAnimationExit.Invoke();
  // A looping task leaves `played` false, which lets PlayStep request the entry again.
  if (!loop && !forceSucceeded) FlagForSuccess();
}

std::optional<bool> AutonomyPlayAnimation::Progress() {
  if (played) return true;
  return std::nullopt;
}

}  // namespace quom
