/*
 * Opens the book by setting a shared flag that stays true until Close or Reset.
 */
#include "core/standins/FirstStartMenu.h"

#include "engine/core/Log.h"

namespace quom {

void FirstStartMenu::OpenWithFirstLoadInstructions(Player&) {
  s_open = true;
  ++firstLoadInstructionRequests;
  engine::Log("[PAUSEMENU] Showing the first load instructions");
}

}  // namespace quom
