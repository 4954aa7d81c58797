/*
 * Registers the page button component and gives its handler name, argument and target to the field
 * visitor.
 */
#include "player/BookButton.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(BookButton);

void BookButton::Fields(engine::FieldVisitor& v) {
  v.Visit("m_handler", m_handler);
  v.Visit("m_argument", m_argument);
  v.Visit("m_target", m_target);
}

}  // namespace quom
