#pragma once
// Brings her into a posture (stand, sit on the floor ...) by asking, whenever she is idle, for
// the next transfer animation of her body-state graph. Succeeds once she is in it. A posture
// the graph cannot reach from hers fails it at its next validation instead of leaving it
// running for ever.

#include <optional>
#include <string>
#include <vector>

#include "behaviours/tasks/Autonomy.h"
#include "companion/animation/BodyState.h"

namespace quom {

class AutonomyEnforceBodyState : public Autonomy::Task {
public:
  AutonomyEnforceBodyState(Autonomy* autonomy, std::string name, BodyState targetBodyState);

  BodyState targetBodyState() const { return m_targetBodyState; }
  // A different posture: stored, and the transfer animations found again.
  void SetTargetBodyState(BodyState targetBodyState);
  // The transfer animations from her posture to the target, the next one first.
  const std::vector<Animation>& transferAnims() const { return m_transferAnims; }
  bool reachable() const { return m_reachable; }

  std::optional<bool> Progress() override;

private:
  void TransferStep();
  void Recompute();

  BodyState              m_targetBodyState;
  std::vector<Animation> m_transferAnims;
  bool                   m_reachable = true;
};

}  // namespace quom
