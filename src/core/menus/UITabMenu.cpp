/*
 * Switches between tab containers and runs a loading spinner beside them. InitializeTabs supplies
 * the containers, and SetTab hides the current one, shows the next and reports success through
 * OnValidTabChange. The loading cycle is independent of the tabs and runs as a routine on the
 * director, or on the menu without one.
 */
#include "core/menus/UITabMenu.h"

#include <cmath>

#include "core/director/GameDirector.h"
#include "engine/core/Time.h"

namespace quom {

void UITabMenu::Fields(engine::FieldVisitor& v) {
  UIMenu::Fields(v);
  v.Visit("tabs", tabs);
  v.Visit("loadingCycle", loadingCycle);
}

void UITabMenu::InitializeTabs(std::vector<engine::Ref<engine::GameObject>> newTabs) {
  tabs         = std::move(newTabs);
  // One past the end, so the first SetTab finds no current container to hide.
  lastTabIndex = int32_t(tabs.size());
}

engine::GameObject* UITabMenu::GetTabContainer(int32_t tabIndex) const {
  if (tabIndex < 0 || tabIndex >= int32_t(tabs.size())) return nullptr;
  return tabs[size_t(tabIndex)].Get();
}

void UITabMenu::SetTab(int32_t tabIndex) {
  if (engine::GameObject* current = GetTabContainer(lastTabIndex)) current->SetActive(false);
  // Kept even when invalid: with 3 tabs, SetTab(5) after tab 1 leaves lastTabIndex at 5 and
  // lastValidTabIndex at 1.
  lastTabIndex = tabIndex;
  engine::GameObject* next = GetTabContainer(tabIndex);
  if (!next) return;
  lastValidTabIndex = tabIndex;
  next->SetActive(true);
  OnValidTabChange(tabIndex);
}

void UITabMenu::StartLoadingCycle() {
  if (loadingCycleRoutine.Running()) return;
  if (engine::Transform* spinner = loadingCycle.Get()) spinner->gameObject()->SetActive(true);
  engine::Component* host = GameDirector::instance.Get();
  if (!host) host = this;
  loadingCycleRoutine = host->StartRoutine(LoadingCycle(loadingCycle));
}

void UITabMenu::StopLoadingCycle() {
  if (!loadingCycleRoutine.Running()) return;
  if (engine::Transform* spinner = loadingCycle.Get()) spinner->gameObject()->SetActive(false);
  loadingCycleRoutine.Stop();
  loadingCycleRoutine = {};
}

// Eight steps of 45 degrees a second, so the spinner reads as a ticking clock hand.
engine::Routine UITabMenu::LoadingCycle(engine::Ref<engine::Transform> spinner) {
  while (true) {
    engine::Transform* t = spinner.Get();
    if (!t) co_return;
    // At 1.3 s: floor(10.4) = 10, and 10 * 45 = 450 wraps to 90 degrees.
    const float step = float(std::fmod(std::floor(engine::Time::time() * 8.0) * 45.0, 360.0));
    t->SetLocalRotation(engine::Quaternion::Euler(0, 0, step));
    co_await engine::NextFrame();
  }
}

}  // namespace quom
