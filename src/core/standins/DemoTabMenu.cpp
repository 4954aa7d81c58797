/*
 * Wires a tabbed menu's buttons in Start and handles their clicks. A tab click doesn't switch at
 * once: it starts the loading cycle and a timed routine, which then stops the cycle and sets the
 * tab. The list tab's pages are filled through two callbacks given to the page scroller, one for
 * the last page's index and one to show a page.
 */
#include "core/standins/DemoTabMenu.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace quom {

REGISTER_COMPONENT(DemoTabMenu);

// [SECTION] Kiosk menu

void DemoTabMenu::Fields(engine::FieldVisitor& v) {
  UITabMenu::Fields(v);
  v.Visit("pageScroller", pageScroller);
  v.Visit("m_entrySlots", m_entrySlots);
  v.Visit("m_entries", m_entries);
  v.Visit("m_tabButtons", m_tabButtons);
  v.Visit("m_buttons", m_buttons);
  v.Visit("m_closeButton", m_closeButton);
  v.Visit("m_statusText", m_statusText);
  v.Visit("m_loadingTime", m_loadingTime);
  v.Visit("m_listTab", m_listTab);
}

void DemoTabMenu::Start() {
  InitializeTabs(tabs);
  // The index is captured by value, so each button keeps its own tab number; empty slots are
  // skipped without shifting the others.
  for (size_t i = 0; i < m_tabButtons.size(); ++i)
    if (engine::Button* b = m_tabButtons[i].Get()) b->onClick.Add([this, i] { RequestTab(int32_t(i)); });
  for (const engine::Ref<engine::Button>& ref : m_buttons)
    if (engine::Button* b = ref.Get()) {
      // The player reads the button's own caption; the log names the object.
      const engine::Text* caption = b->gameObject()->GetComponentInChildren<engine::Text>(/*includeInactive=*/true);
      const std::string   name    = b->gameObject()->name();
      const std::string   label   = caption && !caption->text().empty() ? caption->text() : name;
      b->onClick.Add([this, name, label] { OnButton(name, label); });
    }
  if (engine::Button* close = m_closeButton.Get())
    close->onClick.Add([this] {
      engine::Log("[DemoMenu] close clicked");
      ClickExitMenu();
    });
  pageScroller.Initialize([this] { return LastPage(); }, [this](int32_t page) { ShowPage(page); });
}

int32_t DemoTabMenu::LastPage() const {
  const int32_t perPage = std::max<int32_t>(1, int32_t(m_entrySlots.size()));
  // Pages count from 0: 7 entries in 3 slots give (7 - 1) / 3 = 2, so three pages. The size is
  // made signed before the subtraction so that an empty list gives -1 and ends at page 0.
  return std::max<int32_t>(0, (int32_t(m_entries.size()) - 1) / perPage);
}

void DemoTabMenu::OnBeginUIInput() {
  engine::Log("[DemoMenu] opened");
  if (!GetTabContainer(lastTabIndex)) SetTab(0);
}

void DemoTabMenu::OnExitUIInput() {
  engine::Log("[DemoMenu] closed");
  // A switch still waiting would otherwise change the tab after the menu has closed. It would also
  // have ended the loading cycle, so that is done here.
  tabSwitchRoutine.Stop();
  StopLoadingCycle();
}

void DemoTabMenu::OnValidTabChange(int32_t newTab) {
  engine::Log("[DemoMenu] tab " + std::to_string(newTab));
  if (newTab == m_listTab) pageScroller.FlipPage(0);
}

void DemoTabMenu::RequestTab(int32_t tab) {
  // The last click wins: with a 0.5 s wait, tab 1 clicked at 0 s and tab 2 at 0.3 s, only tab 2
  // opens, at 0.8 s.
  tabSwitchRoutine.Stop();
  StartLoadingCycle();
  engine::Component* host = GameDirector::instance.Get();
  if (!host) host = this;
  tabSwitchRoutine = host->StartRoutine(TabSwitch(this, tab, m_loadingTime));
}

engine::Routine DemoTabMenu::TabSwitch(engine::Ref<DemoTabMenu> self, int32_t tab, float wait) {
  co_await engine::Seconds(wait);
  // The routine can run on the director and so outlast the menu, which is why it is static and
  // looks the menu up after the wait.
  DemoTabMenu* menu = self.Get();
  if (!menu) co_return;
  menu->StopLoadingCycle();
  menu->SetTab(tab);
}

void DemoTabMenu::ShowPage(int32_t page) {
  const size_t perPage = m_entrySlots.size();
  for (size_t i = 0; i < perPage; ++i) {
    engine::Text* slot = m_entrySlots[i].Get();
    if (!slot) continue;
    // On page 2 with 3 slots and 7 entries the indices are 6, 7 and 8; the last two lie past the
    // end, and their slots are cleared of the previous page's text.
    const size_t index = size_t(page) * perPage + i;
    slot->SetText(index < m_entries.size() ? m_entries[index] : std::string());
  }
  engine::Log("[DemoMenu] page " + std::to_string(page + 1) + "/" + std::to_string(LastPage() + 1));
}

void DemoTabMenu::OnButton(const std::string& name, const std::string& label) {
  // Counts only the buttons in m_buttons; tab and close clicks have handlers of their own.
  ++clicks;
  engine::Log("[DemoMenu] clicked " + name);
  if (engine::Text* status = m_statusText.Get()) status->SetText("已选择: " + label);
}

}  // namespace quom
