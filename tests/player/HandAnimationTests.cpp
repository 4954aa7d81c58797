// The hands' state machines on the shipped hands animator: requests, priorities, waits,
// successors, timed events and the VR blend.

#include <vector>

#include "PlayerTestKit.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "props/items/bag/Bag.h"

using namespace quom;
using namespace quom::test;
using Anim = Player::Animation;

namespace {

// Requests animations from the hands and checks how their state machines take them up, refuse
// them, hold them back or follow them with another. SetUp puts a recorder on the player's gesture
// callback, so tests compare an exact, ordered list of ids and hands, and a repeated event shows
// up as an extra entry. A request can be read in targetAnim at once, while currentAnim is checked
// only after Step or StepUntil has advanced the rig. The last tests drive the same systems through
// the player's VR blend and the present toggle.
struct HandAnimationTest : PlayerRigTest {
  void SetUp() override {
    // The base rig is set up first because the next line already writes to player.
    PlayerRigTest::SetUp();
    player->onFireGesture = [this](int32_t gesture, bool rightHand) { gestures.push_back({gesture, rightHand}); };
  }
  struct Gesture {
    int32_t id;
    bool    right;
    // Lets whole gesture lists be compared in one assertion, which checks count, order and hand
    // together.
    bool operator==(const Gesture&) const = default;
  };
  std::vector<Gesture> gestures;
  // The value is a fraction of one pass: 0.5 is halfway and 1 is the end of the first pass.
  float LayerTime(int layer) const { return player->GetAnimator()->GetCurrentAnimatorStateInfo(layer).normalizedTime; }
};

TEST_F(HandAnimationTest, AWaveFromIdleStartsAtOnceGreetsAtHalfAndReturnsToIdle) {
  right->animSys()->SetTargetAnimation(Anim::GESTURE_WAVE);
  Step();
  EXPECT_EQ(right->animSys()->currentAnim(), Anim::GESTURE_WAVE) << "the idle row waits for nothing";
  while (gestures.empty() && right->animSys()->currentAnim() == Anim::GESTURE_WAVE) Step();
  // The loop above also ends when the wave is left, so a wave that never greets fails here instead
  // of hanging. When it does greet, the loop stops on that very step, and the layer time read next
  // is the moment of the event.
  ASSERT_EQ(gestures, (std::vector<Gesture>{{3, true}}));
  EXPECT_NEAR(LayerTime(0), 0.5f, 0.05f);
  EXPECT_TRUE(StepUntil(right, Anim::IDLE, 2));
  EXPECT_EQ(right->animSys()->lastAnim(), Anim::GESTURE_WAVE);
  // Checked again after the return to idle, because the second half of the wave must not greet a
  // second time.
  EXPECT_EQ(gestures.size(), 1u);
}

TEST_F(HandAnimationTest, AHoldPoseKeepsARequestPendingUntilItsFirstPassHasPlayed) {
  right->animSys()->SetTargetAndIdleAnimation(Anim::CHICKEN);
  ASSERT_TRUE(StepUntil(right, Anim::CHICKEN, 1));
  Step(10);  // the fade into the pose
  right->animSys()->SetTargetAnimation(Anim::POINT);
  Step();
  EXPECT_EQ(right->animSys()->currentAnim(), Anim::CHICKEN);
  EXPECT_EQ(right->animSys()->targetAnim, Anim::POINT);
  // A time below 1 shows that the request is waiting on an unfinished pass. Had the pass already
  // ended, the two checks before it would not prove any waiting.
  EXPECT_LT(LayerTime(0), 1);
  EXPECT_TRUE(StepUntil(right, Anim::POINT, 4));  // the pose's pass is 3.33 s
}

TEST_F(HandAnimationTest, AMediumRowShutsOutLowRequestsUntilTheHandIsBackInIdle) {
  Player::HandAnimationSystem* sys = right->animSys();
  sys->SetTargetAnimation(Anim::BAG_TAKE_OUT_RIGHT);
  sys->SetTargetAnimation(Anim::POINT);  // LOW while MED is pending
  // The lower request is dropped, not queued, and the pending one is untouched.
  EXPECT_EQ(sys->targetAnim, Anim::BAG_TAKE_OUT_RIGHT);
  Step();
  sys->SetTargetAnimation(Anim::POINT);  // and while it plays
  // Starting the bag animation used up the target, so NONE here means that POINT was refused
  // outright and will not start later.
  EXPECT_EQ(sys->targetAnim, Anim::NONE);
  ASSERT_TRUE(StepUntil(right, Anim::IDLE, 3));
  sys->SetTargetAnimation(Anim::POINT);
  EXPECT_EQ(sys->targetAnim, Anim::POINT);
}

TEST_F(HandAnimationTest, IdleStandsForTheOverrideWhileSetAndForTheHandsIdleAfterwards) {
  Player::HandAnimationSystem* sys = right->animSys();
  sys->SetTargetAndIdleOverrideAnimation(Anim::POINT);
  ASSERT_TRUE(StepUntil(right, Anim::POINT, 1));
  sys->SetTargetAndIdleOverrideAnimation(Anim::NONE);
  // Clearing the override asks for IDLE at once; without that request the hand would have nothing
  // to take it out of POINT.
  EXPECT_EQ(sys->targetAnim, Anim::IDLE);
  EXPECT_TRUE(StepUntil(right, Anim::IDLE, 1));
}

TEST_F(HandAnimationTest, AskingForWhatIsPlayingChangesNothingAndRowlessRequestsAreLoggedAndIgnored) {
  engine::LogCapture log;
  Player::HandAnimationSystem* sys = right->animSys();
  // One step makes this the playing animation. POINT is then left pending, so asking for
  // GESTURE_COME again must neither restart it nor cancel POINT.
  sys->SetTargetAnimation(Anim::GESTURE_COME);
  Step();
  sys->SetTargetAnimation(Anim::POINT);
  sys->SetTargetAnimation(Anim::GESTURE_COME);
  EXPECT_EQ(sys->targetAnim, Anim::POINT) << "the pending request stays";
  // A named value and a raw number cast to the enum, both without a row. Each leaves POINT pending
  // and logs one line, hence the count of 2.
  for (Anim a : {Anim::UNUSED, Anim(200)}) sys->SetTargetAnimation(a);
  EXPECT_EQ(sys->targetAnim, Anim::POINT);
  EXPECT_EQ(log.Count("[Player] no hand animation row for"), 2u);
}

TEST_F(HandAnimationTest, TheRightBagOpensAtTheStartAndStoresTheLeftHandsItemAtHalf) {
  Bag*  bag   = Spawn<Bag>("Bag");
  Item* peach = Spawn<Item>("Peach");
  auto movable = std::make_shared<Item::ItemSettings>();
  movable->allowChangeOwner = true;  // what a bag takes
  peach->SetSettings(movable);
  // The bag's mouth: one triangle with the opening shape.
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  // One offset per vertex: three vertices, three entries.
  ASSERT_TRUE(mesh->AddBlendShape("open", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
  auto* smr = bag->gameObject()->AddComponent<engine::SkinnedMeshRenderer>();
  smr->SetSharedMesh(mesh);
  bag->smr = smr;
  struct Case { bool withBag; bool opens; int stored; };
  // Both cases share one bag and one peach, so the case that stores nothing runs first; otherwise
  // its expected count of 0 would include the stored peach.
  for (const Case& c : {Case{false, false, 0}, Case{true, true, 1}}) {
    right->heldItem = c.withBag ? static_cast<Item*>(bag) : peach;
    left->heldItem  = peach;
    right->animSys()->SetTargetAnimation(Anim::BAG_PLACE_INSIDE_RIGHT);
    ASSERT_TRUE(StepUntil(right, Anim::BAG_PLACE_INSIDE_RIGHT, 1));
    Step();
    world->StepFrame(1.0f / 60);  // the opening shape moves frame by frame
    EXPECT_EQ(smr->GetBlendShapeWeight(0) > 0, c.opens) << c.withBag;
    // The mouth is already opening while the bag is still empty, which separates the two events in
    // time.
    EXPECT_EQ(bag->ItemCount(), 0);
    EXPECT_TRUE(StepUntil(right, Anim::IDLE, 3));
    EXPECT_EQ(bag->ItemCount(), c.stored) << c.withBag;
  }
  ASSERT_EQ(bag->ItemCount(), 1);
  EXPECT_EQ(bag->storedItems().front().items.front().Get(), peach);
}

TEST_F(HandAnimationTest, TheVRBlendIsRefusedWhileRunningAndEndsTowardTheHandsIdle) {
  EXPECT_TRUE(player->AttemptBeginVRAnimatorBlend(Anim::VR_SOAP_GENERATE_BUBBLES, engine::Vector3(0, -0.07f, 0)));
  player->UpdateVRAnimationSystems();
  ASSERT_GT(player->vrAnimatorBlend.value(), 0);
  Step();
  EXPECT_FALSE(player->AttemptBeginVRAnimatorBlend(Anim::POLAROID_RIP_IN_LEFT, engine::Vector3(0, -0.2f, 0)));
  // The refused call asked for -0.2, so the offset still at -0.07 shows that it left nothing
  // behind.
  EXPECT_EQ(player->vrAnimationPosOffset, engine::Vector3(0, -0.07f, 0));
  EXPECT_EQ(left->animSys()->currentAnim(), Anim::VR_SOAP_GENERATE_BUBBLES);
  player->EndVRAnimatorBlend();
  // The blend's target is checked here, not its current value.
  EXPECT_EQ(player->vrAnimatorBlend.getTarget(), 0);
  EXPECT_EQ(left->animSys()->targetAnim, Anim::IDLE);
}

TEST_F(HandAnimationTest, PresentingStartsAtTheEndOfThePassAndLeavingEndsItOnceAfterTwoTableBuilds) {
  player->InitAnimations();  // as creation does a second time on load
  player->OnInputTogglePresentHand(right);
  ASSERT_TRUE(StepUntil(right, Anim::GESTURE_PRESENT_RIGHT, 1));
  // The cap of 200 steps turns a missing event into a failed comparison instead of an endless
  // loop.
  for (int i = 0; i < 200 && gestures.empty(); ++i) Step();
  EXPECT_EQ(gestures, (std::vector<Gesture>{{1, true}}));
  EXPECT_GE(LayerTime(0), 1);
  player->OnInputTogglePresentHand(right);
  ASSERT_TRUE(StepUntil(right, Anim::IDLE, 1));
  // The exact list proves that the second table build did not double the events: a duplicate would
  // add another 1 or 2.
  EXPECT_EQ(gestures, (std::vector<Gesture>{{1, true}, {2, true}}));
}

TEST_F(HandAnimationTest, APresentOffersOnceWhateverTheOtherHandPlaysAfterwards) {
  player->OnInputTogglePresentHand(right);
  ASSERT_TRUE(StepUntil(right, Anim::GESTURE_PRESENT_RIGHT, 1));
  for (int i = 0; i < 200 && gestures.empty(); ++i) Step();
  ASSERT_EQ(gestures, (std::vector<Gesture>{{1, true}}));
  // The left hand waves (its greeting is fired as the right's, as the table says) and goes back
  // to idle while the right is still held out.
  left->animSys()->SetTargetAnimation(Anim::GESTURE_WAVE);
  ASSERT_TRUE(StepUntil(left, Anim::GESTURE_WAVE, 1));
  ASSERT_TRUE(StepUntil(left, Anim::IDLE, 3));
  // Twenty more steps give a repeated offer time to appear before the list is compared.
  Step(20);
  EXPECT_EQ(right->animSys()->currentAnim(), Anim::GESTURE_PRESENT_RIGHT);
  EXPECT_EQ(gestures, (std::vector<Gesture>{{1, true}, {3, true}}));
}

}  // namespace
