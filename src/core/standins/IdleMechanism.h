#pragma once
// Stand-in fixture for the default scene until the real ones land: a mechanism that accepts a
// companion's command only when its content says so, and logs each one (nobody uses it
// afterwards). With m_registerForTicks it joins the director's ticks and logs its first tick
// of each pass once, so a headless run shows the pass order.

#include "core/director/Mechanism.h"

namespace quom {

class IdleMechanism : public Mechanism {
public:
  bool m_registerForTicks = false;
  bool m_acceptCommands   = false;

  void Fields(engine::FieldVisitor& v) override {
    Mechanism::Fields(v);
    v.Visit("m_registerForTicks", m_registerForTicks);
    v.Visit("m_acceptCommands", m_acceptCommands);
  }
  void OnMechanismAwake() override;
  void OnMechanismFixedUpdate() override;
  void OnMechanismUpdate() override;
  void OnMechanismLateUpdate() override;
  bool AttemptCommandUse(Companion* targetCompanion, Player* commandSource) override;
  void EndUse(Character*) override {}

private:
  bool m_loggedFixed = false, m_loggedFrame = false, m_loggedLate = false;
};

}  // namespace quom
