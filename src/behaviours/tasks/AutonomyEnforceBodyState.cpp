/*
 * Walks her through a chain of transfer animations until her posture matches the target. The path
 * is computed at registration and again at each posture change or new target, while the fixed step
 * only requests its first entry. Progress just compares postures and reports an unreachable
 * target.
 */
#include "behaviours/tasks/AutonomyEnforceBodyState.h"

#include "companion/Companion.h"
#include "engine/core/Callback.h"

namespace quom {

AutonomyEnforceBodyState::AutonomyEnforceBodyState(Autonomy* autonomy, std::string name, BodyState targetBodyState)
    : Task(autonomy, std::move(name)), m_targetBodyState(targetBodyState) {
  m_transferAnims.reserve(8);
  onFixedUpdate.Add([this] { TransferStep(); });
  onRegistered.Add([this] {
    Recompute();
    // Weakly: a task unhooked without callbacks (her tree's end) must not be called.
    std::weak_ptr<Task> weak = weak_from_this();
    // The tag built from this task lets onUnregistered remove exactly this listener.
    self().OnBodyStateChanged.Add(engine::CallbackKey::Tag(this, 0), [weak](BodyState, BodyState) {
      if (auto t = weak.lock(); t && t->registered()) static_cast<AutonomyEnforceBodyState&>(*t).Recompute();
    });
  });
  onUnregistered.Add([this] { self().OnBodyStateChanged.Remove(engine::CallbackKey::Tag(this, 0)); });
}

void AutonomyEnforceBodyState::SetTargetBodyState(BodyState targetBodyState) {
  if (targetBodyState == m_targetBodyState) return;
  m_targetBodyState = targetBodyState;
  Recompute();
}

void AutonomyEnforceBodyState::Recompute() {
  Companion& her = self();
  m_reachable    = Companion::FindBodyStatePath(her, m_transferAnims, her.bodyState(), m_targetBodyState);
}

std::optional<bool> AutonomyEnforceBodyState::Progress() {
  if (self().bodyState() == m_targetBodyState) return true;
  // Asked of passives too (they see no force flags): unreachable is a failure either way.
  if (!m_reachable) return false;
  return std::nullopt;
}

void AutonomyEnforceBodyState::TransferStep() {
  Companion& her = self();
  // The front entry isn't popped here: the path moves on when her posture changes and Recompute
  // rebuilds it. Waiting for idle keeps a running transfer from being requested again.
  if (m_transferAnims.empty() || !her.IsCurrentAnimationIdle()) return;
  if (m_transferAnims.front() != Animation::NONE) her.SetTargetAnimation(m_transferAnims.front());
}

}  // namespace quom
