// The bag's menu: pages of categories, filled over frames with lazily rendered icons.

#include "props/items/bag/BagUIMenu.h"

#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "props/RoutineHost.h"
#include "props/items/bag/Bag.h"

namespace quom {

REGISTER_COMPONENT(BagUIMenu);

namespace {
constexpr int kIconSize = 256;  // pixels, square
// The same menu and index give the same key again, which is how Initialize finds and removes the
// handler it added earlier.
engine::CallbackKey EntryKey(const BagUIMenu* menu, int32_t index) {
  return engine::CallbackKey::Tag(menu, uintptr_t(100 + index));
}
}  // namespace

void BagUIMenu::Fields(engine::FieldVisitor& v) {
  UIMenu::Fields(v);
  v.Visit("itemPageScroller", itemPageScroller);
  v.Visit("bag", bag);
}

void BagUIMenu::Initialize() {
  itemPageScroller.Initialize([this] { return OnMaxPageManifest(); }, [this](int32_t page) { OnPageUpdate(page); });
  engine::RectTransform* content = itemPageScroller.GetPageContent();
  if (!content) return;
  // The click handlers keep this Ref and resolve it at each click, so a click after the menu is
  // gone does nothing.
  const engine::Ref<BagUIMenu> self(this);
  int32_t index = 0;
  for (engine::Transform* entry : content->transform()->children()) {
    if (engine::Button* button = entry->gameObject()->GetComponent<engine::Button>()) {
      // Removed first: a second set-up (the load wakes the bag again) adds no second handler.
      button->onClick.Remove(EntryKey(this, index));
      button->onClick.Add(EntryKey(this, index), [self, index] {
        if (BagUIMenu* menu = self.Get()) menu->ClickTakeOutOfBag(index);
      });
    }
    // Children without a button are counted too. The index must stay the child's position, because
    // UpdatePageManifest fills the entries by that same position.
    ++index;
  }
}

void BagUIMenu::OnBeginUIInput() {
  gameObject()->SetActive(true);
  RefreshMenuContents();
}

void BagUIMenu::OnExitUIInput() { gameObject()->SetActive(false); }

void BagUIMenu::RefreshMenuContents() { itemPageScroller.FlipPage(0); }

void BagUIMenu::ClickTakeOutOfBag(int32_t index) {
  // Turns the position on the page into a category index: entry 2 on page 1 is 2 + 1 * 4 = 6.
  if (Bag* b = bag.Get()) b->TakeOutOfBag(index + itemPageScroller.page() * kEntriesPerPage);
  RefreshMenuContents();
}

int32_t BagUIMenu::OnMaxPageManifest() const {
  Bag* b = bag.Get();
  return b ? b->CategoryCount() / kEntriesPerPage : 0;
}

void BagUIMenu::OnPageUpdate(int32_t) {
  // A refresh asked for during a pass (a take-out moved the categories) runs after it, so
  // the entries never keep a stale category.
  if (updatePageManifestRoutine.Running()) {
    m_refreshAgain = true;
    return;
  }
  // The handle is kept so that the check above can tell a running pass. The routine gets a Ref and
  // not this, since the menu may go while it waits.
  updatePageManifestRoutine = PropsRoutineHost(this)->StartRoutine(UpdatePageManifest(engine::Ref<BagUIMenu>(this)));
}

// Fills one page over several frames and starts over when a refresh came in meanwhile. Bag,
// category and entry can change during each wait, so they are looked up again afterwards and no
// raw pointer is used across a co_await.
engine::Routine BagUIMenu::UpdatePageManifest(engine::Ref<BagUIMenu> self) {
  std::shared_ptr<engine::RenderTexture> renderTexture;
  do {
    BagUIMenu* menu = self.Get();
    if (!menu) co_return;
    // Cleared before the page and categories are read, so a request that arrives during this pass
    // still leads to another one.
    menu->m_refreshAgain = false;
    engine::RectTransform* content = menu->itemPageScroller.GetPageContent();
    if (!content) break;
    std::vector<engine::Ref<engine::GameObject>> entries;
    for (engine::Transform* child : content->transform()->children()) {
      // All entries are hidden first and then shown one by one, so those beyond the last category
      // stay hidden.
      child->gameObject()->SetActive(false);
      entries.emplace_back(child->gameObject());
    }
    const int32_t first = menu->itemPageScroller.page() * kEntriesPerPage;
    for (int32_t i = 0; i < kEntriesPerPage && i < int32_t(entries.size()); ++i) {
      menu = self.Get();
      Bag* bag = menu ? menu->bag.Get() : nullptr;
      Bag::BagItemCategory* category = bag ? bag->CategoryAt(first + i) : nullptr;
      engine::GameObject* entry = entries[size_t(i)].Get();
      // Leaves only the filling loop. The check for a requested refresh below still runs.
      if (!category || !entry) break;
      entry->SetActive(true);
      if (!category->icon()) {
        // Created only when an icon is missing, then shared by the remaining entries and repeated
        // passes. Reuse is possible because each category keeps its own read-back.
        if (!renderTexture) renderTexture = std::make_shared<engine::RenderTexture>(kIconSize, kIconSize, 16);
        category->RenderIcon(*renderTexture);
        co_await engine::NextFrame();
        // The wait may have removed or moved categories, which leaves the old pointer dangling.
        // The index is resolved afresh, and the pass ends if nothing is there now.
        menu  = self.Get();
        bag   = menu ? menu->bag.Get() : nullptr;
        category = bag ? bag->CategoryAt(first + i) : nullptr;
        entry = entries[size_t(i)].Get();
        if (!category || !entry) break;
      }
      if (engine::Image* image = entry->GetComponent<engine::Image>()) image->SetSprite(category->icon());
      if (engine::Transform* label = entry->transform()->childCount() ? entry->transform()->GetChild(0) : nullptr)
        if (engine::Text* text = label->gameObject()->GetComponent<engine::Text>())
          text->SetText(std::to_string(category->items.size()));
      co_await engine::NextFrame();
    }
  } while (self && self->m_refreshAgain);
  // Released only after the last pass, since a repeated pass may render more icons into it.
  if (renderTexture) renderTexture->Release();
  if (BagUIMenu* menu = self.Get()) menu->updatePageManifestRoutine = {};
}

}  // namespace quom
