/*
 * Makes the plain hand holder available as a component and logs, when it wakes, which object
 * carries it.
 */
#include "companion/standins/PlainHandState.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(PlainHandState);

void PlainHandState::Awake() {
  engine::Log("[PlainHandState] stand-in hand holder on " + gameObject()->name() + ": it reaches for nothing and poses no hold");
}

}  // namespace quom
