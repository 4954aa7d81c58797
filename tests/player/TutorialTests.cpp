// The guided tutorial, the two-handed photo frame it ends with, and the VR hand calibration.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/items/Character.h"
#include "core/items/FingerAnimator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "player/PauseMenu.h"
#include "player/standins/PolaroidFrame.h"

using namespace quom;
using namespace quom::test;
using engine::Quaternion;
using engine::Vector3;
using MT = PauseMenu::MenuTutorial;

namespace {

// The player rig with the game's book under it, a tutorial circle, and a controller above
// each hand's calibration transform as the scene has them.
struct TutorialTest : PlayerRigTest {
  // Builds the scene in the order the tests need: controllers first, then the circle, then the
  // book, which gets its circle before any frame runs. It ends with the book closed and the
  // player's resting position stored.
  void SetUp() override {
    PlayerRigTest::SetUp();
    engine::SetLogEcho(false);
    for (PlayerHandState* h : {right, left}) {
      engine::GameObject* controller = engine::GameObject::Create("Controller", player->transform());
      controller->transform()->SetLocalPosition(Vector3(h == right ? 0.25f : -0.25f, 1.2f, 0.3f));
      // The calibration transform becomes a child of the controller, so its local position is the
      // hand's offset from the controller. Controller() in the calibration tests relies on this
      // parent.
      h->absoluteHandTransform()->SetParent(controller->transform(), false);
    }
    circle = engine::GameObject::Create("Circle");
    // The circle lies away from the player's start, so being moved to it and being sent back can
    // both be told from not moving.
    circle->transform()->SetPosition(Vector3(4, 0, 2));
    circle->SetActive(false);
    book = engine::Instantiate(engine::Template::Load("PauseBook"), player->transform())->GetComponent<PauseMenu>();
    book->tutorialCircle = circle;
    player->m_pauseMenu  = book;
    // The first start opens the book; close it.
    world->RunFor(0.6f);
    director->StopUIInput();
    world->RunFor(1.1f);
    // Taken only after the book has opened and closed, so it is the position from which a test
    // starts the tutorial.
    start = player->transform()->position();
  }
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->StepFrame(1.0f / 60);
  }
  // Tests the condition before each frame, so one that already holds costs no time, and once more
  // at the end, so one met in the last frame still counts. The limit is in simulated seconds: 1 is
  // about 60 frames. The condition may be called many times and must not change anything.
  bool RunUntil(const std::function<bool()>& done, float seconds) {
    for (float t = 0; t < seconds && !done(); t += 1.0f / 60) Frames();
    return done();
  }
  // The phases the book and the gestures would reach, up to last, in order.
  void Reach(MT last) {
    // ContinueTutorial accepts only the phase right after the current one, so every phase in
    // between is passed in turn. If last is already reached, the loop does nothing.
    for (int p = int(book->menuTutorialPhase) + 1; p <= int(last); ++p) book->ContinueTutorial(MT(p));
  }
  Item* Spawn(const char* templateName) {
    return engine::Instantiate(engine::Template::Load(templateName), Vector3(0, 1, 0), Quaternion::identity())
        ->GetComponent<Item>();
  }
  // Null until the tutorial has brought its duck and again once the duck is gone, so tests can
  // wait on it.
  Item* Duck() const { return book->duck ? book->duck->GetComponent<Item>() : nullptr; }

  engine::GameObject* circle = nullptr;
  PauseMenu*          book   = nullptr;
  Vector3             start;
  engine::LogCapture  log;
};

TEST_F(TutorialTest, APhaseMovesOnlyToTheNextOneAndOnlyWhileTheTutorialRuns) {
  // No tutorial runs yet, so neither a direct call nor opening the book, its checklist and closing
  // it may move the phase.
  book->ContinueTutorial(MT::WAIT_TO_OPEN_PAUSE_MENU);
  director->BeginUIInput(book, player, true);
  world->RunFor(1.1f);  // the main page
  book->clickChecklist();
  director->StopUIInput();
  world->RunFor(1.1f);  // closed
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::NONE);

  book->clickStartTutorial();
  ASSERT_TRUE(book->TutorialRunning());
  EXPECT_EQ(player->transform()->position(), circle->transform()->position());
  Reach(MT::WAIT_TO_EXIT_CHECKLIST);
  // This skips WAIT_CROUCH and must be refused; the same call succeeds two lines later, once
  // WAIT_CROUCH has been reached.
  book->ContinueTutorial(MT::WAIT_TO_WAVE);
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::WAIT_TO_EXIT_CHECKLIST);
  book->ContinueTutorial(MT::WAIT_CROUCH);
  book->ContinueTutorial(MT::WAIT_TO_WAVE);
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::WAIT_TO_WAVE);
  EXPECT_TRUE(log.HasLine("Continued tutorial! Now at WAIT_CROUCH"));
  EXPECT_TRUE(log.HasLine("Continued tutorial! Now at WAIT_TO_WAVE"));
  // Three lines come from Reach, one from WAIT_CROUCH and one from the accepted WAIT_TO_WAVE. The
  // refused calls must add none.
  EXPECT_EQ(log.Count("Continued tutorial!"), 5u);
}

TEST_F(TutorialTest, WithoutItsCircleTheTutorialButtonOnlyClosesTheBookAndLogs) {
  book->tutorialCircle = nullptr;
  book->clickStartTutorial();
  EXPECT_FALSE(book->TutorialRunning());
  EXPECT_EQ(player->transform()->position(), start);
  EXPECT_TRUE(log.Contains("[TUTORIAL] ERROR the tutorial needs"));
}

TEST_F(TutorialTest, TheTutorialButtonWhileTheTutorialRunsOnlyClosesTheBook) {
  book->clickStartTutorial();
  const auto task = book->tutorialRoutine.task();
  // One metre off the centre is still inside the circle, but a restart would show: it would put
  // the player back on the centre and store this place as the position to return to.
  player->MoveRoot(circle->transform()->position() + Vector3(1, 0, 0), Quaternion::identity());
  director->BeginUIInput(book, player, true);
  world->RunFor(1.1f);
  book->clickStartTutorial();
  EXPECT_FALSE(director->isUIMenuActive(book));
  // The same task as before means that the running routine was neither stopped nor replaced.
  EXPECT_EQ(book->tutorialRoutine.task(), task);
  EXPECT_EQ(book->lastPositionBeforeTutorial, start);
  EXPECT_EQ(player->transform()->position(), circle->transform()->position() + Vector3(1, 0, 0));
}

TEST_F(TutorialTest, InVRTheCrouchStepGoesOnFiveSecondsAfterTheHandGameHints) {
  player->SetControls(Player::ControlType::VR);
  book->clickStartTutorial();
  Reach(MT::WAIT_TO_EXIT_CHECKLIST);
  ASSERT_TRUE(RunUntil([&] { return log.Contains("[HUD] You can play hand games with her."); }, 20));
  // The clock is read in the frame in which the hint appears. The phase then has to move on
  // without any call from the test, and the tolerance of 0.05 s allows three frames at 60 a
  // second.
  const float hinted = engine::Time::time();
  ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_CROUCH; }, 8));
  EXPECT_NEAR(engine::Time::time() - hinted, 5, 0.05f);
  EXPECT_TRUE(log.Contains("[HUD] Wave side to side with your hand"));
}

// Every step in VR, each done as the book, the gestures and the hands do it: the hints are the
// VR ones, in order, for either way of moving.
TEST_F(TutorialTest, InVREveryStepPostsTheVRHints) {
  struct Case { Player::VRControlType movement; std::vector<std::string> walking; };
  const Case cases[] = {
      {Player::VRControlType::TRACKPAD, {"Use trackpad/thumbstick to walk around.", "Press and hold to run faster."}},
      {Player::VRControlType::TELEPORT, {"Press trackpad/thumbstick to teleport."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::EnumName(c.movement));
    settings->SetVRControls(c.movement);
    player->SetControls(Player::ControlType::VR);
    // The log still holds the lines of the previous case, so only those from this index on are
    // compared.
    const size_t from = log.lines().size();
    book->clickStartTutorial();
    Reach(MT::WAIT_TO_EXIT_CHECKLIST);
    ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_CROUCH; }, 40));
    // Stands in for the crouch and the gestures, which this test does not perform.
    Reach(MT::WAIT_TO_COME_HERE);
    ASSERT_TRUE(RunUntil([&] { return Duck() != nullptr; }, 30));
    left->Pickup(Duck());
    ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_TO_START_PICKUP; }, 1));
    Reach(MT::WAIT_TO_PRESENT);
    ASSERT_TRUE(RunUntil([&] { return book->frame.Get() != nullptr; }, 30));
    // The duck has to go first: the frame step does not count while the other hand holds
    // something.
    left->AttemptDrop();
    right->Pickup(book->frame.Get());
    ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_TO_PICKUP_FRAME; }, 1));
    book->frame->Tear();
    ASSERT_TRUE(RunUntil([&] { return !book->TutorialRunning(); }, 1));

    std::vector<std::string> hints;
    // Position 0 in rfind accepts the prefix only at the start of a line, and substr(6) cuts off
    // its six characters, leaving the bare hint.
    for (size_t i = from; i < log.lines().size(); ++i)
      if (log.lines()[i].text.rfind("[HUD] ", 0) == 0) hints.push_back(log.lines()[i].text.substr(6));
    std::vector<std::string> expected = {"        欢迎来到教程        ", "离开绿色的圆圈，退出教程", "点击菜单控制按钮",
                                         "当你准备好时，点击清单", "作为目标完成一下所有任务", "当你准备继续时，退出所有菜单"};
    // The walking hints are the only ones that differ between the two ways of moving; they come
    // after the menu hints and before the hand games.
    expected.insert(expected.end(), c.walking.begin(), c.walking.end());
    for (const char* h : {"If you sit down on the floor with the companion,", "You can play hand games with her.",
                          "你可以用手势和女孩互动", "Wave side to side with your hand", "until you see the wave icon appear",
                          "很好！", "现在示意一个人过来", "Swing your hand back and forth, palm facing you.",
                          "好的！这将使你的女孩跟随你。", "捡起中间的橡皮鸭", "Drop/Pickup :Grip Button (VIVE), Trigger (Oculus)",
                          "现在把鸭子像祭品一样伸出来", "你可以像这样向女孩给或者要东西", "拿起中间的宝丽来画框",
                          "然后放下剩下的东西", "Drop/Pickup :Grip Button (VIVE), Trigger (Oculus)",
                          "To Rip the frame, move both hands close together", "then press both triggers and pull away",
                          "开发中的游戏预计会有bug！", "教程结束！", "现在你将被送回之前的位置。"})
      expected.push_back(h);
    EXPECT_EQ(hints, expected);
  }
}

TEST_F(TutorialTest, TheDuckAndFrameStepsNeedTheRightHoldsAndTheEndSendsThePlayerBackAsItsHintsAppear) {
  book->clickStartTutorial();
  Reach(MT::WAIT_TO_COME_HERE);
  ASSERT_TRUE(RunUntil([&] { return Duck() != nullptr; }, 30));
  EXPECT_TRUE(Duck()->IgnorePersistance());  // a save meanwhile leaves the tutorial's props out
  Item* donut = Spawn("Donut");
  // The donut goes into the right hand first, so when the left hand takes the duck the step's
  // other condition, a free second hand, is not met.
  right->Pickup(donut);
  left->Pickup(Duck());
  Frames(5);
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::WAIT_TO_COME_HERE);  // the right hand's donut counts
  // Dropping the donut is the only change, so the step that follows must come from the freed hand.
  right->AttemptDrop();
  ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_TO_START_PICKUP; }, 1));

  Reach(MT::WAIT_TO_PRESENT);
  ASSERT_TRUE(RunUntil([&] { return book->frame.Get() != nullptr; }, 30));
  // The same check for the frame with the hands' roles kept: the left hand holds the right thing,
  // but the busy right hand blocks the step.
  right->Pickup(donut);
  left->Pickup(book->frame.Get());
  Frames(5);
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::WAIT_TO_PRESENT);  // the other hand is busy
  right->AttemptDrop();
  ASSERT_TRUE(RunUntil([&] { return book->GetMenuTutorialPhase() == MT::WAIT_TO_PICKUP_FRAME; }, 1));

  book->frame->Tear();
  ASSERT_TRUE(RunUntil([&] { return log.Contains("[TUTORIAL] Exited"); }, 1));
  EXPECT_TRUE(log.Contains("[HUD] 教程结束！"));
  EXPECT_TRUE(log.Contains("Continued tutorial! Now at WAIT_TO_RIP_FRAME"));
  // Checked in the frame loop that saw the exit line, without further waiting, so the return must
  // not come later than the final hints.
  EXPECT_EQ(player->transform()->position(), start);
  EXPECT_EQ(book->duck.Get(), nullptr);
  EXPECT_FALSE(book->TutorialRunning());
}

TEST_F(TutorialTest, LeavingTheCircleEndsTheTutorialAtOnceAndANewOneStartsAfresh) {
  book->clickStartTutorial();
  Reach(MT::WAIT_TO_PRESENT);
  ASSERT_TRUE(RunUntil([&] { return book->frame.Get() != nullptr; }, 60));
  // References of the test's own, taken while both objects exist, show whether the objects
  // themselves are destroyed and not just whether the book has let go of them.
  const engine::Ref<engine::GameObject> duck(book->duck.Get()), frame(book->frame->gameObject());
  // With no music set beforehand, default music in the queue at the end can only have been put
  // there by leaving the tutorial.
  director->SetMusic(GameDirector::Music::NONE, 0);
  player->MoveRoot(circle->transform()->position() + Vector3(9.4f, 0, 0), Quaternion::identity());
  Frames(2);
  EXPECT_TRUE(book->TutorialRunning());  // 9.4 m: still inside
  // The limit is measured from the circle's centre and lies between 9.4 and 9.6 m. A single frame
  // outside must be enough to end everything.
  player->MoveRoot(circle->transform()->position() + Vector3(9.6f, 0, 0), Quaternion::identity());
  Frames(1);
  EXPECT_TRUE(log.HasLine("[TUTORIAL] Exited"));
  EXPECT_FALSE(book->TutorialRunning());
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::FINISHED_ALL);
  EXPECT_EQ(player->transform()->position(), start);
  EXPECT_FALSE(circle->activeSelf());
  EXPECT_EQ(director->queuedMusic, director->GetDefaultMusic());
  // The props get one more frame to disappear, since destruction need not be complete in the frame
  // that asks for it.
  Frames(1);
  EXPECT_EQ(duck.Get(), nullptr);
  EXPECT_EQ(frame.Get(), nullptr);

  book->clickStartTutorial();
  EXPECT_TRUE(book->TutorialRunning());
  // The phase was FINISHED_ALL after the exit, so a new start has to reset it or no later phase
  // could follow.
  EXPECT_EQ(book->GetMenuTutorialPhase(), MT::NONE);
  EXPECT_TRUE(circle->activeSelf());
}

// [SECTION] The photo frame

TEST_F(TutorialTest, WithKeysTheHoldingHandsActionHandsTheFrameToTheOtherAndBothActionsTogetherTearIt) {
  Item* frame = Spawn("PolaroidFrame");
  ASSERT_NE(dynamic_cast<PolaroidFrame*>(frame), nullptr);
  // Reads null once the frame is destroyed; the raw item pointer could not be checked safely after
  // the tear.
  const engine::Ref<engine::GameObject> go(frame->gameObject());
  frame->transform()->SetPosition(right->transform()->position());
  // A mouse button as its two bindings play it (grip or action by what the hand holds, then the
  // action), then the hand's item interaction of that frame.
  auto button = [&](PlayerHandState* h, bool down) {
    h->UpdateKeyboardGripAndAction(down, false);
    h->actionState.UpdateState(down);
    player->LateUpdatePostIKItemInteraction(h);
  };
  // The button is held for two frames and then released, with a frame after it, so the next press
  // is a new edge.
  auto press = [&](PlayerHandState* h) {
    button(h, true);
    Frames(2);
    button(h, false);
    Frames(1);
  };
  // Registers the frame as being in reach by hand instead of through a trigger; the wait below
  // lets the hand choose it as its nearest item.
  right->AddToNearestItems(frame, int32_t(CharacterTriggerCallback::Type::VIEW));
  ASSERT_TRUE(RunUntil([&] { return right->nearestItem() == frame; }, 1));
  press(right);
  ASSERT_EQ(right->heldItem.Get(), frame);
  EXPECT_EQ(left->heldItem.Get(), nullptr) << "the press that took it is not the holding hand's action";
  // The second press is the first one made while the hand already holds the frame, so this one
  // counts as its action and joins the left hand.
  press(right);
  EXPECT_EQ(left->heldItem.Get(), frame);
  EXPECT_EQ(right->heldItem.Get(), frame);
  EXPECT_TRUE(left->occupied()) << "the joined hand's button is its action, not a grab";
  press(right);
  // Together with the three frames inside press, the left button goes down about 0.35 s after the
  // right one did, too late to count as both at once.
  world->RunFor(0.3f);
  press(left);  // 0.3 s later: not together
  ASSERT_NE(go.Get(), nullptr);
  EXPECT_EQ(left->heldItem.Get(), frame) << "the joined hand's press kept it";
  // The right button stays down while the left follows three frames, or 0.05 s, later. That is
  // close enough to tear the frame, and both hands must end up empty.
  button(right, true);
  Frames(3);
  button(left, true);
  Frames(2);
  EXPECT_EQ(go.Get(), nullptr);
  EXPECT_EQ(right->heldItem.Get(), nullptr);
  EXPECT_EQ(left->heldItem.Get(), nullptr);
}

TEST_F(TutorialTest, InVRBothTriggersNearTheFrameJoinTheSecondHandAndPullingApartTearsIt) {
  player->SetControls(Player::ControlType::VR);
  Item* frame = Spawn("PolaroidFrame");
  const engine::Ref<engine::GameObject> go(frame->gameObject());
  right->Pickup(frame);
  right->transform()->SetPosition(Vector3(0.05f, 1, 0));
  left->transform()->SetPosition(Vector3(-0.3f, 1, 0));
  frame->transform()->SetPosition(Vector3(0, 1, 0));
  // Both triggers stay down from here to the end, so only the hands' distances decide what
  // happens.
  right->actionState.UpdateState(true);
  left->actionState.UpdateState(true);
  Frames(1);
  EXPECT_EQ(left->heldItem.Get(), nullptr);  // 0.3 m away
  left->transform()->SetPosition(Vector3(-0.15f, 1, 0));
  // The held frame may have moved during the last step, so it is put back to make the left hand's
  // distance 0.15 m.
  frame->transform()->SetPosition(Vector3(0, 1, 0));
  Frames(1);
  ASSERT_EQ(left->heldItem.Get(), frame);
  // The hands were 0.2 m apart when the second one joined and are now 0.45 m apart, which must
  // tear the frame in one step.
  left->transform()->SetPosition(Vector3(-0.4f, 1, 0));
  Frames(1);
  EXPECT_EQ(go.Get(), nullptr);
}

// [SECTION] Hand calibration

struct CalibrationTest : TutorialTest {
  // Calibration is started from the open book in VR, and two frames let its routine run up to the
  // point where it waits for a grip.
  void SetUp() override {
    TutorialTest::SetUp();
    player->SetControls(Player::ControlType::VR);
    director->BeginUIInput(book, player, true);
    world->RunFor(1.1f);
    book->clickCalibrateHands();
    Frames(2);
  }
  engine::Transform* Controller(PlayerHandState* h) const { return h->absoluteHandTransform()->parent(); }
  // The wrist of the displayed hand, as opposed to the calibration transform under the controller.
  // The two part while a hand is frozen and must meet again afterwards.
  engine::Transform* Wrist(PlayerHandState* h) const { return h->fingerAnimator()->wrist.Get(); }
  // Through the simulated controllers, so the edge falls in the next frame as in the game.
  void Grip(PlayerHandState* h, bool down) { engine::Input::SetMouseButton(h == left ? 0 : 1, down); }
};

TEST_F(CalibrationTest, BothGripsTogetherCalibrateTheLeftHandAndTheRightGetsTheMirror) {
  ASSERT_TRUE(book->calibrationRoutine.Running());
  // The right grip is set first, yet the left hand must be chosen, so the order of the calls does
  // not decide it.
  Grip(right, true);
  Grip(left, true);
  Frames(1);
  ASSERT_EQ(book->calibrationTarget.Get(), left);
  ASSERT_NE(book->calibrationGhost.Get(), nullptr);
  // The wrist's pose at the press is what the release must reproduce, however the controller moves
  // in between.
  const Vector3    frozenPos = Wrist(left)->position();
  const Quaternion frozenRot = Wrist(left)->rotation();
  // Between press and release the hands stay where they were.
  Controller(left)->SetPositionAndRotation(Controller(left)->position() + Vector3(0.05f, -0.1f, 0.12f),
                                           Quaternion::Euler(10, 30, 0));
  Frames(3);
  EXPECT_LT((Wrist(left)->position() - frozenPos).magnitude(), 1e-4f);
  EXPECT_EQ(book->calibrationGhost->transform()->position(), Controller(left)->position());
  // Only the release of the hand being calibrated may end the calibration.
  Grip(right, false);  // not the calibrated hand
  Frames(1);
  EXPECT_EQ(book->calibrationTarget.Get(), left);
  Grip(left, false);
  Frames(1);
  EXPECT_EQ(book->calibrationTarget.Get(), nullptr);
  EXPECT_FALSE(player->disableVRTransforms);
  // The calibrated hand now sits on the frozen wrist; the right hand's offset is its mirror.
  EXPECT_LT((left->absoluteHandTransform()->position() - frozenPos).magnitude(), 1e-4f);
  // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
  // of 0.99999 allows about half a degree of difference.
  EXPECT_GT(std::fabs(Quaternion::Dot(left->absoluteHandTransform()->rotation(), frozenRot)), 0.99999f);
  const Vector3 l = left->absoluteHandTransform()->localPosition();
  // The mirror negates x alone: an offset of (-0.05, 0.1, -0.12) on the left would become (0.05,
  // 0.1, -0.12) on the right.
  EXPECT_LT((right->absoluteHandTransform()->localPosition() - Vector3(-l.x, l.y, l.z)).magnitude(), 1e-5f);
  // The hands follow their controllers again.
  Controller(left)->SetPosition(Controller(left)->position() + Vector3(0, 0.2f, 0));
  Frames(2);
  EXPECT_LT((Wrist(left)->position() - left->absoluteHandTransform()->position()).magnitude(), 1e-3f);
}

TEST_F(CalibrationTest, AWristFurtherThanTheLimitFromTheControllerKeepsOnlyItsTurn) {
  Grip(right, true);
  Frames(1);
  const Quaternion frozenRot = Wrist(right)->rotation();
  // Moving the controller 0.7 m away puts the frozen wrist beyond the accepted distance, so the
  // offset must become zero while the rotation is still taken over.
  Controller(right)->SetPositionAndRotation(Controller(right)->position() + Vector3(0, 0, 0.7f),
                                            Quaternion::Euler(0, 40, 0));
  Frames(1);
  Grip(right, false);
  Frames(1);
  // The hand now sits on its controller, turned as the frozen wrist was.
  EXPECT_EQ(right->absoluteHandTransform()->localPosition(), Vector3::zero());
  EXPECT_GT(std::fabs(Quaternion::Dot(right->absoluteHandTransform()->rotation(), frozenRot)), 0.99999f);
}

TEST_F(CalibrationTest, ASecondButtonPressStartsNoSecondRoutineAndClosingMidwayGivesTheOldOffsetsBack) {
  const auto task = book->calibrationRoutine.task();
  book->clickCalibrateHands();
  EXPECT_EQ(book->calibrationRoutine.task(), task);

  // Distinct offsets are set before the press, so the test can tell restored values from zeroed
  // ones.
  right->absoluteHandTransform()->SetLocalPosition(Vector3(0.01f, 0.02f, 0.03f));
  left->absoluteHandTransform()->SetLocalPosition(Vector3(-0.01f, 0.02f, 0.03f));
  Grip(right, true);
  Frames(1);
  const engine::Ref<engine::GameObject> ghost(book->calibrationGhost.Get());
  ASSERT_NE(ghost.Get(), nullptr);
  // The press clears the hand's offset for the time of the calibration, so the old one has to be
  // remembered to be given back.
  EXPECT_EQ(right->absoluteHandTransform()->localPosition(), Vector3::zero());
  // Closing the book with the grip still down leaves the calibration without a release. The
  // routine must stop, the ghost go, the hands be freed and both offsets return.
  director->StopUIInput();
  Frames(1);
  EXPECT_FALSE(book->calibrationRoutine.Running());
  EXPECT_EQ(ghost.Get(), nullptr);
  EXPECT_FALSE(player->disableVRTransforms);
  EXPECT_EQ(right->absoluteHandTransform()->localPosition(), Vector3(0.01f, 0.02f, 0.03f));
  EXPECT_EQ(left->absoluteHandTransform()->localPosition(), Vector3(-0.01f, 0.02f, 0.03f));
}

}  // namespace
