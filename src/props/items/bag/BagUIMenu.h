#pragma once
// The bag's world-space menu: four entries a page (icon and count of one category each), page
// arrows and a page label. Clicking an entry takes the first item of its category out.

#include <cstdint>

#include "core/menus/PageScroller.h"
#include "core/menus/UIMenu.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace quom {

class Bag;

class BagUIMenu : public UIMenu {
public:
  static constexpr int32_t kEntriesPerPage = 4;

  // [Content]
  PageScroller     itemPageScroller;  // its page content's children are the entries: an image, a text first child
  engine::Ref<Bag> bag;

  // [Run time]
  engine::RoutineHandle updatePageManifestRoutine;  // the page-filling pass, while it runs

  void Fields(engine::FieldVisitor& v) override;

  // Binds the scroller and the entry buttons (again at a load: no handler is added twice).
  void Initialize();
  void OnBeginUIInput() override;
  void OnExitUIInput() override;
  void RefreshMenuContents();
  // Entry index on the page (0..3).
  void ClickTakeOutOfBag(int32_t index);
  // The last page index: the categories divided by 4, rounded down.
  int32_t OnMaxPageManifest() const;
  // Fills the page's entries; a request during a pass runs once more after it.
  void OnPageUpdate(int32_t page);

private:
  static engine::Routine UpdatePageManifest(engine::Ref<BagUIMenu> self);
  bool m_refreshAgain = false;
};

}  // namespace quom
