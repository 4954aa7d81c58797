#pragma once
// Shows a tooltip object while the pointer is over the button it sits on.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"

namespace quom {

class ButtonToolTip : public engine::Component,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler {
public:
  // [Content]
  engine::Ref<engine::GameObject> toolTipGO;

  void Fields(engine::FieldVisitor& v) override { v.Visit("toolTipGO", toolTipGO); }
  // Hidden from the first frame on.
  void Start() override { Show(false); }
  void OnPointerEnter(engine::PointerEventData&) override { Show(true); }
  void OnPointerExit(engine::PointerEventData&) override { Show(false); }

private:
  void Show(bool show) {
    if (engine::GameObject* tip = toolTipGO.Get()) tip->SetActive(show);
  }
};

}  // namespace quom
