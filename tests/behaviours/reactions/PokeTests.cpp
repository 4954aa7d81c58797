// Pokes on her template: the face poke's count, its repeat guard and decay, the side, the
// fed-up turn and block, the headpat hand that never pokes, the cheek wipe, the tummy giggle
// and the foot pokes of a seated companion.
#include "behaviours/reactions/ReactionsTestKit.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

// Stages pokes by putting a kinematic hand at a measured spot with a chosen velocity and passing
// its item straight to the poke behaviour, so no physical contact is needed. An accepted face poke
// first picks a reaction, and the count rises once that reaction plays; tests that need the count
// therefore step her until then. Others write the counters and timestamps directly to put her in a
// given state, such as fed up or recently wiped, without playing the pokes that lead there. The
// results are read from the behaviour's counters, her animations and the names in her task queue.
class PokeTest : public ReactionsTest {
protected:
  Vector3 HeadCentre() const {
    // Pokes are aimed at the centre of mass of her head's body, which need not coincide with the
    // head transform; the transform serves only when there is no head item or it has no body.
    const Item* item = her->headItem();
    return item && item->rigidBody() ? item->rigidBody()->worldCenterOfMass() : her->head()->position();
  }
  // A hand before her face, `side` metres to her right (negative: her left), poking at 1 m/s.
  KinematicHand* FacePoker(float side, bool right = true) {
    // The direction is normalised, so its length of 1 is the speed in m/s, whatever the sideways
    // offset.
    const Vector3 at = AtHead(Vector3(side, 0.05f, 0.2f));
    return Hand(right, at, (HeadCentre() - at).normalized());
  }
  // A hand before her tummy poking it at `speed`.
  KinematicHand* TummyPoker(float side, float speed = 1) {
    // The offset is in the spine's own frame, so the hand is in front of her tummy however she is
    // turned at that moment.
    const Vector3 at = her->spine2()->TransformPoint(Vector3(side, 0, 0.3f));
    return Hand(true, at, (her->spine2()->position() - at).normalized() * speed);
  }
  // Steps until the reaction last asked for plays (it counts then).
  void UntilReactionPlays() {
    // Gives up after 120 steps without failing; a reaction that never plays shows up in the count
    // checked afterwards.
    StepUntil([&] { return her->currentAnim() == poke().newFacePokedAnimation; }, 120);
  }
  bool Queued(const char* name) {
    // Matches by name alone, so a task that has finished but is still in the queue counts too.
    return std::any_of(tree().queue().begin(), tree().queue().end(), [&](const auto& t) { return t->name == name; });
  }
};

// The waits matter here: each count is read either before the reaction plays or after it, and the
// two differ by one.
TEST_F(PokeTest, AFacePokeCountsWhenItsReactionPlaysTheSameHandOnceInHalfASecondAndQuietForgives) {
  KinematicHand* first = FacePoker(0.1f);
  ASSERT_TRUE(poke().AttemptFacePoke(first->selfItem()));
  UntilReactionPlays();
  EXPECT_EQ(poke().pokeCount, 1);
  EXPECT_EQ(poke().facePokes, 1);
  EXPECT_FALSE(poke().AttemptFacePoke(first->selfItem())) << "the same hand within 0.5 s";
  // The repeat guard goes by item: the left hand gets through while the right one is still held
  // off.
  KinematicHand* second = FacePoker(-0.1f, false);
  EXPECT_TRUE(poke().AttemptFacePoke(second->selfItem())) << "another item at once";

  KinematicHand* away = Hand(true, AtHead(Vector3(0.1f, 0.05f, 0.2f)), Vector3(0, 0, 1));
  EXPECT_FALSE(poke().AttemptFacePoke(away->selfItem())) << "moving away from her head";

  // 8.5 s of quiet holds two full spans of 4 s, and the half second left over forgives nothing: 3
  // - 2 = 1. The new poke is accepted but not yet counted, so 1 is what is read here, and 2 once
  // its reaction plays.
  poke().pokeCount    = 3;
  poke().lastPokeTime = engine::Time::time() - 8.5;
  EXPECT_TRUE(poke().AttemptFacePoke(FacePoker(0.1f)->selfItem()));
  EXPECT_EQ(poke().pokeCount, 1) << "two full spans of 4 s forgive two";
  UntilReactionPlays();
  EXPECT_EQ(poke().pokeCount, 2);
}

TEST_F(PokeTest, ThePokedSideChoosesTheTwin) {
  struct Case { float side; bool left; };
  for (const Case c : {Case{0.12f, false}, Case{-0.12f, true}}) {
    // Longer than the half-second repeat guard, so the second side is not refused on account of
    // the first.
    Run(1.5f);
    ASSERT_TRUE(poke().AttemptFacePoke(FacePoker(c.side)->selfItem()));
    // Each side has three variants and the test does not fix which is picked, only that it belongs
    // to the poked side.
    const A a = poke().newFacePokedAnimation;
    const bool isLeft = a == A::STAND_POKE_FACE_1_LEFT || a == A::STAND_POKE_FACE_2_LEFT || a == A::STAND_POKE_FACE_3_LEFT;
    const bool isRight = a == A::STAND_POKE_FACE_1_RIGHT || a == A::STAND_POKE_FACE_2_RIGHT || a == A::STAND_POKE_FACE_3_RIGHT;
    EXPECT_TRUE(c.left ? isLeft : isRight) << engine::EnumName(a);
  }
}

// Fed up (more than four counted), every poke turns her toward the poker and some become an
// angry block; a tired companion never blocks.
TEST_F(PokeTest, AFedUpCompanionTurnsTowardThePokerAndSometimesBlocks) {
  int blocked = 0;
  for (int i = 0; i < 30; ++i) {
    // Five is just above the limit of four, and a last poke of this very moment leaves no quiet
    // time to forgive any. The block's own timer is put infinitely far back so that a block in one
    // round cannot hold off the next, and her mood is restored because a block lowers it by two.
    poke().pokeCount              = 5;
    poke().lastPokeTime           = engine::Time::time();
    poke().lastPokeBlockReactTime = -std::numeric_limits<double>::infinity();
    her->happiness = int32_t(Companion::Happiness::VERY_HAPPY);
    const int before = poke().blocks;
    poke().AttemptFacePoke(FacePoker(0.1f)->selfItem());
    EXPECT_TRUE(Queued("face direction"));
    if (poke().blocks > before) {
      ++blocked;
      EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::ANGRY)) << "-2";
      // Both are right-hand versions, since the poker stands 0.1 to her right.
      const A a = poke().newFacePokedAnimation;
      EXPECT_TRUE(a == A::STAND_ANGRY_BLOCK_RIGHT || a == A::STAND_HEADPAT_CLIMAX_TO_CANCEL_RIGHT) << engine::EnumName(a);
    }
    // A turn left in the queue would let the next round's check pass without a new one being asked
    // for.
    tree().SetAutonomy(nullptr);
  }
  // Anything from 4 to 26 blocks in 30 passes: blocking has to be a matter of chance, but the
  // exact odds are left open.
  EXPECT_GT(blocked, 3);
  EXPECT_LT(blocked, 27);

  her->Tired = true;
  // As blocking is left to chance, a single poke would prove little; twenty in a row must all give
  // the tired reaction.
  for (int i = 0; i < 20; ++i) {
    poke().pokeCount              = 5;
    poke().lastPokeBlockReactTime = -std::numeric_limits<double>::infinity();
    poke().AttemptFacePoke(FacePoker(0.1f)->selfItem());
    EXPECT_EQ(poke().newFacePokedAnimation, A::STAND_TIRED_POKE_RIGHT);
  }
}

TEST_F(PokeTest, APokerDestroyedAfterThePokeLeavesTheTurnUnreadAndItFails) {
  poke().pokeCount = 5;
  KinematicHand* hand = FacePoker(0.1f);
  poke().AttemptFacePoke(hand->selfItem());
  ASSERT_TRUE(Queued("face direction"));
  // The hand goes while the turn toward it is still queued, so the task has lost its target and
  // must leave the queue within 0.2 s instead of waiting for it.
  engine::Destroy(hand->gameObject());
  engine::LogCapture log;
  Run(0.2f);
  EXPECT_FALSE(Queued("face direction"));
}

TEST_F(PokeTest, TheHandGivingAHeadpatNeverPokes) {
  KinematicHand* patting = Hand(true, AtHead(Vector3(0, 0.12f, 0)));
  headpat().InitializeHeadpat(her->GetAnimationFromSet(AnimationSet::HEADPAT_START_HAPPY), patting);
  // The same place and speed as FacePoker(0.1f), which is accepted elsewhere, so the headpat is
  // what makes the difference. The hand is moved first because the direction of the velocity is
  // worked out from its new position.
  patting->transform()->SetPosition(AtHead(Vector3(0.1f, 0.05f, 0.2f)));
  Move(patting, (HeadCentre() - patting->transform()->position()).normalized());
  EXPECT_FALSE(poke().AttemptFacePoke(patting->selfItem()));
  EXPECT_TRUE(poke().AttemptFacePoke(FacePoker(-0.1f, false)->selfItem())) << "the other hand does";
}

TEST_F(PokeTest, SheWipesHerCheekFromTheThirdPokeOnAFreeSideAtMostEveryFifteenSeconds) {
  // The count excludes the poke being answered, so 2 stands for the third poke. Side 0 is her
  // right and 1 her left; 100 s since the last wipe is well past the fifteen, 10 s is within them.
  struct Case { const char* what; int count; int side; bool rightHolds; double wipedAgo; bool tired; A expected; };
  const A idle = A::NONE;  // her returnable idle of the moment
  const Case cases[] = {
      {"two counted, poked right", 2, 0, false, 100, false, A::STAND_WIPE_CHEEK_RIGHT},
      {"two counted, poked left", 2, 1, false, 100, false, A::STAND_WIPE_CHEEK_LEFT},
      {"one counted", 1, 0, false, 100, false, idle},
      {"her right hand holds", 2, 0, true, 100, false, idle},
      {"wiped 10 s ago", 2, 0, false, 10, false, idle},
      {"tired", 2, 0, false, 100, true, idle},
  };
  for (const Case& c : cases) {
    poke().pokeCount                  = c.count;
    poke().lastPokeCheekWipeReactTime = engine::Time::time() - c.wipedAgo;
    her->Tired = c.tired;
    // Only the hold type is set; no object is put in her hand.
    her->rightHandState()->holdType = c.rightHolds ? HoldType::OBJECT : HoldType::NULL_;
    const A post = poke().GetPostFacePokeAnimation(c.side);
    if (c.expected != idle) {
      EXPECT_EQ(post, c.expected) << c.what;
    } else {
      // Which idle she returns to depends on the moment, so the animation's idle flag is checked
      // instead of its name.
      const auto info = Companion::FindAnimationInfo(post);
      EXPECT_TRUE(info && info->HasFlag(Companion::AnimationInfo::Flag::IDLE_STATE)) << c.what << " " << engine::EnumName(post);
    }
  }
  her->rightHandState()->holdType = HoldType::NULL_;
}

// Standing: the startle, a poke during it leads into the laughing loop leaning to the poking
// side, which ends with the recovery when the laugh runs out.
TEST_F(PokeTest, TummyPokesGiggleThroughTheStartleTheLeaningLoopAndTheRecovery) {
  ASSERT_TRUE(poke().AttemptTummyPoke(TummyPoker(0.15f)->selfItem()));
  EXPECT_EQ(her->targetAnim(), A::STAND_POKED_TUMMY_IN);
  EXPECT_EQ(poke().postTummyPokeAnim, A::STAND_POKED_TUMMY_OUT);
  // The second poke must land while the startle is playing: that is what changes the follow-up
  // from the recovery to the loop.
  StepUntil([&] { return her->currentAnim() == A::STAND_POKED_TUMMY_IN; }, 60);
  ASSERT_EQ(her->currentAnim(), A::STAND_POKED_TUMMY_IN);
  ASSERT_TRUE(poke().AttemptTummyPoke(TummyPoker(0.15f)->selfItem()));
  EXPECT_EQ(poke().postTummyPokeAnim, A::STAND_POKED_TUMMY_LOOP);
  EXPECT_EQ(poke().tummyPokeXBlend.getTarget(), 1) << "poked on her right";
  StepUntil([&] { return her->currentAnim() == A::STAND_POKED_TUMMY_LOOP; }, 300);
  ASSERT_EQ(her->currentAnim(), A::STAND_POKED_TUMMY_LOOP);
  // Nobody pokes her any more, so the loop has to end by itself within 300 steps.
  StepUntil([&] { return her->currentAnim() != A::STAND_POKED_TUMMY_LOOP; }, 300);
  EXPECT_EQ(her->currentAnim(), A::STAND_POKED_TUMMY_OUT);
  EXPECT_EQ(poke().tummyPokes, 2);

  struct Refusal { const char* what; Vector3 velocity; Character::Type owner; };
  // A unit vector toward her, so the factor 0.15 is the speed in m/s, against the 1 m/s of the
  // accepted pokes. The last case keeps that full speed and changes only the type of the hand's
  // owner.
  const Vector3 toHer = (her->spine2()->position() - her->spine2()->TransformPoint(Vector3(0, 0, 0.3f))).normalized();
  for (const Refusal& r : {Refusal{"a slow touch", toHer * 0.15f, Character::Type::PLAYER},
                           Refusal{"moving away", -toHer, Character::Type::PLAYER},
                           Refusal{"another companion's hand", toHer, Character::Type::COMPANION}}) {
    toucher->SetCharacterType(r.owner);
    KinematicHand* hand = TummyPoker(0);
    Move(hand, r.velocity);
    EXPECT_FALSE(poke().AttemptTummyPoke(hand->selfItem())) << r.what;
  }
}

TEST_F(PokeTest, SeatedSheIgnoresTummyPokesButLaughsAtThePlayersFootPokes) {
  her->OverrideBodyState(BodyState::FLOOR_SIT);
  KinematicHand* hand = TummyPoker(0);
  EXPECT_FALSE(poke().AttemptTummyPoke(hand->selfItem()));
  // Zeroed so that a positive value afterwards can only come from the foot poke. The hand is still
  // before her tummy, and the call is expected to accept it there.
  poke().pokeLaughTimer = 0;
  EXPECT_TRUE(poke().AttemptFootPoke(hand->selfItem()));
  EXPECT_GT(poke().pokeLaughTimer, 0) << "she laughs";
  EXPECT_NE(her->targetAnim(), A::STAND_POKED_TUMMY_IN) << "no startle seated";
  toucher->SetCharacterType(Character::Type::COMPANION);
  EXPECT_FALSE(poke().AttemptFootPoke(hand->selfItem())) << "only the player's";
}

}  // namespace
}  // namespace quom::test
