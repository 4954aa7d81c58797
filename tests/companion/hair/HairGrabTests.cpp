// Taking hold of a hair strand: the grab collider's pull, the grab point sliding along the
// strand, coming loose, and the chain's elasticity across several grabs.
#include "companion/CompanionTestKit.h"

#include "companion/hair/FlexaGrab.h"
#include "companion/hair/FlexaItem.h"
#include "core/items/ItemsTestKit.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Drives hair grabs through the same pickup and drop calls a hand uses, then reads the results off
// one straight five-particle chain. SetUp puts an item on each bone below the root. A test places
// a hand's target bone beside the strand, picks an item up, steps frames, and checks the grab's
// index, the chain's collider list and its elasticity. Particles are 0.1 apart from y 1 down to
// 0.6, so a hand's height alone decides which segment it is nearest.
class HairGrabTest : public ItemsTest {
protected:
  void SetUp() override {
    ItemsTest::SetUp();
    world->StepFrame(0);  // the director's first frame
    owner = MakeCharacter(Character::Type::COMPANION, "Her");
    chain = MakeChain(5);  // particles at y 1, 0.9, 0.8, 0.7, 0.6
    GameDirector::flexas().Add(engine::Ref<Flexa>(chain));
    auto settings = Settings(Item::Type::CHARACTER_HAIR);
    // The tests read grab() straight after Pickup, with no frame stepped in between.
    settings->usePickupAnimation = false;
    // Starts at 1 because the root gets no item.
    for (int i = 1; i < 5; ++i) {
      auto* item = Item::AddAndAwakeItemComponent<FlexaItem>(Bone(chain, i)->gameObject(), settings, owner);
      item->InitializeFlexaItem(chain);
      strands.push_back(item);
    }
    player = MakeCharacter(Character::Type::PLAYER, "Player");
  }
  TestHand* Hand(const std::string& tag, Vector3 target) {
    // Any tag other than "left" gives a right hand.
    TestHand* hand = MakeHand(player, tag == "left" ? Occupation::HAND_LEFT : Occupation::HAND_RIGHT, tag, {});
    MoveHand(hand, target);
    return hand;
  }
  static void MoveHand(HandState* hand, Vector3 target) {
    // A grab holds this same transform as its grabTransform, so moving it during a hold moves the
    // pull without a new pickup.
    hand->fingerAnimator()->targetBone->SetPosition(target);
  }
  void Frames(int n, float dt) {
    // A dt of 0 still runs the frame updates but advances neither physics nor timers, which lets a
    // test look at one update alone.
    for (int i = 0; i < n; ++i) world->StepFrame(dt);
  }
  bool Listed(const FlexaGrab* g) const {
    for (const auto& c : chain->m_Colliders)
      if (c.Get() == g) return true;
    return false;
  }

  TestCharacter*          owner  = nullptr;
  TestCharacter*          player = nullptr;
  Flexa*                  chain  = nullptr;
  // Offset by one from the particles: strands[i] sits on bone i + 1, so strands[2] is particle 3
  // and strands[3] is the tip.
  std::vector<FlexaItem*> strands;
};

TEST_F(HairGrabTest, ThePullRampsInOverAFractionOfASecondUpToTheGrabbedIndex) {
  auto* g = engine::GameObject::Create("Grab")->AddComponent<FlexaGrab>();
  engine::Transform* handBone = engine::GameObject::Create("HandBone")->transform();
  handBone->SetPosition({1, 0, 0});
  g->grabTransform = handBone;
  struct Case {
    float targetIndex, pickupTimer;
    int   parentIndex;
    float fraction;  // of the way to the hand
  };
  // The expected fraction is a time ramp, full at 0.4 s, times how far the target index lies
  // beyond the parent index, held between 0 and 1. Target 3 at 0.2 s with parent 0 gives 0.5 * 1 =
  // 0.5; target 2.5 at 2 s with parent 2 gives 1 * 0.5 = 0.5. A parent at or past the target is
  // not pulled, and neither is anything for a zero or negative target.
  const Case cases[] = {
      {3, 0, 0, 0},   {3, 0.2f, 0, 0.5f}, {3, 0.4f, 0, 1},  {3, 2, 2, 1},     {3, 2, 3, 0},
      {2.5f, 2, 2, 0.5f}, {0.5f, 2, 0, 0.5f}, {0.5f, 2, 1, 0}, {0, 2, 0, 0}, {-1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.targetIndex << " " << c.pickupTimer << " " << c.parentIndex);
    g->targetIndex = c.targetIndex;
    g->pickupTimer = c.pickupTimer;
    // Starts at the origin with the hand one unit along x, so the resulting x is the fraction
    // itself.
    Vector3 p{0, 0, 0};
    g->Collide(c.parentIndex, p, 0.5f);
    ExpectNear(p, {c.fraction, 0, 0});
  }
}

TEST_F(HairGrabTest, AHandPickupGrabsTheChainWithItsTargetBoneAndTheDropLetsGo) {
  TestHand* hand = Hand("right", {0, 0.75f, 0});
  ASSERT_TRUE(hand->Pickup(strands[2]));
  FlexaGrab* g = strands[2]->grab();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->gameObject(), strands[2]->gameObject());
  EXPECT_EQ(g->grabTransform.Get(), hand->fingerAnimator()->targetBone.Get());
  EXPECT_EQ(g->targetBoneItem(), strands[2]);
  EXPECT_FLOAT_EQ(g->GetCurrentTargetIndex(), 4);  // the whole strand at first
  EXPECT_TRUE(Listed(g));
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0);
  // Particles carry their own copy of the elasticity, so the grab has to clear and restore both.
  EXPECT_FLOAT_EQ(chain->Particles()[3].m_Elasticity, 0);

  hand->AttemptDrop();
  EXPECT_EQ(strands[2]->grab(), nullptr);
  EXPECT_TRUE(g->isDestroyed());
  EXPECT_TRUE(chain->m_Colliders.empty());
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0.1f);
  EXPECT_FLOAT_EQ(chain->Particles()[3].m_Elasticity, 0.1f);
}

TEST_F(HairGrabTest, TakenNearTheRootTheGrabPointWalksUpTheStrandAFifthOfAParticleAFrame) {
  TestHand* hand = Hand("right", {0, 0.95f, 0});  // on the first segment
  ASSERT_TRUE(hand->Pickup(strands[3]));
  FlexaGrab* g = strands[3]->grab();
  std::vector<float> walk;
  for (int i = 0; i < 3; ++i) {
    Frames(1, 1.0f / 60);
    walk.push_back(g->GetCurrentTargetIndex());
  }
  EXPECT_NEAR(walk[0], 3.8f, 1e-4f);
  EXPECT_NEAR(walk[1], 3.6f, 1e-4f);
  EXPECT_NEAR(walk[2], 3.4f, 1e-4f);
  // Twenty more steps of 0.2 would carry 3.4 below zero; the index stops at 1, the lower end of
  // the segment beside the hand.
  Frames(20, 1.0f / 60);
  EXPECT_FLOAT_EQ(g->GetCurrentTargetIndex(), 1);
  EXPECT_EQ(hand->heldItem.Get(), strands[3]);
}

TEST_F(HairGrabTest, TheStrandsOwnMotionIsStoppedAtFirstAndLessAndLessOverTheFirstMoments) {
  TestHand* hand = Hand("right", {0, 0.75f, 0});
  // A particle's velocity is its position minus its previous one, so this gives the whole chain a
  // sideways drift.
  for (auto& p : chain->Particles()) p.m_PrevPosition = p.m_Position - Vector3(0.05f, 0, 0);
  ASSERT_TRUE(hand->Pickup(strands[2]));
  Frames(1, 0);  // no physics step: only the grab's frame update
  for (const auto& p : chain->Particles()) EXPECT_EQ(p.m_PrevPosition, p.m_Position);
  FlexaGrab* g = strands[2]->grab();
  g->pickupTimer = 0.45f;  // a quarter of the velocity is taken from now on
  // 0.04 of motion less a quarter leaves the 0.03 expected below.
  for (auto& p : chain->Particles()) p.m_PrevPosition = p.m_Position - Vector3(0.04f, 0, 0);
  Frames(1, 0);
  for (const auto& p : chain->Particles()) ExpectNear(p.m_Position - p.m_PrevPosition, {0.03f, 0, 0});
  g->pickupTimer = 0.7f;  // past the freeze
  // Nothing resets the previous positions here, so the 0.03 left by the last frame must come
  // through untouched.
  Frames(1, 0);
  for (const auto& p : chain->Particles()) ExpectNear(p.m_Position - p.m_PrevPosition, {0.03f, 0, 0});
}

TEST_F(HairGrabTest, AHeldStrandIsDrawnToTheHandUpToTheGrabbedSegment) {
  TestHand* hand = Hand("right", {0.05f, 0.75f, 0});  // by the third segment
  ASSERT_TRUE(hand->Pickup(strands[2]));
  Frames(60, 1.0f / 60);
  FlexaGrab* g = strands[2]->grab();
  ASSERT_NE(g, nullptr);
  // y 0.75 lies between particles 2 (0.8) and 3 (0.7), so the index comes down from 4 and settles
  // on the segment's lower end.
  EXPECT_FLOAT_EQ(g->GetCurrentTargetIndex(), 3);
  const Vector3 h{0.05f, 0.75f, 0};
  // Pulled particles line up from the root toward the hand; the one past the grab hangs on.
  EXPECT_LT(Vector3::Distance(chain->GetParticlePosition(3), h), 0.06f);
  EXPECT_GT(chain->GetParticlePosition(1).x, 0.01f);
  EXPECT_NEAR(Vector3::Distance(chain->GetParticlePosition(4), chain->GetParticlePosition(3)), 0.1f, 1e-3f);

  // The let-go tells how far the strand was drawn: its tip went along with the third segment.
  const Vector3 tip = chain->GetParticlePosition(4);
  engine::LogCapture log;
  hand->AttemptDrop();
  const std::string head = "[Hair] " + strands[2]->gameObject()->name() + " let go after ";
  const std::string moved = ", held to particle 3.0: the tip moved ";
  std::string line;
  for (const engine::LogLine& l : log.lines())
    if (l.text.rfind("[Hair] ", 0) == 0) line = l.text;
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  const size_t at = line.find(moved);
  ASSERT_NE(at, std::string::npos) << line;
  // stof stops at the first character that is not part of the number, so any text after the
  // distance is ignored. The distance is taken from the tip's rest place at y 0.6.
  EXPECT_NEAR(std::stof(line.substr(at + moved.size())), Vector3::Distance(tip, {0, 0.6f, 0}), 0.006f) << line;
}

TEST_F(HairGrabTest, AHandAwayFromTheStrandLetsGoOnlyAfterTheFirstMoments) {
  TestHand* hand = Hand("right", {0, 0.75f, 0});
  ASSERT_TRUE(hand->Pickup(strands[2]));
  FlexaGrab* g = strands[2]->grab();
  Frames(2, 0.05f);
  const float index = g->GetCurrentTargetIndex();
  MoveHand(hand, {2, 0.75f, 0});
  Frames(3, 0.05f);  // 0.25 s into the grab
  EXPECT_EQ(hand->heldItem.Get(), strands[2]);
  // With the hand out of reach the index holds still instead of walking on.
  EXPECT_FLOAT_EQ(g->GetCurrentTargetIndex(), index);
  // Brings the grab to 0.35 s, so the release falls somewhere after 0.25 s.
  Frames(2, 0.05f);
  EXPECT_EQ(hand->heldItem.Get(), nullptr);
  EXPECT_EQ(strands[2]->grab(), nullptr);
  EXPECT_TRUE(chain->m_Colliders.empty());
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0.1f);
}

TEST_F(HairGrabTest, SeveralGrabsOnOneChainGiveItsElasticityBackOnlyAfterTheLast) {
  TestHand* right = Hand("right", {0, 0.75f, 0});
  TestHand* left  = Hand("left", {0, 0.65f, 0});
  // Differs from the usual 0.1, so a restore to a fixed default would show up.
  chain->m_Elasticity = 0.3f;
  ASSERT_TRUE(right->Pickup(strands[1]));
  ASSERT_TRUE(left->Pickup(strands[3]));
  // The chain's live value is already 0 by the second pickup. Had this grab stored that, the last
  // drop would leave the chain limp for good.
  EXPECT_FLOAT_EQ(strands[3]->grab()->cachedElasticity, 0.3f);
  EXPECT_EQ(chain->m_Colliders.size(), 2u);
  right->AttemptDrop();
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0);  // the left hand still holds the chain
  EXPECT_EQ(chain->m_Colliders.size(), 1u);
  left->AttemptDrop();
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0.3f);

  // A re-grab, and the other hand taking over the same strand.
  ASSERT_TRUE(right->Pickup(strands[1]));
  // The takeover ends the right hand's hold and must leave one collider, not two, with 0.3 still
  // remembered for the final drop.
  ASSERT_TRUE(left->Pickup(strands[1]));
  EXPECT_EQ(right->heldItem.Get(), nullptr);
  EXPECT_EQ(chain->m_Colliders.size(), 1u);
  left->AttemptDrop();
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0.3f);
  EXPECT_TRUE(chain->m_Colliders.empty());
}

TEST_F(HairGrabTest, HerOwnHandGrabsLikeAnyHandWhileOtherHoldersLeaveTheChainAlone) {
  TestHand* hers = MakeHand(owner, Occupation::HAND_RIGHT, "hers", {});
  MoveHand(hers, {0, 0.75f, 0});
  ASSERT_TRUE(hers->Pickup(strands[2]));
  EXPECT_NE(strands[2]->grab(), nullptr);
  hers->AttemptDrop();

  TestHolder* shoulder = MakeHolder<TestHolder>(owner, Occupation::SHOULDER_RIGHT, "shoulder");
  // The same strand and owner as above, so only the kind of holder differs: a shoulder carries the
  // item without creating a grab.
  ASSERT_TRUE(shoulder->Pickup(strands[2]));
  EXPECT_EQ(strands[2]->grab(), nullptr);
  EXPECT_TRUE(chain->m_Colliders.empty());
  EXPECT_FLOAT_EQ(chain->m_Elasticity, 0.1f);
}

TEST_F(HairGrabTest, AStopWithoutAGrabAndAFrameWithoutAHandDoNothing) {
  auto* g = engine::GameObject::Create("Grab")->AddComponent<FlexaGrab>();
  g->StopGrabbing();
  EXPECT_FALSE(g->isDestroyed());
  // With the item set, the hand bone is the only thing lacking, and the timer must not start
  // without it.
  g->m_targetBoneItem = strands[0];
  g->RecalculateGrabIndex();  // no hand bone
  EXPECT_FLOAT_EQ(g->pickupTimer, 0);
}

}  // namespace
}  // namespace quom::test
