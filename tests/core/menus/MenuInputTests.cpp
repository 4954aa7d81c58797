// The director's menu input: one active menu, the control state and cursor, the pointer's
// events on a menu's elements, the laser, and focus changes.

#include "MenuTestKit.h"
#include "DisplaySupport.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/render/Graphics.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"

namespace quom::test {
namespace {

using Controls = GameDirector::ControlsAllowed;

// Adds nothing to MenuTest but a suite name and a base for PointerTest and LaserTest, whose SetUp
// runs this one first and then opens a menu. Each test starts with its own world, player and
// director.
class MenuInputTest : public MenuTest {};

TEST_F(MenuInputTest, OneMenuAtATimeEachExitedOnce) {
  PanelMenu a = MakeMenu("A");
  // B's panel stands 3 m out, behind A's at 2 m, so the two panels on the camera's axis do not
  // coincide.
  PanelMenu b = MakeMenu("B", 3);
  director->BeginUIInput(a.menu, player, true);
  director->BeginUIInput(a.menu, player, true);  // the same menu again does nothing
  EXPECT_EQ(Trace(), (std::vector<std::string>{"A Menu.begin"}));
  director->BeginUIInput(b.menu, player, false);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"A Menu.begin", "A Menu.exit", "B Menu.begin"}));
  EXPECT_TRUE(director->isUIMenuActive(b.menu));
  EXPECT_FALSE(director->isUIMenuActive(a.menu));
  EXPECT_TRUE(director->IsAnyUIMenuActive());
  EXPECT_FALSE(director->useRightHandForVRPointer);
  Frame(3);
  director->StopUIInput();
  // The second stop finds no menu open and must not run B's hook again, which the count of one
  // below checks. The frames before it show that B does not exit by itself.
  director->StopUIInput();
  EXPECT_EQ(Trace().back(), "B Menu.exit");
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "B Menu.exit"), 1);
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  EXPECT_EQ(director->lastMenu, nullptr);
}

TEST_F(MenuInputTest, MenuThatStopsInputFromItsExitHookIsExitedOnce) {
  struct Closer : TraceMenu {
    // The hook calls StopUIInput while the outer StopUIInput is still running. The director has to
    // let go of the menu before it calls the hook; if the menu still counted as active, the inner
    // call would enter the hook again.
    void OnExitUIInput() override {
      TraceMenu::OnExitUIInput();
      GameDirector::instance->StopUIInput();
    }
  };
  PanelMenu a = MakeMenu<Closer>("A");
  director->BeginUIInput(a.menu, player, true);
  director->StopUIInput();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"A Menu.begin", "A Menu.exit"}));
  EXPECT_EQ(director->controlsAllowed(), Controls::ALL);
}

TEST_F(MenuInputTest, SwitchingAwayFromAMenuWhoseExitHookEndsTheSwitchLeavesNoMenuHalfOpen) {
  // The left menu's exit hook stops menu input, or destroys the menu being switched to.
  struct Closer : TraceMenu {
    engine::GameObject* destroy = nullptr;
    void OnExitUIInput() override {
      TraceMenu::OnExitUIInput();
      if (destroy) engine::Destroy(destroy);
      else GameDirector::instance->StopUIInput();
    }
  };
  // Both passes run in the same world, so each clears the trace first and destroys its A menu at
  // the end. Otherwise the counts of one pass would include the hooks of the other.
  for (bool destroyNext : {false, true}) {
    SCOPED_TRACE(destroyNext ? "next menu destroyed" : "input stopped");
    Trace().clear();
    PanelMenu a = MakeMenu<Closer>("A");
    PanelMenu b = MakeMenu("B", 3);
    // The target can be set only once B exists. The cast is valid because MakeMenu<Closer> spawned
    // this menu as a Closer; left null, the hook takes the branch that stops input.
    if (destroyNext) static_cast<Closer*>(a.menu)->destroy = b.menu->gameObject();
    director->BeginUIInput(a.menu, player, true);
    director->BeginUIInput(b.menu, player, true);
    // The state is read two frames after the switch, so a begin hook of B that came late would
    // show in the trace as well.
    Frame(2);
    EXPECT_FALSE(director->IsAnyUIMenuActive());
    EXPECT_EQ(director->lastMenu, nullptr);
    EXPECT_EQ(director->controlsAllowed(), Controls::ALL);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "B Menu.begin"), 0);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "A Menu.exit"), 1);
    // Clearing the target first means that A's hook, should it run while A is destroyed, cannot
    // destroy B's object a second time.
    static_cast<Closer*>(a.menu)->destroy = nullptr;
    engine::Destroy(a.menu->gameObject());
    Frame();
  }
}

TEST_F(MenuInputTest, AMenuThatOpensAnotherFromItsExitHookHandsTheInputOver) {
  PanelMenu b = MakeMenu("B", 3);
  struct Opener : TraceMenu {
    UIMenu* next = nullptr;
    Player* who  = nullptr;
    void OnExitUIInput() override {
      TraceMenu::OnExitUIInput();
      GameDirector::instance->BeginUIInput(next, who, true);
    }
  };
  PanelMenu a = MakeMenu<Opener>("A");
  static_cast<Opener*>(a.menu)->next = b.menu;
  static_cast<Opener*>(a.menu)->who  = player;
  director->BeginUIInput(a.menu, player, true);
  // B begins inside this call, from A's exit hook. Whatever the outer stop resets after the hook
  // returns would wipe out B's new state, so the checks below cover the active menu, the controls
  // and the source player, not just the order of the hooks.
  director->StopUIInput();
  Frame(2);
  EXPECT_TRUE(director->isUIMenuActive(b.menu));
  EXPECT_TRUE(director->IsAnyUIMenuActive());
  EXPECT_EQ(director->controlsAllowed(), Controls::NONE);
  EXPECT_EQ(director->sourcePlayer, player);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"A Menu.begin", "A Menu.exit", "B Menu.begin"}));
}

TEST_F(MenuInputTest, NullMenuIsRefusedButTheHandChoiceIsKept) {
  engine::LogCapture log;
  director->BeginUIInput(nullptr, player, false);
  EXPECT_TRUE(log.HasLine("ERROR Cannot BeginUIInput to null menu!"));
  // The hand choice is stored even on the refused path: false was passed with the null menu and
  // false is read back, while the controls stay at ALL.
  EXPECT_FALSE(director->useRightHandForVRPointer);
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  EXPECT_EQ(director->controlsAllowed(), Controls::ALL);
}

TEST_F(MenuInputTest, ControlStateAndCursorFollowMenuInput) {
  PanelMenu a = MakeMenu("A");
  EXPECT_EQ(director->controlsAllowed(), Controls::ALL);
  EXPECT_TRUE(engine::Graphics::cursorLocked());

  director->BeginUIInput(a.menu, player, true);
  EXPECT_EQ(director->controlsAllowed(), Controls::NONE);
  EXPECT_FALSE(engine::Graphics::cursorLocked());
  EXPECT_TRUE(engine::Graphics::cursorVisible());
  EXPECT_FALSE(player->crosshairShown);

  // Both hands are put into the POINT override first, so the check for NONE after the stop proves
  // a reset and not a value that was there all along.
  for (PlayerHandState* hand : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    hand->animSys()->SetTargetAndIdleOverrideAnimation(Player::Animation::POINT);
  director->StopUIInput();
  EXPECT_EQ(director->controlsAllowed(), Controls::ALL);
  EXPECT_TRUE(engine::Graphics::cursorLocked());
  EXPECT_FALSE(engine::Graphics::cursorVisible());
  EXPECT_TRUE(player->crosshairShown);
  for (PlayerHandState* hand : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    EXPECT_EQ(hand->animSys()->idleOverrideAnimation, Player::Animation::NONE);
  EXPECT_EQ(director->sourcePlayer, nullptr);

  // With no menu open, stopping leaves a state another caller set alone.
  director->SetEnableControls(Controls::HAND_INPUT_ONLY, nullptr);
  director->StopUIInput();
  EXPECT_EQ(director->controlsAllowed(), Controls::HAND_INPUT_ONLY);
  // HAND_INPUT_ONLY leaves the cursor unlocked, as NONE does. A stop that reset the controls with
  // no menu open would have locked it again through ALL.
  EXPECT_FALSE(engine::Graphics::cursorLocked());
}

// Needs a display (a virtual one will do: xvfb-run ctest -R InAWindow).
TEST_F(MenuInputTest, InAWindowThePointerIsLockedWhileTheGameHasItAndFreedForAMenu) {
  QUOM_NEED_DISPLAY();
  ASSERT_TRUE(engine::Graphics::InitWindow({"cursor", 320, 240, false}));
  // The destructor closes the window on each way out of the test, including an early return from a
  // failed assertion. It is declared after the InitWindow check, so a window that failed to open
  // is not shut down here.
  struct CloseWindow {
    ~CloseWindow() { engine::Graphics::Shutdown(); }
  } closeWindow;
  PanelMenu a = MakeMenu("A");
  // The window opened after SetUp made the director, so the controls are set again before the
  // window's own cursor is read.
  director->SetEnableControls(Controls::ALL, nullptr);
  EXPECT_TRUE(engine::Graphics::windowCursorLocked());
  EXPECT_FALSE(engine::Graphics::windowCursorShown());
  director->BeginUIInput(a.menu, player, true);
  EXPECT_FALSE(engine::Graphics::windowCursorLocked());
  EXPECT_TRUE(engine::Graphics::windowCursorShown());
  director->StopUIInput();
  EXPECT_TRUE(engine::Graphics::windowCursorLocked());
  EXPECT_FALSE(engine::Graphics::windowCursorShown());
}

// A phone played with the mouse (--touch): the pointer drags the joystick and taps the
// buttons, so it stays free and shown even while the game has the controls.
TEST_F(MenuInputTest, InAWindowAsAPhoneThePointerStaysFreeAndShown) {
  QUOM_NEED_DISPLAY();
  // Touch mode is set before the window opens and is cleared after it closes. The setting is
  // static and outlives the test's world, so leaving it on could change how later tests read the
  // mouse.
  engine::Input::SetMouseAsTouch(true);
  ASSERT_TRUE(engine::Graphics::InitWindow({"touch", 320, 240, false}));
  struct CloseWindow {
    ~CloseWindow() {
      engine::Graphics::Shutdown();
      engine::Input::SetMouseAsTouch(false);
    }
  } closeWindow;
  director->SetEnableControls(Controls::ALL, nullptr);
  // cursorLocked reports the lock the game requested, windowCursorLocked what the window does with
  // it. In touch mode they differ: the request stays true while the real pointer is free.
  EXPECT_TRUE(engine::Graphics::cursorLocked()) << "what the game asked for";
  EXPECT_FALSE(engine::Graphics::windowCursorLocked());
  EXPECT_TRUE(engine::Graphics::windowCursorShown());
}

TEST_F(MenuInputTest, ChangeCallbackIsToldOnceOnTheNextChange) {
  std::vector<std::string> told;
  // Each call tells the callback stored by the call before it and then keeps its own. Here the
  // second call tells "card game", the third tells "console", and the fourth finds nothing stored,
  // so neither is told twice.
  director->SetEnableControls(Controls::NONE, [&] { told.push_back("card game"); });
  EXPECT_TRUE(told.empty());
  director->SetEnableControls(Controls::HAND_INPUT_ONLY, [&] { told.push_back("console"); });
  director->SetEnableControls(Controls::ALL, nullptr);
  director->SetEnableControls(Controls::ALL, nullptr);
  EXPECT_EQ(told, (std::vector<std::string>{"card game", "console"}));

  // A callback that sets the controls itself does not lose the caller's new callback.
  director->SetEnableControls(Controls::NONE, [&] { director->SetEnableControls(Controls::NONE, nullptr); });
  // The stored callback runs inside this call and makes a nested call with a null callback. "kept"
  // must survive that and be told by the next change.
  director->SetEnableControls(Controls::ALL, [&] { told.push_back("kept"); });
  director->SetEnableControls(Controls::ALL, nullptr);
  EXPECT_EQ(told.back(), "kept");
}

// Regaining focus gives back the state from before the focus went, and only when nothing
// else (a menu) holds the controls now.
TEST_F(MenuInputTest, FocusRegainRestoresTheStateFromBeforeTheLoss) {
  struct Case {
    const char* what;
    Controls    beforeLoss;
    Controls    whileAway;
    bool        menuOpen;
    Controls    afterRegain;
  };
  // Restoring needs two things at regain: the controls are NONE and no menu is open. In the first
  // row ALL is remembered, NONE is set while away, and ALL comes back. In the last row
  // HAND_INPUT_ONLY is not NONE, so it stays and the remembered ALL is dropped. The menu row does
  // not apply its whileAway value, since opening the menu sets NONE itself.
  const Case cases[] = {
      {"set to none while away", Controls::ALL, Controls::NONE, false, Controls::ALL},
      {"card game had it before", Controls::NONE, Controls::NONE, false, Controls::NONE},
      {"hands only before", Controls::HAND_INPUT_ONLY, Controls::NONE, false, Controls::HAND_INPUT_ONLY},
      {"a menu is open", Controls::ALL, Controls::NONE, true, Controls::NONE},
      {"changed while away, not none", Controls::ALL, Controls::HAND_INPUT_ONLY, false, Controls::HAND_INPUT_ONLY},
  };
  PanelMenu a = MakeMenu("A");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the menu that the previous row may have left open. It comes before the row's own
    // state is set, because stopping an open menu sets the controls to ALL.
    director->StopUIInput();
    director->SetEnableControls(c.beforeLoss, nullptr);
    engine::Input::SetFocus(false);
    if (c.menuOpen) director->BeginUIInput(a.menu, player, true);
    else director->SetEnableControls(c.whileAway, nullptr);
    engine::Input::SetFocus(true);
    EXPECT_EQ(director->controlsAllowed(), c.afterRegain);
  }
}

// Opens a menu for the mouse and adds a second element beside its button, so that tests can move
// between two targets on one panel.
class PointerTest : public MenuInputTest {
protected:
  void SetUp() override {
    MenuInputTest::SetUp();
    menu  = MakeMenu("M");
    // The button is 100 units wide and spans x from -50 to 50; this element is 40 wide around 70
    // and spans 50 to 90. They do not overlap, and both lie within the panel's half width of 100.
    other = MakeElement(menu.panel, "Other", {70, 0}, {40, 40});
    other->AddComponent<EventTrace>();
    director->BeginUIInput(menu.menu, player, true);
    // Drops the menu's begin entry, so the tests compare pointer events from an empty trace.
    Trace().clear();
  }
  PanelMenu           menu;
  engine::GameObject* other = nullptr;
};

TEST_F(PointerTest, ButtonGetsEnterDownUpClickExitInOrder) {
  int clicks = 0;
  menu.button->GetComponent<engine::Button>()->onClick.Add([&] { ++clicks; });
  const engine::Vector2 on = ScreenOf(menu.button);
  Mouse(on, false);
  Frame();
  ClickAt(on);
  Mouse(OffScreen(), false);
  Frame();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter", "M Button:down", "M Button:up", "M Button:click",
                                               "M Button:exit"}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(director->lastUIObjectHovered, nullptr);
}

TEST_F(PointerTest, ReleaseThatDestroysTheDirectorClicksNothing) {
  // The director is destroyed in the middle of its own release handling, between the up event and
  // the click. The trace has to end at "Other:up", with no click sent afterwards.
  struct DirectorKiller : engine::Component, engine::IPointerUpHandler {
    void OnPointerUp(engine::PointerEventData&) override { engine::Destroy(GameDirector::instance.Get()); }
  };
  other->AddComponent<DirectorKiller>();
  const engine::Vector2 on = ScreenOf(other);
  Mouse(on, false);
  Frame();
  ClickAt(on);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Other:enter", "Other:down", "Other:up"}));
}

TEST_F(PointerTest, PressOnOneElementReleaseOnAnotherClicksNothing) {
  Mouse(ScreenOf(menu.button), true);
  Frame();
  Mouse(ScreenOf(other), true);
  Frame();
  // The up event goes to the element under the pointer at release, not to the one that was
  // pressed. A click needs both to be the same element, so neither gets one.
  Mouse(ScreenOf(other), false);
  Frame();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter", "M Button:down", "M Button:exit", "Other:enter",
                                               "Other:up"}));
}

TEST_F(PointerTest, OnlyWhatThisPressWentDownOnIsDragged) {
  struct DragTrace : engine::Component, engine::IDragHandler {
    void OnDrag(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":drag"); }
  };
  other->AddComponent<DragTrace>();
  auto drags = [] { return std::count(Trace().begin(), Trace().end(), std::string("Other:drag")); };
  Mouse(ScreenOf(other), true);
  Frame();
  Mouse(OffScreen(), true);
  Frame(2);
  // The press frame itself sends no drag; the two held frames after it send one each, although the
  // pointer is no longer over the element.
  EXPECT_EQ(drags(), 2) << "the pressed element follows the pointer past the panel";
  Mouse(OffScreen(), false);
  Frame();
  Trace().clear();
  // A later press that starts over nothing leaves the earlier element alone.
  Mouse(OffScreen(), true);
  Frame(3);
  Mouse(ScreenOf(other), true);
  Frame(2);
  // The pointer reaches the element with the button already held, so the element never got this
  // press. A press target kept from the first drag would show up here as new drags.
  EXPECT_EQ(drags(), 0);
}

TEST_F(PointerTest, ThePointerConsumesTheGripEdges) {
  struct EdgeReader : engine::Component {
    Player* player = nullptr;
    int     downs = 0, ups = 0;
    // The flags add up as 0 or 1, so each total is the number of frames in which the left hand
    // still saw an edge. ClickAt makes one press frame and one release frame, which gives 1 and 1
    // when the pointer leaves them alone.
    void LateUpdate() override {  // after the pointer's frame step
      downs += player->leftPlayerHandState()->gripState.isDown();
      ups += player->leftPlayerHandState()->gripState.isUp();
    }
  };
  auto* reader = engine::GameObject::Create("Reader")->AddComponent<EdgeReader>();
  reader->player = player;
  ClickAt(ScreenOf(menu.button));
  EXPECT_EQ(reader->downs, 0);
  EXPECT_EQ(reader->ups, 0);
  // Over nothing the edges are left for the hands.
  ClickAt(OffScreen());
  EXPECT_EQ(reader->downs, 1);
  EXPECT_EQ(reader->ups, 1);
}

TEST_F(PointerTest, DisableNextClickSwallowsOnlyTheNextRelease) {
  director->DisableNextClick();
  ClickAt(ScreenOf(menu.button));
  // The press still reaches the button; the release sends neither up nor click and clears the
  // flag, so the second ClickAt works normally.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter", "M Button:down"}));
  EXPECT_FALSE(director->disableNextClick);
  ClickAt(ScreenOf(menu.button));
  EXPECT_EQ(Trace().back(), "M Button:click");
}

TEST_F(PointerTest, PausedInputNeitherHoversNorClicks) {
  director->PauseUIInput();
  ClickAt(ScreenOf(menu.button));
  EXPECT_TRUE(Trace().empty());
  director->ResumeUIInput();
  // The mouse already rests on the button from the paused click. Enter therefore comes from the
  // first frame after resuming, without the pointer having to move.
  Mouse(ScreenOf(menu.button), false);
  Frame();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter"}));
}

TEST_F(PointerTest, StoppingInputExitsTheHoveredElement) {
  Mouse(ScreenOf(menu.button), false);
  Frame();
  director->StopUIInput();
  // No frame runs between the stop and this check, so StopUIInput sends the exit itself, after the
  // menu's own exit hook.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter", "M Menu.exit", "M Button:exit"}));
  ClickAt(ScreenOf(menu.button));
  EXPECT_EQ(Trace().size(), 3u) << "no pointer once input stopped";
}

TEST_F(MenuInputTest, KeyboardHeadEasesOntoTheViewingPoseInHalfASecond) {
  engine::GameObject* pose = engine::GameObject::Create("View");
  pose->transform()->SetPositionAndRotation(engine::Vector3(1, 0, 1), engine::Quaternion::Euler(0, 30, 0));
  // The explicit std::function lets the compiler deduce the menu type, which it cannot do from a
  // bare lambda. The 2 repeats the default distance because the fill argument comes after it.
  PanelMenu a = MakeMenu("A", 2, std::function<void(TraceMenu&)>([&](TraceMenu& m) { m.keyboardHeadTransform = pose->transform(); }));
  director->BeginUIInput(a.menu, player, true);
  EXPECT_FALSE(player->modelShown);
  // Halfway through the half second, x has gone from 0 to about 0.5 on its way to 1. The later 0.5
  // s runs past the end, so the head must have arrived and stayed there.
  RunSeconds(0.25f);
  EXPECT_NEAR(head->position().x, 0.5f, 0.05f);
  RunSeconds(0.5f);
  EXPECT_NEAR((head->position() - engine::Vector3(1, 0, 1)).magnitude(), 0, 1e-4f);
  EXPECT_NEAR(engine::Quaternion::Angle(head->rotation(), engine::Quaternion::Euler(0, 30, 0)), 0, 0.1f);
  director->StopUIInput();
  EXPECT_TRUE(player->modelShown);
}

// A VR player points with the right hand's controller: its up axis is the laser.
class LaserTest : public MenuInputTest {
protected:
  void SetUp() override {
    MenuInputTest::SetUp();
    menu = MakeMenu("M");
    engine::GameObject* laserHolder = engine::GameObject::Create("Laser");
    laserHolder->AddComponent<engine::MeshFilter>();
    director->raycastLaserMF = laserHolder->GetComponent<engine::MeshFilter>();
    hand = engine::GameObject::Create("Right Controller")->transform();
    player->rightPlayerHandState()->m_directionPointer = hand;
    player->SetControls(Player::ControlType::VR);
    // The panel is 1 m high, so its top edge is at y = 0.5, while this ray crosses z = 2 at y = 3.
    // Opening the menu therefore hovers nothing, and the first enter comes from the test's own
    // first frame.
    Aim(engine::Vector3(0, 3, 2));  // past the panel until a test aims
    director->BeginUIInput(menu.menu, player, true);
    Trace().clear();
    Aim(engine::Vector3(0, 0, 2));
  }
  void Aim(const engine::Vector3& target) {
    hand->SetRotation(engine::Quaternion::FromToRotation(engine::Vector3::up(), target - hand->position()));
  }
  PanelMenu          menu;
  engine::Transform* hand = nullptr;
};

TEST_F(LaserTest, LaserHitsTheMenuHoversAndClicksWithTheActionButton) {
  struct ActionPress : engine::Component {
    Player* player = nullptr;
    int     frame  = 0;
    // The first frame leaves the button alone, the second presses it and the third releases it.
    // Frame(3) thus covers one whole click, with down and up in separate frames.
    void Update() override {
      ++frame;
      if (frame == 2) player->rightPlayerHandState()->actionState.UpdateState(true);
      if (frame == 3) player->rightPlayerHandState()->actionState.UpdateState(false);
    }
  };
  Frame();
  EXPECT_TRUE(director->IsAimingAtUI());
  EXPECT_TRUE(director->raycastLaserMF->gameObject()->activeSelf());
  auto* press   = engine::GameObject::Create("Press")->AddComponent<ActionPress>();
  press->player = player;
  Frame(3);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"M Button:enter", "M Button:down", "M Button:up", "M Button:click"}));
  // The ribbon ends at the panel (2 m ahead), its two quads crossing along the ray.
  const auto& v = director->laserVertices;
  ASSERT_EQ(v.size(), 8u);
  EXPECT_NEAR(v[2].z, 2.0f, 0.05f);
  EXPECT_NEAR(v[0].z, 0.1f, 1e-4f);
  // Vertices 0 to 3 form one quad and 4 to 7 the other. Each is two triangles sharing an edge, 0 1
  // 2 and 2 1 3, and the second quad repeats them with 4 added.
  EXPECT_EQ(director->laserIndices, (std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(director->laserMesh->vertices().size(), 8u);
}

TEST_F(LaserTest, AimingPastTheMenuDrawsTheLongThinLaserAndExits) {
  Frame();
  ASSERT_EQ(Trace(), (std::vector<std::string>{"M Button:enter"}));
  Aim(engine::Vector3(0, 3, 2));
  Frame();
  EXPECT_FALSE(director->IsAimingAtUI());
  EXPECT_EQ(Trace().back(), "M Button:exit");
  const auto& v = director->laserVertices;
  // With nothing hit, the ribbon runs 100 m from the hand instead of ending at the panel.
  EXPECT_NEAR((v[2] - hand->position()).magnitude(), 100, 0.1f);
  EXPECT_NEAR((v[4] - v[5]).magnitude(), 0.02f, 1e-4f);  // 0.01 to each side
  director->StopUIInput();
  EXPECT_FALSE(director->raycastLaserMF->gameObject()->activeSelf());
  EXPECT_FALSE(director->IsAimingAtUI());
}

TEST_F(LaserTest, SwitchingToKeyboardWhileOpenHandsThePointerToTheMouse) {
  player->SetControls(Player::ControlType::KEYBOARD);
  EXPECT_TRUE(director->IsAnyUIMenuActive());
  // Read before another frame runs, so the change of controls must hide the laser itself. The menu
  // stays open, and the click that follows comes from the mouse.
  EXPECT_FALSE(director->raycastLaserMF->gameObject()->activeSelf());
  ClickAt(ScreenOf(menu.button));
  EXPECT_EQ(Trace().back(), "M Button:click");
}

}  // namespace
}  // namespace quom::test
