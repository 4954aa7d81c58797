#pragma once
// Stand-in for the player's book menu until it lands: a world-space menu that only keeps the
// HUD message stack the hints and objectives write to (logged and recorded).

#include <cstdint>
#include <string>
#include <vector>

#include "core/menus/UIMenu.h"
#include "engine/core/Enum.h"

namespace quom {

class PauseMenu : public UIMenu {
public:
#define QUOM_HINT_TYPE_LIST(X) X(ACHIEVEMENT, 0) X(HINT, 1) X(HINT_NO_IMAGE, 2)
  ENGINE_ENUM_NESTED(HintType, int32_t, QUOM_HINT_TYPE_LIST)
#undef QUOM_HINT_TYPE_LIST
#define QUOM_MENU_TUTORIAL_LIST(X)                                                                  \
  X(NONE, 0) X(WAIT_TO_OPEN_PAUSE_MENU, 1) X(WAIT_TO_ENTER_CHECKLIST, 2) X(WAIT_TO_EXIT_CHECKLIST, 3) \
  X(WAIT_CROUCH, 4) X(WAIT_TO_WAVE, 5) X(WAIT_TO_COME_HERE, 6) X(WAIT_TO_START_PICKUP, 7)           \
  X(WAIT_TO_PRESENT, 8) X(WAIT_TO_PICKUP_FRAME, 9) X(WAIT_TO_RIP_FRAME, 10) X(FINISHED_ALL, 11)
  ENGINE_ENUM_NESTED(MenuTutorial, int32_t, QUOM_MENU_TUTORIAL_LIST)
#undef QUOM_MENU_TUTORIAL_LIST

  struct HUDMessage {
    std::string  message;
    bool         playsound = false;
    HintType     hintType  = HintType::HINT;
    MenuTutorial waitForPhase = MenuTutorial::NONE;
  };
  std::vector<HUDMessage> hudMessages;  // every message shown, oldest first

  // Logs "[HUD] " + message and records it.
  void DisplayHUDMessage(const std::string& message, bool playsound, HintType hintType, MenuTutorial waitForPhase);

  void OnBeginUIInput() override {}
  void OnExitUIInput() override {}
};

}  // namespace quom
