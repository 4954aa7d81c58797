// Grab joints: the hand's item grab, the head's driven joint, the ease of mass scale, the
// break path, and rest volumes.

#include "ItemsTestKit.h"

#include <algorithm>

#include "core/foundations/Instance.h"
#include "core/items/RestParent.h"
#include "core/items/RigidBodyBlend.h"
#include "core/items/RigidBodyPickupEvent.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using engine::Ref;
using engine::Rigidbody;
using engine::Vector3;
using Lines = std::vector<std::string>;

// Each test gets a fresh character and a right hand at (0, 1.5, 0). The hand's grab target bone
// sits 0.1 in front of it, which is why held items are expected near (0, 1.5, 0.1).
class GrabJointTest : public ItemsTest {
protected:
  void SetUp() override {
    ItemsTest::SetUp();
    hero = MakeCharacter();
    hand = MakeHand(hero, Occupation::HAND_RIGHT, "right", Vector3(0, 1.5f, 0));
  }
  // Writes main-holder changes into the same trace as the hooks, so a test can check where they
  // fall among them. Tests that don't call it see no main(...) entries. A null holder prints as
  // "none".
  void Listen(Item* item) {
    item->onMainOccupyStateChanged.Add([](OccupyState* oldMain, OccupyState* newMain) {
      Trace().push_back(std::string("main(") + (oldMain ? oldMain->name() : "none") + "," +
                        (newMain ? newMain->name() : "none") + ")");
    });
  }
  TestCharacter* hero = nullptr;
  TestHand*      hand = nullptr;
};

TEST_F(GrabJointTest, ItemGrabAlignsJoinsAndEasesTheMassScale) {
  TraceItem* donut = MakeItem(Settings());
  // Drops anything that creating the item traced, so the comparison below covers the grab alone.
  Trace().clear();
  hand->GrabItemRigidBody(donut);
  // The item is told before the hand, and the holding transform is applied before the joint
  // begins. A fixed joint keeps the relative pose it starts with, so the item has to be in place
  // by then.
  EXPECT_EQ(Trace(), (Lines{"item.OnPostPickup", "right.OnPostPickupItem", "right.OnPreApplyHoldingTransform",
                            "right.OnBeginRigidBodyGrab"}));
  EXPECT_EQ(hand->holdType, HoldType::OBJECT);
  EXPECT_TRUE(hand->occupied());
  EXPECT_EQ(hand->heldItem, donut);
  // No step has run since the grab, so the item was moved at once and not drawn in by the joint.
  EXPECT_LT((donut->transform()->position() - Vector3(0, 1.5f, 0.1f)).magnitude(), 1e-4f)
      << "moved onto the grab target bone";
  EXPECT_FALSE(donut->rigidBody()->useGravity());
  // This checks the layer of the hand's own body object, not that of the donut.
  EXPECT_EQ(hand->selfItem()->gameObject()->layer(), Instance::heldItemsLayer);

  RigidBodyBlend* grab = hand->rigidBodyGrab.Get();
  ASSERT_NE(grab, nullptr);
  ASSERT_TRUE(grab->IsValid());
  EXPECT_EQ(grab->joint->kind(), engine::JointKind::FIXED);

  RunSeconds(0.3f);  // half the 0.6 s blend
  EXPECT_NEAR(hand->blendProgress(), 0.5f, 0.02f);
  // The scale starts at 1 and gains 10 times the progress: about 1 + 10 * 0.5 = 6 here and 11 at
  // the end. Reading the real progress instead of 0.5 allows a much tighter tolerance than the
  // line above.
  EXPECT_NEAR(grab->joint->massScale(), 1 + 10 * hand->blendProgress(), 1e-4f);
  RunSeconds(1.0f);
  EXPECT_TRUE(hand->finishedBlending());
  EXPECT_FLOAT_EQ(grab->joint->massScale(), 11.0f);
  EXPECT_LT((donut->transform()->position() - Vector3(0, 1.5f, 0.1f)).magnitude(), 0.01f)
      << "the held item stays in the hand against gravity";
}

TEST_F(GrabJointTest, ReleaseBreaksTheJointAndRestoresTheBody) {
  TraceItem* donut = MakeItem(Settings());
  hand->GrabItemRigidBody(donut);
  RunSeconds(0.5f);
  // A Ref compares equal to null once its target is destroyed, so it can be tested after the drop.
  // A raw pointer kept here would be left dangling.
  Ref<RigidBodyBlend> grab = hand->rigidBodyGrab;
  Trace().clear();
  ASSERT_TRUE(hand->AttemptDrop());
  // The joint's stop hook comes last, after the item's own drop hooks have run.
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "item.OnPreDrop", "item.OnPostDrop", "right.OnStopRigidBodyGrab"}));
  EXPECT_EQ(grab, nullptr) << "the grab component goes with its joint";
  EXPECT_EQ(donut->GetComponent<engine::FixedJoint>(), nullptr);
  EXPECT_TRUE(donut->rigidBody()->useGravity());
  EXPECT_EQ(hand->selfItem()->gameObject()->layer(), 0);
  EXPECT_FALSE(hand->occupied());
  // Long enough for both checks below: the blend has time to fall to 0, and free fall at ordinary
  // gravity covers about 0.5 * 9.81 * 0.25 = 1.2 m, far more than the drop to 1.45 asks for.
  RunSeconds(0.5f);
  EXPECT_EQ(hero->onModifyAnimations.Count(), 0u) << "the blend fell to 0 within 0.4 s and left the chain";
  EXPECT_LT(donut->transform()->position().y, 1.45f) << "falls once let go";
}

// The gain depends on the character type: 2 for a companion where the first test sees 10, so half
// way through the blend the scale is about 2 and not 6. The type is set before the grab begins.
TEST_F(GrabJointTest, CompanionGrabUsesMassScaleTwo) {
  hero->SetCharacterType(Character::Type::COMPANION);
  TraceItem* donut = MakeItem(Settings());
  hand->GrabItemRigidBody(donut);
  RunSeconds(0.3f);
  EXPECT_NEAR(hand->rigidBodyGrab->joint->massScale(), 1 + 2 * hand->blendProgress(), 1e-4f);
}

TEST_F(GrabJointTest, PlayerHandHoldingABareBodyDoesNotDriveTheJoint) {
  engine::GameObject* crate = engine::GameObject::Create("Crate");
  crate->transform()->SetPosition(Vector3(0, 1.5f, 0.3f));
  crate->AddComponent<Rigidbody>();
  auto* box = crate->AddComponent<engine::BoxCollider>();
  Step();
  hand->GrabGenericRigidBody(box, Vector3(0, 1.5f, 0.2f), Vector3(0, 0, -1));
  ASSERT_TRUE(hand->occupied());
  EXPECT_EQ(hand->heldItem, nullptr) << "the contact path makes no pickup";
  RunSeconds(0.3f);
  EXPECT_FLOAT_EQ(hand->rigidBodyGrab->joint->massScale(), 1.0f);
}

// With usePickupAnimation off, a contact grab joins the body but skips the pickup: the item lists
// no holder and isn't registered for ticking. An occupied hand therefore does not imply a held
// item.
TEST_F(GrabJointTest, ContactGrabOfAnItemWithoutPickupAnimationLeavesItUnheld) {
  auto s = Settings(Item::Type::VALVE);
  s->usePickupAnimation = false;
  TraceItem* valve = MakeItem(s);
  Step();
  hand->GrabGenericRigidBody(valve->GetComponent<engine::BoxCollider>(), valve->transform()->position(), Vector3::up());
  EXPECT_TRUE(hand->occupied());
  EXPECT_EQ(valve->occupyStateCount(), 0);
  EXPECT_FALSE(GameDirector::items().Contains(Ref<Item>(valve)));
}

// Goes through four refusals on one hand: an item that interrupts its pickup, an item without a
// body, a null collider, and a collider without a body. The last check on occupied() covers them
// all, since a failed grab that left state behind would still show there.
TEST_F(GrabJointTest, GrabRefusalsLeaveTheHandAsItWas) {
  TraceItem* deck = MakeItem(Settings(Item::Type::POKER_CARD));
  deck->interruptPickup = true;
  hand->GrabItemRigidBody(deck);
  EXPECT_FALSE(hand->occupied());
  EXPECT_EQ(deck->occupyStateCount(), 0);

  TraceItem* ghost = MakeItem(Settings(), /*withBody=*/false, "Ghost");
  hand->GrabItemRigidBody(ghost);
  EXPECT_EQ(hand->heldItem, nullptr);

  engine::LogCapture log;
  hand->GrabGenericRigidBody(nullptr, Vector3::zero(), Vector3::up());
  EXPECT_TRUE(log.HasLine("[HandState] Cannot setup grab, collider is null!"));
  engine::GameObject* wall = engine::GameObject::Create("Wall");
  // The wall has a collider but no Rigidbody, so the call gets past the null collider check and
  // stops at the body check.
  auto* wallBox = wall->AddComponent<engine::BoxCollider>();
  hand->GrabGenericRigidBody(wallBox, Vector3::zero(), Vector3::up());
  EXPECT_TRUE(log.HasLine("[HandState] Cannot setup grab, targetBody is null!"));
  EXPECT_FALSE(hand->occupied());
}

// A grab begun without a holder body must leave the holder free, not occupied by a dead joint.
TEST_F(GrabJointTest, GrabWithAMissingBodyLeavesTheHolderFree) {
  TraceItem* donut = MakeItem(Settings());
  engine::LogCapture log;
  // Calls the joint step directly, without a pickup, and passes null as the holder's body. The
  // grab component must not stay behind on the donut either.
  hand->BeginRigidBodyGrab(donut->rigidBody(), nullptr, true, HoldType::OBJECT, 0.6f);
  EXPECT_FALSE(hand->occupied());
  EXPECT_EQ(hand->rigidBodyGrab, nullptr);
  EXPECT_EQ(donut->GetComponent<RigidBodyBlend>(), nullptr);
  EXPECT_TRUE(log.Contains("[OccupyState] Cannot begin grab"));
}

// The onPickup listener runs inside the grab and can destroy either body, so the grab has to check
// both again after calling it. The outcome must match a grab that was given a missing body from
// the start.
TEST_F(GrabJointTest, PickupListenerThatDestroysABodyLeavesNoGrab) {
  for (bool destroyGrabbed : {true, false}) {
    SCOPED_TRACE(destroyGrabbed ? "grabbed object destroyed" : "holder body destroyed");
    TestHand*  holder = MakeHand(MakeCharacter(), Occupation::HAND_RIGHT, "holder", Vector3(0, 1, 0));
    TraceItem* donut  = MakeItem(Settings());
    auto* events = donut->gameObject()->AddComponent<RigidBodyPickupEvent>();
    // The lambda refers to locals of this loop round, so the event must not fire after the round
    // ends.
    events->onPickup.Add([&] {
      if (destroyGrabbed) engine::Destroy(donut->gameObject());
      else engine::Destroy(holder->selfItem()->rigidBody());
    });
    engine::LogCapture log;
    holder->BeginRigidBodyGrab(donut->rigidBody(), holder->selfItem()->rigidBody(), true, HoldType::OBJECT, 0.6f);
    EXPECT_FALSE(holder->occupied());
    EXPECT_EQ(holder->rigidBodyGrab, nullptr);
    // In the first round the donut is read here after Destroy, which relies on the object
    // outlasting that call. The Step comes only after this last use.
    EXPECT_EQ(donut->GetComponent<engine::Joint>(), nullptr);
    EXPECT_TRUE(log.Contains("[OccupyState] Cannot begin grab"));
    Step();
  }
}

TEST_F(GrabJointTest, BreakRunsTheHolderCallbackOnceAndThenTellsContent) {
  TraceItem* donut = MakeItem(Settings());
  auto* events = donut->gameObject()->AddComponent<RigidBodyPickupEvent>();
  events->onPickup.Add([&] {
    Trace().push_back(std::string("onPickup joint=") + (donut->GetComponent<engine::Joint>() ? "yes" : "no"));
  });
  events->onDrop.Add([&] {
    Trace().push_back(std::string("onDrop joint=") + (donut->GetComponent<engine::Joint>() ? "yes" : "no"));
  });
  Listen(donut);
  hand->GrabItemRigidBody(donut);
  // The holder's begin hook is the last entry, so content's onPickup does not come after it.
  EXPECT_EQ(Trace().back(), "right.OnBeginRigidBodyGrab");
  Trace().clear();
  hand->rigidBodyGrab->Break();
  // The break starts at the joint and not at the hand, yet each drop hook appears once. onDrop
  // comes last and already finds no joint, so a listener there deals with a free body.
  EXPECT_EQ(Trace(), (Lines{"right.OnPreDropItem", "main(right,none)", "item.OnPreDrop", "item.OnPostDrop",
                            "right.OnStopRigidBodyGrab", "onDrop joint=no"}));
  EXPECT_FALSE(hand->occupied());
  EXPECT_EQ(donut->occupyStateCount(), 0);
}

// Nothing tells the hand that its body is gone. One step must be enough to notice it, drop the
// item and remove the grab component.
TEST_F(GrabJointTest, DestroyedHolderBodyReleasesAtTheNextBlendStep) {
  TraceItem* donut = MakeItem(Settings());
  hand->GrabItemRigidBody(donut);
  Step();
  engine::Destroy(hand->selfItem()->rigidBody());
  Step();
  EXPECT_FALSE(hand->occupied());
  EXPECT_EQ(hand->heldItem, nullptr);
  EXPECT_EQ(donut->GetComponent<RigidBodyBlend>(), nullptr);
}

TEST_F(GrabJointTest, HatOnTheHeadIsDrivenAndReplacedByTheNext) {
  engine::GameObject* headGo = engine::GameObject::Create("Head");
  headGo->transform()->SetPosition(Vector3(0, 1.7f, 0));
  auto* headBody = headGo->AddComponent<Rigidbody>();
  // A kinematic head stays where it is, so the hat is pulled to the head and not the other way
  // round.
  headBody->SetIsKinematic(true);
  HeadState* head = MakeHolder<Traced<HeadState>>(hero, Occupation::HEAD, "head");
  head->headRigidBody = headBody;
  EXPECT_EQ(hero->headState(), head);

  TraceItem* hat = MakeItem(Settings(Item::Type::HAT), true, "Hat");
  hat->tag = "hat";
  // NULL_ is passed on purpose: the head must end up with OBJECT whatever the caller gives.
  head->WearOnHead(hat, engine::Vector4(0.1f, 1.8f, 0, 30), HoldType::NULL_, 1.0f);
  EXPECT_EQ(head->heldItem, hat);
  EXPECT_EQ(head->holdType, HoldType::OBJECT) << "always OBJECT";
  EXPECT_TRUE(hat->rigidBody()->useGravity()) << "a head takes no gravity away";
  auto* joint = hat->GetComponent<engine::ConfigurableJoint>();
  ASSERT_NE(joint, nullptr);
  // Position is held by a locked axis, while rotation is driven by a single slerp spring.
  EXPECT_EQ(joint->xMotion(), engine::ConfigurableJointMotion::LOCKED);
  EXPECT_EQ(joint->rotationDriveMode(), engine::RotationDriveMode::SLERP);
  EXPECT_FLOAT_EQ(joint->slerpDrive().positionSpring, 100000.0f);
  RunSeconds(2);
  // The hat settles on the head body and not at the (0.1, 1.8, 0) passed in, which is about 0.14
  // away and would fail the 0.05 limit.
  EXPECT_LT((hat->transform()->position() - Vector3(0, 1.7f, 0)).magnitude(), 0.05f)
      << "pulled onto the head body";
  // Two seconds run well past the 1.0 s blend, so the scale has reached 1 + 10 = 11.
  EXPECT_FLOAT_EQ(joint->massScale(), 11.0f);

  TraceItem* cap = MakeItem(Settings(Item::Type::HAT), true, "Cap", Vector3(0.5f, 1.7f, 0));
  cap->tag = "cap";
  Trace().clear();
  head->WearOnHead(cap, engine::Vector4(0.5f, 1.7f, 0, 0), HoldType::OBJECT, 1.0f);
  // No drop was asked for: wearing the cap released the hat and removed its joint.
  EXPECT_EQ(hat->occupyStateCount(), 0) << "the old hat was released by the new grab";
  EXPECT_EQ(hat->GetComponent<engine::ConfigurableJoint>(), nullptr);
  EXPECT_EQ(head->heldItem, cap);
  EXPECT_EQ(cap->mainOccupyState(), head);
}

// A round collider ends touching the grab target bone, on the side the palm faces.
TEST_F(GrabJointTest, HoldingByASphereOrCapsuleLaysItsSurfaceOnTheTargetBone) {
  struct Case {
    const char* what;
    bool        capsule;
    int         direction;
    Vector3     at;
    float       scale;
  };
  // The last case puts the capsule's axis right through the bone. The distance between them is 0,
  // which gives no direction to push along, yet the capsule must still end in front of the palm.
  const Case cases[] = {
      {"sphere beside the hand", false, 0, {0.5f, 1.5f, 0.1f}, 1},
      {"scaled sphere below", false, 0, {0, 1, 0.1f}, 2},
      {"upright capsule off its end", true, 1, {0.6f, 0.9f, 0.3f}, 1},
      {"lying capsule beside its middle", true, 0, {0.2f, 1.2f, 0.1f}, 1},
      {"capsule through the bone", true, 2, {0, 1.5f, 0.1f}, 1},
  };
  engine::Transform* bone = hand->fingerAnimator()->targetBone.Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case the same starting rotation, so one round can't affect the next.
    bone->SetLocalRotation(engine::Quaternion::identity());
    TraceItem* item = MakeItem(Settings(), false, "Round", c.at);
    item->transform()->SetLocalScale(Vector3::one() * c.scale);
    engine::Collider* collider = nullptr;
    if (c.capsule) {
      auto* cc = item->gameObject()->AddComponent<engine::CapsuleCollider>();
      cc->SetRadius(0.1f);
      cc->SetHeight(1);
      cc->SetDirection(c.direction);
      hand->ApplyHoldingTransformCapsuleCollider(cc, item);
      collider = cc;
    } else {
      auto* sc = item->gameObject()->AddComponent<engine::SphereCollider>();
      sc->SetRadius(0.1f);
      hand->ApplyHoldingTransformSphereCollider(sc, item);
      collider = sc;
    }
    // The nearest point of the collider's core (centre, or axis segment) after the move.
    const engine::Transform* t = item->transform();
    Vector3 core = t->position();
    // The item's scale widens the sphere: 0.1 * 2 = 0.2 for the scaled case. The capsules all use
    // scale 1, so their own radius can be used as it is.
    float   radius = 0.1f * c.scale;
    if (auto* cc = dynamic_cast<engine::CapsuleCollider*>(collider)) {
      const Vector3 axis  = c.direction == 0 ? t->right() : c.direction == 1 ? t->up() : t->forward();
      // The axis segment reaches half the height less the radius to each side of the centre: 0.5 -
      // 0.1 = 0.4. Clamping there picks the centre of an end cap when the bone lies beyond the
      // end.
      const float   along = std::clamp(Vector3::Dot(bone->position() - core, axis), -0.4f, 0.4f);
      core += axis * along;
      radius = cc->radius();
    }
    const Vector3 toCore = core - bone->position();
    // A distance of exactly one radius means that the surface touches the bone. The 0.999 below
    // allows the direction to be off by about 2.5 degrees.
    EXPECT_NEAR(toCore.magnitude(), radius, 1e-4f);
    EXPECT_GT(Vector3::Dot(toCore.normalized(), bone->forward()), 0.999f) << "in front of the palm";
    engine::Destroy(item->gameObject());
    Step();
  }
}

TEST_F(GrabJointTest, RestVolumeWakesOnlyLooseItems) {
  engine::GameObject* shelf = engine::GameObject::Create("Shelf");
  shelf->transform()->SetPosition(Vector3(3, 0.5f, 0));
  auto* volume = shelf->AddComponent<engine::BoxCollider>();
  volume->SetIsTrigger(true);
  shelf->AddComponent<RestParent>();

  TraceItem* held = MakeItem(Settings(), true, "Held", Vector3(3, 5, 0));
  // Being kinematic keeps both items hanging at height 5 until they are moved, and it is the flag
  // that the rest volume is expected to clear.
  held->rigidBody()->SetIsKinematic(true);
  // A plain pickup without a joint is enough to count as held.
  hand->Pickup(held);
  TraceItem* loose = MakeItem(Settings(), true, "Loose", Vector3(3, 5, 0.3f));
  loose->rigidBody()->SetIsKinematic(true);
  // This step runs with both items 4.5 above the volume, so the move below is an entry and not a
  // start inside it.
  Step();
  held->rigidBody()->SetPosition(Vector3(3, 0.5f, 0));
  loose->rigidBody()->SetPosition(Vector3(3, 0.5f, 0.3f));
  Step(2);
  EXPECT_TRUE(held->rigidBody()->isKinematic());
  EXPECT_FALSE(loose->rigidBody()->isKinematic());
}

}  // namespace
}  // namespace quom::test
