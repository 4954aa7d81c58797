#pragma once
// Interactive elements: Button, Toggle, Slider, InputField and ScrollRect, on a shared
// Selectable base that tints its target graphic for the pointer states.

#include <string>

#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
  // [Content]
  bool         m_interactable     = true;
  Ref<Graphic> m_targetGraphic;   // tinted by state; the object's own graphic when not set
  Color        m_normalColor      = Color::white();
  Color        m_highlightedColor = Color(0.96f, 0.96f, 0.96f, 1);
  Color        m_pressedColor     = Color(0.78f, 0.78f, 0.78f, 1);
  Color        m_selectedColor    = Color(0.96f, 0.96f, 0.96f, 1);
  Color        m_disabledColor    = Color(0.78f, 0.78f, 0.78f, 0.5f);

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  bool interactable() const { return m_interactable; }
  void SetInteractable(bool v);
  bool IsInteractable() const { return m_interactable && isActiveAndEnabled(); }
  Graphic* targetGraphic() const { return m_targetGraphic.Get(); }

  bool isPointerInside() const { return m_pointerInside; }
  bool isPointerDown() const { return m_pointerDown; }
  bool hasSelection() const { return m_selected; }

  void OnPointerEnter(PointerEventData& data) override;
  void OnPointerExit(PointerEventData& data) override;
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnSelect(PointerEventData& data) override;
  void OnDeselect(PointerEventData& data) override;

protected:
  void UpdateTint();

private:
  bool m_pointerInside = false;
  bool m_pointerDown   = false;
  bool m_selected      = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
  // Click handlers, added at run time. Called after pointer-up on the element that took the down.
  Callback<void()> onClick;

  void OnPointerClick(PointerEventData& data) override;
  // Clicks it as a pointer would (when interactable).
  void Press();
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
  // [Content]
  bool         m_isOn = true;
  Ref<Graphic> m_graphic;  // shown while on (the check mark)

  Callback<void(bool)> onValueChanged;

  void Fields(FieldVisitor& v) override;
  void Start() override;

  bool isOn() const { return m_isOn; }
  void SetIsOn(bool on);                    // tells onValueChanged when it changes
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(PointerEventData& data) override;

private:
  void UpdateGraphic();
};

class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
  // [Content] value runs from minValue at the left (bottom) to maxValue at the right (top).
  float              m_minValue = 0;
  float              m_maxValue = 1;
  float              m_value    = 0;
  bool               m_wholeNumbers = false;
  bool               m_vertical     = false;
  Ref<RectTransform> m_fillRect;    // stretched from the start to the value
  Ref<RectTransform> m_handleRect;  // placed at the value

  Callback<void(float)> onValueChanged;

  void Fields(FieldVisitor& v) override;
  void Start() override;

  float value() const { return m_value; }
  void  SetValue(float v);                 // clamped (and rounded for whole numbers); tells onValueChanged
  void  SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void  SetNormalizedValue(float t);

  void OnPointerDown(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }
  void OnDrag(PointerEventData& data) override;

private:
  void UpdateFromPointer(const PointerEventData& data);
  void UpdateVisuals();
};

class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
public:
  // [Content]
  std::string m_text;
  int32_t     m_characterLimit = 0;  // code points; 0 for no limit
  Ref<Text>   m_textComponent;      // shows the text
  Ref<Graphic> m_placeholder;       // shown while the text is empty

  Callback<void(const std::string&)> onValueChanged;
  Callback<void(const std::string&)> onEndEdit;  // Enter, or losing the selection

  void Fields(FieldVisitor& v) override;
  void Start() override;

  const std::string& text() const { return m_text; }
  void SetText(std::string text);  // cut to the limit; tells onValueChanged when it changes
  // Focused, a field takes typed text and editing keys and holds the keyboard (Input::CaptureKeyboard).
  bool isFocused() const { return m_focused; }
  // Focuses it without a selection (the owner feeds it text), or ends its editing.
  void ActivateInputField();
  void DeactivateInputField();
  void OnDisable() override;

  void OnPointerClick(PointerEventData& data) override;
  void OnSelect(PointerEventData& data) override;
  void OnDeselect(PointerEventData& data) override;
  void OnTextInput(const std::string& utf8) override;
  void OnKey(UIKey key) override;

private:
  void UpdateLabel();
  void SetFocused(bool focused);
  bool m_focused = false;
};

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
  // [Content]
  Ref<RectTransform> m_content;   // moved by dragging and scrolling
  Ref<RectTransform> m_viewport;  // the visible window (this object when not set)
  bool  m_horizontal = true;
  bool  m_vertical   = true;
  bool  m_clamped    = true;      // the content never leaves the viewport's edges
  float m_scrollSensitivity = 20; // canvas units per scroll step

  Callback<void(Vector2)> onValueChanged;  // normalized position

  void Fields(FieldVisitor& v) override;

  // 0..1 per axis: (0, 0) shows the content's bottom-left, (0, 1) its top-left.
  Vector2 normalizedPosition() const;
  void    SetNormalizedPosition(const Vector2& p);

  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

private:
  RectTransform* viewport() const;
  // The content's bounds in viewport space.
  Rect ContentBounds() const;
  void MoveContent(const Vector2& anchoredPosition);
  bool PointerLocal(const PointerEventData& data, Vector2& outLocal) const;

  bool    m_dragging = false;
  Vector2 m_dragStartPointer;
  Vector2 m_dragStartContent;
};

}  // namespace engine
