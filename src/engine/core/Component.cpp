/*
 * Connects a component to its object and world: enable changes take effect at once when the object
 * is active, and routines go to the world's scheduler.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return m_gameObject ? m_gameObject->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string none;
  return m_gameObject ? m_gameObject->name() : none;
}

void Component::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  // In these cases only the flag is stored and no activation runs.
  if (isDestroyed() || !m_gameObject || m_gameObject->m_building) return;
  World* w = m_gameObject->world();
  if (!w || !m_gameObject->activeInHierarchy()) return;
  // Checking m_activeAndEnabled as well avoids activating a component that is already active.
  if (enabled && !m_activeAndEnabled) w->ActivateComponent(this);
  else if (!enabled && m_activeAndEnabled) w->DeactivateComponent(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // A component without an object uses the current world instead.
  World* w = m_gameObject ? m_gameObject->world() : World::Current();
  if (!w) {
    LogError("Component::StartRoutine: no world");
    return {};
  }
  return w->routines().Start(this, std::move(routine));
}

void Component::StopAllRoutines() {
  if (World* w = m_gameObject ? m_gameObject->world() : nullptr) w->routines().StopAll(this);
}

}  // namespace engine
