#pragma once
// Stand-in fixture for the default scene until the real ones land: a mechanism that accepts
// no command. With m_registerForTicks it joins the director's ticks and logs its first tick
// of each pass once, so a headless run shows the pass order.

#include "core/director/Mechanism.h"

namespace quom {

class IdleMechanism : public Mechanism {
public:
  bool m_registerForTicks = false;

  void Fields(engine::FieldVisitor& v) override {
    Mechanism::Fields(v);
    v.Visit("m_registerForTicks", m_registerForTicks);
  }
  void OnMechanismAwake() override;
  void OnMechanismFixedUpdate() override;
  void OnMechanismUpdate() override;
  void OnMechanismLateUpdate() override;
  bool AttemptCommandUse(Companion*, Player*) override { return false; }
  void EndUse(Character*) override {}

private:
  bool m_loggedFixed = false, m_loggedFrame = false, m_loggedLate = false;
};

}  // namespace quom
