// The menu framework: the watch routine of a menu's volume, tabs and the loading spinner,
// the paged list, tooltips and the slider.

#include "MenuTestKit.h"

#include <cmath>

#include "core/menus/ButtonToolTip.h"
#include "core/menus/PageScroller.h"
#include "core/menus/UITabMenu.h"
#include "core/menus/VRSlider.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

// [SECTION] The watch routine

class MenuVolumeTest : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The player's body: a kinematic capsule that walks into a 2 m trigger box around the menu.
    player->gameObject()->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    player->gameObject()->AddComponent<engine::CapsuleCollider>();
    // Placed outside before the volume exists, so the frame at the end of SetUp does not count as
    // an entry.
    player->transform()->SetPosition(kOutside);
    menu = MakeMenu("Kiosk");
    auto* volume = menu.menu->gameObject()->AddComponent<engine::BoxCollider>();
    volume->SetIsTrigger(true);
    // The box reaches 1 m from the menu on each side, so a player at z = 0.95 is still inside it.
    volume->SetSize(engine::Vector3(2, 2, 2));
    // Has no volume of its own; the tests open it directly to keep menu input occupied.
    other = MakeMenu("Book", 5);
    Frame();
  }
  // Moves the body in one jump, then runs a frame so that the physics step can report entering or
  // leaving the volume.
  void Walk(const engine::Vector3& to) {
    player->GetComponent<engine::Rigidbody>()->SetPosition(to);
    Frame();
  }
  static constexpr engine::Vector3 kInside{0, 0, 0};
  static constexpr engine::Vector3 kOutside{10, 0, 0};
  PanelMenu menu, other;
};

// Opening takes three things at once: the player inside the volume, the head facing the panel from
// close by, and a released grip. The first two clicks each miss one of them.
TEST_F(MenuVolumeTest, KeyboardPlayerOpensByReleasingTheGripWhileLookingAtThePanel) {
  Walk(kInside);
  EXPECT_TRUE(menu.menu->IsWatching());
  head->SetRotation(engine::Quaternion::Euler(0, 90, 0));  // looking away
  // The click lands off screen, so the pointer is on no button and the gaze alone can decide.
  ClickAt(OffScreen());
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  head->SetRotation(engine::Quaternion::identity());  // the panel is 2 m ahead: too far
  ClickAt(OffScreen());
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  // The panel is 2 m ahead of the origin, so this leaves about 1.05 m while staying just inside
  // the box; any further and the exit would end the watch.
  Walk(engine::Vector3(0, 0, 0.95f));  // the head about 1 m from the panel
  Mouse(OffScreen(), true);
  Frame();
  EXPECT_FALSE(director->IsAnyUIMenuActive()) << "the press does not open it, the release does";
  Mouse(OffScreen(), false);
  Frame();
  EXPECT_TRUE(director->isUIMenuActive(menu.menu));
  EXPECT_FALSE(menu.menu->IsWatching());
  EXPECT_EQ(director->controlsAllowed(), GameDirector::ControlsAllowed::NONE);

  Walk(kOutside);
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  EXPECT_EQ(director->controlsAllowed(), GameDirector::ControlsAllowed::ALL);
  // One begin and one exit in the whole trace: the failed clicks opened nothing, and leaving the
  // volume closed the menu once.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Kiosk Menu.begin", "Kiosk Menu.exit"}));
}

// A VR player needs no click. The watch holds back while another menu has the input and opens its
// own as soon as that one stops.
TEST_F(MenuVolumeTest, VRPlayerWaitsForTheOpenMenuThenOpensWithinAFrame) {
  player->SetControls(Player::ControlType::VR);
  director->BeginUIInput(other.menu, player, true);
  Walk(kInside);
  Frame(5);
  EXPECT_TRUE(director->isUIMenuActive(other.menu));
  EXPECT_TRUE(menu.menu->IsWatching());
  director->StopUIInput();
  Frame();
  EXPECT_TRUE(director->isUIMenuActive(menu.menu));
}

TEST_F(MenuVolumeTest, LeavingWhileWaitingStopsTheWatchAndNoSecondOneStarts) {
  player->SetControls(Player::ControlType::VR);
  director->BeginUIInput(other.menu, player, true);
  Walk(kInside);
  Frame(3);  // the watch has waited a few frames
  Walk(kOutside);
  EXPECT_FALSE(menu.menu->IsWatching());
  EXPECT_FALSE(director->IsAnyUIMenuActive()) << "leaving a volume ends menu input";
  // Opening and closing another menu is the very event a leftover watch would be waiting for, so
  // it would show itself here.
  director->BeginUIInput(other.menu, player, true);
  director->StopUIInput();
  Frame(3);
  EXPECT_FALSE(director->IsAnyUIMenuActive()) << "no menu opens after the player left";

  // Entering twice in one stay keeps one watch routine.
  director->BeginUIInput(other.menu, player, true);
  Walk(kInside);
  // Taken while the one watch is waiting, so a second watch would raise the count.
  const size_t routines = world->routines().count();
  // A second collider on the same player enters the volume by itself and so causes a second enter
  // event during one stay.
  auto* second = player->gameObject()->AddComponent<engine::SphereCollider>();
  second->SetRadius(0.2f);
  Frame(2);
  EXPECT_EQ(world->routines().count(), routines);
  // Now one of the two colliders leaves, and the watch must go on because the other is still
  // inside.
  Destroy(second);
  Frame();
  EXPECT_TRUE(menu.menu->IsWatching()) << "one collider leaving while another stays ends nothing";
}

// [SECTION] Tabs and the spinner

class TabTestMenu : public UITabMenu {
public:
  // Lists the tabs reported as valid in call order, which shows both missing and surplus
  // callbacks.
  std::vector<int32_t> validChanges;
  void OnBeginUIInput() override {}
  void OnExitUIInput() override {}
  void OnValidTabChange(int32_t tab) override { validChanges.push_back(tab); }
};

class TabMenuTest : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    tabMenu = Spawn<TabTestMenu>("Tabs");
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* c = engine::GameObject::Create("Tab " + std::to_string(i), tabMenu->transform());
      // Hidden from the start, so any container found visible was switched on by SetTab.
      c->SetActive(false);
      containers.push_back(c);
    }
    spinner = engine::GameObject::Create("Spinner", tabMenu->transform());
    spinner->SetActive(false);
    tabMenu->loadingCycle = spinner->transform();
    tabMenu->InitializeTabs({containers[0], containers[1], containers[2]});
  }
  std::vector<bool> Shown() const {
    std::vector<bool> out;
    for (auto* c : containers) out.push_back(c->activeSelf());
    return out;
  }
  TabTestMenu*                     tabMenu = nullptr;
  std::vector<engine::GameObject*> containers;
  engine::GameObject*              spinner = nullptr;
};

TEST_F(TabMenuTest, TabsShowOneContainerAndAnIndexWithoutOneShowsNothing) {
  // The start value equals the number of containers, one past the last index, so it points at no
  // tab.
  EXPECT_EQ(tabMenu->lastTabIndex, 3) << "no tab shown until the first SetTab";
  tabMenu->SetTab(1);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
  tabMenu->SetTab(2);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
  // An index past the end hides the current tab. It is stored as the last index, while the last
  // valid one stays at 2.
  tabMenu->SetTab(5);
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(tabMenu->lastValidTabIndex, 2);
  EXPECT_EQ(tabMenu->lastTabIndex, 5);
  tabMenu->SetTab(-1);
  // Neither 5 nor -1 appears, so an index without a container changes what is shown but makes no
  // callback.
  EXPECT_EQ(tabMenu->validChanges, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(tabMenu->GetTabContainer(-1), nullptr);
  EXPECT_EQ(tabMenu->GetTabContainer(3), nullptr);
  // A valid index works again after two invalid ones.
  tabMenu->SetTab(0);
  EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
}

TEST_F(TabMenuTest, SpinnerTurnsInFortyFiveDegreeStepsAndStartsOnce) {
  tabMenu->StopLoadingCycle();  // nothing running: nothing happens
  EXPECT_FALSE(spinner->activeSelf());
  tabMenu->StartLoadingCycle();
  // Counted after the first start, so an equal count later means the second start added no
  // routine.
  const size_t routines = world->routines().count();
  tabMenu->StartLoadingCycle();
  EXPECT_EQ(world->routines().count(), routines);
  EXPECT_TRUE(spinner->activeSelf());
  for (int i = 0; i < 20; ++i) {
    Frame();
    const float z = spinner->transform()->localEulerAngles().z;
    // Eight steps of 45 degrees make one turn per second. At t = 1.3 s, floor(10.4) = 10 steps
    // give 450 degrees, which wraps to 90.
    const float expected = std::fmod(std::floor(engine::Time::time() * 8) * 45, 360.0f);
    // Adding 360 before the remainder brings a negative angle into the same 0 to 360 range as the
    // expected value.
    EXPECT_NEAR(std::fmod(z + 360, 360.0f), expected, 0.01f) << "t = " << engine::Time::time();
  }
  tabMenu->StopLoadingCycle();
  EXPECT_FALSE(spinner->activeSelf());
  EXPECT_FALSE(tabMenu->IsLoading());
}

// [SECTION] Paged list

class PageScrollerTest : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    menu   = MakeMenu("List");
    right  = MakeElement(menu.panel, "Right", {80, 0}, {20, 20})->AddComponent<engine::Button>();
    left   = MakeElement(menu.panel, "Left", {-80, 0}, {20, 20})->AddComponent<engine::Button>();
    engine::GameObject* label = engine::GameObject::Create("Label", menu.panel->transform());
    label->AddComponent<engine::RectTransform>();
    scroller.rightPageButton = right;
    scroller.leftPageButton  = left;
    scroller.pageText        = label->AddComponent<engine::Text>();
    // The last page is asked for through a function, so a test can change the field later and the
    // scroller sees it. Initialize itself reports no page; the first update comes from FlipPage.
    scroller.Initialize([this] { return lastPage; }, [this](int32_t p) { updates.push_back(p); });
  }
  std::string Label() const { return scroller.pageText->text(); }
  bool RightShown() const { return right->gameObject()->activeSelf(); }
  bool LeftShown() const { return left->gameObject()->activeSelf(); }

  PanelMenu            menu;
  engine::Button*      right = nullptr;
  engine::Button*      left  = nullptr;
  PageScroller         scroller;
  // A zero-based index, so 2 means three pages and the label reads 1/3 on page 0.
  int32_t              lastPage = 2;
  std::vector<int32_t> updates;
};

TEST_F(PageScrollerTest, FlipsWithinThePagesAndLabelsThem) {
  struct Step {
    int32_t     delta;
    int32_t     page;
    bool        updated;
    const char* label;
    bool        rightArrow, leftArrow;
  };
  // The rows run in order on one scroller, each starting from the page the last one left. A delta
  // of 0 still updates, while a step past either end changes nothing and sends no update. An arrow
  // is hidden where there is no page on its side.
  const Step steps[] = {
      {0, 0, true, "页数 1/3", true, false},  {-1, 0, false, "页数 1/3", true, false},
      {1, 1, true, "页数 2/3", true, true},   {1, 2, true, "页数 3/3", false, true},
      {1, 2, false, "页数 3/3", false, true}, {-1, 1, true, "页数 2/3", true, true},
  };
  for (const Step& s : steps) {
    const size_t before = updates.size();
    scroller.FlipPage(s.delta);
    SCOPED_TRACE(std::string("after ") + std::to_string(s.delta) + " to " + s.label);
    EXPECT_EQ(scroller.page(), s.page);
    EXPECT_EQ(updates.size() > before, s.updated);
    EXPECT_EQ(Label(), s.label);
    EXPECT_EQ(RightShown(), s.rightArrow);
    EXPECT_EQ(LeftShown(), s.leftArrow);
  }
  // Entries removed: the last page index shrinks under the current page.
  lastPage = 0;
  // The steps ended on page 1, which no longer exists once the last index is 0. Flipping by zero
  // pulls the page back into range and redraws label and arrows.
  scroller.FlipPage(0);
  EXPECT_EQ(scroller.page(), 0);
  EXPECT_EQ(Label(), "页数 1/1");
  EXPECT_FALSE(RightShown());
  EXPECT_FALSE(LeftShown());
}

TEST_F(PageScrollerTest, ArrowClickTurnsOnePageEvenAfterASecondInitialize) {
  // If this second call added a second click handler, one press would go from page 0 to page 2
  // instead of 1.
  scroller.Initialize([this] { return lastPage; }, [this](int32_t p) { updates.push_back(p); });
  scroller.FlipPage(0);
  right->Press();
  EXPECT_EQ(scroller.page(), 1);
  left->Press();
  EXPECT_EQ(scroller.page(), 0);
  // With page changes switched off a press is ignored entirely: the page stays and the update list
  // gains no entry.
  scroller.SetEnablePageChange(false);
  right->Press();
  EXPECT_EQ(scroller.page(), 0);
  EXPECT_EQ(updates, (std::vector<int32_t>{0, 1, 0}));
}

// [SECTION] Tooltip and slider under the director's pointer

TEST_F(MenuTest, TooltipShowsOnEnterAndHidesOnExit) {
  PanelMenu m = MakeMenu("Tips");
  engine::GameObject* tip = MakeElement(m.panel, "Tip", {0, 35}, {80, 20});
  auto* toolTip = m.button->AddComponent<ButtonToolTip>();
  toolTip->toolTipGO = tip;
  Frame();
  // The tip was not hidden by the test, so it is the component that switches it off during its
  // first frame.
  EXPECT_FALSE(tip->activeSelf()) << "hidden from the first frame";
  director->BeginUIInput(m.menu, player, true);
  Mouse(ScreenOf(m.button), false);
  Frame();
  EXPECT_TRUE(tip->activeSelf());
  Mouse(OffScreen(), false);
  Frame();
  EXPECT_FALSE(tip->activeSelf());
  Mouse(ScreenOf(m.button), false);
  Frame();
  EXPECT_TRUE(tip->activeSelf());
  director->StopUIInput();
  // No frame runs between closing and this check: stopping the input must send the exit to the
  // button at once.
  EXPECT_FALSE(tip->activeSelf()) << "closing the menu takes the pointer away";
}

TEST_F(MenuTest, SliderDragMovesPercentInItsOwnUnits) {
  PanelMenu m = MakeMenu("Sliders");
  engine::GameObject* track = MakeElement(m.panel, "Track", {0, -30}, {160, 10});
  engine::GameObject* fill  = MakeElement(track, "Fill", {0, 0}, {0, 0});
  auto* fillRect = fill->GetComponent<engine::RectTransform>();
  // Anchored to the track's left edge over its full height, with the pivot on the left, so a wider
  // fill grows to the right.
  fillRect->SetAnchors({0, 0}, {0, 1});
  fillRect->SetPivot({0, 0.5f});
  engine::GameObject* handleObject = engine::GameObject::Create("Handle", track->transform());
  // Inactive until the percentage is set, so the slider starts up with 0.25 and can place handle
  // and fill from it.
  handleObject->SetActive(false);
  handleObject->AddComponent<engine::RectTransform>()->SetSizeDelta({10, 20});
  handleObject->AddComponent<engine::Image>();
  auto* slider = handleObject->AddComponent<VRSlider>();
  slider->percent = 0.25f;
  handleObject->SetActive(true);
  EXPECT_FLOAT_EQ(slider->baseWidth, 160);
  // Positions are measured from the middle of the track: 160 * 0.25 = 40 from the left edge, which
  // is -40 from the centre.
  EXPECT_FLOAT_EQ(handleObject->transform()->localPosition().x, 160 * 0.25f - 80);
  EXPECT_FLOAT_EQ(fillRect->rect().width, 40);

  director->BeginUIInput(m.menu, player, true);
  // Gives the screen point at a fraction of the track's width and half its height, using corner 0
  // as bottom left, 1 as top left and 3 as bottom right. A fraction above 1 lies beyond the right
  // end.
  auto trackPoint = [&](float fraction) {
    engine::Vector3 c[4];
    track->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(c[0] + (c[3] - c[0]) * fraction + (c[1] - c[0]) * 0.5f);
    return engine::Vector2(s.x, s.y);
  };
  // The drag has to begin on the handle; the next move, with the button still down, then carries
  // it along.
  Mouse(ScreenOf(handleObject), true);
  Frame();
  Mouse(trackPoint(0.75f), true);
  Frame();
  // The position goes through screen space and back, hence the tolerance. The clamped value at the
  // end of the track is exact.
  EXPECT_NEAR(slider->GetPercent(), 0.75f, 0.01f);
  Mouse(trackPoint(1.5f), true);  // past the end
  Frame();
  EXPECT_FLOAT_EQ(slider->GetPercent(), 1);
  EXPECT_NEAR(fillRect->rect().width, 160, 0.01f);
  // Released at the point where the drag ended, so letting go does not itself move the value.
  Mouse(trackPoint(1.5f), false);
  Frame();
  Mouse(trackPoint(0.1f), false);  // released: no more dragging
  Frame();
  EXPECT_FLOAT_EQ(slider->GetPercent(), 1);
}

}  // namespace
}  // namespace quom::test
