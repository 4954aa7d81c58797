// Her animation requests and transitions: the gate by posture and priority, the records' own
// follow-ups, the posture changes they carry, and the event dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "companion/CompanionTestKit.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "engine/animation/Animator.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using E = Companion::AnimationEventName;

// Runs a companion with the default content, a director and a ground, so records, clips and
// follow-ups act together. A request first waits in targetAnim and becomes currentAnim during a
// later step, so the tests look at targetAnim straight after asking and at currentAnim after Run.
// Where the exact clip time matters they leave the world still and call the animator, the
// transition or the event handler by hand.
class CompanionPlaybackTest : public CompanionContentTest {
protected:
  void SetUp() override {
    CompanionContentTest::SetUp();
    MakeDirector();
    MakeGround();
  }
  Companion* MakeCompanion() {
    return SpawnCompanion();
  }
  // Steps until the idle she starts in plays.
  Companion* MakeIdleCompanion() {
    Companion* c = MakeCompanion();
    if (c) Run(0.1f);
    return c;
  }
  void Run(float seconds) {
    // The 1e-4 margin keeps the rounding of the summed 0.02 from adding a step: Run(0.1) makes
    // five steps. A time that is no multiple is rounded up, so 0.03 makes two.
    for (float t = 0; t < seconds - 1e-4f; t += 0.02f) world->StepFrame(0.02f);
  }
  // Moves her animator on until the torso layer's normalized time reaches `t`.
  static void TorsoTo(Companion* c, float t) {
    engine::Animator* a = c->animator();
    const float now = c->GetLayerAnimNormTime(1);
    // The gap in normalized time is scaled by the clip's length to get seconds: from 0.25 to 0.99
    // of a 2 s clip is 0.74 * 2 = 1.48 s. This moves the animator without stepping the world, so
    // no transition of hers can come in between. `t` must not lie behind the present time.
    a->Update((t - now) * c->getLayerAnimLength(1));
  }
};

// Which of the three happy idles plays is a random pick, so the tests accept any of them.
bool IsStandingIdle(A a) { return a == A::STAND_HAPPY_IDLE1 || a == A::STAND_HAPPY_IDLE2 || a == A::STAND_HAPPY_IDLE3; }

TEST_F(CompanionPlaybackTest, SheWavesSitsAndStandsByRequestsAndTheRecordsOwnFollowUps) {
  // Opened before she is spawned, so that the idle she starts in is logged as the first entry of
  // `played`.
  engine::LogCapture log;
  Companion* c = MakeCompanion();
  ASSERT_TRUE(c);
  Run(1);
  c->SetTargetAnimation(A::STAND_WAVE_HAPPY_RIGHT);
  Run(2);
  c->SetTargetAnimation(A::STAND_TO_SIT_FLOOR);
  // Nobody asks for the floor idle: the time is long enough for the sitting-down clip to end and
  // its record to lead on by itself.
  Run(3.5f);
  EXPECT_EQ(c->bodyState(), BodyState::FLOOR_SIT);
  // The sitting-down record leads to a lower-priority idle, which plays all the same.
  EXPECT_EQ(c->currentAnim(), A::FLOOR_SIT_LOCOMOTION_HAPPY);
  Run(0.5f);
  c->SetTargetAnimation(A::FLOOR_SIT_TO_STAND);
  Run(3);
  EXPECT_EQ(c->bodyState(), BodyState::STAND);
  EXPECT_TRUE(IsStandingIdle(c->currentAnim())) << engine::EnumName(c->currentAnim());

  std::vector<std::string> played;
  const std::string prefix = "[Companion] " + c->gameObject()->name() + " plays ";
  // Cuts the animation's name out from between the prefix and " after". With a prefix of 23
  // characters and " after" found at 45, the 22 characters of STAND_WAVE_HAPPY_RIGHT remain.
  for (const auto& line : log.lines())
    if (line.text.starts_with(prefix)) played.push_back(line.text.substr(prefix.size(), line.text.find(" after") - prefix.size()));
  // Six are certain: the first idle, the wave, sitting down, the floor idle, standing up and a
  // standing idle. An idle may also come between the wave and sitting down, so more are allowed.
  // The check also guards the indexing below.
  ASSERT_GE(played.size(), 6u);
  EXPECT_TRUE(IsStandingIdle(*engine::EnumParse<A>(played[0])));
  EXPECT_EQ(played[1], "STAND_WAVE_HAPPY_RIGHT");
  // A count of one shows that a record is started once and not again at every step while it plays.
  EXPECT_EQ(std::count(played.begin(), played.end(), "STAND_TO_SIT_FLOOR"), 1);
  EXPECT_EQ(std::count(played.begin(), played.end(), "FLOOR_SIT_LOCOMOTION_HAPPY"), 1);
  EXPECT_EQ(std::count(played.begin(), played.end(), "FLOOR_SIT_TO_STAND"), 1);
  EXPECT_EQ(log.Count("doesn't exist"), 0u);
  EXPECT_EQ(log.Count("###ERROR###"), 0u);
  EXPECT_EQ(log.Count("ERROR ANIMATION IS NONE!"), 0u);
}

TEST_F(CompanionPlaybackTest, RequestsAreTakenByPostureAndPriorityAndAPendingOneIsReplacedAtEqualPriority) {
  struct Case {
    const char*    name;
    std::vector<A> requests;
    A              pending;
  };
  // The requests of a case are made with no step between them, so the second meets the first still
  // pending rather than playing. Equal priority replaces it and lower priority does not.
  const std::vector<Case> cases = {
      {"medium then low keeps medium", {A::STAND_REFUSE, A::STAND_AGREE}, A::STAND_REFUSE},
      {"medium then medium takes the second", {A::STAND_REFUSE, A::STAND_WAVE_HAPPY_RIGHT}, A::STAND_WAVE_HAPPY_RIGHT},
      {"another posture's record is dropped", {A::FLOOR_SIT_TO_STAND}, A::NONE},
      {"a key without a record is dropped", {A::STAND_FOLLOW_ME_LEFT}, A::NONE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Gives every case a fresh world. The calls still pair up, because the framework's own SetUp
    // comes before the first TearDown here and its TearDown follows the last SetUp.
    TearDown();
    SetUp();
    Companion* c = MakeIdleCompanion();
    ASSERT_TRUE(c);
    ASSERT_TRUE(IsStandingIdle(c->currentAnim()));
    for (A a : k.requests) c->SetTargetAnimation(a);
    EXPECT_EQ(c->targetAnim(), k.pending);
  }
  engine::LogCapture log;
  Companion* c = MakeIdleCompanion();
  c->SetTargetAnimation(c->currentAnim());  // the one playing
  EXPECT_EQ(c->targetAnim(), A::NONE);
  c->SetTargetAnimation(A::NONE);
  EXPECT_TRUE(log.HasLine("ERROR ANIMATION IS NONE!"));
  c->SetTargetAnimation(A::STAND_FOLLOW_ME_LEFT);
  EXPECT_TRUE(log.HasLine("[Companion] No animation record for STAND_FOLLOW_ME_LEFT"));
}

TEST_F(CompanionPlaybackTest, AHighAnimationHoldsOffMediumRequestsUntilThePriorityIsCleared) {
  Companion* c = MakeIdleCompanion();
  ASSERT_TRUE(c);
  c->SetTargetAnimation(A::STAND_FACE_PROX_HAPPY_SURPRISE);  // HIGH
  Run(0.04f);
  ASSERT_EQ(c->currentAnim(), A::STAND_FACE_PROX_HAPPY_SURPRISE);
  EXPECT_EQ(c->currentAnimPriority, 2);
  // Refused for good, not queued: two steps later the surprise still plays.
  c->SetTargetAnimation(A::STAND_REFUSE);  // MEDIUM
  Run(0.04f);
  EXPECT_EQ(c->currentAnim(), A::STAND_FACE_PROX_HAPPY_SURPRISE);
  // The surprise is still playing when the same request is made again, so what held it off was the
  // stored priority and not the clip itself.
  c->OverrideClearAnimationPriority(-1);
  c->SetTargetAnimation(A::STAND_REFUSE);
  EXPECT_EQ(c->targetAnim(), A::STAND_REFUSE);
  Run(0.04f);
  EXPECT_EQ(c->currentAnim(), A::STAND_REFUSE);
  EXPECT_EQ(c->lastAnim(), A::STAND_FACE_PROX_HAPPY_SURPRISE);
  // The target is emptied when it starts to play; left in place, it would count as a new request.
  EXPECT_EQ(c->targetAnim(), A::NONE);
}

TEST_F(CompanionPlaybackTest, WithNothingAskedTheDefaultStartsOnlyOnceTheTorsoClipHasPlayed) {
  Companion* c = MakeIdleCompanion();
  ASSERT_TRUE(c);
  c->SetTargetAnimation(A::STAND_WAVE_HAPPY_RIGHT);
  Run(0.5f);  // in, fade done
  ASSERT_EQ(c->currentAnim(), A::STAND_WAVE_HAPPY_RIGHT);
  // The same call is made at 0.99 and at 1.0 of the clip, so the torso's time alone decides
  // between staying and moving on.
  TorsoTo(c, 0.99f);
  c->UpdateAnimationTransition(A::STAND_HAPPY_IDLE2);
  EXPECT_EQ(c->currentAnim(), A::STAND_WAVE_HAPPY_RIGHT);
  TorsoTo(c, 1.0f);
  c->UpdateAnimationTransition(A::STAND_HAPPY_IDLE2);  // LOW after MEDIUM: a follow-up plays anyway
  EXPECT_EQ(c->currentAnim(), A::STAND_HAPPY_IDLE2);

  // A follow-up without a record is said and dropped, not asked for again at every step.
  engine::LogCapture log;
  // Puts the idle well past its end, so the follow-up is due and the missing record is the one
  // thing that can stop it.
  TorsoTo(c, 1.5f);
  c->UpdateAnimationTransition(A::STAND_FOLLOW_ME_LEFT);
  EXPECT_EQ(log.Count("###ERROR### Unhandled animation state! STAND_FOLLOW_ME_LEFT from STAND_HAPPY_IDLE2"), 1u);
  EXPECT_EQ(c->targetAnim(), A::NONE);
  EXPECT_EQ(c->currentAnim(), A::STAND_HAPPY_IDLE2);
}

TEST_F(CompanionPlaybackTest, APostureChangeHoldsNoneUntilItsTorsoClipEndsAndTellsTheListeners) {
  Companion* c = MakeIdleCompanion();
  ASSERT_TRUE(c);
  std::vector<std::pair<BodyState, BodyState>> changes;
  c->OnBodyStateChanged.Add([&](BodyState from, BodyState to) { changes.emplace_back(from, to); });
  c->SetTargetAnimation(A::STAND_TO_SIT_FLOOR);
  Run(0.04f);
  ASSERT_EQ(c->currentAnim(), A::STAND_TO_SIT_FLOOR);
  // While she is between postures she belongs to neither, which is why a request that needs her
  // standing is dropped and no idle can be named for her.
  EXPECT_EQ(c->bodyState(), BodyState::NONE);
  EXPECT_TRUE(c->IsAnimationChangingBodyState());
  c->SetTargetAnimation(A::STAND_REFUSE);  // needs her standing: dropped
  EXPECT_EQ(c->targetAnim(), A::NONE);
  EXPECT_EQ(c->GetLastReturnableIdleAnimation(), A::NONE);
  Run(4);
  EXPECT_EQ(c->bodyState(), BodyState::FLOOR_SIT);
  EXPECT_TRUE(c->IsSittingOnFloor());
  using P = std::pair<BodyState, BodyState>;
  // The change is told in two parts, leaving STAND when the clip starts and reaching FLOOR_SIT
  // when it ends. A listener has to expect NONE in between.
  EXPECT_EQ(changes, (std::vector<P>{{BodyState::STAND, BodyState::NONE}, {BodyState::NONE, BodyState::FLOOR_SIT}}));

  c->OverrideBodyState(BodyState::FLOOR_SIT);  // the same: nothing
  EXPECT_EQ(changes.size(), 2u);
  c->OverrideBodyState(BodyState::STAND);
  // An override goes straight from one posture to the other, without the NONE of an animated
  // change.
  EXPECT_EQ(changes.back(), P(BodyState::FLOOR_SIT, BodyState::STAND));
}

TEST_F(CompanionPlaybackTest, EventsActByTheirIdAndSkipUnknownIdsShortListsAndValuesOutsideTheirKind) {
  Companion* c = MakeIdleCompanion();
  ASSERT_TRUE(c);
  engine::LogCapture log;
  // Hands the event directly to the handler, so no clip has to reach the time of an event.
  auto fire = [&](int32_t id, std::vector<float> p) { c->HandleAnimationEvent(FloatAnimationEvent(0, id, std::move(p))); };
  // Ids without a handler are passed over silently, unlike the known ids with bad values further
  // down, which log a line.
  for (int32_t id : {12, 17, 30, 36, -1}) fire(id, {1, 2, 3});
  EXPECT_TRUE(log.lines().empty());

  // An empty list is fine here, since this event needs no values.
  fire(int32_t(E::TOGGLE_FACE_YAW_SUM_FOR_ANIMATION), {});
  EXPECT_EQ(c->anchors.faceYawDisableSum, 1);
  fire(int32_t(E::BIND_ANIMATION_TO_VIEW_MODE), {2});
  EXPECT_EQ(c->view.awarenessMode, Companion::AwarenessMode::CURIOUS);
  fire(int32_t(E::DISABLE_STAND_ON_GROUND), {});
  EXPECT_FALSE(c->enableStandOnGround);

  fire(int32_t(E::SET_BODY_FLAGS), {1});      // needs three values
  fire(int32_t(E::SPEAK), {99, 1});           // no such voice line
  fire(int32_t(E::BIND_ANIMATION_TO_VIEW_MODE), {7.5f});  // no such mode
  EXPECT_EQ(log.Count("; skipped"), 3u);
  // A refused event leaves the mode set earlier as it was; it does not fall back to NORMAL.
  EXPECT_EQ(c->view.awarenessMode, Companion::AwarenessMode::CURIOUS);

  // The next animation change undoes what the animation set.
  c->SetTargetAnimation(A::STAND_REFUSE);
  Run(0.04f);
  ASSERT_EQ(c->currentAnim(), A::STAND_REFUSE);
  EXPECT_EQ(c->anchors.faceYawDisableSum, 0);
  EXPECT_EQ(c->view.awarenessMode, Companion::AwarenessMode::NORMAL);
  EXPECT_TRUE(c->enableStandOnGround);
}

}  // namespace
}  // namespace quom::test
