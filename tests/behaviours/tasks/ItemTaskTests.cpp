// The item tasks: reaching for and taking an item (and begging for one someone else holds),
// putting one down and handing one over.
#include "behaviours/BehavioursTestKit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyDrop.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/Files.h"
#include "engine/nav/Navigation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using A = Companion::Animation;
using engine::Vector3;

class ItemTaskTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    // Her social behaviour does nothing of its own: no idle interest or facing joins the tasks here.
    active().SetTask(Slot(ActiveBehaviors::Behavior::SOCIAL));
    Run(0.5f);  // the director bakes the mesh at its first frame
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
  Item* Spawn(const Vector3& at, bool floating = false, const char* name = "Donut") {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(name), at, engine::Quaternion::identity());
    Item* item = go ? go->GetComponent<Item>() : nullptr;
    if (item && floating)
      if (engine::Rigidbody* body = item->rigidBody()) body->SetIsKinematic(true);
    return item;
  }
  CompanionHandState* Hand(Companion* c, bool right) {
    return static_cast<CompanionHandState*>(right ? c->rightHandState() : c->leftHandState());
  }
  // Requirement names, in order.
  std::vector<std::string> Requirements(const Autonomy::Task& task) {
    std::vector<std::string> names;
    for (int i = 0; i < task.requirementCount(); ++i) names.push_back(task.GetRequirement(i)->name);
    return names;
  }
  struct Outcome {
    int success = 0, fail = 0;
  };
  std::shared_ptr<Outcome> Watch(Autonomy::Task& task) {
    auto o = std::make_shared<Outcome>();
    task.onSuccess.Add([o] { ++o->success; });
    task.onFail.Add([o] { ++o->fail; });
    return o;
  }
  CharacterTriggerCallback* Palm(bool right) {
    engine::Transform* t = her->transform()->FindDeep(right ? "palmTrigger_r" : "palmTrigger_l");
    return t ? t->gameObject()->GetComponent<CharacterTriggerCallback>() : nullptr;
  }
  engine::Collider* ColliderOf(Item* item) { return item->gameObject()->GetComponent<engine::Collider>(); }
  // A donut held out by another companion standing z ahead of her: the hand that holds it, or none.
  CompanionHandState* HeldOutByAnother(float z, Item*& donut) {
    Companion* other = SpawnCompanion(Vector3(0, 0, z));
    donut = other ? Spawn(Vector3(0, 1, z), true) : nullptr;
    if (!donut) return nullptr;
    CompanionHandState* hand = Hand(other, true);
    hand->GrabItemRigidBody(donut);
    return donut->mainOccupyState() == hand ? hand : nullptr;
  }
};

// [SECTION] Pickup

TEST_F(ItemTaskTest, APickupWalksUpFacesReachesAndTakesTheItemOnPalmContact) {
  // On a low table, out of her feet's way.
  engine::GameObject* table = engine::GameObject::Create("Table");
  table->SetLayer(Instance::wallsStatic);
  table->transform()->SetPosition(Vector3(0.4f, 0.3f, 1.8f));
  table->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.5f, 0.6f, 0.5f));
  Run(0.1f);
  engine::NavMeshBuildSettings agent;
  ASSERT_TRUE(engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), agent));
  engine::NavMesh::BakeScene(Instance::wallsMask, agent);
  Item* donut = Spawn(Vector3(0.4f, 0.66f, 1.65f));
  ASSERT_NE(donut, nullptr);
  engine::LogCapture log;
  auto pickup = tree().Make<AutonomyPickup>("pickup interest", donut, Hand(her, true), true);
  EXPECT_EQ(Requirements(*pickup), (std::vector<std::string>{"pickup interest wait for idle", "pickup interest move to",
                                                             "pickup interest item face dir", "pickup interest play anim"}));
  auto o = Watch(*pickup);
  tree().SetAutonomy(pickup);
  StepUntil([&] { return o->success + o->fail > 0; }, 2500);
  ASSERT_EQ(o->success, 1) << "reaches that ended undone: " << pickup->reachesEnded;
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), donut);
  EXPECT_EQ(donut->mainOwner(), her);
  EXPECT_TRUE(log.Contains(" plays STAND_PICKUP_RIGHT after"));
  EXPECT_TRUE(log.Contains("[" + her->gameObject()->name() + "] picked up Donut"));
}

TEST_F(ItemTaskTest, AnItemOnTheFloorIsTakenInACrouchHerBodyFollowsDownOnItsFeet) {
  Item* donut = Spawn(her->floorPos() + Vector3(0.1f, 0.05f, 0.9f));
  ASSERT_NE(donut, nullptr);
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), true);
  auto o = Watch(*pickup);
  tree().SetAutonomy(pickup);
  const int credit = her->balanceCheckCount;
  float lowestPelvis = 10;
  StepUntil([&] {
    if (her->groundHeight)
      lowestPelvis = std::min(lowestPelvis, her->spine1RigidBody()->worldCenterOfMass().y - *her->groundHeight);
    return o->success + o->fail > 0;
  }, 2500);
  ASSERT_EQ(o->success, 1) << "reaches that ended undone: " << pickup->reachesEnded;
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), donut);
  // Standing, her pelvis rides about 0.8 m above the floor.
  EXPECT_LT(lowestPelvis, 0.55f);
  EXPECT_TRUE(her->hasBalance);
  EXPECT_EQ(her->ragdollCount, 0);
  EXPECT_EQ(her->balanceCheckCount, credit) << "no ground probe missed on the way down";
  // And up again with it, still on her feet.
  Run(2.5f);
  EXPECT_GT(her->spine1RigidBody()->worldCenterOfMass().y - her->floorPos().y, 0.7f);
  EXPECT_EQ(her->ragdollCount, 0);
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), donut);
}


// A wheat spike lying back on a work table, 0.17 m in from its edge. With no crouch to lean into,
// her arm reaches about her PICKUP_DISTANCE and little more; her walk up used to end anywhere
// within its usual tolerance of a standing point that far away, up to 0.57 m from the spike, and
// her reaches passed above it. Now it ends within her PICKUP_DISTANCE, wherever she comes from and
// with or without a mortar in her other hand, and she takes the spike.
TEST_F(ItemTaskTest, HerWalkUpToAnItemLyingBackOnATableEndsWithinHerReach) {
  struct Case {
    float from;    // metres she starts from it, out from the table
    float aside;   // metres to her right of that
    bool  mortar;  // in her left hand
  };
  constexpr float kTop = 0.9f, kEdge = 2.05f, kInset = 0.17f;
  engine::GameObject* table = engine::GameObject::Create("Table");
  table->SetLayer(Instance::wallsStatic);
  table->transform()->SetPosition(Vector3(0.2f, kTop / 2, kEdge + 0.3f));
  table->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1.6f, kTop, 0.6f));
  Run(0.1f);
  engine::NavMeshBuildSettings agent;
  ASSERT_TRUE(engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), agent));
  engine::NavMesh::BakeScene(Instance::wallsMask, agent);
  for (const Case c : {Case{0.5f, 0, false}, Case{0.5f, 0, true}, Case{0.55f, 0.2f, true}, Case{1.6f, -0.5f, false}}) {
    char what[64];
    std::snprintf(what, sizeof what, "from %.2f m, %.2f m aside%s", double(c.from), double(c.aside), c.mortar ? ", a mortar in hand" : "");
    Item* spike = Spawn(Vector3(0.2f, kTop + 0.01f, kEdge + kInset), false, "WheatSpike");
    ASSERT_NE(spike, nullptr);
    her->Teleport(Vector3(0.2f + c.aside, 0, kEdge + kInset - c.from), engine::Quaternion::identity());
    Run(0.5f);
    Item* mortar = c.mortar ? Spawn(Vector3(-0.3f, 1, 0.3f), false, "Mortar") : nullptr;
    if (mortar) Hand(her, false)->GrabItemRigidBody(mortar);
    auto pickup = tree().Make<AutonomyPickup>("pickup", spike, Hand(her, true), true);
    float arrived = -1;
    pickup->moveTo->onSuccess.Add([&] {
      if (arrived >= 0) return;
      Vector3 d = her->floorPos() - spike->transform()->position();
      d.y     = 0;
      arrived = d.magnitude();
    });
    auto o = Watch(*pickup);
    tree().SetAutonomy(pickup);
    StepUntil([&] { return o->success + o->fail > 0; }, 3000);
    EXPECT_GT(arrived, 0) << what;
    EXPECT_LE(arrived, pickup->PickupDistance() + 0.015f) << what << ": her walk up ended out of her reach";
    EXPECT_EQ(o->success, 1) << what << ": reaches that passed it by: " << pickup->reachesEnded;
    tree().SetAutonomy(tree().Make<AutonomyWaitForIdle>("idle"));
    for (Item* item : {spike, mortar}) {
      if (!item) continue;
      if (item->mainOccupyState()) item->mainOccupyState()->AttemptDrop();
      engine::Destroy(item->gameObject());
    }
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
}

// Bending down for a low item moves her feet back from the point she walked to. Within the
// reach's hold she keeps reaching to the end of the animation; carried well beyond it (pushed
// away) the walk starts again at once and cuts the reach off. Either way she gets the item.
struct FeetBack {
  float back;  // metres her feet are moved back once the reach has begun
  bool  cut;   // the reach is cut off by a walk
};
void PrintTo(const FeetBack& c, std::ostream* os) { *os << c.back << " m back"; }
class ItemReachHoldTest : public ItemTaskTest, public ::testing::WithParamInterface<FeetBack> {};

TEST_P(ItemReachHoldTest, HerFeetMovingBackDuringAReachKeepTheReachGoingOnlyAStepFartherWalksAgain) {
  const FeetBack& c = GetParam();
  Item* donut = Spawn(her->floorPos() + Vector3(0.1f, 0.05f, 0.9f));
  ASSERT_NE(donut, nullptr);
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), true);
  auto o = Watch(*pickup);
  int walks = 0, reachesLeft = 0, exits = 0;
  pickup->moveTo->onRegistered.Add([&] { ++walks; });
  pickup->playTargetAnim->onUnregistered.Add([&] { ++reachesLeft; });
  pickup->playTargetAnim->onAnimationExit.Add([&] { ++exits; });
  tree().SetAutonomy(pickup);
  StepUntil([&] { return her->currentAnim() == A::STAND_PICKUP_RIGHT; });
  ASSERT_EQ(her->currentAnim(), A::STAND_PICKUP_RIGHT);
  ASSERT_EQ(walks, 1);
  // Straight back from the item, her heading kept.
  Vector3 away = her->floorPos() - donut->transform()->position();
  away.y       = 0;
  her->Teleport(her->anchor()->position() + away.normalized() * c.back, her->anchor()->rotation());
  StepUntil([&] { return walks > 1 || exits > 0; });
  if (c.cut) {
    EXPECT_EQ(walks, 2) << "she walks back at once";
    EXPECT_EQ(exits, 0) << "the reach was cut off";
    EXPECT_EQ(reachesLeft, 1);
  } else {
    EXPECT_EQ(exits, 1) << "the reach played to its end";
    EXPECT_EQ(walks, 1) << "no walk while it played";
    EXPECT_EQ(reachesLeft, 0);
  }
  StepUntil([&] { return o->success + o->fail > 0; }, 4000);
  EXPECT_EQ(o->success, 1) << "reaches that ended undone: " << pickup->reachesEnded;
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), donut);
  EXPECT_EQ(her->ragdollCount, 0);
}

INSTANTIATE_TEST_SUITE_P(, ItemReachHoldTest, ::testing::Values(FeetBack{0.4f, false}, FeetBack{1.5f, true}),
                         [](const ::testing::TestParamInfo<FeetBack>& i) { return i.param.cut ? "PushedAway" : "Crouching"; });

TEST_F(ItemTaskTest, TheRequirementsFollowTheItemIntoAndOutOfSomeoneElsesHand) {
  Item* donut = nullptr;
  CompanionHandState* holder = HeldOutByAnother(2, donut);
  ASSERT_NE(holder, nullptr);

  // Begging not allowed: it stays normal and reaches for the item where it is held.
  auto plain = tree().Make<AutonomyPickup>("plain", donut, Hand(her, true), false);
  EXPECT_FALSE(plain->begging);
  EXPECT_EQ(Requirements(*plain), (std::vector<std::string>{"plain wait for idle", "plain move to", "plain item face dir",
                                                            "plain play anim"}));

  auto pickup = tree().Make<AutonomyPickup>("beg pickup", donut, Hand(her, true), true);
  EXPECT_TRUE(pickup->begging);
  EXPECT_EQ(Requirements(*pickup),
            (std::vector<std::string>{"play beg start anim", "beg pickup move to", "beg pickup item face dir"}));
  tree().SetAutonomy(pickup);
  StepUntil([&] { return pickup->playBegStartAnim->succeeded(); }, 1000);
  ASSERT_TRUE(pickup->playBegStartAnim->succeeded());
  EXPECT_EQ(Requirements(*pickup),
            (std::vector<std::string>{"beg pickup move to", "beg pickup item face dir", "proximity beg anim"}));

  holder->AttemptDrop();
  EXPECT_FALSE(pickup->begging);
  EXPECT_EQ(Requirements(*pickup), (std::vector<std::string>{"beg pickup move to", "beg pickup item face dir",
                                                             "beg pickup wait for idle", "beg pickup play anim"}));
}

TEST_F(ItemTaskTest, TheHandThatHoldsTheItemDecidesBetweenKeepingSwappingAndReaching) {
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
  struct Case {
    const char* what;
    int         holder;  // 0 nobody, 1 the target (right) hand, 2 her other hand
    bool        maintain;
    A           reach;
  };
  const Case cases[] = {
      {"free", 0, false, A::STAND_PICKUP_RIGHT},
      {"already in the target hand", 1, true, A::STAND_PICKUP_RIGHT},
      {"in her other hand", 2, false, A::STAND_HAPPY_CHANGE_ITEM_HANDS},
  };
  for (const Case& c : cases) {
    if (OccupyState* h = donut->mainOccupyState()) h->AttemptDrop();
    if (c.holder) Hand(her, c.holder == 1)->GrabItemRigidBody(donut);
    auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), true);
    EXPECT_EQ(pickup->maintainItem, c.maintain) << c.what;
    EXPECT_FALSE(pickup->begging) << c.what << ": her own hand is no one else's";
    if (c.holder != 1) {
      EXPECT_EQ(pickup->GetTargetAnimation(), c.reach) << c.what;
    }
    if (c.maintain) {
      EXPECT_EQ(pickup->Progress(), std::optional<bool>(true)) << c.what;
      Hand(her, true)->AttemptDrop();
      EXPECT_EQ(pickup->Progress(), std::optional<bool>(false)) << c.what << ": it left her hand";
    }
  }
  Hand(her, false)->AttemptDrop();
  auto left = tree().Make<AutonomyPickup>("left", donut, Hand(her, false), true);
  EXPECT_EQ(left->GetTargetAnimation(), A::STAND_PICKUP_LEFT);
}

// Each begging pass that ends without the held-out item walks her a step nearer to it (0.15 m,
// down to 0.15 m from it) and begs again: an item held just beyond her wavering hands is not
// begged for on the spot for ever.
TEST_F(ItemTaskTest, EachBeggingPassThatEndsWithoutTheItemWalksHerNearerAndBegsAgain) {
  Item* donut = nullptr;
  CompanionHandState* holder = HeldOutByAnother(2.5f, donut);
  ASSERT_NE(holder, nullptr);
  auto pickup = tree().Make<AutonomyPickup>("beg pickup", donut, Hand(her, true), true);
  std::vector<float> walkUps;  // her walk-up distance each time the walk registers
  pickup->moveTo->onRegistered.Add([&] { walkUps.push_back(pickup->moveTo->distance); });
  engine::LogCapture log;
  tree().SetAutonomy(pickup);
  int begs = 0;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    StepUntil([&] { return pickup->setBegLocomotion && pickup->setBegLocomotion->registered(); }, 2000);
    ASSERT_TRUE(pickup->setBegLocomotion && pickup->setBegLocomotion->registered());
    ASSERT_EQ(donut->mainOccupyState(), holder) << "still held out";
    ++begs;
    pickup->setBegLocomotion->FlagForSuccess();  // the pass ends, her hands empty
    Step();
    Step();
  }
  ASSERT_EQ(walkUps.size(), 3u);
  EXPECT_NEAR(walkUps[0], 0.42f, 1e-4f);
  EXPECT_NEAR(walkUps[1], 0.27f, 1e-4f);
  EXPECT_NEAR(walkUps[2], 0.15f, 1e-4f);
  EXPECT_TRUE(log.HasLine("[Task] beg pickup: begs again from 0.27 m"));
  EXPECT_TRUE(log.HasLine("[Task] beg pickup: begs again from 0.15 m"));
  EXPECT_EQ(log.Count("begs again"), 2u) << "no nearer than 0.15 m";
  EXPECT_EQ(begs, 3);
  EXPECT_TRUE(pickup->begging);
  EXPECT_FALSE(pickup->finished());
}

TEST_F(ItemTaskTest, HerBeggingWalkBecomesAnIdleBeyondAboutTwoAndAHalfMetres) {
  Item* donut = Spawn(Vector3(0, 0, 1), true);
  auto pickup = tree().Make<AutonomyPickup>("beg", donut, Hand(her, true), true);
  const Vector3 floor = her->floorPos();
  for (const auto& [distance, anim] : {std::pair{2.3f, A::STAND_HAPPY_BEG_LOCOMOTION}, std::pair{2.6f, A::STAND_HAPPY_IDLE1},
                                       std::pair{1.0f, A::STAND_HAPPY_BEG_LOCOMOTION}}) {
    donut->transform()->SetPosition(floor + Vector3(0, 0, distance));
    EXPECT_EQ(pickup->GetBegLocomotionAnimation(), anim) << distance;
    auto walk = tree().Make<AutonomyPlayAnimation>("proximity beg anim", A::STAND_HAPPY_IDLE1);
    pickup->ValidateBegProximityAnimation(*walk);
    EXPECT_EQ(walk->entryAnimation(), anim) << distance;
  }
}

TEST_F(ItemTaskTest, OnlyThePalmOfHerTargetHandTouchingTheTargetItemTakesIt) {
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
  Item* other = Spawn(Vector3(-0.3f, 1, 0.3f), true);
  ASSERT_NE(Palm(true), nullptr);
  ASSERT_NE(Palm(false), nullptr);
  struct Case {
    const char* what;
    bool        rightPalm;
    Item*       touched;
    bool        takes;
  };
  const Case cases[] = {
      {"the other palm", false, donut, false},
      {"another item", true, other, false},
      {"her target palm on the target", true, donut, true},
  };
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), true);
  for (const Case& c : cases) {
    pickup->HandleItemCollision(Palm(c.rightPalm), ColliderOf(c.touched));
    EXPECT_EQ(Hand(her, true)->heldItem.Get() == donut, c.takes) << c.what;
    EXPECT_EQ(pickup->maintainItem, c.takes) << c.what;
    EXPECT_EQ(pickup->forceSucceeded, c.takes) << c.what;
    EXPECT_EQ(Hand(her, false)->heldItem.Get(), nullptr) << c.what;
  }
}

// Held out to her other side, the item meets the palm she did not start the pickup with: begging
// with both hands out, she takes it there instead of begging on for ever.
TEST_F(ItemTaskTest, BeggingWithBothHandsOutSheTakesTheItemInWhicheverPalmItMeets) {
  Item* donut = nullptr;
  CompanionHandState* holder = HeldOutByAnother(2.5f, donut);
  ASSERT_NE(holder, nullptr);
  auto pickup = tree().Make<AutonomyPickup>("beg pickup", donut, Hand(her, true), true);
  tree().SetAutonomy(pickup);
  StepUntil([&] { return pickup->setBegLocomotion && pickup->setBegLocomotion->registered(); }, 2000);
  ASSERT_TRUE(pickup->setBegLocomotion && pickup->setBegLocomotion->registered());
  pickup->HandleItemCollision(Palm(false), ColliderOf(donut));
  EXPECT_EQ(Hand(her, false)->heldItem.Get(), donut);
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), nullptr);
  EXPECT_EQ(pickup->targetHandState.Get(), Hand(her, false));
  StepUntil([&] { return pickup->succeeded(); });
  EXPECT_TRUE(pickup->succeeded());
}

TEST_F(ItemTaskTest, AGrabTheHolderRefusesIsNoSuccess) {
  Companion* someone = SpawnCompanion(Vector3(0, 0, 2));
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
  Hand(someone, true)->GrabItemRigidBody(donut);
  Hand(someone, true)->lockState = true;  // in the middle of its own drop: it refuses to give it up
  engine::LogCapture log;
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), false);
  pickup->HandleItemCollision(Palm(true), ColliderOf(donut));
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), nullptr);
  EXPECT_FALSE(pickup->maintainItem);
  EXPECT_FALSE(pickup->forceSucceeded);
  EXPECT_TRUE(log.Contains("[Task] pickup: the grab of Donut was refused"));
  Hand(someone, true)->lockState = false;
}

TEST_F(ItemTaskTest, TheReachIsWeightedInByItsMiddleAndOutByItsEnd) {
  for (const auto& [t, w] : {std::pair{0.0f, 0.0f}, std::pair{0.25f, 0.5f}, std::pair{0.5f, 1.0f}, std::pair{0.75f, 0.5f},
                             std::pair{1.0f, 0.0f}, std::pair{1.3f, 0.0f}})
    EXPECT_NEAR(AutonomyPickup::ReachWeight(t), w, 1e-6f) << t;
}

TEST_F(ItemTaskTest, AnItemBeyondHerArmIsGivenUpAfterThreeReaches) {
  // Over her head: her walk brings her below it, her arm stops short of it.
  Item* donut = Spawn(her->floorPos() + Vector3(0, 1.9f, 0.5f), true);
  engine::LogCapture log;
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), false);
  auto o = Watch(*pickup);
  tree().SetAutonomy(pickup);
  StepUntil([&] { return o->success + o->fail > 0; }, 6000);
  EXPECT_EQ(o->fail, 1);
  EXPECT_EQ(pickup->reachesEnded, 3);
  EXPECT_TRUE(log.HasLine("[Task] pickup fails: gave up after 3 reaches without the item in her hand"));
  EXPECT_EQ(Hand(her, true)->heldItem.Get(), nullptr);
}

TEST_F(ItemTaskTest, AnItemDestroyedOnTheWayFailsThePickupAtOnce) {
  Item* donut = Spawn(Vector3(0, 0.06f, 3));
  auto pickup = tree().Make<AutonomyPickup>("pickup", donut, Hand(her, true), true);
  auto o = Watch(*pickup);
  tree().SetAutonomy(pickup);
  StepUntil([&] { return tree().inProgress() == static_cast<Autonomy::Task*>(pickup->moveTo.get()); }, 500);
  ASSERT_EQ(tree().inProgress(), pickup->moveTo.get()) << "she walks";
  engine::Destroy(donut->gameObject());
  StepUntil([&] { return o->fail > 0; }, 5);
  EXPECT_EQ(o->fail, 1);
  EXPECT_TRUE(tree().queue().empty());
}

// [SECTION] Drop

TEST_F(ItemTaskTest, ADropLetsGoNearTheSpotOrAtItsReleaseMomentAndSaysSoOnce) {
  struct Case {
    const char* what;
    bool        spotAtTheItem;  // else on the floor before her
  };
  for (const Case c : {Case{"the spot is where the item is", true}, Case{"the spot is on the floor before her", false}}) {
    Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
    Hand(her, true)->GrabItemRigidBody(donut);
    Step();
    const Vector3 spot = c.spotAtTheItem ? donut->transform()->position()
                                         : her->floorPos() + her->anchor()->forward() * 0.45f + Vector3(0, 0.05f, 0);
    auto drop = tree().Make<AutonomyDrop>("drop", donut, spot);
    EXPECT_EQ(drop->GetTargetAnimation(), A::STAND_PICKUP_RIGHT) << c.what;
    int dropped = 0;
    drop->onDropped.Add([&] { ++dropped; });
    auto o = Watch(*drop);
    tree().SetAutonomy(drop);
    StepUntil([&] { return o->success + o->fail > 0; }, 2500);
    EXPECT_EQ(o->success, 1) << c.what;
    EXPECT_EQ(dropped, 1) << c.what;
    EXPECT_TRUE(drop->releasedByHer) << c.what;
    EXPECT_EQ(donut->mainOccupyState(), nullptr) << c.what;
    engine::Destroy(donut->gameObject());
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
}

// A drop on the floor ends at its release, with her low in the reach; the next task sends her
// to her idle at once, which stands her up in a tenth of a second. Her body rises with it and
// stops there: the ground push chasing it threw her off the floor, and with no ground under her
// she fell (the mortar in her other hand and the spot's distance change how hard she rises).
TEST_F(ItemTaskTest, SentOnFromTheBottomOfADropSheStandsUpWithoutLeavingTheFloor) {
  struct Case {
    float ahead;   // metres from her feet to the spot on the floor
    bool  mortar;  // in her left hand
  };
  for (const Case c : {Case{0.5f, false}, Case{0.55f, false}, Case{0.6f, false}, Case{0.5f, true}, Case{0.55f, true},
                       Case{0.6f, true}}) {
    char what[64];
    std::snprintf(what, sizeof what, "%.2f m ahead%s", double(c.ahead), c.mortar ? ", a mortar in her left hand" : "");
    her->Teleport(Vector3(0, 0, 0), engine::Quaternion::identity());
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
    Run(0.5f);
    Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
    Hand(her, true)->GrabItemRigidBody(donut);
    Item* mortar = c.mortar ? Spawn(Vector3(-0.3f, 1, 0.3f), false, "Mortar") : nullptr;
    if (mortar) Hand(her, false)->GrabItemRigidBody(mortar);
    Step();
    auto drop = tree().Make<AutonomyDrop>("drop", donut, her->floorPos() + her->anchor()->forward() * c.ahead);
    auto o = Watch(*drop);
    tree().SetAutonomy(drop);
    StepUntil([&] { return o->success + o->fail > 0; }, 2500);
    ASSERT_EQ(o->success, 1) << what;
    // On to a pickup, as her cooking goes on to the next item.
    Item* next = Spawn(her->floorPos() + her->anchor()->forward() * 0.9f - her->anchor()->right() * 0.6f + Vector3(0, 0.75f, 0), true);
    tree().SetAutonomy(tree().Make<AutonomyPickup>("next", next, Hand(her, true), true));
    const int credit = her->balanceCheckCount;
    Run(3.0f);
    EXPECT_EQ(her->ragdollCount, 0) << what << ": she fell";
    EXPECT_EQ(her->balanceCheckCount, credit) << what << ": her ground probe missed the floor";
    tree().SetAutonomy(tree().Make<AutonomyWaitForIdle>("idle"));
    for (Item* item : {donut, mortar, next}) {
      if (!item) continue;
      if (item->mainOccupyState()) item->mainOccupyState()->AttemptDrop();
      engine::Destroy(item->gameObject());
    }
    if (her->ragdollCount > 0) return;
  }
}

TEST_F(ItemTaskTest, ADropFailsWhenTheItemLeavesHerHandWithoutHerLettingGo) {
  Companion* someone = SpawnCompanion(Vector3(0, 0, 2));
  for (bool taken : {true, false}) {
    Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
    Hand(her, true)->GrabItemRigidBody(donut);
    auto drop = tree().Make<AutonomyDrop>("drop", donut, Vector3(3, 0, 3));
    int dropped = 0;
    drop->onDropped.Add([&] { ++dropped; });
    auto o = Watch(*drop);
    tree().SetAutonomy(drop);
    Step();
    if (taken) Hand(someone, true)->GrabItemRigidBody(donut);
    else Hand(her, true)->AttemptDrop();  // knocked out of her hand
    StepUntil([&] { return o->success + o->fail > 0; }, 5);
    EXPECT_EQ(o->fail, 1) << (taken ? "taken" : "knocked out");
    EXPECT_EQ(dropped, 0);
    engine::Destroy(donut->gameObject());
  }
}

TEST_F(ItemTaskTest, SetItemMovesTheReleaseListenerAndThePostureDecidesTheReach) {
  Item* first  = Spawn(Vector3(0.3f, 1, 0.3f), true);
  Item* second = Spawn(Vector3(-0.3f, 1, 0.3f), true);
  Hand(her, true)->GrabItemRigidBody(first);
  Hand(her, false)->GrabItemRigidBody(second);
  auto drop = tree().Make<AutonomyDrop>("drop", first, Vector3(3, 0, 3));
  drop->SetItem(second);
  EXPECT_EQ(drop->GetTargetAnimation(), A::STAND_PICKUP_LEFT);
  Hand(her, true)->AttemptDrop();
  EXPECT_FALSE(drop->forceFailed) << "the first item is no longer its business";
  Hand(her, false)->AttemptDrop();
  EXPECT_TRUE(drop->forceFailed) << "the second one left her hand without her letting go";

  Hand(her, false)->GrabItemRigidBody(second);
  auto reach = tree().Make<AutonomyDrop>("reach", second, Vector3(3, 0, 3));
  for (const auto& [posture, anim] : {std::pair{BodyState::FLOOR_SIT, A::FLOOR_SIT_REACH_LEFT},
                                      std::pair{BodyState::HORSEBACK, A::NONE}, std::pair{BodyState::STAND, A::STAND_PICKUP_LEFT}}) {
    her->OverrideBodyState(posture);
    EXPECT_EQ(reach->GetTargetAnimation(), anim) << engine::EnumName(posture);
  }
}

// [SECTION] Give

TEST_F(ItemTaskTest, AGiveEndsByWhatBecomesOfTheItemItHoldsOut) {
  // Close enough that she holds it out where she stands.
  Companion* receiver = SpawnCompanion(Vector3(0, 0, 0.9f));
  Companion* third    = SpawnCompanion(Vector3(1.5f, 0, 0));
  // Only the hand grabs below take the item: their own idles stay out of it.
  for (Companion* c : {receiver, third}) c->active()->SetTask(c->active()->GetTask(ActiveBehaviors::Behavior::SOCIAL));
  Item* head = Spawn(receiver->head()->position(), true);
  engine::Destroy(ColliderOf(head));
  head->transform()->SetParent(receiver->head());
  receiver->m_headItem = head;
  struct Case {
    const char* what;
    int         end;  // 0 the receiver takes it, 1 a third takes it, 2 she drops it, 3 nobody
    bool        succeeds;
    bool        exitAnim;
  };
  const Case cases[] = {
      {"taken by the receiver", 0, true, true},
      {"taken by a third", 1, false, true},
      {"dropped", 2, false, true},
      {"never taken", 3, false, false},
  };
  for (const Case& c : cases) {
    Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
    Hand(her, true)->GrabItemRigidBody(donut);
    engine::LogCapture log;
    auto give = tree().Make<AutonomyGive>("give", receiver, donut);
    EXPECT_EQ(Requirements(*give), (std::vector<std::string>{"give move to", "give give", "give play anim"})) << c.what;
    auto o = Watch(*give);
    tree().SetAutonomy(give);
    StepUntil([&] { return her->currentAnim() == A::STAND_REACH_OUT_RIGHT || o->success + o->fail > 0; }, 2500);
    ASSERT_EQ(her->currentAnim(), A::STAND_REACH_OUT_RIGHT) << c.what;
    if (c.end == 0) Hand(receiver, true)->GrabItemRigidBody(donut);
    if (c.end == 1) Hand(third, true)->GrabItemRigidBody(donut);
    if (c.end == 2) Hand(her, true)->AttemptDrop();
    StepUntil([&] { return o->success + o->fail > 0; }, 2500);
    EXPECT_EQ(o->success, c.succeeds ? 1 : 0) << c.what;
    EXPECT_EQ(o->fail, c.succeeds ? 0 : 1) << c.what;
    EXPECT_EQ(log.Contains(" plays STAND_REACH_OUT_END_RIGHT after"), c.exitAnim) << c.what;
    if (OccupyState* h = donut->mainOccupyState()) h->AttemptDrop();
    engine::Destroy(donut->gameObject());
    StepUntil([&] { return her->IsCurrentAnimationIdle(); });
  }
}

TEST_F(ItemTaskTest, AGiveOfAnItemSheDoesNotHoldHasNoStepsAndNoReachOutOffHerFeet) {
  Companion* receiver = SpawnCompanion(Vector3(0, 0, 1.3f));
  Item* donut = Spawn(Vector3(0.3f, 1, 0.3f), true);
  auto loose = tree().Make<AutonomyGive>("loose", receiver, donut);
  EXPECT_EQ(loose->requirementCount(), 0);
  EXPECT_EQ(loose->Progress(), std::optional<bool>(false));
  Hand(receiver, true)->GrabItemRigidBody(donut);
  auto theirs = tree().Make<AutonomyGive>("theirs", receiver, donut);
  EXPECT_EQ(theirs->Progress(), std::optional<bool>(true)) << "the receiver has it already";
  Hand(her, true)->GrabItemRigidBody(donut);
  auto sitting = tree().Make<AutonomyGive>("sitting", receiver, donut);
  her->OverrideBodyState(BodyState::FLOOR_SIT);
  EXPECT_EQ(sitting->GetGiveAnimation(), A::NONE);
  EXPECT_EQ(sitting->GetGiveEndAnimation(), A::NONE);
  her->OverrideBodyState(BodyState::STAND);
  EXPECT_EQ(sitting->GetGiveAnimation(), A::STAND_REACH_OUT_RIGHT);
}

}  // namespace
}  // namespace quom::test
