/*
 * Passes the engine's visibility notices on as two events, each of which first sets the object
 * switches bound in content and then invokes the code handlers. The visible flag guards both
 * directions.
 */
#include "core/foundations/VisibilityCallbacks.h"

#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(VisibilityCallbacks);

namespace {
void RaiseSwitches(const std::vector<VisibilityCallbacks::ObjectSwitch>& switches) {
  for (const auto& s : switches)
    if (engine::GameObject* go = s.m_target.Get()) go->SetActive(s.m_active);
}
}  // namespace

void VisibilityCallbacks::ObjectSwitch::Fields(engine::FieldVisitor& v) {
  v.Visit("m_target", m_target);
  v.Visit("m_active", m_active);
}

void VisibilityCallbacks::Fields(engine::FieldVisitor& v) {
  Component::Fields(v);
  v.Visit("m_onVisible", m_onVisible);
  v.Visit("m_onInvisible", m_onInvisible);
}

void VisibilityCallbacks::OnBecameVisible() {
  if (visible) return;
  visible = true;  // set first: a handler may hide the object again
  RaiseSwitches(m_onVisible);
  onVisible.Invoke();
}

void VisibilityCallbacks::OnBecameInvisible() {
  // The flag starts false, so an invisible notice that comes before any visible one is ignored.
  if (!visible) return;
  visible = false;
  RaiseSwitches(m_onInvisible);
  onInvisible.Invoke();
}

}  // namespace quom
