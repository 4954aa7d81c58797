#include <gtest/gtest.h>

#include "UITestUtil.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"

using namespace engine;
using namespace uitest;

namespace {

// A world canvas 2 m ahead of the origin (200 x 100 units at 0.01 m each) with a button in the
// middle whose label sits on top of it, and an event system.
class WorldButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    EventRecorder::log.clear();
    canvas = MakeCanvas("Menu", RenderMode::WORLD_SPACE, {200, 100}, {0, 0, 2}, 0.01f);
    MakeImage(canvas, "Background", {0, 0}, {200, 100})->GetComponent<Image>()->SetRaycastTarget(false);
    buttonObject = MakeImage(canvas, "Button", {0, 0}, {100, 40});
    button = buttonObject->AddComponent<Button>();
    buttonObject->AddComponent<EventRecorder>();
    GameObject* label = GameObject::Create("Label", buttonObject->transform());
    label->AddComponent<RectTransform>()->SetSizeDelta({80, 30});
    label->AddComponent<Text>()->SetText("确定");
    events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }

  void Frame(const PointerInput& in) {
    world.StepFrame(1.0f / 60);
    events->ProcessPointer(in);
  }

  World        world;
  GameObject*  canvas = nullptr;
  GameObject*  buttonObject = nullptr;
  Button*      button = nullptr;
  EventSystem* events = nullptr;
  const Vector3 eye{0, 0, 0};
  const Vector3 onButton{0.1f, 0.05f, 2};
  const Vector3 offButton{0.8f, 0.3f, 2};  // on the canvas, outside the button
};

TEST_F(WorldButtonTest, RayAtButtonSendsEnterDownUpClickExitInOrder) {
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });  // a handler added at run time

  Frame(RayPointer(eye, onButton));
  Frame(RayPointer(eye, onButton, true, false));
  Frame(RayPointer(eye, onButton));
  Frame(RayPointer(eye, onButton, false, true));
  Frame(RayPointer(eye, offButton));
  EXPECT_EQ(EventRecorder::log,
            (std::vector<std::string>{"Button:enter", "Button:down", "Button:up", "Button:click", "Button:exit"}));
  EXPECT_EQ(clicks, 1);

  // The label is hit first (it is drawn over the button); its record names it.
  const PointerEventData* d = events->FindPointerEventData(0);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->pointerEnter);
  EXPECT_TRUE(d->hovered.empty());
}

TEST_F(WorldButtonTest, PressOnOneElementReleasedOnAnotherClicksNothing) {
  GameObject* other = MakeImage(canvas, "Other", {75, 0}, {40, 40});
  other->AddComponent<EventRecorder>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  Frame(RayPointer(eye, onButton, true, false));
  Frame(RayPointer(eye, {0.75f, 0, 2}));
  Frame(RayPointer(eye, {0.75f, 0, 2}, false, true));
  EXPECT_EQ(EventRecorder::log, (std::vector<std::string>{"Button:enter", "Button:down", "Button:exit", "Other:enter",
                                                          "Button:up"}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(WorldButtonTest, CanvasSeenFromBehindOrDisabledIsNotHit) {
  std::vector<RaycastResult> hits;
  auto* caster = canvas->GetComponent<GraphicRaycaster>();
  caster->Raycast(Ray({0, 0, 4}, {0, 0, -1}), hits);
  EXPECT_TRUE(hits.empty());
  caster->Raycast(Ray(eye, Vector3::forward()), hits, 1.5f);  // the canvas is 2 m away
  EXPECT_TRUE(hits.empty());
  button->SetInteractable(false);
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  Frame(RayPointer(eye, onButton, true, false));
  Frame(RayPointer(eye, onButton, false, true));
  EXPECT_EQ(clicks, 0);
  buttonObject->SetActive(false);
  caster->Raycast(Ray(eye, Vector3::forward()), hits);
  EXPECT_TRUE(hits.empty());
}

TEST_F(WorldButtonTest, HandlerThatDestroysTheButtonEndsTheSequenceSafely) {
  int clicks = 0;
  button->onClick.Add([&] {
    ++clicks;
    Destroy(buttonObject);
  });
  Frame(RayPointer(eye, onButton, true, false));
  Frame(RayPointer(eye, onButton, false, true));
  Frame(RayPointer(eye, onButton));  // the button is gone; the canvas background does not take rays
  EXPECT_EQ(clicks, 1);
  // The recorder after the Button on the same object reads as destroyed by then: no click, and
  // no exit from an element that no longer exists.
  EXPECT_EQ(EventRecorder::log, (std::vector<std::string>{"Button:enter", "Button:down", "Button:up"}));
  EXPECT_FALSE(events->IsPointerOverGameObject());
}

// A handler that starts records for other pointers (a second hand, say) while the event
// system is still working on this one.
class PointerSpawner : public Component,
                       public IPointerEnterHandler,
                       public IPointerExitHandler,
                       public IPointerDownHandler {
public:
  void OnPointerEnter(PointerEventData&) override { Spawn(); }
  void OnPointerExit(PointerEventData&) override { Spawn(); }
  void OnPointerDown(PointerEventData&) override { Spawn(); }
  void Spawn() {
    for (int i = 0; i < 8; ++i) EventSystem::current()->GetPointerEventData(100 + next++);
  }
  int next = 0;
};

TEST_F(WorldButtonTest, HandlerThatAddsPointersLeavesTheCurrentRecordIntact) {
  buttonObject->AddComponent<PointerSpawner>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  Frame(RayPointer(eye, onButton));
  Frame(RayPointer(eye, onButton, true, false));
  Frame(RayPointer(eye, onButton, false, true));
  EXPECT_EQ(clicks, 1);
  const PointerEventData* d = events->FindPointerEventData(0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->pointerEnter);
  EXPECT_FALSE(d->hovered.empty());
  events->ReleasePointer(0);  // its exit handlers add more records
  EXPECT_EQ(events->FindPointerEventData(0), nullptr);
  EXPECT_NE(events->FindPointerEventData(100), nullptr);
}

TEST(Raycast, OverlappingCanvasesResolveFrontMostFirst) {
  World world;
  GameObject* camera = GameObject::Create("Main Camera");
  camera->AddComponent<Camera>()->m_mainCamera = true;
  GameObject* es = GameObject::Create("EventSystem");
  auto* events = es->AddComponent<EventSystem>();

  // Two world canvases on the camera's axis (the far one made first), two overlays over the
  // screen centre, each with one full-size image.
  GameObject* far = MakeCanvas("Far", RenderMode::WORLD_SPACE, {100, 100}, {0, 0, 6}, 0.01f);
  MakeImage(far, "FarImage", {0, 0}, {100, 100});
  GameObject* near = MakeCanvas("Near", RenderMode::WORLD_SPACE, {100, 100}, {0, 0, 3}, 0.01f);
  MakeImage(near, "NearBack", {0, 0}, {100, 100});
  MakeImage(near, "NearFront", {0, 0}, {50, 50});  // later sibling: drawn over NearBack
  GameObject* low = MakeCanvas("Low", RenderMode::SCREEN_SPACE_OVERLAY, {0, 0}, {}, 1, 10);
  MakeImage(low, "LowImage", {0, 0}, {200, 200});
  GameObject* high = MakeCanvas("High", RenderMode::SCREEN_SPACE_OVERLAY, {0, 0}, {}, 1, 5);
  MakeImage(high, "HighImage", {0, 0}, {200, 200});

  auto names = [&](const PointerEventData& d) {
    std::vector<RaycastResult> hits;
    events->RaycastAll(d, hits);
    std::vector<std::string> out;
    for (const RaycastResult& r : hits) out.push_back(r.gameObject->name());
    return out;
  };
  PointerEventData centre;
  centre.position = UISystem::ScreenSize() * 0.5f;
  EXPECT_EQ(names(centre), (std::vector<std::string>{"LowImage", "HighImage", "NearFront", "NearBack", "FarImage"}));

  high->GetComponent<Canvas>()->SetSortingOrder(20);
  EXPECT_EQ(names(centre).front(), "HighImage");

  // A laser from the side sees only the world canvases, nearer first.
  PointerEventData laser;
  laser.hasScreenPosition = false;
  laser.hasRay = true;
  laser.ray = Ray({0, 0, -1}, Vector3::forward());
  EXPECT_EQ(names(laser), (std::vector<std::string>{"NearFront", "NearBack", "FarImage"}));

  // Away from the overlays (screen corner) the world canvases are no longer under the pointer either.
  PointerEventData corner;
  corner.position = Vector2(5, 5);
  EXPECT_TRUE(names(corner).empty());
}

TEST(Raycast, RectMaskClipsHitsToItsRectangle) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 200}, {0, 0, 1}, 0.01f);
  GameObject* view = MakeImage(canvas, "View", {0, 0}, {100, 100});
  view->GetComponent<Image>()->SetRaycastTarget(false);
  view->AddComponent<RectMask>();
  MakeImage(view, "Item", {0, 60}, {100, 100});  // half above the view
  std::vector<RaycastResult> hits;
  canvas->GetComponent<GraphicRaycaster>()->Raycast(Ray({0, 0.3f, 0}, Vector3::forward()), hits);
  EXPECT_EQ(hits.size(), 1u);
  hits.clear();
  canvas->GetComponent<GraphicRaycaster>()->Raycast(Ray({0, 0.8f, 0}, Vector3::forward()), hits);
  EXPECT_TRUE(hits.empty());
}

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {400, 400}, {0, 0, 1}, 0.01f);
    events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  // World point of a canvas-local point.
  Vector3 At(float x, float y) const { return Vector3(x * 0.01f, y * 0.01f, 1); }
  void Ray(float x, float y, bool pressed = false, bool released = false) {
    world.StepFrame(1.0f / 60);
    events->ProcessPointer(RayPointer(Vector3::zero(), At(x, y), pressed, released));
  }
  World        world;
  GameObject*  canvas = nullptr;
  EventSystem* events = nullptr;
};

TEST_F(ControlsTest, SliderFollowsPressAndDragAndPlacesFillAndHandle) {
  GameObject* go = MakeImage(canvas, "Slider", {0, 0}, {200, 20});
  GameObject* fill = MakeImage(go, "Fill", {0, 0}, {0, 0});
  fill->GetComponent<RectTransform>()->SetAnchors({0, 0}, {0, 1});
  GameObject* handle = MakeImage(go, "Handle", {0, 0}, {10, 20});
  auto* slider = go->AddComponent<Slider>();
  slider->m_fillRect = fill->GetComponent<RectTransform>();
  slider->m_handleRect = handle->GetComponent<RectTransform>();
  slider->m_minValue = 0;
  slider->m_maxValue = 10;
  slider->m_wholeNumbers = true;
  std::vector<float> seen;
  slider->onValueChanged.Add([&](float v) { seen.push_back(v); });

  Ray(-50, 0, true);   // a quarter along
  Ray(60, 0);          // dragged to 80 %; the handle under the pointer moved, the drag goes on
  Ray(300, 0);         // past the end: clamped
  Ray(300, 0, false, true);
  EXPECT_EQ(seen, (std::vector<float>{2, 8, 10}));  // 2.5 rounds to even
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(fill->GetComponent<RectTransform>()->size().x, 200);
  EXPECT_NEAR(handle->transform()->localPosition().x, 100, 1e-4f);
  slider->SetValue(5);
  EXPECT_NEAR(handle->transform()->localPosition().x, 0, 1e-4f);
}

TEST_F(ControlsTest, ToggleFlipsOnClickAndShowsItsCheckMark) {
  GameObject* go = MakeImage(canvas, "Toggle", {0, 0}, {40, 40});
  GameObject* check = MakeImage(go, "Check", {0, 0}, {30, 30});
  check->GetComponent<Image>()->SetRaycastTarget(false);
  auto* toggle = go->AddComponent<Toggle>();
  toggle->m_graphic = check->GetComponent<Image>();
  std::vector<bool> seen;
  toggle->onValueChanged.Add([&](bool on) { seen.push_back(on); });
  world.StepFrame(1.0f / 60);  // first frame hooks
  Ray(0, 0, true);
  Ray(0, 0, false, true);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(check->GetComponent<Image>()->enabled());
  Ray(0, 0, true);
  Ray(0, 0, false, true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_TRUE(check->GetComponent<Image>()->enabled());
}

TEST_F(ControlsTest, InputFieldTakesTextWhileSelectedUpToItsLimit) {
  GameObject* go = MakeImage(canvas, "Field", {0, 0}, {200, 40});
  GameObject* label = GameObject::Create("Text", go->transform());
  label->AddComponent<RectTransform>();
  auto* text = label->AddComponent<Text>();
  text->SetRaycastTarget(false);
  auto* field = go->AddComponent<InputField>();
  field->m_textComponent = text;
  field->m_characterLimit = 4;
  std::string ended;
  field->onEndEdit.Add([&](const std::string& s) { ended = s; });

  events->SendText("ignored");  // nothing selected yet
  Ray(0, 0, true);
  Ray(0, 0, false, true);
  ASSERT_TRUE(field->isFocused());
  events->SendText("页数\n12345");
  EXPECT_EQ(field->text(), "页数12");
  events->SendKey(UIKey::BACKSPACE);
  EXPECT_EQ(field->text(), "页数1");
  events->SendKey(UIKey::BACKSPACE);
  events->SendKey(UIKey::BACKSPACE);
  EXPECT_EQ(field->text(), "页");
  EXPECT_EQ(text->text(), "页");
  events->SendKey(UIKey::ENTER);
  EXPECT_EQ(ended, "页");
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
  events->SendText("x");
  EXPECT_EQ(field->text(), "页");
}

TEST_F(ControlsTest, AFocusedFieldHoldsTheKeyboardUntilItEndsEditingOrGoesAway) {
  GameObject* go = MakeImage(canvas, "Field", {0, 0}, {200, 40});
  auto* field = go->AddComponent<InputField>();
  EXPECT_FALSE(Input::keyboardCaptured());
  field->ActivateInputField();
  EXPECT_TRUE(field->isFocused());
  EXPECT_TRUE(Input::keyboardCaptured());
  field->OnTextInput("ok");
  EXPECT_EQ(field->text(), "ok") << "activated, it types without a selection";
  field->DeactivateInputField();
  EXPECT_FALSE(Input::keyboardCaptured());
  // Selected by a click, then hidden while focused.
  Ray(0, 0, true);
  Ray(0, 0, false, true);
  ASSERT_TRUE(field->isFocused());
  EXPECT_TRUE(Input::keyboardCaptured());
  go->SetActive(false);
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(Input::keyboardCaptured());
}

TEST_F(ControlsTest, ScrollRectDragsAndScrollsItsContentWithinTheViewport) {
  GameObject* view = MakeImage(canvas, "View", {0, 0}, {100, 100});
  view->AddComponent<RectMask>();
  GameObject* content = GameObject::Create("Content", view->transform());
  auto* crt = content->AddComponent<RectTransform>();
  crt->SetAnchors({0, 1}, {0, 1});
  crt->SetPivot({0, 1});
  crt->SetSizeDelta({100, 300});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->m_content = crt;
  scroll->m_horizontal = false;
  EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-4f);  // top shown

  // Drag up by 50 units (past the threshold): the content follows.
  Ray(0, 0, true);
  Ray(0, 20);
  Ray(0, 50);
  Ray(0, 50, false, true);
  EXPECT_NEAR(crt->anchoredPosition().y, 50, 1e-3f);
  // Dragging down past the top is clamped.
  Ray(0, 0, true);
  Ray(0, -100);
  Ray(0, -100, false, true);
  EXPECT_NEAR(crt->anchoredPosition().y, 0, 1e-3f);
  // The wheel: down three steps shows lower content, never past the bottom.
  PointerInput wheel = RayPointer(Vector3::zero(), At(0, 0));
  wheel.scrollDelta = Vector2(0, -3);
  events->ProcessPointer(wheel);
  EXPECT_NEAR(crt->anchoredPosition().y, 60, 1e-3f);
  wheel.scrollDelta = Vector2(0, -100);
  events->ProcessPointer(wheel);
  EXPECT_NEAR(crt->anchoredPosition().y, 200, 1e-3f);
  EXPECT_NEAR(scroll->normalizedPosition().y, 0, 1e-4f);
  scroll->SetNormalizedPosition({0, 0.5f});
  EXPECT_NEAR(crt->anchoredPosition().y, 100, 1e-3f);
}

}  // namespace

#include "engine/physics/Physics.h"

namespace {

TEST(CanvasCollider, PhysicsRayFindsTheWorldPanelOnTheUILayer) {
  Physics::ResetSettings();
  Physics::SetLayerName(5, "UI");
  {
    World world;
    GameObject* menu = MakeCanvas("Menu", RenderMode::WORLD_SPACE, {200, 100}, {0, 0, 2}, 0.01f);
    auto* canvas = menu->GetComponent<Canvas>();
    canvas->SetCollider(true);
    EXPECT_EQ(menu->layer(), 5);
    world.StepFrame(1.0f / 60);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.9f, 0.4f, 0}, Vector3::forward(), hit, 5, 1 << 5, QueryTriggerInteraction::Collide));
    EXPECT_NEAR(hit.distance, 2, 0.01f);
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->GetComponent<GraphicRaycaster>(), menu->GetComponent<GraphicRaycaster>());
    EXPECT_FALSE(Physics::Raycast({1.1f, 0, 0}, Vector3::forward(), 5, 1 << 5, QueryTriggerInteraction::Collide));

    // The collider follows the canvas size.
    menu->GetComponent<RectTransform>()->SetSizeDelta({300, 100});
    world.StepFrame(1.0f / 60);
    EXPECT_TRUE(Physics::Raycast({1.4f, 0, 0}, Vector3::forward(), 5, 1 << 5, QueryTriggerInteraction::Collide));
  }
  Physics::ResetSettings();
}

}  // namespace

namespace {

// The default scene's loading panel: its text and button exist, and a ray from the main
// camera through the button clicks it.
TEST(DefaultScene, LoadingPanelShowsItsTextAndItsButtonTakesClicks) {
  Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  World world;
  {
    // The scene also names game components this test does not link (they log); the game's
    // own default-scene test checks that the whole scene loads without a fault.
    LogCapture log;
    ASSERT_TRUE(LoadScene("canyon"));
  }
  GameObject* panel = GameObject::Find("Loading Panel");
  ASSERT_NE(panel, nullptr);
  auto* canvas = panel->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->renderMode(), RenderMode::WORLD_SPACE);
  bool hasText = false;
  for (Text* t : panel->GetComponentsInChildren<Text>()) hasText = hasText || t->text() == "加载中";
  EXPECT_TRUE(hasText);
  Button* button = panel->GetComponentInChildren<Button>();
  ASSERT_NE(button, nullptr);
  auto* events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });

  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  Canvas::ForceUpdateCanvases();
  Vector3 corners[4];
  button->GetComponent<RectTransform>()->GetWorldCorners(corners);
  Vector3 centre = (corners[0] + corners[2]) * 0.5f;
  Vector3 screen = cam->WorldToScreenPoint(centre);
  EXPECT_GT(screen.z, 0);  // in front of the camera
  EXPECT_TRUE(Rect(0, 0, float(cam->pixelWidth()), float(cam->pixelHeight())).Contains(Vector2(screen.x, screen.y)));
  events->ProcessPointer(ScreenPointer(Vector2(screen.x, screen.y), true));
  events->ProcessPointer(ScreenPointer(Vector2(screen.x, screen.y), false, true));
  EXPECT_EQ(clicks, 1);
}

}  // namespace

#include "engine/input/Input.h"

namespace {

// Input arrives as the window's events would: after the frame's input phase has cleared the
// last frame's edges, before the event system's frame hook.
class InputInjector : public Component {
public:
  static constexpr int kExecutionOrder = -1000;
  std::function<void()> next;
  void Update() override {
    if (next) next();
    next = nullptr;
  }
};

TEST(EventSystemInput, ReadsTheMouseAndTypedTextFromInputWhenAsked) {
  Input::Reset();
  World world;
  auto* injector = GameObject::Create("Injector")->AddComponent<InputInjector>();
  GameObject* hud = MakeCanvas("HUD", RenderMode::SCREEN_SPACE_OVERLAY, {0, 0});
  GameObject* b = MakeImage(hud, "Button", {0, 0}, {100, 40});  // screen centre
  auto* button = b->AddComponent<Button>();
  GameObject* f = MakeImage(hud, "Field", {0, 100}, {200, 40});
  auto* field = f->AddComponent<InputField>();
  auto* events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  events->m_readInput = true;
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  const Vector2 centre = UISystem::ScreenSize() * 0.5f;

  auto frame = [&](std::function<void()> input) {
    injector->next = std::move(input);
    world.StepFrame(1.0f / 60);
  };
  frame([&] { Input::SetMousePosition(centre); });
  frame([] { Input::SetMouseButton(0, true); });
  frame([] { Input::SetMouseButton(0, false); });
  EXPECT_EQ(clicks, 1);

  frame([&] {
    Input::SetMousePosition(centre + Vector2(0, 100));
    Input::SetMouseButton(0, true);
  });
  frame([] { Input::SetMouseButton(0, false); });
  ASSERT_TRUE(field->isFocused());
  frame([] { Input::AddText("页数"); });
  frame([] { Input::SetKey(KeyCode::BACKSPACE, true); });
  EXPECT_EQ(field->text(), "页");
  Input::Reset();
}

}  // namespace
