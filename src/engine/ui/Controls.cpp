/*
 * Pointer, keyboard and value logic for the interactive UI controls. The controls built on
 * Selectable keep hover, press and selection flags, and each change of a flag ends in UpdateTint,
 * which turns them into one colour on the target graphic. Setters of values store first, refresh
 * the visuals next and invoke the listeners last, and only when the stored value really changed.
 * Slider and ScrollRect turn a pointer into a ray, then into a point local to a rectangle, and
 * move anchors or content from it. InputField takes text and keys only while focused, and focus
 * goes hand in hand with capturing the keyboard.
 */
#include "engine/ui/Controls.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"

// [SECTION] Index
//  - Selectable
//  - Button, Toggle
//  - Slider
//  - InputField
//  - ScrollRect

namespace engine {

namespace {
// The pointer's world ray for an element: its own ray, or one through its screen point.
bool PointerRay(const PointerEventData& data, const RectTransform* rt, Ray& out) {
  // A ray carried by the event wins over the screen point. On false, out may be unset, so callers
  // must test the result before using it.
  if (data.hasRay) {
    out = data.ray;
    return true;
  }
  Canvas* c = rt ? rt->canvas() : nullptr;
  return c && data.hasScreenPosition && c->ScreenPointToRay(data.position, out);
}
}  // namespace

// [SECTION] Selectable

void Selectable::Fields(FieldVisitor& v) {
  v.Visit("m_interactable", m_interactable);
  v.Visit("m_targetGraphic", m_targetGraphic);
  v.Visit("m_normalColor", m_normalColor);
  v.Visit("m_highlightedColor", m_highlightedColor);
  v.Visit("m_pressedColor", m_pressedColor);
  v.Visit("m_selectedColor", m_selectedColor);
  v.Visit("m_disabledColor", m_disabledColor);
}

void Selectable::Awake() {
  // A graphic that was assigned beforehand is kept; only an empty slot falls back to the one on
  // this object.
  if (!m_targetGraphic) m_targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { UpdateTint(); }

void Selectable::OnDisable() {
  // The flags are cleared here so that a control enabled again starts from its normal look, not
  // from a hover or press that ended meanwhile. The graphic goes back to white, and OnEnable puts
  // the state colour on again.
  m_pointerInside = m_pointerDown = m_selected = false;
  if (Graphic* g = m_targetGraphic.Get()) g->SetTint(Color::white());
}

void Selectable::SetInteractable(bool v) {
  m_interactable = v;
  // Drops a press in progress, so making the control interactable again before the release does
  // not show it as pressed.
  if (!v) m_pointerDown = false;
  UpdateTint();
}

void Selectable::UpdateTint() {
  Graphic* g = m_targetGraphic.Get();
  if (!g) return;
  // The first matching state wins: disabled, pressed, highlighted, selected, normal. Pressed needs
  // the pointer inside as well, so dragging off a held button shows the selected or normal colour,
  // and coming back shows pressed again.
  Color c = !IsInteractable()                  ? m_disabledColor
            : (m_pointerDown && m_pointerInside) ? m_pressedColor
            : m_pointerInside                    ? m_highlightedColor
            : m_selected                         ? m_selectedColor
                                                 : m_normalColor;
  g->SetTint(c);
}

void Selectable::OnPointerEnter(PointerEventData&) { m_pointerInside = true; UpdateTint(); }
void Selectable::OnPointerExit(PointerEventData&) { m_pointerInside = false; UpdateTint(); }
void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  m_pointerDown = true;
  UpdateTint();
}
// Unlike the press, the release is not gated on IsInteractable, so m_pointerDown cannot stay set
// on a control disabled in between.
void Selectable::OnPointerUp(PointerEventData&) { m_pointerDown = false; UpdateTint(); }
void Selectable::OnSelect(PointerEventData&) { m_selected = true; UpdateTint(); }
void Selectable::OnDeselect(PointerEventData&) { m_selected = false; UpdateTint(); }

// [SECTION] Button, Toggle

void Button::OnPointerClick(PointerEventData& data) {
  if (!IsInteractable()) return;
  data.Use();
  onClick.Invoke();
}

void Button::Press() {
  if (IsInteractable()) onClick.Invoke();
}

void Toggle::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v.Visit("m_isOn", m_isOn);
  v.Visit("m_graphic", m_graphic);
}

void Toggle::Start() { UpdateGraphic(); }

void Toggle::SetIsOn(bool on) {
  // Setting the current state again is silent, which also stops two toggles that set each other
  // from looping.
  if (on == m_isOn) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(m_isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  m_isOn = on;
  UpdateGraphic();
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = m_graphic.Get()) g->SetEnabled(m_isOn);
}

void Toggle::OnPointerClick(PointerEventData& data) {
  if (!IsInteractable()) return;
  data.Use();
  SetIsOn(!m_isOn);
}

// [SECTION] Slider

void Slider::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v.Visit("m_minValue", m_minValue);
  v.Visit("m_maxValue", m_maxValue);
  v.Visit("m_value", m_value);
  v.Visit("m_wholeNumbers", m_wholeNumbers);
  v.Visit("m_vertical", m_vertical);
  v.Visit("m_fillRect", m_fillRect);
  v.Visit("m_handleRect", m_handleRect);
}

// Passes the stored value through the same clamping and rounding as later ones and places the fill
// and handle, without notifying.
void Slider::Start() { SetValueWithoutNotify(m_value); }

float Slider::normalizedValue() const {
  // An empty range has no position to compute, so it reads as 0.
  return m_minValue == m_maxValue ? 0.0f : Mathf::InverseLerp(m_minValue, m_maxValue, m_value);
}

void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(m_minValue, m_maxValue, Mathf::Clamp01(t))); }

void Slider::SetValueWithoutNotify(float v) {
  float lo = Mathf::Min(m_minValue, m_maxValue), hi = Mathf::Max(m_minValue, m_maxValue);
  // NaN and both infinities become the lower bound, even positive infinity. The bounds are sorted
  // first because m_minValue may be the larger one, which makes the slider run backwards.
  v = Mathf::Clamp(std::isfinite(v) ? v : lo, lo, hi);
  if (m_wholeNumbers) v = std::nearbyint(v);
  m_value = v;
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  float old = m_value;
  SetValueWithoutNotify(v);
  // Compares after clamping and rounding: with a range of 0 to 10 and the value at 10,
  // SetValue(15) stores 10 again and notifies nobody.
  if (m_value != old) onValueChanged.Invoke(m_value);
}

void Slider::UpdateVisuals() {
  // Positions are expressed as anchors, so they follow the parent's size. For a range of 10 to 30
  // and a value of 15, t is 0.25: the fill spans 0 to 0.25 of its parent and both handle anchors
  // sit at 0.25. The other axis keeps its anchors.
  int axis = m_vertical ? 1 : 0;
  float t = normalizedValue();
  if (RectTransform* fill = m_fillRect.Get()) {
    Vector2 amax = fill->anchorMax();
    amax[axis] = t;
    Vector2 amin = fill->anchorMin();
    amin[axis] = 0;
    fill->SetAnchors(amin, amax);
  }
  if (RectTransform* handle = m_handleRect.Get()) {
    Vector2 amin = handle->anchorMin(), amax = handle->anchorMax();
    amin[axis] = amax[axis] = t;
    handle->SetAnchors(amin, amax);
  }
}

void Slider::UpdateFromPointer(const PointerEventData& data) {
  // The track the value runs along: the handle's (or fill's) parent, else the slider itself.
  RectTransform* area = nullptr;
  if (RectTransform* h = m_handleRect.Get()) area = h->parentRect();
  if (!area) if (RectTransform* f = m_fillRect.Get()) area = f->parentRect();
  if (!area) area = GetComponent<RectTransform>();
  if (!area) return;
  Ray ray;
  Vector2 local;
  float distance = 0;
  if (!PointerRay(data, area, ray) || !area->RaycastPlane(ray, local, distance)) return;
  Rect r = area->rect();
  float span = m_vertical ? r.height : r.width;
  if (span == 0) return;
  // With xMin -100, a width of 200 and the pointer at local x 50, t is 0.75. Points beyond the
  // ends give t outside 0..1, which SetNormalizedValue clamps.
  float t = m_vertical ? (local.y - r.yMin()) / span : (local.x - r.xMin()) / span;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (IsInteractable()) UpdateFromPointer(data);
}

void Slider::OnDrag(PointerEventData& data) {
  if (IsInteractable()) UpdateFromPointer(data);
}

// [SECTION] InputField

void InputField::Fields(FieldVisitor& v) {
  Selectable::Fields(v);
  v.Visit("m_text", m_text);
  v.Visit("m_characterLimit", m_characterLimit);
  v.Visit("m_textComponent", m_textComponent);
  v.Visit("m_placeholder", m_placeholder);
}

void InputField::Start() { UpdateLabel(); }

void InputField::SetText(std::string text) {
  // The limit counts code points, not bytes, and 0 or less means no limit. Cutting by decoded code
  // points never splits a multi-byte character: "héllo" with a limit of 3 becomes "hél", which is
  // 4 bytes.
  if (m_characterLimit > 0 && Utf8Length(text) > size_t(m_characterLimit)) {
    std::string cut;
    int n = 0;
    for (uint32_t cp : DecodeUtf8(text)) {
      if (n++ >= m_characterLimit) break;
      AppendUtf8(cut, cp);
    }
    text = std::move(cut);
  }
  // Tested after the cut, so text that differs only beyond the limit counts as unchanged.
  if (text == m_text) return;
  m_text = std::move(text);
  UpdateLabel();
  onValueChanged.Invoke(m_text);
}

void InputField::UpdateLabel() {
  if (Text* t = m_textComponent.Get()) t->SetText(m_text);
  if (Graphic* p = m_placeholder.Get()) p->SetEnabled(m_text.empty());
}

void InputField::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  // Only asks for the selection; the keyboard is captured in OnSelect.
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

void InputField::SetFocused(bool focused) {
  m_focused = focused;
  if (focused) Input::CaptureKeyboard(this);
  else Input::ReleaseKeyboard(this);
}

void InputField::ActivateInputField() {
  if (IsInteractable()) SetFocused(true);
}

void InputField::DeactivateInputField() {
  if (!m_focused) return;
  // Focus is dropped before the listeners run, so a listener that calls this again returns at the
  // check above and onEndEdit is not raised twice.
  SetFocused(false);
  onEndEdit.Invoke(m_text);
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Gives the keyboard back without raising onEndEdit.
  if (m_focused) SetFocused(false);
}

void InputField::OnSelect(PointerEventData& data) {
  Selectable::OnSelect(data);
  if (IsInteractable()) SetFocused(true);
}

void InputField::OnDeselect(PointerEventData& data) {
  Selectable::OnDeselect(data);
  DeactivateInputField();
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!m_focused || !IsInteractable()) return;
  // Edits a copy because SetText compares against m_text; changing m_text in place would look like
  // no change and skip the label and listeners. The whole input also arrives as one
  // onValueChanged.
  std::string next = m_text;
  size_t length = Utf8Length(next);
  for (uint32_t cp : DecodeUtf8(utf8)) {
    if (cp < 0x20 || cp == 0x7F) continue;  // control characters come as keys
    // With a limit of 5 and "abc" present, typing "defg" gives "abcde" and drops the rest.
    if (m_characterLimit > 0 && length >= size_t(m_characterLimit)) break;
    AppendUtf8(next, cp);
    ++length;
  }
  SetText(std::move(next));
}

void InputField::OnKey(UIKey key) {
  if (!m_focused) return;
  switch (key) {
    case UIKey::BACKSPACE: {
      std::string next = m_text;
      PopUtf8(next);
      SetText(std::move(next));
      break;
    }
    case UIKey::DELETE: break;  // the caret always sits at the end
    case UIKey::ENTER:
    case UIKey::ESCAPE: {
      // Escape ends editing just as Enter does and keeps the typed text. Clearing the focus first
      // makes DeactivateInputField a no-op if the deselection below reaches it, so onEndEdit comes
      // once.
      SetFocused(false);
      onEndEdit.Invoke(m_text);
      if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
        es->SetSelectedGameObject(nullptr);
      break;
    }
  }
}

// [SECTION] ScrollRect

void ScrollRect::Fields(FieldVisitor& v) {
  v.Visit("m_content", m_content);
  v.Visit("m_viewport", m_viewport);
  v.Visit("m_horizontal", m_horizontal);
  v.Visit("m_vertical", m_vertical);
  v.Visit("m_clamped", m_clamped);
  v.Visit("m_scrollSensitivity", m_scrollSensitivity);
}

RectTransform* ScrollRect::viewport() const {
  if (RectTransform* v = m_viewport.Get()) return v;
  return GetComponent<RectTransform>();
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* content = m_content.Get();
  RectTransform* view = viewport();
  if (!content || !view) return {};
  Vector3 corners[4];
  content->GetWorldCorners(corners);
  // The infinities let the first corner set both limits. Taking the extremes of all four corners
  // gives an upright box in viewport space even when the content is scaled or rotated.
  Vector2 lo(Mathf::Infinity, Mathf::Infinity), hi(-Mathf::Infinity, -Mathf::Infinity);
  for (const Vector3& c : corners) {
    Vector2 p = view->WorldToLocal(c);
    lo = Vector2::Min(lo, p);
    hi = Vector2::Max(hi, p);
  }
  return Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
}

Vector2 ScrollRect::normalizedPosition() const {
  RectTransform* view = viewport();
  if (!m_content || !view) return {};
  Rect b = ContentBounds(), v = view->rect();
  // Room is how far the content can travel. With the view at xMin 0 and width 100, and content at
  // xMin -50 and width 300, the room is 200 and x is 50 / 200 = 0.25. Zero means the left or
  // bottom edges meet; an axis without room reads 0.
  float roomX = b.width - v.width, roomY = b.height - v.height;
  return Vector2(roomX > 0 ? Mathf::Clamp01((v.xMin() - b.xMin()) / roomX) : 0.0f,
                 roomY > 0 ? Mathf::Clamp01((v.yMin() - b.yMin()) / roomY) : 0.0f);
}

void ScrollRect::SetNormalizedPosition(const Vector2& p) {
  RectTransform* content = m_content.Get();
  RectTransform* view = viewport();
  if (!content || !view) return;
  Rect b = ContentBounds(), v = view->rect();
  Vector2 shift;
  // The inverse of normalizedPosition: finds where the content's edge should be and shifts by the
  // difference. An axis without room is not shifted here, but MoveContent may still align it.
  if (b.width > v.width) shift.x = (v.xMin() - Mathf::Clamp01(p.x) * (b.width - v.width)) - b.xMin();
  if (b.height > v.height) shift.y = (v.yMin() - Mathf::Clamp01(p.y) * (b.height - v.height)) - b.yMin();
  MoveContent(content->anchoredPosition() + shift);
}

void ScrollRect::MoveContent(const Vector2& wanted) {
  RectTransform* content = m_content.Get();
  RectTransform* view = viewport();
  if (!content || !view) return;
  Vector2 pos = wanted;
  Vector2 old = content->anchoredPosition();
  if (!m_horizontal) pos.x = old.x;
  if (!m_vertical) pos.y = old.y;
  // Written before the clamp because ContentBounds measures the content where it stands now.
  content->SetAnchoredPosition(pos);
  if (m_clamped) {
    // Keep the viewport covered: content smaller than it sits at its top-left.
    Rect b = ContentBounds(), v = view->rect();
    Vector2 fix;
    if (b.width <= v.width || b.xMin() > v.xMin()) fix.x = v.xMin() - b.xMin();
    else if (b.xMax() < v.xMax()) fix.x = v.xMax() - b.xMax();
    // With the view spanning 0 to 100 and content spanning 20 to 320, a gap of 20 shows at the
    // bottom, so fix.y is -20.
    if (b.height <= v.height || b.yMax() < v.yMax()) fix.y = v.yMax() - b.yMax();
    else if (b.yMin() > v.yMin()) fix.y = v.yMin() - b.yMin();
    if (!m_horizontal) fix.x = 0;
    if (!m_vertical) fix.y = 0;
    if (fix.sqrMagnitude() > 0) content->SetAnchoredPosition(pos + fix);
  }
  // Compares the final position with the one on entry, so a move that the clamp fully undoes
  // raises nothing.
  if (!(content->anchoredPosition() == old)) onValueChanged.Invoke(normalizedPosition());
}

bool ScrollRect::PointerLocal(const PointerEventData& data, Vector2& out) const {
  RectTransform* view = viewport();
  Ray ray;
  float distance = 0;
  return view && PointerRay(data, view, ray) && view->RaycastPlane(ray, out, distance);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { m_dragging = false; }

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  if (!m_content) return;
  // Measure from where the press was, so the threshold the pointer travelled is not lost.
  if (data.pointerPressRaycast.isValid() && viewport()) m_dragStartPointer = viewport()->WorldToLocal(data.pointerPressRaycast.worldPosition);
  else if (!PointerLocal(data, m_dragStartPointer)) return;
  m_dragStartContent = m_content->anchoredPosition();
  m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  Vector2 local;
  if (!m_dragging || !PointerLocal(data, local)) return;
  // Offsets from the drag's start instead of adding up steps, so travel lost to the clamp does not
  // build up. Pressed at (10, 10) with content at (0, -40), a pointer at (10, 35) asks for (0,
  // -15).
  MoveContent(m_dragStartContent + (local - m_dragStartPointer));
}

void ScrollRect::OnEndDrag(PointerEventData&) { m_dragging = false; }

void ScrollRect::OnScroll(PointerEventData& data) {
  RectTransform* content = m_content.Get();
  if (!content) return;
  Vector2 d = data.scrollDelta;
  // A wheel on a sideways-only view scrolls it sideways.
  if (!m_vertical && m_horizontal && d.x == 0) d.x = -d.y;
  // Wheel up shows what is above: the content moves down.
  Vector2 step(-d.x * m_scrollSensitivity, -d.y * m_scrollSensitivity);
  // On a sideways-only view, a wheel delta of 1 with sensitivity 20 becomes d.x = -1 and a step of
  // +20 to the right; the y part left in step is discarded by MoveContent.
  MoveContent(content->anchoredPosition() + step);
}

REGISTER_COMPONENT(Button);
REGISTER_COMPONENT(Toggle);
REGISTER_COMPONENT(Slider);
REGISTER_COMPONENT(InputField);
REGISTER_COMPONENT(ScrollRect);

}  // namespace engine
