// Floor types counted across overlapping volumes, and footsteps every metre.

#include "ItemsTestKit.h"

#include "core/items/Footsteps.h"
#include "player/Player.h"
#include "engine/render/Particles.h"

namespace quom::test {
namespace {

using Type = FootstepInfo::Type;

// Covers footsteps from the region counters up to the sound and splash of a single step. A table
// of enter and leave moves drives the counters directly, then a trigger volume drives them through
// physics. The remaining tests move a walker by hand and read the shared trace to see whether a
// footstep was raised. That trace is cleared before each measured action, because creating objects
// may also write to it.
enum class Op { ENTER, LEAVE };
struct Move {
  Op   op;
  Type type;
};
struct Case {
  const char*       name;
  std::vector<Move> moves;
  Type              current;
  // Only the types listed are compared: {0, 1} checks DIRT and WOOD and says nothing about the
  // rest.
  std::vector<int>  counts;  // per type, DIRT first
};

class FootstepRegionTest : public ItemsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FootstepRegionTest, CurrentTypeAndCounts) {
  const Case& c = GetParam();
  FootstepInfo* info = Spawn<FootstepInfo>("Feet");
  for (const Move& m : c.moves) {
    if (m.op == Op::ENTER) info->AddtoFootstepRegion(m.type);
    else info->RemoveFromFootstepRegion(m.type);
  }
  EXPECT_EQ(info->currentType(), c.current);
  for (size_t t = 0; t < c.counts.size(); ++t) EXPECT_EQ(info->RegionCount(Type(t)), c.counts[t]) << "type " << t;
}

// When the current type's count reaches zero, the lowest-numbered type still counted takes over,
// not the one entered last. With STONE (4), TILE (2) and WOOD (1) entered, leaving WOOD gives
// TILE. While the count stays above zero the type is kept: TILE entered twice and left once
// remains current. The closing lambda turns each case name into the test's name, so names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Volumes, FootstepRegionTest,
    ::testing::Values(
        Case{"WoodThenTile", {{Op::ENTER, Type::WOOD}, {Op::ENTER, Type::TILE}}, Type::TILE, {0, 1, 1}},
        Case{"LeaveTileBackToWood",
             {{Op::ENTER, Type::WOOD}, {Op::ENTER, Type::TILE}, {Op::LEAVE, Type::TILE}}, Type::WOOD, {0, 1, 0}},
        Case{"LeaveBothBackToDirt",
             {{Op::ENTER, Type::WOOD}, {Op::ENTER, Type::TILE}, {Op::LEAVE, Type::TILE}, {Op::LEAVE, Type::WOOD}},
             Type::DIRT, {0, 0, 0}},
        Case{"TwoOverlappingWoodVolumes",
             {{Op::ENTER, Type::WOOD}, {Op::ENTER, Type::WOOD}, {Op::LEAVE, Type::WOOD}}, Type::WOOD, {0, 1}},
        Case{"LeavingWoodFallsToLowestCounted",
             {{Op::ENTER, Type::STONE}, {Op::ENTER, Type::TILE}, {Op::ENTER, Type::WOOD}, {Op::LEAVE, Type::WOOD}},
             Type::TILE, {0, 0, 1, 0, 1}},
        Case{"MostRecentWinsEvenIfStillInsideAnother",
             {{Op::ENTER, Type::TILE}, {Op::ENTER, Type::WOOD}, {Op::ENTER, Type::TILE}, {Op::LEAVE, Type::TILE}},
             Type::TILE, {0, 1, 1}},
        // A leave without an enter must not push the count below 0 (the next enter would then
        // leave the type uncounted).
        Case{"LeaveWithoutEnterStaysAtZero",
             {{Op::LEAVE, Type::WATER}, {Op::ENTER, Type::WATER}}, Type::WATER, {0, 0, 0, 1}},
        Case{"StrayLeaveKeepsCurrent", {{Op::ENTER, Type::WOOD}, {Op::LEAVE, Type::TILE}}, Type::WOOD, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class FootstepVolumeTest : public ItemsTest {
protected:
  // The object is inactive while it is put together, so the character becomes active only once its
  // position and its FootstepInfo are set. The starting floor position depends on this order.
  TestCharacter* MakeWalker(const engine::Vector3& at) {
    engine::GameObject* go = engine::GameObject::Create("Walker");
    go->transform()->SetPosition(at);
    go->SetActive(false);
    FootstepInfo* info = go->AddComponent<FootstepInfo>();
    auto* walker = go->AddComponent<TestCharacter>();
    walker->m_footstepInfo = info;
    go->SetActive(true);
    return walker;
  }
};

TEST_F(FootstepVolumeTest, TriggerVolumesFeedTheCharactersFootstepInfo) {
  engine::GameObject* floor = engine::GameObject::Create("Deck");
  floor->transform()->SetPosition(engine::Vector3(5, 0, 0));
  auto* box = floor->AddComponent<engine::BoxCollider>();
  // Centred on x = 5, the box spans 4 to 6, well clear of the walker's 0.2 sphere at the origin.
  box->SetSize(engine::Vector3(2, 2, 2));
  box->SetIsTrigger(true);
  floor->AddComponent<FootstepTypeVolume>()->type = Type::WOOD;

  engine::GameObject* walker = engine::GameObject::Create("Walker");
  auto* body = walker->AddComponent<engine::Rigidbody>();
  body->SetIsKinematic(true);
  walker->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  FootstepInfo* info = walker->AddComponent<FootstepInfo>();
  Step();
  body->SetPosition(engine::Vector3(5, 0, 0));
  // Trigger notices come out of the simulation, so moving the body changes no count until steps
  // have run.
  Step(2);
  EXPECT_EQ(info->currentType(), Type::WOOD);
  body->SetPosition(engine::Vector3(0, 0, 0));
  Step(2);
  EXPECT_EQ(info->currentType(), Type::DIRT);
  EXPECT_EQ(info->RegionCount(Type::WOOD), 0);
}

TEST_F(FootstepVolumeTest, FootstepEveryMetreFromTheLastOne) {
  TestCharacter* walker = MakeWalker(engine::Vector3(1, 0, 0));
  engine::GameObject* go = walker->gameObject();
  EXPECT_EQ(walker->lastFloorPos(), engine::Vector3(1, 0, 0)) << "taken at creation";
  Trace().clear();
  // 0.9 m from the start at x = 1 is too short for a step. The next position, 2.1, is 1.1 m away
  // and raises one.
  go->transform()->SetPosition(engine::Vector3(1.9f, 0, 0));
  walker->UpdateFootstepCheck();
  EXPECT_TRUE(Trace().empty());
  go->transform()->SetPosition(engine::Vector3(2.1f, 0, 0));
  walker->UpdateFootstepCheck();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"character.OnFootstep"}));
  // The new mark is where the step happened, not the exact metre at 2.0, so the next metre counts
  // from 2.1.
  EXPECT_EQ(walker->lastFloorPos(), engine::Vector3(2.1f, 0, 0));
}

TEST_F(FootstepVolumeTest, AStepInWaterSplashesInFrontOfTheFeet) {
  auto* splash = Spawn<engine::ParticleSystem>("Water Splash FX");
  director->m_waterSplashFX = splash;
  TestCharacter* walker = MakeWalker(engine::Vector3(1, 0, 0));
  // A first step on dirt shows that the particles counted later come from the water alone.
  walker->PlayFootstep();
  EXPECT_EQ(splash->particleCount(), 0) << "no splash on dirt";
  walker->m_footstepInfo->AddtoFootstepRegion(Type::WATER);
  Trace().clear();
  walker->PlayFootstep();
  EXPECT_EQ(splash->particleCount(), 15);
  const engine::Vector3 ahead = engine::Vector3(1, 0, 0) + walker->transform()->forward() * 0.2f;
  EXPECT_LT((splash->transform()->position() - ahead).magnitude(), 1e-4f);
  for (const auto& p : splash->particles()) {
    // The walker is never turned, so ahead of it means positive z.
    EXPECT_GT(p.velocity.z, 0) << "thrown ahead of the walker";
    EXPECT_GT(p.velocity.y, 0) << "and upwards";
  }
  // The splash comes on top of the ordinary footstep and does not replace it.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"character.OnFootstep"}));
}

// The horse's own steps are heard while the player rides it.
class RidingPlayer : public Player {
public:
  bool riding = false;
  bool IsRidingHorse() const override { return riding; }
};

TEST_F(FootstepVolumeTest, NoCharacterStepsWhileThePlayerRides) {
  auto* rider = Spawn<RidingPlayer>("Rider");
  GameDirector::player = rider;
  TestCharacter* walker = MakeWalker(engine::Vector3(0, 0, 0));
  for (bool riding : {true, false}) {
    rider->riding = riding;
    Trace().clear();
    // Each pass moves 2 m, more than the metre a step needs, so riding is the only reason for
    // silence. Whether or not the ride updates the last floor position, the second pass is far
    // enough.
    walker->transform()->SetPosition(walker->transform()->position() + engine::Vector3(2, 0, 0));
    walker->UpdateFootstepCheck();
    EXPECT_EQ(Trace().empty(), riding) << (riding ? "riding" : "walking");
  }
}

}  // namespace
}  // namespace quom::test
