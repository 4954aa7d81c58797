// Her grabbable arm parts and her shoulder holders on the companion template: refusals,
// permissions, the limp limb and the holder's joint, and what each holder's drop undoes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "companion/body/BodyPartItem.h"
#include "companion/body/Marionel.h"
#include "companion/body/ShoulderState.h"
#include "companion/CompanionTestKit.h"
#include "companion/HandHolders.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "core/items/FingerAnimator.h"
#include "companion/Companion.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "player/PlayerHandState.h"

namespace quom {
namespace {

using A = Companion::Animation;
using P = ActiveBehaviors::Permission;
using engine::Vector3;

using TestHand      = test::KinematicHand;
using TestCharacter = test::HandOwner;

// Spawns a live companion in a physics world and checks how her arm parts and shoulders answer a
// hand, and what a drop gives back. Tests get her from MakeCompanion, find parts by name with
// part(), let kinematic hands take and drop them, then read muscle multipliers, pelvis joints and
// the hand-hold count. The props(), PelvisJoints() and Holds() helpers read through the shared
// `her`, so they need a successful MakeCompanion first. The enumerators index both the name table
// in part() and the `expected` arrays, so their order must match those.
enum Part { RIGHT_HAND, RIGHT_FOREARM, LEFT_HAND, LEFT_FOREARM };

class BodyPartTest : public test::CompanionContentTest {
protected:
  void SetUp() override {
    test::CompanionContentTest::SetUp();
    test::MakeDirector();
    test::MakeGround();
  }
  // Her template; `edit` may change her parts before she wakes.
  Companion* MakeCompanion(const std::function<void(engine::GameObject*)>& edit = nullptr, bool idling = true) {
    // Replaces `her`, so a test that calls this again must first destroy the former companion.
    her = test::SpawnCompanion(engine::Vector3(), edit, idling);
    if (!her) return nullptr;
    // Six steps pass before her body is read. A companion without one gives null, which the
    // callers' ASSERT_TRUE turns into a stop.
    Run(0.1f);
    return her->marionel() ? her : nullptr;
  }
  // Searches afresh on every call, by name alone and not through `her`, so just one companion
  // should be alive. Null when the object or its BodyPartItem is absent.
  BodyPartItem* part(Part p) const {
    static const char* names[] = {"ragdoll_hand_r", "ragdoll_forearm_r", "ragdoll_hand_l", "ragdoll_forearm_l"};
    engine::GameObject* go = engine::GameObject::Find(names[p], true);
    return go ? go->GetComponent<BodyPartItem>() : nullptr;
  }
  // The first call makes the player and later calls reuse it, so two hands in one test belong to
  // the same owner.
  TestHand* MakeHand(bool right, const Vector3& at) {
    if (!player) player = test::MakeHandOwner("Test player", Character::Type::COMPANION);
    return test::MakeKinematicHand(player, right, at);
  }
  // In these tests muscle 0 is the pelvis, 7 to 9 are the ones a grab of her right hand makes
  // limp, and 4 to 6 are those watched on the left.
  const Muscle::Props& props(int muscle) const { return her->marionel()->muscles[size_t(muscle)].props; }
  // Her own joints are counted too, so compare with a number taken before the grab; each holding
  // hand adds one.
  size_t PelvisJoints() const {
    return her->marionel()->muscles[0].transform->gameObject()->GetComponents<engine::ConfigurableJoint>().size();
  }
  int Holds(bool right) const { return her->passive()->handhold()->grabCount(right); }
  void Run(float seconds) { world->RunFor(seconds, 1.0f / 60); }

  Companion* her = nullptr;
  TestCharacter* player = nullptr;
};

// The refusing rows differ in the holder's side while the part stays the right forearm, so an
// animation chosen from the part's side would fail the second row.
TEST_F(BodyPartTest, AnUnhappyCompanionRefusesEveryGrabWithTheGrabbingSidesAnimation) {
  ASSERT_TRUE(MakeCompanion());
  struct Case { int happiness; bool rightHolder; bool refused; A animation; };
  const Case cases[] = {
      {-1, true, true, A::STAND_HANDHOLD_ANGRY_REFUSE_RIGHT},
      {-2, false, true, A::STAND_HANDHOLD_ANGRY_REFUSE_LEFT},
      {0, true, false, A::STAND_HAPPY_IDLE1},  // at 0 she is happy
  };
  for (const Case& c : cases) {
    her->happiness = c.happiness;
    // Puts her back in the idle pose, so that a refusal animation left by the former row can't
    // pass for this one's.
    her->ForceImmediatePose(A::STAND_HAPPY_IDLE1);
    her->UpdateAnimationTransition(A::STAND_HAPPY_IDLE1);
    TestHand* hand = MakeHand(c.rightHolder, Vector3(0, 1, 1));
    hand->GrabItemRigidBody(part(RIGHT_FOREARM));  // the holder's side decides, not the part's
    EXPECT_EQ(part(RIGHT_FOREARM)->IsPickedUp(), !c.refused) << c.happiness;
    // The pick-up result is known at once, but the animation is read only after six steps.
    Run(0.1f);
    if (c.refused) {
      EXPECT_EQ(her->currentAnim(), c.animation) << c.happiness;
    }
    hand->AttemptDrop();
  }
}

// A behaviour of the test that denies one permission.
class Denying : public ActiveBehaviors::ActiveTask {
public:
  Denying(Companion& her, P denied) : ActiveTask(her, ActiveBehaviors::Behavior::COOKING), denied(denied) {}
  // Grants everything but `denied`, so a refusal in the test can come only from that one
  // permission.
  bool RequestPermission(P p) override { return p != denied; }
  P denied;
};

TEST_F(BodyPartTest, ArmPartsNeedHerPermissionAndAFreeHandOnTheirSide) {
  // With `idling` false she has no behaviour to ask, and the first loop expects all four parts to
  // be refused.
  ASSERT_TRUE(MakeCompanion(nullptr, false));
  TestHand* hand = MakeHand(true, Vector3(0, 1, 1));
  for (int p = 0; p < 4; ++p) EXPECT_FALSE(part(Part(p))->CanBePickedUp(hand)) << "no behaviour yet, part " << p;

  Denying leftDenied(*her, P::BEGIN_LEFT_HANDHOLD);
  ActiveBehaviors* table = her->active();
  // `expected` is in Part order: right hand, right forearm, left hand, left forearm. A denied left
  // hand-hold or a busy right hand therefore blocks a neighbouring pair and leaves the other pair
  // free.
  struct Case { const char* what; ActiveBehaviors::ActiveTask* task; bool rightHandBusy; bool expected[4]; };
  const Case cases[] = {
      {"idle", table->GetTask(ActiveBehaviors::Behavior::IDLE), false, {true, true, true, true}},
      {"left hand-hold denied", &leftDenied, false, {true, true, false, false}},
      {"her right hand busy", table->GetTask(ActiveBehaviors::Behavior::IDLE), true, {false, false, true, true}},
  };
  for (const Case& c : cases) {
    table->SetTask(c.task);
    // Written for every row, so a busy hand can't carry over into a later one.
    her->rightHandState()->holdType = c.rightHandBusy ? HoldType::OBJECT : HoldType::NULL_;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(part(Part(p))->CanBePickedUp(hand), c.expected[p]) << c.what << " part " << p;
  }
  // leftDenied lives on this test's stack, so the table must not end with it as the current task,
  // whatever the order of the rows.
  table->SetTask(table->GetTask(ActiveBehaviors::Behavior::IDLE));

  // A part owned by no companion is never taken, and refuses nothing.
  engine::GameObject* loose = engine::GameObject::Create("Loose part");
  // Kept inactive until the settings are in place, so the item is activated with them.
  loose->SetActive(false);
  auto* item = loose->AddComponent<BodyPartItem>();
  item->SetSettings(ItemSettings::Load("CompanionBodyPart"));
  loose->SetActive(true);
  EXPECT_FALSE(item->CanBePickedUp(hand));
  EXPECT_FALSE(item->OnPrePickupInterrupt(hand));
}

TEST_F(BodyPartTest, HoldingHerHandMakesTheArmLimpAndTiesTheHolderToHerPelvisUntilTheDrop) {
  ASSERT_TRUE(MakeCompanion());
  // Baseline for the joint counts below; the pick-up should add exactly one and the drop should
  // take it away.
  const size_t ownJoints = PelvisJoints();
  TestHand* hand = MakeHand(true, part(RIGHT_HAND)->transform()->position());
  ASSERT_TRUE(hand->Pickup(part(RIGHT_HAND)));
  for (int m : {9, 8, 7}) EXPECT_EQ(props(m).muscleWeight(), 0) << m;
  // The pelvis and the left arm keep their full pin weight: only the held limb goes limp.
  for (int m : {0, 4, 5, 6}) EXPECT_EQ(props(m).pinWeight(), 1) << m;
  EXPECT_EQ(Holds(true), 1);
  engine::ConfigurableJoint* j = part(RIGHT_HAND)->joint();
  ASSERT_NE(j, nullptr);
  // The joint sits on the pelvis and connects to the hand's own rigidbody, so a pull reaches her
  // body directly and not through the limp arm.
  EXPECT_EQ(j->connectedBody(), hand->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(j->xMotion(), engine::ConfigurableJointMotion::LIMITED);
  EXPECT_FLOAT_EQ(j->linearLimit().limit, 0.4f);
  EXPECT_EQ(PelvisJoints(), ownJoints + 1);

  hand->AttemptDrop();
  // Three steps for the drop to take effect before the joints are counted.
  Run(0.05f);
  for (int m : {9, 8, 7}) EXPECT_TRUE(props(m).multipliers().empty()) << m;
  EXPECT_EQ(PelvisJoints(), ownJoints);
  EXPECT_EQ(Holds(true), 0);
}

TEST_F(BodyPartTest, LettingGoOfHerHandWhileSheChangesPostureAsksForNoAnimation) {
  ASSERT_TRUE(MakeCompanion());
  // A posture change leaves her body state at NONE, which is the situation the drop has to cope
  // with.
  her->SetTargetAnimation(A::STAND_TO_SIT_FLOOR);
  her->UpdateAnimationTransition(A::STAND_HAPPY_IDLE1);
  ASSERT_EQ(her->currentAnim(), A::STAND_TO_SIT_FLOOR);
  ASSERT_EQ(her->bodyState(), BodyState::NONE);  // between two postures: no idle set
  TestHand* hand = MakeHand(true, part(RIGHT_HAND)->transform()->position());
  ASSERT_TRUE(hand->Pickup(part(RIGHT_HAND)));
  // Capturing starts after the pick-up, so only what the drop and the next steps log is judged.
  engine::LogCapture log;
  hand->AttemptDrop();
  Run(0.05f);
  EXPECT_EQ(Holds(true), 0);
  EXPECT_EQ(her->currentAnim(), A::STAND_TO_SIT_FLOOR);
  for (const auto& l : log.lines()) EXPECT_NE(l.level, engine::LogLevel::ERROR) << l.text;
}

TEST_F(BodyPartTest, EachHolderUndoesOnlyItsOwnPickupAndAForearmEndsNoHandhold) {
  ASSERT_TRUE(MakeCompanion());
  const size_t ownJoints = PelvisJoints();
  TestHand* first  = MakeHand(true, Vector3(0.3f, 0.8f, 0.3f));
  TestHand* second = MakeHand(false, Vector3(0.3f, 0.8f, 0.3f));
  ASSERT_TRUE(first->Pickup(part(RIGHT_HAND)));
  ASSERT_TRUE(second->Pickup(part(RIGHT_HAND)));
  // Each holder registers its own multiplier on the limb: two hands give two, and one must remain
  // when the first lets go.
  EXPECT_EQ(props(9).multipliers().size(), 2u);
  EXPECT_EQ(PelvisJoints(), ownJoints + 2);
  EXPECT_EQ(Holds(true), 2);

  first->AttemptDrop();
  Run(0.05f);
  EXPECT_EQ(props(9).multipliers().size(), 1u);
  ASSERT_NE(part(RIGHT_HAND)->joint(), nullptr);
  // The part's joint() must now be the remaining holder's, not the one that went with the first
  // hand.
  EXPECT_EQ(part(RIGHT_HAND)->joint()->connectedBody(), second->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(Holds(true), 1);

  // The forearm makes the arm limp and ties its holder, but its drop leaves her hand-hold alone.
  ASSERT_TRUE(first->Pickup(part(RIGHT_FOREARM)));
  EXPECT_EQ(Holds(true), 1);
  // Muscle 7 belongs to both limbs: one multiplier from the second hand's hold on her hand and one
  // from the first hand's hold on the forearm make two.
  EXPECT_EQ(props(7).multipliers().size(), 2u);
  first->AttemptDrop();
  EXPECT_EQ(Holds(true), 1);

  second->AttemptDrop();
  Run(0.05f);
  for (int m : {9, 8, 7}) EXPECT_TRUE(props(m).multipliers().empty()) << m;
  EXPECT_EQ(PelvisJoints(), ownJoints);
  EXPECT_EQ(Holds(true), 0);
}

TEST_F(BodyPartTest, ALimbNamingNoMuscleOfHerBodyIsLoggedAndHeldLikeAPartThatIsNoArm) {
  struct Case { std::vector<int32_t> limb; const char* message; };
  // Index 5 is a muscle of hers and 40 is not. One bad index voids the whole limb, so muscle 5
  // must stay without a multiplier too.
  const Case cases[] = {{{}, "an arm part without limb muscles"}, {{5, 40}, "a limb muscle outside her body"}};
  for (const Case& c : cases) {
    // Must exist before she is spawned, because the message is logged while MakeCompanion runs.
    engine::LogCapture log;
    ASSERT_TRUE(MakeCompanion([&](engine::GameObject* go) {
      go->transform()->FindDeep("ragdoll_forearm_l")->gameObject()->GetComponent<BodyPartItem>()->limbMuscleIndices = c.limb;
    }));
    EXPECT_TRUE(log.Contains(std::string("[BodyPartItem] ragdoll_forearm_l: ") + c.message));
    const size_t ownJoints = PelvisJoints();
    TestHand* hand = MakeHand(false, Vector3(-0.3f, 0.8f, 0.3f));
    ASSERT_TRUE(hand->Pickup(part(LEFT_FOREARM)));
    for (int m : {4, 5, 6}) EXPECT_TRUE(props(m).multipliers().empty()) << m;
    EXPECT_EQ(PelvisJoints(), ownJoints);
    hand->AttemptDrop();
    // part() searches by name, so this companion has to be gone before the next row spawns another
    // with the same part names.
    engine::Destroy(her->gameObject());
    Run(0.05f);
  }
}

TEST_F(BodyPartTest, PulledAwayHerHandDragsHerWholeBodyAndAfterTheDropSheStands) {
  ASSERT_TRUE(MakeCompanion());
  // She settles for a second first, so the start position of the pelvis is a resting one.
  Run(1);
  engine::Rigidbody* handBody = her->marionel()->muscles[9].rigidbody;
  engine::Rigidbody* pelvis   = her->marionel()->muscles[0].rigidbody;
  TestHand* hand = MakeHand(true, handBody->position());
  auto* holder = hand->GetComponent<engine::Rigidbody>();
  hand->GrabItemRigidBody(part(RIGHT_HAND));
  ASSERT_TRUE(part(RIGHT_HAND)->IsPickedUp());
  const Vector3 start = pelvis->position();
  const Vector3 from  = holder->position();
  float worst = 0;
  const int steps = 120;
  for (int i = 1; i <= steps; ++i) {
    // 1.2 over 120 steps is 0.01 a step, or 0.6 a second for two seconds.
    holder->MovePosition(from + Vector3(1.2f, 0, 0) * (float(i) / steps));
    Run(1.0f / 60);
    // Keeps the largest gap of the whole pull, since a single overstretched step would be missed
    // by looking only at the end.
    worst = std::max(worst, (handBody->position() - holder->position()).magnitude());
  }
  EXPECT_LT(worst, BodyPartItem::kHolderReach);
  EXPECT_GT(pelvis->position().x - start.x, 0.3f);  // she resists: nothing makes her walk along yet
  hand->AttemptDrop();
  // Dragged off balance she falls and gets up by herself; either way she ends standing.
  const auto height = [&] { return pelvis->position().y - her->transform()->position().y; };
  // Waits at most 15 seconds in half-second pieces and stops once the pelvis is within 0.06 of its
  // standing height of 0.82. The extra second afterwards shows that she stays there and was not
  // just passing through it.
  for (float t = 0; t < 15 && std::fabs(height() - 0.82f) > 0.06f; t += 0.5f) Run(0.5f);
  Run(1);
  EXPECT_NEAR(height(), 0.82f, 0.06f);  // she stands again
}

TEST_F(BodyPartTest, HerShouldersAreHoldersThatStayEmptyAndHerHandsAreHolders) {
  ASSERT_TRUE(MakeCompanion());
  ShoulderState* right = her->rightShoulderState();
  ShoulderState* left  = her->leftShoulderState();
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(right->occupation(), Occupation::SHOULDER_RIGHT);
  EXPECT_EQ(left->occupation(), Occupation::SHOULDER_LEFT);
  ASSERT_NE(her->rightHandState(), nullptr);
  ASSERT_NE(her->leftHandState(), nullptr);
  // The wave moves her right arm while the shoulders are watched for 20 x 0.1 = 2 seconds.
  her->SetTargetAnimation(A::STAND_WAVE_HAPPY_RIGHT);
  for (int i = 0; i < 20; ++i) {
    Run(0.1f);
    ASSERT_FALSE(right->occupied() || left->occupied());
  }
  EXPECT_TRUE(right->AttemptDrop());  // an empty shoulder drops nothing
  EXPECT_FALSE(right->occupied());
  EXPECT_EQ(right->heldItem.Get(), nullptr);
}

TEST_F(BodyPartTest, AThingOnAShoulderSitsOnTheItemDetectorLayerUntilItIsDropped) {
  ASSERT_TRUE(MakeCompanion());
  engine::GameObject* bag = engine::GameObject::Create("Bag");
  bag->SetActive(false);
  // Starts on the items layer, so both the change at the pick-up and the return at the drop can be
  // seen.
  bag->SetLayer(Instance::itemsLayer);
  auto* item = bag->AddComponent<Item>();
  item->SetSettings(ItemSettings::Load("Donut"));
  bag->SetActive(true);
  ASSERT_TRUE(her->rightShoulderState()->Pickup(item));
  EXPECT_EQ(bag->layer(), Instance::itemDetectorLayer);
  her->rightShoulderState()->AttemptDrop();
  EXPECT_EQ(bag->layer(), Instance::itemsLayer);
}

TEST_F(BodyPartTest, APlayersHandHoldsHerHandAsTheOtherFormWhenOnTheSameSide) {
  ASSERT_TRUE(MakeCompanion());
  engine::GameObject* go = engine::GameObject::Create("Player hand");
  go->SetActive(false);
  auto* playerHand = go->AddComponent<PlayerHandState>();
  // Her right hand in a right hand gives HAND_ALT and in a left hand HAND. A forearm ignores the
  // side and takes the animation from its own settings.
  struct Case { Part part; Occupation side; Player::Animation expected; };
  const Case cases[] = {
      {RIGHT_HAND, Occupation::HAND_RIGHT, Player::Animation::HAND_ALT},
      {RIGHT_HAND, Occupation::HAND_LEFT, Player::Animation::HAND},
      {LEFT_HAND, Occupation::HAND_LEFT, Player::Animation::HAND_ALT},
      {RIGHT_FOREARM, Occupation::HAND_RIGHT, part(RIGHT_FOREARM)->settings()->playerHeldAnimation},
  };
  for (const Case& c : cases) {
    // The occupation is written straight into the inactive hand, so no pick-up is needed to ask
    // for the animation.
    playerHand->m_occupation = c.side;
    EXPECT_EQ(part(c.part)->GetPreferredPlayerHeldAnimation(playerHand), c.expected) << int(c.part);
  }
}

}  // namespace
}  // namespace quom
