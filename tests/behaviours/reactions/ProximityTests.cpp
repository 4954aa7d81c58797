// The face-proximity reaction on her template: a fast approach startles her, a lingering hand
// gets the loop and the relax 0.6 s after it has gone, and what never triggers it.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <algorithm>
#include <functional>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/reactions/ProximityBehavior.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/hands/CompanionHandState.h"
#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

// Checks the two ways the reaction begins, a sudden approach and a hand that stays, and the
// conditions that keep it from beginning. The tests make her look at an item and then teleport it
// between steps, so a jump from one place to another is what she perceives as speed. Separate
// counters tell fast starts from slow ones, while proximityActive shows whether a reaction is
// still going on.
class ProximityTest : public ReactionsTest {
protected:
  ProximityBehavior& proximity() { return *passive().proximity(); }
  // She looks at the item and keeps looking.
  void Watch(Item* item) {
    // The long timeout is there to outlast the scene, so that she does not lose interest in the
    // item halfway.
    her->gaze.SetLookAtTarget(item->transform(), 1);
    her->view.SetViewAwarenessTimeout(100);
  }
  static void Place(Item* item, const Vector3& at) {
    item->transform()->SetPosition(at);
    // The body is moved along with the transform so that the two agree at once; an item without a
    // body has only its transform to move.
    if (engine::Rigidbody* body = item->rigidBody()) body->SetPosition(at);
  }
  bool Queued(const char* name) {
    return std::any_of(tree().queue().begin(), tree().queue().end(), [&](const auto& t) { return t->name == name; });
  }
  bool IdleNow() { return her->IsCurrentAnimationIdle(); }
};

TEST_F(ProximityTest, AHandDartingAtHerFaceStartlesHerTurnsHerAndPushesHerBackByMood) {
  struct Case { int happiness; A expected; };
  for (const Case c : {Case{1, A::STAND_FACE_PROX_HAPPY_SURPRISE}, Case{-1, A::STAND_FACE_PROX_ANGRY_SURPRISE}}) {
    her->happiness = c.happiness;
    KinematicHand* hand = Hand(true, AtHead(Vector3(0.05f, 0, 0.8f)));
    Watch(hand->selfItem());
    // This step lets her see the hand at 0.8 m first. The jump to 0.3 m then covers half a metre
    // in a single step, which counts as a dart.
    Step();
    EXPECT_FALSE(proximity().proximityActive) << "0.8 m away";
    // The counter runs on through both moods, so each case compares with its own starting value.
    const int before = proximity().fastStarts;
    Place(hand->selfItem(), AtHead(Vector3(0.05f, 0, 0.3f)));
    Step();
    EXPECT_EQ(proximity().fastStarts, before + 1);
    EXPECT_EQ(her->targetAnim(), c.expected);
    EXPECT_TRUE(Queued("face direction"));
    EXPECT_TRUE(her->locomotion()->impulseRoutine.Running()) << "pushed away";
    // The hand is removed and she gets 2 s to settle, so the angry case does not begin inside the
    // happy one's reaction.
    engine::Destroy(hand->gameObject());
    Run(2.0f);
  }
}

TEST_F(ProximityTest, AHandLingeringBeforeHerFaceGetsTheLoopAfterHalfASecondAndSheRelaxesWhenItGoes) {
  ASSERT_LT(StepUntil([&] { return IdleNow(); }, 300), 300);
  // Already at 0.3 m when she first looks at it and never moved closer, so only the time it stays
  // can set her off: not at 0.4 s, but by 0.7 s.
  KinematicHand* hand = Hand(true, AtHead(Vector3(0, 0, 0.3f)));
  Watch(hand->selfItem());
  Run(0.4f);
  EXPECT_FALSE(proximity().proximityActive) << "not yet half a second";
  Run(0.3f);
  ASSERT_TRUE(proximity().proximityActive);
  EXPECT_EQ(proximity().slowStarts, 1);
  EXPECT_EQ(proximity().fastStarts, 0);
  ASSERT_LT(StepUntil([&] { return her->currentAnim() == A::STAND_FACE_PROX_HAPPY_LOOP; }, 200), 200);

  // At 1.5 m it is out of range. The checks at 0.4 s and 0.8 s lie on either side of the 0.6 s the
  // reaction lasts on.
  Place(hand->selfItem(), AtHead(Vector3(0, 0, 1.5f)));
  Run(0.4f);
  EXPECT_TRUE(proximity().proximityActive) << "the reaction hangs on 0.6 s";
  Run(0.4f);
  EXPECT_FALSE(proximity().proximityActive);
  ASSERT_LT(StepUntil([&] { return her->currentAnim() != A::STAND_FACE_PROX_HAPPY_LOOP; }, 100), 100);
  EXPECT_TRUE(IdleNow()) << engine::EnumName(her->currentAnim());
}

// Each case darts a hand (or an item) at her face and then holds it there for a second.
TEST_F(ProximityTest, NothingTriggersBehindHerFaceForItemsThatAreNoBodyPartOrWhileSheIsBusy) {
  struct Case { const char* name; float z; bool bodyPart; std::function<void()> busy; };
  const Case cases[] = {
      {"behind her face", -0.45f, true, nullptr},
      {"not a body part", 0.3f, false, nullptr},
      {"headpatted", 0.3f, true, [&] { headpat().headpatBlend.reset(1); }},
      {"hugged", 0.3f, true, [&] { passive().hugListener()->hugLogic = tree().Make<AutonomyEmpty>("hug logic"); }},
      {"holding an object", 0.3f, true, [&] {
         Item* duck = Spawn("RubberDuck", her->leftHandState()->transform()->position());
         static_cast<CompanionHandState*>(her->leftHandState())->GrabItemRigidBody(duck);
       }},
  };
  for (const Case& c : cases) {
    if (c.busy) c.busy();
    // Starts 0.3 m higher and three times as far out, for example at z 0.9 before darting to 0.3,
    // so the move would be a fast approach if nothing prevented it.
    Item* item = c.bodyPart ? Hand(true, AtHead(Vector3(0, 0.3f, c.z * 3)))->selfItem() : Spawn("Donut", AtHead(Vector3(0, 0.3f, c.z * 3)));
    ASSERT_NE(item, nullptr) << c.name;
    // Without this the donut could fall away during the second it is meant to stay before her
    // face.
    if (item->rigidBody()) item->rigidBody()->SetIsKinematic(true);
    Watch(item);
    Step();
    Place(item, AtHead(Vector3(0, 0, c.z)));
    // A full second also covers the half second after which a lingering hand would start the slow
    // reaction.
    Run(1.0f);
    EXPECT_FALSE(proximity().proximityActive) << c.name;
    // The counters also catch a reaction that began and was over again before the second ended.
    EXPECT_EQ(proximity().fastStarts + proximity().slowStarts, 0) << c.name;
    engine::Destroy(item->gameObject());
    headpat().headpatBlend.reset(0);
    passive().hugListener()->hugLogic = nullptr;
    Step();
  }
}

}  // namespace
}  // namespace quom::test
