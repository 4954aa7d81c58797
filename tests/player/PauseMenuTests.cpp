// The book itself: opening and closing, page switching, keyboard cycling, placement, the error
// panel and save-and-quit.
#include <filesystem>

#include "engine/platform/Platform.h"
#include "engine/animation/Animator.h"
#include "player/BookButton.h"
#include "player/BookTestKit.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

using Menu = PauseMenu::Menu;

// Drives the book through opening, paging, button cycling, placement, errors and quitting. Opening
// and closing each start an animation and leave a step that runs a second later, so the director's
// active menu, the visible page and IsPauseMenuOpen change at different moments. The tests run the
// world to just before and just after those moments. Page changes go through the same click
// handlers that the book's buttons name, and lastMenu records the page reached.
class PauseMenuTest : public BookTest {};

TEST_F(PauseMenuTest, OpeningShowsTheFirstPageOnlyAfterTheOneSecondAnimation) {
  engine::LogCapture log;
  Open();
  EXPECT_EQ(log.Count("[PAUSEMENU] Open"), 1u);
  EXPECT_TRUE(book->book()->activeSelf());
  Frame();
  EXPECT_EQ(book->bookAnimator->GetCurrentAnimatorStateInfo(0).hash, engine::Animator::StringToHash("open"));
  world->RunFor(0.95f);
  // The animation is already playing, but neither the page nor the flag may change before the full
  // second.
  EXPECT_EQ(book->lastMenu, Menu::NONE);
  EXPECT_FALSE(book->IsPauseMenuOpen);
  world->RunFor(0.1f);
  EXPECT_EQ(book->lastMenu, Menu::ROOT);
  EXPECT_TRUE(RightHalf(Menu::ROOT)->activeSelf());
  EXPECT_TRUE(book->IsPauseMenuOpen);
  // The hinge's angle tells the pose: about 0 degrees lies open, about 180 is shut.
  engine::Transform* hinge = book->book()->transform()->FindDeep("Hinge");
  EXPECT_LT(engine::Quaternion::Angle(hinge->localRotation(), engine::Quaternion::identity()), 0.5f) << "lying open";

  director->StopUIInput();
  EXPECT_EQ(log.Count("[PAUSEMENU] Closed"), 1u);
  EXPECT_FALSE(RightHalf(Menu::ROOT)->activeSelf()) << "the page goes at once";
  EXPECT_TRUE(book->IsPauseMenuOpen) << "until the close animation ends";
  // At 0.9 s the hinge is already shut while the closing step is still due; the further 0.15 s
  // passes the one-second mark, where the flag and the object go.
  world->RunFor(0.9f);
  EXPECT_GT(engine::Quaternion::Angle(hinge->localRotation(), engine::Quaternion::identity()), 179.5f) << "closed";
  world->RunFor(0.15f);
  EXPECT_FALSE(book->IsPauseMenuOpen);
  EXPECT_FALSE(book->book()->activeSelf());
}

TEST_F(PauseMenuTest, ClosingWhileOpeningCancelsTheOpenStepAndOpeningWhileClosingKeepsTheBook) {
  Open();
  world->RunFor(0.5f);
  director->StopUIInput();
  // 0.5 + 0.7 = 1.2 s after opening, the open step would have run by now. Only 0.7 s have passed
  // since the close, so its own step is still due and the object stays active.
  world->RunFor(0.7f);  // past the cancelled open step
  EXPECT_EQ(book->lastMenu, Menu::NONE);
  EXPECT_FALSE(book->IsPauseMenuOpen);
  EXPECT_TRUE(book->book()->activeSelf()) << "the close step is still pending";
  Open();
  // 1.2 s after the close: had its step not been cancelled, it would have switched off the book
  // that was just reopened.
  world->RunFor(0.5f);  // past the cancelled close step
  EXPECT_TRUE(book->book()->activeSelf());
  // 1.1 s after reopening, so the new open step has run.
  world->RunFor(0.6f);
  EXPECT_EQ(book->lastMenu, Menu::ROOT);
  EXPECT_TRUE(book->IsPauseMenuOpen);
}

TEST_F(PauseMenuTest, ClosingTheBookStopsARunningHandCalibration) {
  OpenFully();
  // The routine has no end of its own, so if it is no longer running, closing the book stopped it.
  auto forever = []() -> engine::Routine {
    while (true) co_await engine::NextFrame();
  };
  // The director runs the routine, but the book holds the handle, and closing stops it through
  // that handle.
  book->calibrationRoutine = director->StartRoutine(forever());
  director->StopUIInput();
  EXPECT_FALSE(book->calibrationRoutine.Running());
}

TEST_F(PauseMenuTest, TheTouchOverlayIsHiddenExactlyWhileTheBookIsTheActiveMenu) {
  EXPECT_TRUE(overlay->activeSelf());
  Open();
  // The overlay follows the director's active menu, which changes at once, and not the later
  // IsPauseMenuOpen.
  EXPECT_FALSE(overlay->activeSelf());
  world->RunFor(1.05f);
  EXPECT_FALSE(overlay->activeSelf());
  director->StopUIInput();
  EXPECT_TRUE(overlay->activeSelf()) << "shown again with the close, not after the animation";
}

TEST_F(PauseMenuTest, TheMainPageButtonClosesTheBookOnTheMainPageAndReturnsToItElsewhere) {
  OpenFully();
  book->clickOptions();
  EXPECT_EQ(book->lastMenu, Menu::OPTIONS);
  EXPECT_FALSE(RightHalf(Menu::ROOT)->activeSelf());
  // Sampled after the options click, so that click's own sounds are not counted.
  const int shots = sound->oneShotCount();
  book->clickRoot();
  EXPECT_EQ(book->lastMenu, Menu::ROOT);
  EXPECT_FALSE(RightHalf(Menu::OPTIONS)->activeSelf());
  EXPECT_GT(sound->oneShotCount(), shots) << "the page-back sound";
  EXPECT_TRUE(director->isUIMenuActive(book));
  // The same handler has two meanings, chosen by lastMenu: from another page it goes back to the
  // main page, on the main page it closes the book.
  book->clickRoot();
  EXPECT_FALSE(director->IsAnyUIMenuActive()) << "pressed on the main page it closes the book";
}

TEST_F(PauseMenuTest, ATargetPageIsShownAtTheNextOpeningOnly) {
  book->SetTargetOnOpenMenuTab(Menu::MANUAL);
  OpenFully();
  EXPECT_EQ(book->lastMenu, Menu::MANUAL);
  // Opening uses the target up and puts ROOT back, so the next opening starts on the main page.
  EXPECT_EQ(book->targetOnOpenMenuTab, Menu::ROOT);
  director->StopUIInput();
  world->RunFor(1.05f);
  OpenFully();
  EXPECT_EQ(book->lastMenu, Menu::ROOT);
}

TEST_F(PauseMenuTest, AskingForTheErrorPageChangesNothingAndNoneOnlyHidesThePage) {
  OpenFully();
  // The error panel is not a page to switch to; the request is dropped before the current page is
  // hidden.
  book->SetPauseMenu(Menu::ERROR);
  EXPECT_EQ(book->lastMenu, Menu::ROOT);
  EXPECT_TRUE(RightHalf(Menu::ROOT)->activeSelf());
  EXPECT_FALSE(RightHalf(Menu::ERROR)->activeSelf());
  book->SetPauseMenu(Menu::NONE);
  EXPECT_FALSE(RightHalf(Menu::ROOT)->activeSelf());
  // Hiding the page does not close the book: the director still holds it as the active menu.
  EXPECT_TRUE(director->isUIMenuActive(book));
}

TEST_F(PauseMenuTest, CyclingStaysOnTheFirstButtonWrapsAfterTheLastAndClicksTheCycledOne) {
  OpenFully();
  const int count = int(book->cycleButtons.size());
  ASSERT_EQ(count, 9) << "the main page's nine buttons";
  struct Step {
    int dir;
    int index;
  };
  // Starting from index 0, a step back at the first button stays there, while a step forward past
  // the last one wraps. The two ends behave differently on purpose of the table's last two steps
  // and the wrap below.
  const Step steps[] = {{-1, 0}, {1, 1}, {1, 2}, {-1, 1}, {-1, 0}, {-1, 0}};
  for (const Step& s : steps) {
    book->cycleButton(s.dir);
    EXPECT_EQ(book->cycleIndex, s.index);
  }
  // With nine buttons the last index is 8, and one step forward leads to 0.
  book->cycleIndex = count - 1;
  book->cycleButton(1);
  EXPECT_EQ(book->cycleIndex, 0);
  book->cycleButton(1);  // the map
  book->clickCurrentCycledButton();
  EXPECT_EQ(book->lastMenu, Menu::MAP);

  // Null empties the list; cycling and clicking must then do nothing, neither moving the index nor
  // pressing a button of the former page.
  book->SetCycleButtonsFrom(nullptr);
  book->cycleButton(1);
  book->clickCurrentCycledButton();
  EXPECT_EQ(book->cycleIndex, 0) << "nothing to cycle";
  EXPECT_EQ(book->lastMenu, Menu::MAP);
}

TEST_F(PauseMenuTest, TheBookIsPlacedInFrontOfTheHeadAndInVRLookingDownLeavesItUnrotated) {
  head->SetPositionAndRotation(engine::Vector3(1, 1.6f, 2), engine::Quaternion::Euler(0, 90, 0));
  book->OrientPauseBookToPlayer();
  engine::Transform* t = book->book()->transform();
  EXPECT_NEAR(t->localScale().x, 0.045f, 1e-6f);
  // With the keyboard the book hangs at a fixed offset in the head's own space, so it follows the
  // head's tilt as well as its yaw.
  EXPECT_TRUE(engine::Vector3::Distance(t->position(), head->TransformPoint(book->keyboardOrientPosition)) < 1e-4f);

  player->m_controls = Player::ControlType::VR;
  player->transform()->SetPosition(engine::Vector3(1, 0, 2));
  book->OrientPauseBookToPlayer();
  EXPECT_NEAR(t->localScale().x, 1, 1e-6f);
  // At yaw 90 the head looks along +x, and the book stands 0.8 ahead on the flat and 0.2 below the
  // root: (1 + 0.8, -0.2, 2).
  EXPECT_TRUE(engine::Vector3::Distance(t->position(), engine::Vector3(1.8f, -0.2f, 2)) < 1e-4f);
  EXPECT_TRUE(engine::Vector3::Distance(t->forward(), engine::Vector3(-1, 0, 0)) < 1e-4f) << "the pages face the player";

  // Looking straight down leaves no horizontal direction, so the 0.8 offset vanishes and there is
  // nothing to turn the book toward; it keeps x = 1, z = 2 and the identity rotation.
  head->SetRotation(engine::Quaternion::Euler(90, 0, 0));  // straight down
  book->OrientPauseBookToPlayer();
  EXPECT_TRUE(engine::Vector3::Distance(t->position(), engine::Vector3(1, -0.2f, 2)) < 1e-4f);
  EXPECT_TRUE(engine::Quaternion::Angle(t->rotation(), engine::Quaternion::identity()) < 0.01f);
}

TEST_F(PauseMenuTest, ANewErrorReplacesTheRunningOneAndRestartsItsThreeSeconds) {
  engine::GameObject* panel = RightHalf(Menu::ERROR);
  auto message = [&] { return panel->transform()->GetChild(1)->gameObject()->GetComponent<engine::Text>()->text(); };
  book->DisplayError("一");
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(message(), "一");
  world->RunFor(2);
  book->DisplayError("二");
  EXPECT_EQ(message(), "二");
  // Four seconds after the first message, whose own timer would have hidden the panel at three.
  // The second was shown at two seconds and lasts until five, so it is gone at 5.1.
  world->RunFor(2);
  EXPECT_TRUE(panel->activeSelf()) << "the second message has its own three seconds";
  world->RunFor(1.1f);
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(PauseMenuTest, SaveAndQuitWritesTheFileThenEndsTheProcess) {
  // -1 means the exit handler was not called, which 0 could not tell apart from a normal exit.
  int exitCode = -1;
  // The handler receives the exit code in place of ending the process, so the test can go on and
  // look for the file.
  engine::Platform::SetExitHandler([&](int code) { exitCode = code; });
  book->clickSaveAndQuitGame();
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(SaveFiles::SavePath()));
}

TEST_F(PauseMenuTest, AFailedSaveDoesNotQuitAndShowsTheFailureOnTheErrorPanel) {
  int exitCode = -1;
  engine::Platform::SetExitHandler([&](int code) { exitCode = code; });
  // A file where the save folder should be: the save cannot be written.
  std::ofstream(folder / "Saves") << "x";
  engine::LogCapture log;
  book->clickSaveAndQuitGame();
  EXPECT_EQ(exitCode, -1);
  // The success line must not appear either, or the log would claim a save that was not written.
  EXPECT_FALSE(log.Contains("[Persistance] Saved File!"));
  EXPECT_TRUE(RightHalf(Menu::ERROR)->activeSelf());
}

TEST_F(PauseMenuTest, TheInviteButtonOpensTheContentsAddress) {
  std::string opened;
  engine::Platform::SetOpenURLHandler([&](const std::string& a) {
    opened = a;
    return true;
  });
  OpenFully();
  // Pressing the real button also checks that its handler name was bound, which calling the
  // handler directly would not.
  ButtonOf(Menu::ROOT, "Invite")->Press();
  EXPECT_EQ(opened, book->m_inviteAddress);
  EXPECT_FALSE(opened.empty());
}

TEST_F(PauseMenuTest, EveryButtonOfTheBookNamesAHandlerTheBookKnows) {
  engine::LogCapture log;
  OpenFully();  // binds at the first activation (done by the first start) and not again
  // The argument true includes inactive objects; without it the buttons on the hidden pages would
  // be left out.
  for (BookButton* b : book->gameObject()->GetComponentsInChildren<BookButton>(true)) {
    SCOPED_TRACE(b->gameObject()->name());
    EXPECT_TRUE(PauseMenu::KnowsHandler(b->m_handler));
    // One handler serves several destinations, so the target is what tells the buttons apart.
    if (b->m_handler == "clickWaypoint") {
      EXPECT_FALSE(b->m_target.empty());
    }
  }
  EXPECT_FALSE(log.Contains("unknown handler"));
  // Guards the loop above against a KnowsHandler that accepts any name.
  EXPECT_FALSE(PauseMenu::KnowsHandler("clickNothing"));
}

}  // namespace
}  // namespace quom::test

namespace quom::test {
namespace {

TEST_F(PauseMenuTest, InVRTheBookStandsAheadAndTheRightHandsLaserClicksItsButtons) {
  engine::GameObject* pointer = engine::GameObject::Create("Right Pointer", player->transform());
  pointer->transform()->SetPosition(engine::Vector3(0.2f, 1.2f, 0.2f));
  // The right hand points with the pointer: the laser starts there.
  PlayerHandState* hand = engine::GameObject::Create("Right Hand")->AddComponent<PlayerHandState>();
  hand->m_directionPointer       = pointer->transform();
  player->m_rightPlayerHandState = hand;
  player->m_controls         = Player::ControlType::VR;
  book->beginnerFriendlyKeyboard->SetActive(false);  // still up from the first start
  head->SetRotation(engine::Quaternion::identity());
  OpenFully();
  EXPECT_TRUE(engine::Vector3::Distance(book->book()->transform()->position(), engine::Vector3(0, -0.2f, 0.8f)) < 1e-4f);

  // Aim the laser (the pointer's up axis) at the options button and pull the action button.
  engine::Canvas::ForceUpdateCanvases();
  engine::Vector3 c[4];
  book->GetRightPageUIByMenu(Menu::ROOT)->Find("Options")->gameObject()->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
  // Corners 0 and 2 lie diagonally opposite, so their mean is the button's centre.
  const engine::Vector3 dir = ((c[0] + c[2]) * 0.5f - pointer->transform()->position()).normalized();
  pointer->transform()->SetRotation(engine::Quaternion::FromToRotation(engine::Vector3::up(), dir));
  // The pointer finds its target during a frame, so the aim must settle before the press.
  Frame(2);
  EXPECT_TRUE(director->IsAimingAtUI());
  // The controller's button changes inside a frame, before the pointer reads it.
  struct ActionPress : engine::Component {
    // Down in its first frame, up in its second and idle after that, which makes one complete
    // click within the three frames below.
    Player* player = nullptr;
    int     frame  = 0;
    void Update() override {
      ++frame;
      if (frame <= 2) player->rightPlayerHandState()->actionState.UpdateState(frame == 1);
    }
  };
  engine::GameObject::Create("Press")->AddComponent<ActionPress>()->player = player;
  Frame(3);
  EXPECT_EQ(book->lastMenu, Menu::OPTIONS);
}

}  // namespace
}  // namespace quom::test
