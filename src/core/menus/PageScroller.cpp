/*
 * Turns the pages of a menu list whose entries someone else builds. Initialize stores the two
 * callbacks and wires the arrows, but draws nothing, so a FlipPage(0) is needed for the first
 * display. FlipPage asks for the last index anew on each turn, clamps the page, sets arrows and
 * label, and then has the entries rebuilt.
 */
#include "core/menus/PageScroller.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/UI.h"

namespace quom {

namespace {
// Identities of the arrow handlers: one per scroller and direction.
engine::CallbackKey ArrowKey(const PageScroller* scroller, int direction) {
  return engine::CallbackKey::Tag(scroller, uintptr_t(direction > 0 ? 1 : 2));
}
void ShowButton(const engine::Ref<engine::Button>& button, bool show) {
  if (engine::Button* b = button.Get()) b->gameObject()->SetActive(show);
}
}  // namespace

// The arrow handlers capture this, so they must go before the scroller does; a button that
// outlives it would call into freed memory.
PageScroller::~PageScroller() { RemoveHandlers(); }

void PageScroller::Fields(engine::FieldVisitor& v) {
  v.Visit("pageContent", pageContent);
  v.Visit("rightPageButton", rightPageButton);
  v.Visit("leftPageButton", leftPageButton);
  v.Visit("pageText", pageText);
  v.Visit("m_page", m_page);
}

engine::RectTransform* PageScroller::GetPageContent() const { return pageContent.Get(); }

void PageScroller::RemoveHandlers() {
  if (engine::Button* r = rightPageButton.Get()) r->onClick.Remove(ArrowKey(this, 1));
  if (engine::Button* l = leftPageButton.Get()) l->onClick.Remove(ArrowKey(this, -1));
}

void PageScroller::Initialize(OnMaxPageManifest maxPageManifest, OnPageUpdate pageUpdate) {
  onMaxPageManifest = std::move(maxPageManifest);
  onPageUpdate      = std::move(pageUpdate);
  // Remove first: a second set-up must not make one click turn two pages.
  RemoveHandlers();
  if (engine::Button* r = rightPageButton.Get()) r->onClick.Add(ArrowKey(this, 1), [this] { FlipPage(1); });
  if (engine::Button* l = leftPageButton.Get()) l->onClick.Add(ArrowKey(this, -1), [this] { FlipPage(-1); });
}

void PageScroller::FlipPage(int32_t delta) {
  // Also blocks FlipPage(0), so a disabled scroller does not refresh either.
  if (!pageChangeEnabled) return;
  const int32_t last = onMaxPageManifest ? onMaxPageManifest() : 0;
  ShowButton(rightPageButton, false);
  ShowButton(leftPageButton, false);
  int32_t p = m_page + delta;
  // With last = 2, page 1 and delta 1 give p = 2: right stays hidden, left is shown, and the label
  // reads 3/3.
  if (p < last) ShowButton(rightPageButton, true);
  else p = last;
  if (p <= 0) p = 0;
  else ShowButton(leftPageButton, true);
  // A turn past either end changes nothing, so the entries are not rebuilt. A refresh goes on, and
  // if the list shrank from last = 5 to 2, page 5 becomes 2.
  if (delta != 0 && p == m_page) return;
  m_page = p;
  if (engine::Text* label = pageText.Get())
    label->SetText("页数 " + std::to_string(p + 1) + "/" + std::to_string(last + 1));
  if (onPageUpdate) onPageUpdate(p);
}

}  // namespace quom
