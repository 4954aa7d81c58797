#pragma once
// A world-space menu with tabs (one container object per tab) and a loading spinner that
// turns in 45-degree steps while a tab's content is being prepared.

#include <cstdint>
#include <vector>

#include "core/menus/UIMenu.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace quom {

class UITabMenu : public UIMenu {
public:
  // [Content]
  std::vector<engine::Ref<engine::GameObject>> tabs;         // a container per tab
  engine::Ref<engine::Transform>               loadingCycle;  // the spinner

  // [Run time]
  int32_t               lastTabIndex      = 0;  // the index last asked for (may have no container)
  int32_t               lastValidTabIndex = 0;  // the last index that had a container
  engine::RoutineHandle loadingCycleRoutine;

  void Fields(engine::FieldVisitor& v) override;

  // Stores the containers; no tab is shown until the first SetTab.
  void InitializeTabs(std::vector<engine::Ref<engine::GameObject>> newTabs);
  // The container of a tab; none outside 0..count-1.
  engine::GameObject* GetTabContainer(int32_t tabIndex) const;
  // Hides the current tab and shows the new one; an index without a container shows nothing.
  void SetTab(int32_t tabIndex);
  void StartLoadingCycle();
  void StopLoadingCycle();
  bool IsLoading() const { return loadingCycleRoutine.Running(); }

  // [Tab menu operations] after those of UIMenu.
  // A tab with a container was shown.
  virtual void OnValidTabChange(int32_t newTab) = 0;

private:
  static engine::Routine LoadingCycle(engine::Ref<engine::Transform> spinner);
};

}  // namespace quom
