// The hug listener on her template: the posture that counts as a hug, stepping into the hug and
// out of it, the side she leans to and what she says, and the ways a hug ends (letting go,
// falling over, the hugger leaving her side).
#include "behaviours/reactions/ReactionsTestKit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/body/Marionel.h"
#include "companion/look/CompanionVoice.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;
using VoiceLine = Companion::VoiceLine;

class HugTest : public ReactionsTest {
protected:
  void SetUp() override {
    ReactionsTest::SetUp();
    ASSERT_LT(StepUntil([&] { return her->IsCurrentAnimationIdle(); }, 300), 300);
    engine::GameObject* head = engine::GameObject::Create("Toucher head");
    head->transform()->SetParent(toucher->transform(), false);
    toucher->m_head = head->transform();
    right = Hand(true, Vector3());
    left  = Hand(false, Vector3());
    Pose(0);
  }
  HugListenerBehavior& hug() { return *passive().hugListener(); }
  // The hugger before her, `side` metres to her right, his head at hers facing her, his hands
  // low around her back.
  void Pose(float side) {
    spine = her->marionel()->muscles[2].rigidbody->position();
    top   = her->head()->position().y;
    const Vector3 fwd = Flat(her->transform()->forward()), rt = Flat(her->transform()->right());
    const Vector3 at  = Vector3(spine.x, 0, spine.z) + fwd * 0.35f + rt * side;
    toucher->transform()->SetPosition(Vector3(at.x, her->floorPos().y, at.z));
    toucher->m_head->SetPositionAndRotation(Vector3(at.x, top, at.z), engine::Quaternion::LookRotation(fwd * -1, Vector3::up()));
    Put(right, spine - rt * 0.25f - fwd * 0.05f + Vector3(0, -0.1f, 0));  // his right is her left
    Put(left, spine + rt * 0.25f - fwd * 0.05f + Vector3(0, -0.1f, 0));
  }
  static Vector3 Flat(Vector3 v) { return Vector3(v.x, 0, v.z).normalized(); }
  static void Put(KinematicHand* hand, const Vector3& at) {
    hand->transform()->SetPosition(at);
    hand->selfItem()->rigidBody()->SetPosition(at);
  }
  void Near() {
    passive().OnItemTriggerEnter(right->selfItem());
    passive().OnItemTriggerEnter(left->selfItem());
  }
  void LetGo() {
    Put(right, right->transform()->position() + Vector3(0, 0.6f, 0));
    Put(left, left->transform()->position() + Vector3(0, 0.6f, 0));
  }
  bool UnfinishedInQueue(const char* name) {
    return std::any_of(tree().queue().begin(), tree().queue().end(),
                       [&](const auto& t) { return t->name == name && !t->finished(); });
  }
  // Into the hug: reached once the hug logic runs its steps.
  void IntoTheHug() {
    if (!passive().nearbyCharacters().Contains(engine::Ref<Character>(toucher))) Near();
    ASSERT_TRUE(hug().IsAttemptingToHug(*toucher));
    ASSERT_LT(StepUntil([&] { return hug().IsHugging() && tree().inProgress() == hug().hugLogic.get(); }, 400), 400);
  }

  Vector3        spine;
  float          top   = 0;
  KinematicHand* right = nullptr;
  KinematicHand* left  = nullptr;
};

TEST_F(HugTest, OnlyAHeadAtHerHeightWithBothHandsLowAroundHerFacingHerIsAHug) {
  EXPECT_TRUE(hug().IsAttemptingToHug(*toucher));
  struct Case { const char* name; std::function<void()> change; };
  const Case cases[] = {
      {"crouching far below her", [&] { toucher->m_head->SetPosition(toucher->m_head->position() - Vector3(0, top - spine.y + 0.5f, 0)); }},
      {"a hand above her head less 0.2 m", [&] { Put(right, right->transform()->position() + Vector3(0, top - 0.15f - right->transform()->position().y, 0)); }},
      {"facing the way she faces", [&] { toucher->m_head->SetRotation(her->head()->rotation()); }},
      {"hands between them", [&] {
         Put(right, toucher->m_head->position() + Vector3(0, -0.4f, 0) + Flat(her->transform()->right()) * 0.1f);
       }},
      {"both hands on one side", [&] { Put(right, left->transform()->position() + Vector3(0, 0, 0.02f)); }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_FALSE(hug().IsAttemptingToHug(*toucher)) << c.name;
    Pose(0);
    ASSERT_TRUE(hug().IsAttemptingToHug(*toucher)) << "after " << c.name;
  }
}

TEST_F(HugTest, SheStepsIntoTheHugFacingHimAndStandsAgainWhenHeLetsGo) {
  engine::LogCapture log;
  IntoTheHug();
  EXPECT_TRUE(log.Contains("Registered hug"));
  EXPECT_EQ(her->bodyState(), BodyState::STANDING_HUG);
  EXPECT_EQ(hug().hugs, 1);
  EXPECT_EQ(her->gaze.currentLookAtTransform(), toucher->m_head.Get());
  Run(0.5f);
  EXPECT_TRUE(hug().IsHugging());
  LetGo();
  Step();  // seen
  Step();  // ended
  EXPECT_FALSE(hug().IsHugging()) << "at the next simulated step";
  Step();
  EXPECT_TRUE(log.Contains("Registered idle"));
  ASSERT_LT(StepUntil([&] { return her->bodyState() == BodyState::STAND; }, 300), 300);
  EXPECT_FALSE(UnfinishedInQueue("hug logic"));
}

// The side and the voice by the hugging step itself, his posture held still (in a running hug
// her head turns to his, and the bearing it reads stays within her facing's 10 degrees).
TEST_F(HugTest, SheLeansTowardHisSideAndSpeaksContentOrGrumblesWhenAngry) {
  her->voice().voices = her->voices();  // the first voice, as a head model of voice 0 gives her
  her->voice().RebuildVoice(0);
  struct Case { float side; int happiness; VoiceLine line; };
  for (const Case c : {Case{0.2f, 1, VoiceLine::RELIEF}, Case{-0.2f, -1, VoiceLine::ANGRY_GRUMBLE_LONG}}) {
    Run(8.0f);  // past the last line's interval
    her->happiness = c.happiness;
    Pose(c.side);
    hug().hugStartSmooth.reset(1);
    hug().hugAnimSide = 0;
    for (int i = 0; i < 60; ++i) hug().FixedUpdateHuggingPlayer(toucher);
    EXPECT_NEAR(hug().hugAnimSide, c.side > 0 ? 1 : -1, 0.05f) << c.side;
    EXPECT_EQ(her->animator()->GetFloat("hugSide"), hug().hugAnimSide) << "her animator leans with it";
    EXPECT_TRUE(her->IsSpeaking(int32_t(c.line))) << c.side;
  }
}

// A fall ends the hug and its task too, so the next hug is not turned away by a stale one.
TEST_F(HugTest, FallingOverOrTheHuggerLeavingEndsTheHugAndTheNextHugStillComes) {
  IntoTheHug();
  her->BeginRagdollMode(0.5f, A::FLOOR_CURL_LOOP);
  EXPECT_FALSE(hug().IsHugging());
  Step();
  EXPECT_FALSE(UnfinishedInQueue("hug logic"));
  her->EndRagdollMode();
  ASSERT_LT(StepUntil([&] { return her->bodyState() == BodyState::STAND && her->IsCurrentAnimationIdle(); }, 1500), 1500);
  tree().SetAutonomy(Task("idle here"));

  Pose(0);
  IntoTheHug();
  EXPECT_EQ(hug().hugs, 2);
  passive().OnItemTriggerExit(right->selfItem());
  passive().OnItemTriggerExit(left->selfItem());
  Step();
  Step();
  EXPECT_FALSE(hug().IsHugging()) << "he left her side";
}

}  // namespace
}  // namespace quom::test
