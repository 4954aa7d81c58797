#pragma once
// A paged list inside a menu: left and right arrow buttons, a page label ("页数 1/3") and the
// rectangle the page's entries go in. A plain record filled as content, not a component.

#include <cstdint>
#include <functional>

#include "engine/core/Fields.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class RectTransform;
class Text;
}  // namespace engine

namespace quom {

class PageScroller {
public:
  using OnMaxPageManifest = std::function<int32_t()>;       // the index of the last page
  using OnPageUpdate      = std::function<void(int32_t)>;   // rebuild the entries of this page

  // [Content]
  engine::Ref<engine::RectTransform> pageContent;
  engine::Ref<engine::Button>        rightPageButton;
  engine::Ref<engine::Button>        leftPageButton;
  engine::Ref<engine::Text>          pageText;
  int32_t                            m_page = 0;  // current page from 0

  // [Run time]
  OnMaxPageManifest onMaxPageManifest;
  OnPageUpdate      onPageUpdate;
  bool              pageChangeEnabled = true;

  PageScroller() = default;
  PageScroller(const PageScroller&)            = delete;
  PageScroller& operator=(const PageScroller&) = delete;
  ~PageScroller();

  void Fields(engine::FieldVisitor& v);

  int32_t page() const { return m_page; }
  engine::RectTransform* GetPageContent() const;
  // Stores the callbacks and wires the arrows to FlipPage(+1) and FlipPage(-1). Running it
  // again replaces the callbacks; the arrows keep one handler each.
  void Initialize(OnMaxPageManifest maxPageManifest, OnPageUpdate pageUpdate);
  // Moves by delta pages within 0..last; FlipPage(0) refreshes arrows, label and entries.
  void FlipPage(int32_t delta);
  void SetEnablePageChange(bool enable) { pageChangeEnabled = enable; }

private:
  void RemoveHandlers();
};

}  // namespace quom
