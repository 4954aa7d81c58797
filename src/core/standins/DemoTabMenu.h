#pragma once
// Stand-in menu for the default scene until the game's own menus land: a kiosk panel with
// three tabs (buttons, a paged list, a slider) switched behind the loading spinner, a close
// button, and a log line for every click so a headless run shows the menu being used.

#include <cstdint>
#include <string>
#include <vector>

#include "core/menus/PageScroller.h"
#include "core/menus/UITabMenu.h"
#include "engine/ui/UI.h"

namespace quom {

class DemoTabMenu : public UITabMenu {
public:
  // [Content]
  PageScroller                           pageScroller;
  std::vector<engine::Ref<engine::Text>> m_entrySlots;    // the text slots of one page
  std::vector<std::string>               m_entries;       // the whole list
  std::vector<engine::Ref<engine::Button>> m_tabButtons;  // one per tab, in tab order
  std::vector<engine::Ref<engine::Button>> m_buttons;     // buttons that only report their click
  engine::Ref<engine::Button>            m_closeButton;
  engine::Ref<engine::Text>              m_statusText;
  float                                  m_loadingTime = 0.5f;  // seconds the spinner turns on a tab switch
  int32_t                                m_listTab     = 1;

  // [Run time]
  engine::RoutineHandle tabSwitchRoutine;
  int32_t               clicks = 0;

  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  void OnBeginUIInput() override;
  void OnExitUIInput() override;
  void OnValidTabChange(int32_t newTab) override;

  // Shows the spinner, then the tab after the loading time.
  void RequestTab(int32_t tab);
  int32_t LastPage() const;

private:
  void ShowPage(int32_t page);
  void OnButton(const std::string& name, const std::string& label);  // object name, caption
  static engine::Routine TabSwitch(engine::Ref<DemoTabMenu> self, int32_t tab, float wait);
};

}  // namespace quom
