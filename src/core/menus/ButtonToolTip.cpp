/*
 * Registers the tooltip component; its behaviour is inline in the class.
 */
#include "core/menus/ButtonToolTip.h"

#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(ButtonToolTip);

}  // namespace quom
