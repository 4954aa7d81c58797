/*
 * Keeps each usable fixture switched off and out of the director's ticks until it registers
 * itself, and passes trigger events from child colliders on to the fixture they name as parent.
 * The registry is shared through GameDirector, and engine detach takes the fixture out again.
 */
#include "core/director/Mechanism.h"

#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(MechanismCollisionCallback);

void Mechanism::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("m_highlightMesh", m_highlightMesh);
  v.Visit("m_highlightTransformOverride", m_highlightTransformOverride);
}

void Mechanism::OnAwake() {
  // Off before the hook runs, so a subclass may switch itself back on in OnMechanismAwake.
  SetEnabled(false);
  OnMechanismAwake();
}

void Mechanism::RegisterForTicks() { GameDirector::mechanisms().Add(engine::Ref<Mechanism>(this)); }
void Mechanism::UnregisterFromTicks() { GameDirector::mechanisms().Remove(engine::Ref<Mechanism>(this)); }

void Mechanism::OnEngineDetach() { UnregisterFromTicks(); }

void MechanismCollisionCallback::Awake() {
  if (!parent) engine::LogError("[Mechanism] Trigger relay " + gameObject()->name() + " has no parent mechanism");
}

void MechanismCollisionCallback::OnTriggerEnter(engine::Collider* collider) {
  if (Mechanism* m = parent.Get()) m->OnMechanismTriggerEnter(this, collider);
}

void MechanismCollisionCallback::OnTriggerExit(engine::Collider* collider) {
  if (Mechanism* m = parent.Get()) m->OnMechanismTriggerExit(this, collider);
}

}  // namespace quom
