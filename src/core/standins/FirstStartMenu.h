#pragma once
// Stand-in for the two menu operations the first start needs until the pause menu and the menu
// pointer input land: opening the player's book with the beginner instructions, and asking
// whether a menu still has the pointer.

namespace quom {

class Player;

class FirstStartMenu {
public:
  // Player.OpenPauseMenu followed by PauseMenu.ShowFirstLoadInstructions.
  static void OpenWithFirstLoadInstructions(Player& player);
  // GameDirector.IsAnyUIMenuActive until the menus exist: true while the book is open.
  static bool IsAnyUIMenuActive() { return s_open; }
  static void Close() { s_open = false; }

  inline static int firstLoadInstructionRequests = 0;
  static void Reset() {
    s_open                       = false;
    firstLoadInstructionRequests = 0;
  }

private:
  inline static bool s_open = false;
};

}  // namespace quom
