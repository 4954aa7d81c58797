// The player's rig, its steps, its movement controllers and its control modes.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "player/PauseMenu.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "player/InputActions_quom.h"
#include "engine/app/InputScript.h"

using namespace quom;
using namespace quom::test;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

using PlayerTest = PlayerRigTest;

// Checks the player by setting its fields or feeding device input and then advancing it. Step runs
// only the player's physics step, which gives exact numbers, while stepping the world also brings
// in input actions, button edges and script records. Walking goes from movement through moveVel to
// the body's velocity, and looking goes from mouseVelocity through mouseVelocitySum to the head's
// rotation. Both keep a remainder between steps, so tests clear it before measuring. The VR tests
// use the same rig after switching the control mode.
float Yaw(const engine::Transform* t) { return t->eulerAngles().y; }

TEST_F(PlayerTest, ARootBelowZeroIsPutBackAtTheSafePointButOneAtZeroStays) {
  struct Case { float y; bool moved; };
  // The limit is strict: -0.01 is put back, exactly 0 is left alone.
  for (const Case& c : {Case{-0.01f, true}, Case{0.0f, false}}) {
    player->rigidBody()->SetPosition(Vector3(3, c.y, 4));
    player->OnCharacterUpdate();
    EXPECT_EQ(player->transform()->position(), c.moved ? player->fallbackPosition : Vector3(3, c.y, 4)) << c.y;
  }
  // Read from a fresh Player, so it is the built-in default and not something the rig has set.
  EXPECT_EQ(Player().fallbackPosition, Vector3(158, 102.7f, 56));
}

TEST_F(PlayerTest, CreationRunsAgainOnLoadWithTheLoadedOffsetsButBindsOnce) {
  engine::LogCapture log;
  player->m_absoluteVRPositionOffset      = Vector3(0.1f, 0.2f, 0.3f);
  player->m_absoluteVRRotationEulerOffset = Vector3(10, 20, 30);
  player->OnCharacterAwake();  // as the load does after restoring the saved properties
  // The capture began after the rig's own creation, so zero means that the second pass did not
  // bind the input again.
  EXPECT_EQ(log.Count("initializing True"), 0u);
  EXPECT_EQ(log.Count("[Controls] Reloaded"), 0u);
  EXPECT_EQ(right->absoluteHandTransform()->localPosition(), Vector3(0.1f, 0.2f, 0.3f));
  // The left hand mirrors the right: x changes sign while y and z stay, and the rotation below has
  // all three angles negated.
  EXPECT_EQ(left->absoluteHandTransform()->localPosition(), Vector3(-0.1f, 0.2f, 0.3f));
  EXPECT_LT(Quaternion::Angle(left->absoluteHandTransform()->localRotation(), Quaternion::Euler(-10, -20, -30)), 0.01f);
  ASSERT_NE(right->animSys(), nullptr);
  EXPECT_EQ(right->animSys()->currentAnim(), Player::Animation::IDLE);
  // The save writes the right hand's calibration back into the saved offsets.
  right->absoluteHandTransform()->SetLocalPositionAndRotation(Vector3(0, 0.05f, 0), Quaternion::Euler(0, 90, 0));
  GameDirector::QuomFile file;
  player->Save(file);
  // Only the right hand is moved, and the player's offsets follow it; the next load derives the
  // left hand from them again.
  EXPECT_EQ(player->absoluteVRPositionOffset(), Vector3(0, 0.05f, 0));
  EXPECT_NEAR(player->absoluteVRRotationEulerOffset().y, 90, 0.01f);
}

TEST_F(PlayerTest, AnInstalledControllerIsLeftBeforeTheFreshDefaultIsEntered) {
  // The head's position serves as a witness of the order: entering the VR default sets it to zero,
  // so a head still off zero in OnExit proves that the old controller left first.
  struct Rider : InputController {
    std::vector<std::string>* trace;
    explicit Rider(std::vector<std::string>* t) : trace(t) {}
    void OnEnter(Player&) override { trace->push_back("rider enter"); }
    void OnExit(Player& p) override {
      // The VR default puts the head at the root when it enters: not yet.
      trace->push_back(p.head()->localPosition() == Vector3::zero() ? "rider exit after" : "rider exit before");
    }
  };
  std::vector<std::string> trace;
  player->SetControls(Player::ControlType::VR);
  head->SetLocalPosition(Vector3(0, 1.6f, 0));  // the headset's pose
  // The player takes ownership of the controller, but the trace stays in the test and so can be
  // read after the rider is replaced.
  player->SetInputController(std::make_unique<Rider>(&trace));
  // Null asks for the default of the current control mode, here a new VRController.
  player->SetInputController(nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"rider enter", "rider exit before"}));
  EXPECT_NE(dynamic_cast<VRController*>(player->controller()), nullptr);
  EXPECT_EQ(head->localPosition(), Vector3::zero());
}

TEST_F(PlayerTest, TheCapsuleFollowsTheHeadAndNeverSinksBelowItsRadius) {
  // The height is cut off at 0 and the centre is half the height, but at least the radius of 0.25.
  // So 1.4 gives 0.7, 0.3 would give 0.15 and is raised to 0.25, and -1 gives height 0 with the
  // centre at 0.25.
  struct Case { float headHeight; float height; float centreY; };
  for (const Case& c : {Case{1.4f, 1.4f, 0.7f}, Case{0.3f, 0.3f, 0.25f}, Case{-1, 0, 0.25f}}) {
    head->SetLocalPosition(Vector3(0.1f, std::max(c.headHeight, 0.0f), 0));
    player->FixedUpdatePlayerCapsule(c.headHeight);
    EXPECT_FLOAT_EQ(player->characterCC()->height(), c.height) << c.headHeight;
    EXPECT_FLOAT_EQ(player->characterCC()->center().y, c.centreY) << c.headHeight;
    EXPECT_FLOAT_EQ(player->characterCC()->center().x, 0.1f);
  }
}

TEST_F(PlayerTest, MissingSceneReferencesAreLoggedOnceEachAndTheirStepsSkipped) {
  engine::LogCapture log;
  player->m_characterCC = nullptr;
  player->m_armature    = nullptr;
  // Three steps, one line per reference: the message is tied to the missing reference and not to
  // the step, so it does not flood the log.
  Step(3);
  EXPECT_EQ(log.Count("[Player] Player has no m_characterCC"), 1u);
  EXPECT_EQ(log.Count("[Player] Player has no m_armature"), 1u);
}

// [SECTION] Keyboard controller

TEST_F(PlayerTest, KeyboardWalkingAddsDampedSpeedTripledByRunningUnlessCrouchedToTheFloor) {
  struct Case { bool alt; bool crouched; float z; };
  // Running triples the speed, 0.17 x 3 = 0.51, and crouching to the floor height cancels that,
  // back to 0.17.
  for (const Case& c : {Case{false, false, 0.17f}, Case{true, false, 0.51f}, Case{true, true, 0.17f}}) {
    // Speed is added to what is left of the last step, so each case must start from rest.
    player->moveVel              = Vector3::zero();
    player->movement             = Vector2(0, 1);
    player->keyboardAlt          = c.alt;
    // Crouching is judged by the target height, so the head does not need to have arrived there.
    player->keyboardTargetHeight = c.crouched ? player->keyboardFloorHeight : player->keyboardStandingHeight;
    head->SetRotation(Quaternion::identity());
    // The controller is called directly so that nothing else in the physics step changes the
    // speed.
    player->controller()->OnFixedUpdateControl(*player);
    EXPECT_NEAR(player->moveVel.z, c.z, 1e-5f) << c.alt << c.crouched;
    EXPECT_NEAR(player->rigidBody()->velocity().z, c.z, 1e-5f);
  }
}

TEST_F(PlayerTest, OneMouseDeltaTurnsTheHeadOverTheFollowingStepsByADecayingSeries) {
  settings->m_mouseSensitivity = 1;
  head->SetRotation(Quaternion::identity());
  player->mouseVelocity = Vector2(100, 0);
  std::vector<float> turns;
  for (int i = 0; i < 4; ++i) {
    const float before = Yaw(head);
    Step();
    // Cleared after one step so that a single delta is measured; the later turns come only from
    // the remainder.
    player->mouseVelocity = Vector2::zero();
    turns.push_back(engine::Mathf::DeltaAngle(before, Yaw(head)));
  }
  // 100 pixels at sensitivity 1 give 100 x 1 x 0.02 x 0.01 = 0.02 degrees. The head is turned
  // before the new delta is gathered, so step 0 shows nothing, and each later step keeps 0.6 of
  // the one before: 0.02, 0.012, 0.0072. The whole series adds up to 0.02 / 0.4 = 0.05, which is
  // 2.5 times the first turn.
  const float expected[] = {0, 0.02f, 0.012f, 0.0072f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(turns[i], expected[i], 2e-5f) << "step " << i;
}

// Device input the way the frame loop takes it: records of an input script, at game times
// from now on.
void Play(std::vector<std::pair<float, std::string>> records) {
  // Each record becomes {"t": now + t, rest}, with a comma before all but the first, for which
  // text is still only the bracket.
  std::string text = "[";
  for (const auto& [t, rest] : records)
    text += (text.size() > 1 ? ", " : "") + std::string("{\"t\": ") + std::to_string(engine::Time::time() + t) + ", " + rest + "}";
  engine::InputScript script;
  std::string         error;
  // A failed ASSERT returns from this helper only; the calling test carries on without the script.
  ASSERT_TRUE(script.Parse(text + "]", error)) << error;
  // Installing only hands the records over; they take effect in later frames, once their time has
  // come.
  engine::InputScript::Install(std::move(script));
}

// A pixel of mouse motion turns the view by the same angle at any frame rate: the motion is
// gathered frame by frame and taken by the physics steps, none lost and none counted twice.
TEST_F(PlayerTest, TheSameMouseMotionTurnsTheSameAngleAtThirtySixtyAndOneHundredTwentyFramesASecond) {
  for (int fps : {30, 60, 120}) {
    SCOPED_TRACE(fps);
    head->SetRotation(Quaternion::identity());
    // What remains from the previous frame rate would be added to this one's angle.
    player->mouseVelocitySum = Vector2::zero();
    const float start  = Yaw(head);
    // The parts are 15 of 20 pixels, 30 of 10 and 60 of 5, so the sum is 300 each time.
    const int   frames = fps / 2;  // 300 pixels over half a second, in even parts
    std::vector<std::pair<float, std::string>> records;
    // The half-frame offset puts each record in the middle of a frame, so rounding of the time
    // cannot push it into a neighbouring one.
    for (int i = 0; i < frames; ++i)
      records.emplace_back((float(i) + 0.5f) / float(fps),
                           "\"path\": \"<Mouse>/delta\", \"value\": [" + std::to_string(300.0f / float(frames)) + ", 0]");
    Play(records);
    // Two seconds of frames: half a second of motion, then a second and a half for the remainder
    // to fade.
    for (int i = 0; i < 2 * fps; ++i) world->StepFrame(1.0f / float(fps));  // the turn dies down
    // 300 pixels at sensitivity 70 give 300 x 70 x 0.02 x 0.01 = 4.2 degrees, 2.5 times over.
    EXPECT_NEAR(engine::Mathf::DeltaAngle(start, Yaw(head)), 10.5f, 0.05f);
  }
}

// Cancelled actions (their map switched off, as when switching to VR) leave no value behind.
TEST_F(PlayerTest, WalkingLookingAndTouchValuesAreZeroedWhenTheirActionsAreCancelled) {
  // letGo is empty for the mouse because a motion has no key or finger to release.
  struct Case {
    const char*              what;
    std::vector<std::string> hold;   // input script records, one a frame
    std::string              letGo;
    std::function<bool()>    leftOver;  // a value is left on the player
  } cases[] = {
      {"W held", {R"("path": "<Keyboard>/w", "value": 1)"}, R"("path": "<Keyboard>/w", "value": 0)",
       [&] { return player->movement != Vector2::zero(); }},
      {"the mouse moving", {R"("path": "<Mouse>/delta", "value": [40, 10])"}, "",
       [&] { return player->mouseVelocity != Vector2::zero(); }},
      {"a finger moving on the right half",
       {R"("path": "<Touchscreen>/touch0/position", "value": [900, 300])", R"("path": "<Touchscreen>/touch0/delta", "value": [30, 0])"},
       R"("path": "<Touchscreen>/touch0/press", "value": 0)", [&] { return player->mouseVelocity != Vector2::zero(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player->mousePosition = engine::Vector3(900, 300, 0);
    std::vector<std::pair<float, std::string>> hold;
    // Records lie 0.02 apart and frames last 0.02, so a touch position arrives before the delta
    // that depends on it.
    for (size_t i = 0; i < c.hold.size(); ++i) hold.emplace_back(0.02f * float(i), c.hold[i]);
    Play(hold);
    for (size_t i = 0; i < c.hold.size(); ++i) world->StepFrame(0.02f);
    // Without this the later check could pass simply because no input had come in.
    ASSERT_TRUE(c.leftOver()) << "the input arrived";
    // Leaving keyboard mode switches the keyboard map off, and that cancels its running actions.
    player->SetControls(Player::ControlType::VR);
    // The release happens while the map is off, so the action cannot report it; only the
    // cancellation can have cleared the value.
    if (!c.letGo.empty()) Play({{0, c.letGo}});
    world->StepFrame(0.02f);
    world->StepFrame(0.02f);
    player->SetControls(Player::ControlType::KEYBOARD);
    world->StepFrame(0.02f);
    EXPECT_FALSE(c.leftOver());
    // Speed left from before the switch would look like walking, so it is removed and any new
    // motion must come from a leftover value.
    player->moveVel = Vector3::zero();
    player->rigidBody()->SetVelocity(Vector3::zero());
    const Quaternion looking = head->rotation();
    for (int i = 0; i < 10; ++i) world->StepFrame(0.02f);
    EXPECT_LT(player->rigidBody()->velocity().magnitude(), 1e-3f) << "no walking without a key";
    EXPECT_LT(Quaternion::Angle(looking, head->rotation()), 1.0f) << "no turning without a motion";
  }
}

TEST_F(PlayerTest, AHeadLookingFurtherThan75DegreesDownIsPulledBackTo75) {
  head->SetRotation(Quaternion::Euler(80, 30, 0));
  player->UpdateInputKeyboardRotateHead();
  // Only the pitch is corrected, 80 to 75; the yaw of 30 stays, and a pitch of 40 is within the
  // limit and untouched.
  EXPECT_NEAR(head->eulerAngles().x, 75, 0.01f);
  EXPECT_NEAR(Yaw(head), 30, 0.01f);
  head->SetRotation(Quaternion::Euler(40, 30, 0));
  player->UpdateInputKeyboardRotateHead();
  EXPECT_NEAR(head->eulerAngles().x, 40, 0.01f);
}

TEST_F(PlayerTest, TheCrouchToggleSendsTheHeadTowardTheFloorHeightAndBack) {
  // The toggle changes only the target; the physics steps then move the height toward it a part at
  // a time.
  player->FlipKeyboardHeight();
  EXPECT_FLOAT_EQ(player->keyboardTargetHeight, 0.5f);
  Step(50);
  EXPECT_NEAR(player->GetKeyboardCurrentHeight(), 0.5f, 0.01f);
  EXPECT_NEAR(head->localPosition().y, player->GetKeyboardCurrentHeight(), 1e-6f);
  player->FlipKeyboardHeight();
  EXPECT_FLOAT_EQ(player->keyboardTargetHeight, 1.4f);
  Step();
  // The height may have been up to 0.51 within the tolerance above, so a value beyond that proves
  // that one step already raised the head.
  EXPECT_GT(player->GetKeyboardCurrentHeight(), 0.51f);
}

TEST_F(PlayerTest, WithHandInputOnlyTheKeyboardPlayerWalksButNeitherLooksNorCrouches) {
  director->SetEnableControls(GameDirector::ControlsAllowed::HAND_INPUT_ONLY, nullptr);
  player->movement      = Vector2(0, 1);
  player->mouseVelocity = Vector2(500, 0);
  // The toggle is refused while only hand input is allowed, so the height is still 1.4 after the
  // steps.
  player->FlipKeyboardHeight();
  Step(3);
  EXPECT_GT(player->moveVel.z, 0.3f);
  // The motion is not even gathered, so the view does not jump when full control returns.
  EXPECT_EQ(player->mouseVelocitySum, Vector2::zero());
  EXPECT_FLOAT_EQ(player->GetKeyboardCurrentHeight(), 1.4f);
}

// [SECTION] VR controller

struct VRPlayerTest : PlayerRigTest {
  void SetUp() override {
    // The rig has to exist before its control mode can be changed.
    PlayerRigTest::SetUp();
    player->SetControls(Player::ControlType::VR);
  }
  // Physics steps in frames of their own, so a button's edge lasts one step.
  void Frames(int n) {
    // This hides the rig's Frames(float): here the argument counts frames, not seconds. A frame of
    // zero length moves the button edges on without adding physics steps of its own.
    for (int i = 0; i < n; ++i) {
      world->StepFrame(0);
      Step();
    }
  }
};

TEST_F(VRPlayerTest, TheStickSnapTurnsOncePerPushAndAgainOnlyAfterComingBack) {
  settings->m_pressToTurn = false;
  const float start = Yaw(player->transform());
  left->trackpadPos = Vector2(0.9f, 0);  // the turning hand: the right one walks
  // The stick stays out for five steps but turns the player only once, by 45 degrees.
  Frames(5);
  EXPECT_NEAR(engine::Mathf::DeltaAngle(start, Yaw(player->transform())), 45, 0.01f);
  left->trackpadPos = Vector2(0.3f, 0);
  // One step has to see the stick near the middle to allow another turn; 0.3 is close enough. The
  // push to the other side then gives -45, and the total is back at 0.
  Frames(1);
  left->trackpadPos = Vector2(-0.9f, 0);
  Frames(3);
  EXPECT_NEAR(engine::Mathf::DeltaAngle(start, Yaw(player->transform())), 0, 0.01f);
}

TEST_F(VRPlayerTest, WithPressToTurnAPressWithTheStickAtZeroTurnsLeftOnce) {
  settings->m_pressToTurn = true;
  const float start = Yaw(player->transform());
  left->trackpadPos = Vector2::zero();
  left->trackpadButtonState.UpdateState(true);
  // No frame passes between these steps, so the button still reads as just pressed in all three,
  // and the turn must be used up by the first. A stick at zero counts as left, hence -45.
  Step(3);  // several steps in the frame of the press
  EXPECT_NEAR(engine::Mathf::DeltaAngle(start, Yaw(player->transform())), -45, 0.01f);
}

// Press to turn at 60 frames a second: a press in a frame without a physics step still turns
// once at the next step, and a press and release within one frame turns too.
TEST_F(VRPlayerTest, EveryPressTurnsOnceAtSixtyFramesASecondWhateverFrameItFallsIn) {
  int frames = 0;
  auto frame = [&] {
    world->StepFrame(1.0f / 60);
    ++frames;
  };
  while (frames < 60) frame();  // past the first start's VR presets
  settings->m_pressToTurn = true;
  left->trackpadPos = Vector2::zero();
  const float start = Yaw(player->transform());
  int presses = 0;
  // At 60 frames and 50 physics steps a second, six frames hold five steps, so one frame in six
  // has none. Phases 0 to 5 start the press at each place in that pattern; phase 6 returns to the
  // first place with the quick tap.
  for (int phase = 0; phase < 7; ++phase) {
    while (frames % 6 != phase % 6) frame();
    left->trackpadButtonState.UpdateState(true);
    if (phase == 6) left->trackpadButtonState.UpdateState(false);  // a tap within one frame
    frame();
    ++presses;
    // The six frames contain several steps with the button held, none of which may turn the player
    // again.
    for (int i = 0; i < 6; ++i) frame();  // held through several steps
    left->trackpadButtonState.UpdateState(false);
    frame();
    // The turns add up and the expected angle is wrapped in the same way: after seven presses -315
    // degrees is compared as 45.
    EXPECT_NEAR(engine::Mathf::DeltaAngle(start, Yaw(player->transform())), engine::Mathf::DeltaAngle(0, -45.0f * float(presses)),
                0.01f)
        << "phase " << phase;
  }
}

TEST_F(VRPlayerTest, AStickMovedLessThanTheThresholdKeepsTheOldDirectionAtTheNewStrength) {
  right->trackpadPos = Vector2(0, 1);
  Step();
  const Vector3 dir = player->lastTouchpadAccel;
  EXPECT_NEAR(dir.z, 1, 1e-5f);
  right->trackpadPos = Vector2(0.1f, 0.5f);  // 0.01 + 0.25 from the last: a new direction
  Step();
  const Vector3 turned = player->lastTouchpadAccel;
  EXPECT_GT(turned.x, 0.1f);
  right->trackpadPos = Vector2(0.15f, 0.45f);  // 0.0025 + 0.0025, below 0.02: kept
  // The remainder of the earlier steps is cleared, so moveVel holds this step's share alone.
  player->moveVel = Vector3::zero();
  Step();
  EXPECT_EQ(player->lastTouchpadAccel, turned);
  // Strength is the squared length of the stick, 0.0225 + 0.2025 = 0.225, and it scales the old
  // direction because the stick moved too little to choose a new one.
  const float s = std::pow(Vector2(0.15f, 0.45f).magnitude(), 2.0f);
  EXPECT_NEAR(player->moveVel.x, turned.x * s * player->walkSpeed * 0.85f, 1e-5f);
}

TEST_F(VRPlayerTest, WithHandInputOnlyTheVRBodyKeepsThePhysicsVelocity) {
  director->SetEnableControls(GameDirector::ControlsAllowed::HAND_INPUT_ONLY, nullptr);
  player->rigidBody()->SetVelocity(Vector3(0.3f, -1, 0.2f));
  right->trackpadPos = Vector2(0, 1);
  Step();
  // The controller must leave the velocity alone, the falling part included, or a body in the air
  // would stop.
  EXPECT_EQ(player->rigidBody()->velocity(), Vector3(0.3f, -1, 0.2f));
  EXPECT_EQ(player->moveVel, Vector3::zero());
}

TEST_F(VRPlayerTest, TheHandBonesTakeTheTrackedPosesAndFrozenHandsStayWhereTheyWere) {
  right->absoluteHandTransform()->SetPosition(Vector3(0.3f, 1.2f, 0.4f));
  Step();
  ASSERT_NE(right->handBone(), nullptr);
  EXPECT_LT((right->handBone()->position() - Vector3(0.3f, 1.2f, 0.4f)).magnitude(), 1e-4f);
  player->SetFreezeVRHandTransforms(true);
  // Taken after freezing and in local space; the tracked hand is then moved far away, so one more
  // write to the bone would show.
  const Vector3 frozen = right->handBone()->localPosition();
  right->absoluteHandTransform()->SetPosition(Vector3(-1, 0, 0));
  Step();
  EXPECT_EQ(right->handBone()->localPosition(), frozen);
}

// [SECTION] Control modes

TEST_F(PlayerTest, InVRTheKeyboardMapIsOffSoWalkingAndGestureKeysDoNothing) {
  player->SetControls(Player::ControlType::VR);
  engine::Input::SetKey(engine::KeyCode::W, true);
  engine::Input::SetKey(engine::KeyCode::R, true);
  world->StepFrame(0.02f);
  EXPECT_EQ(player->movement, Vector2::zero());
  // R would start a gesture through the keyboard map; with the map off the hand's target stays
  // idle.
  EXPECT_EQ(right->animSys()->targetAnim, Player::Animation::IDLE);
  // Both keys are released while still in VR, so W below is a new press for the restored map and
  // not one carried over.
  engine::Input::SetKey(engine::KeyCode::W, false);
  engine::Input::SetKey(engine::KeyCode::R, false);
  world->StepFrame(0.02f);
  player->SetControls(Player::ControlType::KEYBOARD);
  engine::Input::SetKey(engine::KeyCode::W, true);
  world->StepFrame(0.02f);
  EXPECT_EQ(player->movement, Vector2(0, 1));
}

TEST_F(PlayerTest, ReleasingShiftStopsRunning) {
  engine::Input::SetKey(engine::KeyCode::LEFT_SHIFT, true);
  world->StepFrame(0.02f);
  EXPECT_TRUE(player->keyboardAlt);
  engine::Input::SetKey(engine::KeyCode::LEFT_SHIFT, false);
  world->StepFrame(0.02f);
  // Running lasts only while the key is held, so the release has to reach the player as well as
  // the press.
  EXPECT_FALSE(player->keyboardAlt);
}

TEST_F(PlayerTest, ATouchDeltaTurnsTheViewOnlyOnTheRightHalfButItsFinalZeroAlwaysCounts) {
  struct Case { float x; Vector2 delta; bool taken; };
  // Half of 1080 is 540 and the comparison is strict: 540 is ignored, 541 counts. A zero delta is
  // taken even at 100, since a finger that ends its motion on the left half would otherwise leave
  // the view turning.
  const Case cases[] = {{540, Vector2(5, 0), false}, {541, Vector2(5, 0), true}, {100, Vector2::zero(), true}};
  for (const Case& c : cases) {
    // A starting value other than zero tells an ignored delta from one that was taken as zero.
    player->mouseVelocity = Vector2(9, 9);
    player->OnTouchVelocity(c.delta, c.x, 1080);
    EXPECT_EQ(player->mouseVelocity, c.taken ? c.delta : Vector2(9, 9)) << c.x;
  }
}

TEST_F(PlayerTest, EscapeOpensTheBookAfterAVideoRequestAndClosesItWithoutOne) {
  engine::LogCapture log;
  player->m_pauseMenu = Spawn<PauseMenu>("Book");
  player->TogglePauseMenu();
  EXPECT_TRUE(director->isUIMenuActive(player->pauseMenu()));
  EXPECT_EQ(FullVideoTimeRequests(log), 1u);
  EXPECT_EQ(log.Count("<color=#00FFFFFF>AD FullVideoTime</color>"), 1u);
  player->TogglePauseMenu();
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  // The sum of both kinds is still 1, so closing asked for neither.
  EXPECT_EQ(FullVideoTimeRequests(log) + FullVideoRequests(log), 1u);
}

TEST_F(PlayerTest, SwitchingBackToKeyboardRestoresTheCrouchedHeadHeight) {
  // A height between floor and standing shows that the current height is restored and not one of
  // the two targets.
  player->keyboardCurrentHeight = 0.9f;
  player->SetControls(Player::ControlType::VR);
  // In VR the headset supplies the head's pose, so the rig's own height is taken off;
  // keyboardCurrentHeight keeps it for the way back.
  EXPECT_EQ(head->localPosition(), Vector3::zero());
  player->SetControls(Player::ControlType::KEYBOARD);
  EXPECT_EQ(head->localPosition(), Vector3(0, 0.9f, 0));
  EXPECT_FLOAT_EQ(head->GetComponent<engine::Camera>()->m_fieldOfView, 65);
}

}  // namespace
