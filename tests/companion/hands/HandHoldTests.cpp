// A companion's arms and hands: the two-bone solve and the hold arm IK on her rig's bones
// (mirrored for the left arm), the hand holder's hold IK, caps, pickup hooks and preferred
// hand, and the blend controllers' life along her animations.
#include <map>

#include "core/items/ItemsTestKit.h"

#include "companion/hands/ArmIK.h"
#include "companion/hands/BlendController.h"
#include "companion/hands/CompanionHandState.h"
#include "player/Player.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using A = CompanionAnimations::Animation;

// Reflects a rotation across the x = 0 plane: turns about x stay as they are, turns about y and z
// reverse. A turn of +30 degrees about z comes back as -30. It pairs with negating x on positions,
// which is how the left arm is built and how the mirror test compares both sides.
Quaternion Mirror(const Quaternion& q) { return {q.x, -q.y, -q.z, q.w}; }

// The tolerance applies to each axis on its own, so the distance between the points may exceed it
// by up to a factor of about 1.7.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}
// The check yields only true or false, so the components of both rotations are printed to make a
// failure readable.
void ExpectSame(const Quaternion& a, const Quaternion& b, float tolerance = 1e-4f) {
  EXPECT_TRUE(engine::Approximately(a, b, tolerance)) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs "
                                                      << b.x << " " << b.y << " " << b.z << " " << b.w;
}

// One arm of her rig (bone names, offsets and the A-pose rest rotation of her template).
void BuildArm(Transform* spine3, bool right) {
  // Flips the x offsets of the left arm. Just the shoulder and armControl have one; the bones
  // below lie at x = 0 of their parent and need no sign.
  const float       s = right ? 1.0f : -1.0f;
  const std::string c = right ? "_r" : "_l";
  auto bone = [&](const char* name, Transform* parent, Vector3 pos, Quaternion rot = Quaternion::identity()) {
    engine::GameObject* go = engine::GameObject::Create(name + c, parent);
    go->transform()->SetLocalPositionAndRotation(pos, rot);
    return go->transform();
  };
  // Turns the bone's +y to about (0.42, -0.91, 0), so the right arm hangs down and outward, 25
  // degrees off the vertical. The left arm gets the mirrored rotation.
  const Quaternion aPose(0.690346f, 0.153046f, 0.690346f, -0.153046f);
  Transform* shoulder = bone("shoulder", spine3, {0.03f * s, 0.12f, 0});
  Transform* control  = bone("armControl", shoulder, {0.12f * s, 0, 0}, right ? aPose : Mirror(aPose));
  bone("upperArm", control, {0, 0.11f, 0});
  // The hand hangs off armControl and forearmControl, 0.25 and 0.22 long, which gives the arm a
  // reach of 0.47. The upperArm, arm and wrist bones sit beside that chain and add nothing to its
  // length.
  Transform* forearm = bone("forearmControl", control, {0, 0.25f, 0});
  bone("arm", forearm, {0, 0, 0});
  bone("wrist", forearm, {0, 0.16f, 0});
  Transform* hand = bone("hand", forearm, {0, 0.22f, 0});
  bone("grabTarget", hand, {0, 0.07f, -0.035f});
}

// Lets a test choose which hand the item asks for, so the choice of hand can be checked for both
// sides.
class SidedItem : public TraceItem {
public:
  bool right = true;
  bool ShouldPickupWithRightHand(Character*) override { return right; }
};

// Fixture with a companion reduced to spine, arms and two hand holders. No animator drives her
// bones here: tests put them back to rest themselves and then run the IK on top, which makes each
// pose reproducible.
class ArmTest : public ItemsTest {
protected:
  // The order matters: the arms must exist before the hands, which look up their bones by name,
  // and the rest pose is remembered while the bones still stand as they were built. The spine
  // offsets add up to 1.10, which puts armControl at height 1.22, 0.15 to the side.
  void SetUp() override {
    ItemsTest::SetUp();
    her = MakeCharacter(Character::Type::COMPANION, "Wendrel");
    Transform* spine1 = engine::GameObject::Create("spine1", her->transform())->transform();
    spine1->SetLocalPosition({0, 0.82f, 0});
    Transform* spine2 = engine::GameObject::Create("spine2", spine1)->transform();
    spine2->SetLocalPosition({0, 0.12f, 0});
    Transform* spine3 = engine::GameObject::Create("spine3", spine2)->transform();
    spine3->SetLocalPosition({0, 0.16f, 0});
    BuildArm(spine3, true);
    BuildArm(spine3, false);
    right = MakeCompanionHand(Occupation::HAND_RIGHT);
    left  = MakeCompanionHand(Occupation::HAND_LEFT);
    Remember(her->transform());
  }

  // Builds one hand holder with what it refers to: a separate hand body that is also an item owned
  // by her, and a finger animator on the hand bone. The arm bones of that side must already be in
  // place.
  CompanionHandState* MakeCompanionHand(Occupation slot) {
    const bool  r    = slot == Occupation::HAND_RIGHT;
    Transform*  bone = Bone(r ? "hand_r" : "hand_l");
    engine::GameObject* handGo = engine::GameObject::Create(r ? "ragdoll_hand_r" : "ragdoll_hand_l");
    handGo->transform()->SetPositionAndRotation(bone->position(), bone->rotation());
    // Kept inactive while body, collider, settings and owner are filled in, and switched on once
    // they are complete.
    handGo->SetActive(false);
    handGo->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* collider = handGo->AddComponent<engine::SphereCollider>();
    collider->SetRadius(0.04f);
    auto* self = handGo->AddComponent<Item>();
    self->SetSettings(Settings(Item::Type::CHARACTER));
    self->spawnSleepMode = Item::SpawnSleepMode::NONE;
    self->m_owners.emplace_back(her);
    handGo->SetActive(true);
    auto* fingers       = bone->gameObject()->AddComponent<FingerAnimator>();
    fingers->wrist      = bone;
    fingers->targetBone = Bone(r ? "grabTarget_r" : "grabTarget_l");
    auto* hand = Spawn<CompanionHandState>(r ? "right hand" : "left hand", [&](CompanionHandState& h) {
      h.m_owner          = her;
      h.m_occupation     = slot;
      h.m_selfItem       = self;
      h.m_fingerAnimator = fingers;
      // The collision test reads this list to find the collider that a held item must ignore.
      h.armAndHandColliders.emplace_back(collider);
    });
    her->m_occupyStates[size_t(slot)] = hand;
    // Runs last, when owner, slot and finger animator are set and the hand is registered with her.
    hand->InitializeIK();
    return hand;
  }

  Transform* Bone(const std::string& name) const { return her->transform()->FindDeep(name); }
  // The animator's part: every bone back to its rest pose.
  void Remember(Transform* t) {
    // Stores local rotations and no positions, so a test that shifts a bone's offset would not get
    // it back from ResetPose.
    rest[t] = t->localRotation();
    for (Transform* child : t->children()) Remember(child);
  }
  // The map runs in pointer order, not from parent to child. That does no harm because local
  // rotations do not depend on the parent.
  void ResetPose() {
    for (auto& [bone, rotation] : rest) bone->SetLocalRotation(rotation);
  }
  // A donut-like item at her hand (hold goal of its settings).
  TraceItem* ItemAtHand(Item::Type type, CompanionHandState* hand, const std::string& name = "Donut") {
    // The hand's position is read at the moment of the call, so an item made after the arm has
    // moved appears at the moved hand.
    return MakeItem(Settings(type), true, name, hand->holdArmIK().hand->position());
  }
  // Steps of her hold IK as her modify-animation chain runs it: pose from the animator, then IK.
  void HoldSteps(CompanionHandState* hand, int steps) {
    // Without the reset each step would blend from the result of the one before, and a half-weight
    // hold would creep toward the full goal.
    for (int i = 0; i < steps; ++i) {
      ResetPose();
      hand->ApplyIK();
    }
  }

  TestCharacter*                  her   = nullptr;
  CompanionHandState*             right = nullptr;
  CompanionHandState*             left  = nullptr;
  // Also the reference for tests which expect the IK to leave an arm alone.
  std::map<Transform*, Quaternion> rest;
};

// [SECTION] Two-bone solve and arm IK

TEST_F(ArmTest, TheTwoBoneSolveReachesBendsTowardThePoleAndGoesStraightOutOfReach) {
  TwoBoneIK& ik = right->holdArmIK().ik;
  Transform* upper = ik.p0.Get();
  Transform* lower = ik.p1.Get();
  const Vector3 shoulder = upper->position();
  auto along = [](Transform* t) { return t->up(); };  // the rig's bones run along +y

  {
    SCOPED_TRACE("reachable");
    // The target is about 0.34 from the shoulder, well inside the reach of 0.47, so the hand must
    // land on it.
    const Vector3 target = shoulder + Vector3(0.1f, -0.2f, 0.25f);
    const Vector3 pole   = shoulder + Vector3(0.2f, -0.1f, -0.4f);
    ik.Solve(target, pole);
    ExpectNear(right->holdArmIK().hand->position(), target, 1e-4f);
    const Vector3 a     = (target - shoulder).normalized();
    const Vector3 elbow = lower->position();
    // Foot of the perpendicular from the elbow onto the line from shoulder to target. What
    // remains, elbow minus foot, is the pure bend direction, and a positive dot product puts it on
    // the pole's side.
    const Vector3 foot  = shoulder + a * Vector3::Dot(elbow - shoulder, a);
    EXPECT_GT(Vector3::Dot(elbow - foot, pole - foot), 0) << "the elbow bends toward the pole";
    ExpectNear(upper->forward(), lower->forward(), 1e-4f);  // one hinge axis for both bones
    EXPECT_GT(Vector3::Dot(along(lower), upper->right()), 0) << "the forearm folds toward the upper arm's +x";
  }
  {
    SCOPED_TRACE("out of reach");
    ResetPose();
    // About 2.02 away against a reach of 0.47. The hand cannot arrive, so just the direction is
    // checked: 0.9999 allows less than one degree off the line.
    const Vector3 target = shoulder + Vector3(0, -0.3f, 2);
    ik.Solve(target, shoulder + Vector3(0, 0, -1));
    const Vector3 line = (target - shoulder).normalized();
    EXPECT_GT(Vector3::Dot(along(upper), line), 0.9999f);
    EXPECT_GT(Vector3::Dot(along(lower), line), 0.9999f);
  }
  {
    SCOPED_TRACE("pole on the line");
    ResetPose();
    const Vector3 target = shoulder + Vector3(0.1f, -0.2f, 0.25f);
    // A pole on the line gives no side to bend to. The arm is then expected straight along the
    // line, even though this target is within reach.
    ik.Solve(target, shoulder + (target - shoulder) * 2);
    const Vector3 line = (target - shoulder).normalized();
    EXPECT_GT(Vector3::Dot(along(upper), line), 0.9999f);
    EXPECT_GT(Vector3::Dot(along(lower), line), 0.9999f);
  }
  {
    SCOPED_TRACE("target at the shoulder");
    ResetPose();
    const Quaternion before = upper->rotation();
    // Target and shoulder coincide, so there is no direction to aim at, and the upper arm must
    // keep its rotation.
    ik.Solve(shoulder, shoulder + Vector3(0, 0, 1));
    ExpectSame(upper->rotation(), before);
  }
}

// Recomputes by hand what Apply should do at weight 0.5: a trial solve, a shoulder move derived
// from it, then a second solve from the moved shoulder.
TEST_F(ArmTest, HalfBlendLeavesTheArmHalfwayAndRaisesTheShoulderAtHalfWeight) {
  ArmIK&        arm  = right->holdArmIK();
  Transform*    up   = arm.ik.p0.Get();
  const ArmIK::RetargetingInfo goal{Vector3(0.18f, 0.7f, 0.1f), Vector3(0.4f, 0.3f, -0.3f), std::nullopt};
  const Vector3 target = arm.HoldSpaceToWorld(goal.target);
  const Vector3 pole   = arm.HoldSpaceToWorld(goal.pole);
  const Quaternion r0   = up->rotation();
  const Quaternion base = arm.shoulder->localRotation();

  // The first pass at half weight decides how far the shoulder moves.
  arm.ik.Solve(target, pole);
  // World rotation of the upper arm halfway between rest and the full solve. The shoulder follows
  // this blended direction, not the full goal.
  const Quaternion firstPass = Quaternion::LerpUnclamped(r0, up->rotation(), 0.5f);
  const Vector3    d         = arm.spine2->InverseTransformDirection(firstPass * Vector3::up()).normalized();
  // Maps the upper arm's height in the spine's frame from -0.6..1 to 0..1. With d.y = 0.2, u is
  // 0.8 / 1.6 = 0.5, and the squared value passed to the easing is 0.25, so low arms barely raise
  // the shoulder.
  const float      u         = std::clamp((d.y + 0.6f) / 1.6f, 0.0f, 1.0f);
  const float      raise     = 75 * Tools::EaseInOutQuad(u * u) * 0.5f;
  const float      fwd       = std::clamp(d.z, -0.5f, 1.0f);
  // Squaring drops the sign, so reaching back rolls the shoulder the same way as reaching forward,
  // but less: fwd = 1 gives -17.5 degrees, fwd = -0.5 about -4.4.
  const float      roll      = fwd * fwd * 0.5f * -35;
  // The roll is multiplied on the left and turns about the parent's y axis; the raise is on the
  // right and turns about the shoulder's own z axis. Swapping them gives another pose.
  const Quaternion shoulderGoal =
      Quaternion::AngleAxis(roll, Vector3::up()) * (base * Quaternion::AngleAxis(raise, Vector3::forward()));
  // The trial solve has moved the arm, and Apply must start from the rest pose.
  ResetPose();

  arm.Apply(goal, 0.5f);
  // The weight enters twice: once inside the raise angle, and again in the blend from the rest
  // rotation to the shoulder goal.
  ExpectSame(arm.shoulder->localRotation(), Quaternion::LerpUnclamped(base, shoulderGoal, 0.5f));
  // With a raise near zero the comparison above would pass even if the shoulder never moved.
  EXPECT_GT(raise, 1) << "the case must raise the shoulder";
  const Quaternion shoulderAfter = arm.shoulder->localRotation();
  const Quaternion upperAfter    = up->rotation();

  // The upper arm sits halfway between its animated pose and the solve from the moved shoulder.
  ResetPose();
  arm.shoulder->SetLocalRotation(shoulderAfter);
  arm.ik.Solve(target, pole);
  // The blend starts from r0, the world rotation before the shoulder moved, so the shoulder's turn
  // does not leak into the animated half.
  ExpectSame(upperAfter, Quaternion::LerpUnclamped(r0, up->rotation(), 0.5f));
}

TEST_F(ArmTest, AGoalMirroredIntoTheLeftArmGivesTheMirroredPose) {
  const ArmIK::RetargetingInfo goal{Vector3(0.12f, 0.06f, 0.17f), Vector3(0.18f, 0.06f, -0.45f),
                                    Quaternion::Euler(20, 30, 40)};
  ArmIK::RetargetingInfo mirrored = goal;
  // Target and pole go to the left arm unchanged, since the arm flips their x itself; the hand
  // rotation has to be mirrored by the caller.
  mirrored.handRotation = Mirror(*goal.handRotation);
  right->holdArmIK().Apply(goal, 1);
  left->holdArmIK().Apply(mirrored, 1);
  for (const char* name : {"shoulder", "armControl", "upperArm", "forearmControl", "wrist", "hand"}) {
    SCOPED_TRACE(name);
    const Transform* r = Bone(std::string(name) + "_r");
    const Transform* l = Bone(std::string(name) + "_l");
    const Vector3    p = r->position();
    // Negating world x works as a mirror because she stands at x = 0, unturned.
    ExpectNear(l->position(), Vector3(-p.x, p.y, p.z), 1e-4f);
    ExpectSame(l->localRotation(), Mirror(r->localRotation()));
  }
  // Two arms could mirror each other and both be wrong, so the right hand is also checked against
  // its goal.
  ExpectNear(right->holdArmIK().hand->position(), right->holdArmIK().HoldSpaceToWorld(goal.target), 1e-3f);
}

TEST_F(ArmTest, CopiesOfAnArmKeepItsSideAndRanges) {
  const ArmIK copy = right->holdArmIK();
  EXPECT_EQ(copy.shoulderIKForwardRange, -35);
  EXPECT_EQ(copy.shoulderIKUpRange, 75);
  EXPECT_EQ(copy.sign, 1);
  // A right-hand animation on the left hand: the side of the controller's arm comes from the hand,
  // not from the animation.
  BlendController controller(left, A::STAND_WAVE_HAPPY_RIGHT, {}, 0.2f);
  EXPECT_EQ(controller.armIK.shoulderIKForwardRange, 35);
  EXPECT_EQ(controller.armIK.sign, -1);
  EXPECT_EQ(controller.armIK.ik.p0.Get(), Bone("armControl_l"));
}

TEST_F(ArmTest, AStoredGoalReadInAFramePutsTheHandThereAndTurnsItWithTheFrame) {
  engine::GameObject* horse = engine::GameObject::Create("Horse");
  horse->transform()->SetPositionAndRotation(Vector3(0.3f, 0.5f, 0.2f), Quaternion::Euler(0, 30, 0));
  const IKAnimationTarget asset{Vector3(0.0f, 0.55f, 0.05f), Vector3(0.3f, 0.3f, -0.4f), Vector3(90, 0, 0)};
  ArmIK& arm = right->holdArmIK();
  // Converts the asset from the horse's frame into the hand's stored goal. The 30-degree turn
  // takes (0, 0.55, 0.05) to about (0.025, 0.55, 0.043), so the hand should end near (0.325, 1.05,
  // 0.243) in the world.
  SetupArmIKForLateUpdate(arm, right->holdRetargeting, asset, *horse->transform());
  arm.Apply(right->holdRetargeting, 1);
  ExpectNear(arm.hand->position(), horse->transform()->TransformPoint(asset.target), 1e-3f);
  ExpectSame(arm.hand->rotation(), horse->transform()->rotation() * Quaternion::Euler(asset.eulerRotation));
}

// [SECTION] Hold IK

TEST_F(ArmTest, AfterAPickupTheArmCarriesTheItemFromWhereItWasTakenToItsHoldPoseInHalfASecond) {
  // Read before the grab, as the start of the carry that the first step is compared with.
  const Vector3 taken = right->holdArmIK().hand->position();
  TraceItem*    donut = ItemAtHand(Item::Type::DONUT, right);
  right->GrabItemRigidBody(donut);
  ASSERT_EQ(right->heldItem, donut);

  HoldSteps(right, 1);
  ExpectNear(right->holdArmIK().hand->position(), taken, 2e-3f);

  // The division is cut to a whole number; the step already taken above makes up for a lost
  // fraction.
  HoldSteps(right, int(CompanionHandState::kTakeToHoldTime / engine::Time::fixedDeltaTime()));
  const auto& s = *donut->settings();
  ExpectNear(right->holdArmIK().hand->position(), right->holdArmIK().HoldSpaceToWorld(s.IKHoldTarget), 1e-3f);
  ExpectSame(right->holdArmIK().hand->rotation(), Bone("spine2")->rotation() * Quaternion::Euler(s.IKHoldEuler), 1e-3f);
}

TEST_F(ArmTest, CapsLimitTheHoldIKAndACapOfZeroStopsIt) {
  right->GrabItemRigidBody(ItemAtHand(Item::Type::DONUT, right));
  // Enough steps to finish the carry, so the pose recorded next is the settled hold.
  HoldSteps(right, 30);
  const Quaternion held = Bone("armControl_r")->rotation();
  // Caps are registered and removed by address, so these objects must outlive their registration.
  CompanionHandState::HoldBlendMax zero{0}, half{0.5f}, most{0.8f};

  right->RequestSetHoldBlendMax(&half);
  right->RequestSetHoldBlendMax(&most);
  right->RequestSetHoldBlendMax(&half);
  right->RequestSetHoldBlendMax(nullptr);
  EXPECT_EQ(right->holdBlendMaxes.size(), 2u) << "a cap is set once";
  // The smallest cap wins: 0.5 against 0.8. The null request before it added nothing.
  EXPECT_FLOAT_EQ(right->HoldWeight(), 0.5f);

  right->RequestSetHoldBlendMax(&zero);
  HoldSteps(right, 1);
  ExpectSame(Bone("armControl_r")->localRotation(), rest[Bone("armControl_r")]);

  for (auto* cap : {&zero, &half, &most}) right->RequestUnsetHoldBlendMax(cap);
  HoldSteps(right, 1);
  // Full hold is back after a single step, so the cap of zero did not restart the carry from where
  // the item was taken.
  ExpectSame(Bone("armControl_r")->rotation(), held);
}

TEST_F(ArmTest, TheAnimationCapCurveIsLinearBetweenSamplesAndHoldsItsLastSample) {
  struct Case {
    std::vector<float> curve;
    float              t;
    float              expected;
  };
  // With n samples, sample i sits at t = i / n and t wraps at 1. For {1, 0, 1} at 0.5 the position
  // is 1.5, halfway between 0 and 1; for {0, 1} at 0.9 it is 1.8, past the last sample, which
  // holds at 1.
  const std::vector<Case> cases = {
      {{0, 1}, 0, 0},      {{0, 1}, 0.25f, 0.5f}, {{0, 1}, 0.5f, 1},  {{0, 1}, 0.9f, 1},
      {{0, 1}, 1.25f, 0.5f}, {{0.3f}, 0, 0.3f},   {{0.3f}, 0.99f, 0.3f}, {{1, 0, 1}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(CompanionHandState::EvaluateHoldBlendMap(c.curve, c.t), c.expected, 1e-5f);
  }
  right->SetupAnimationHoldBlendMap(std::vector<float>{});
  EXPECT_TRUE(right->holdBlendMaxes.empty()) << "an empty curve counts as none";
  right->SetupAnimationHoldBlendMap(std::vector<float>{0, 1});
  EXPECT_EQ(right->holdBlendMaxes.size(), 1u);
  // Passing no curve removes the cap that the previous call registered.
  right->SetupAnimationHoldBlendMap(std::nullopt);
  EXPECT_TRUE(right->holdBlendMaxes.empty());
}

TEST_F(ArmTest, TwoDonutsCompleteTheirObjectiveAndADonutWithAReedOnlyTheReedOne) {
  using Objective = Player::ObjectiveType;
  struct Case {
    Item::Type rightItem, leftItem;
    bool       twoDonuts, reed;
  };
  for (const Case& c : {Case{Item::Type::DONUT, Item::Type::DONUT, true, false},
                        Case{Item::Type::DONUT, Item::Type::WATER_REED, false, true}}) {
    // A new player for each case, so an objective completed in the first cannot show up in the
    // second.
    auto* player = Spawn<Player>("Player", [](Player& p) { p.SetCharacterType(Character::Type::PLAYER); });
    GameDirector::player = player;
    right->GrabItemRigidBody(ItemAtHand(c.rightItem, right));
    EXPECT_FALSE(player->IsAchievementComplete(Objective::GIVE_2_DONUTS));
    left->GrabItemRigidBody(ItemAtHand(c.leftItem, left, "Second"));
    EXPECT_EQ(player->IsAchievementComplete(Objective::GIVE_2_DONUTS), c.twoDonuts);
    EXPECT_EQ(player->IsAchievementComplete(Objective::FIND_WENDREL_A_WATER_REED), c.reed);
    // Both hands must be empty again before the next case grabs its items.
    right->AttemptDrop();
    left->AttemptDrop();
    engine::Destroy(player->gameObject());
  }
}

// Both arms and what the other hand holds: her two hands work together (a pestle in the mortar
// of the other hand), and a wide item turning into its hold must not catch on her body.
TEST_F(ArmTest, AHeldItemIgnoresHerArmsAndTheOtherHandsItemUntilItIsDropped) {
  TraceItem*        donut = ItemAtHand(Item::Type::DONUT, right);
  TraceItem*        peach = ItemAtHand(Item::Type::DONUT, left, "Peach");
  engine::Collider* mine  = donut->GetComponent<engine::Collider>();
  engine::Collider* other = peach->GetComponent<engine::Collider>();
  engine::Collider* arm   = right->armAndHandColliders.at(0).Get();
  engine::Collider* far   = left->armAndHandColliders.at(0).Get();
  EXPECT_FALSE(engine::Physics::GetIgnoreCollision(mine, arm));
  right->GrabItemRigidBody(donut);
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(mine, arm));
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(mine, far));
  left->GrabItemRigidBody(peach);
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(other, mine));
  ASSERT_TRUE(right->AttemptDrop());
  // The drop restores the pairs of the dropped item alone; the peach keeps ignoring her arms until
  // its own drop.
  for (engine::Collider* c : {arm, far, other}) EXPECT_FALSE(engine::Physics::GetIgnoreCollision(mine, c));
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(other, far)) << "the peach is still held";
}

TEST_F(ArmTest, AnItemWithoutSettingsGetsNoHoldIK) {
  TraceItem* odd = ItemAtHand(Item::Type::DONUT, right);
  right->GrabItemRigidBody(odd);
  // Settings are taken away while the item is already in her hand, so the hold IK meets a held
  // item with no goal to read.
  odd->SetSettings(nullptr);
  HoldSteps(right, 30);
  ExpectSame(Bone("armControl_r")->localRotation(), rest[Bone("armControl_r")]);
}

TEST_F(ArmTest, ThePreferredHandIsTheFreeOneTheItemAsksForFirst) {
  engine::GameObject* go = engine::GameObject::Create("Sided");
  go->SetActive(false);
  auto* sided = go->AddComponent<SidedItem>();
  sided->SetSettings(Settings());
  go->SetActive(true);
  auto preferred = [&](Item* i) { return CompanionHandState::GetPreferredHandState(*her, i); };

  EXPECT_EQ(preferred(nullptr), right);
  // A hand that grips a body counts as busy when no item is given, yet stays available when one
  // is, as the next checks show.
  right->holdType = HoldType::OBJECT;  // a grabbed body, no item
  EXPECT_EQ(preferred(nullptr), left);
  sided->right = true;
  EXPECT_EQ(preferred(sided), right) << "with an item only a held item counts";
  sided->right = false;
  EXPECT_EQ(preferred(sided), left);
  left->GrabItemRigidBody(ItemAtHand(Item::Type::DONUT, left));
  // The item still asks for the left hand, which is now full, so the choice falls back to the
  // right.
  EXPECT_EQ(preferred(sided), right);
  right->GrabItemRigidBody(ItemAtHand(Item::Type::DONUT, right, "Other"));
  EXPECT_EQ(preferred(sided), nullptr);
  EXPECT_EQ(preferred(nullptr), nullptr) << "both hands full";
}

// [SECTION] Blend controllers

TEST_F(ArmTest, ABlendControllerFadesInWithItsAnimationOutAfterItAndStaysDeafUntilRestored) {
  int calls = 0;
  BlendController controller(right, A::STAND_WAVE_HAPPY_RIGHT, [&](BlendController&) { ++calls; return 1.0f; }, 0.2f);
  EXPECT_TRUE(controller.listening);
  EXPECT_FALSE(controller.registered);

  right->NotifyAnimationChange(A::NONE, A::STAND_WAVE_HAPPY_RIGHT);
  EXPECT_TRUE(controller.registered);
  Step(5);
  // After 5 steps the 0.2 s fade is still under way, and after 11 it must be complete.
  EXPECT_GT(controller.boundaryEase.value(), 0);
  EXPECT_LT(controller.boundaryEase.value(), 1);
  Step(6);
  EXPECT_FLOAT_EQ(controller.boundaryEase.value(), 1);

  right->NotifyAnimationChange(A::STAND_WAVE_HAPPY_RIGHT, A::STAND_HAPPY_IDLE1);
  EXPECT_FALSE(controller.registered);
  EXPECT_FALSE(controller.listening);
  Step(12);
  EXPECT_FLOAT_EQ(controller.boundaryEase.value(), 0);
  const int afterFade = calls;
  Step(3);
  // The callback count stands still, which shows the controller is no longer run at all, rather
  // than run with weight zero.
  EXPECT_EQ(calls, afterFade) << "faded out, it left her chain";

  right->NotifyAnimationChange(A::STAND_HAPPY_IDLE1, A::STAND_WAVE_HAPPY_RIGHT);
  EXPECT_FALSE(controller.registered) << "deaf until restored";
  controller.Restore();
  // Registering happens on a change into the animation, so after Restore she has to leave it and
  // enter it again.
  right->NotifyAnimationChange(A::STAND_WAVE_HAPPY_RIGHT, A::STAND_HAPPY_IDLE1);
  right->NotifyAnimationChange(A::STAND_HAPPY_IDLE1, A::STAND_WAVE_HAPPY_RIGHT);
  EXPECT_TRUE(controller.registered);
}

TEST_F(ArmTest, ABlendControllerMadeDuringItsAnimationIsPresentAfterOneStep) {
  right->NotifyAnimationChange(A::NONE, A::STAND_WAVE_HAPPY_RIGHT);
  // The animation is already playing, so the controller registers on construction. Its ease is 1 s
  // long, and a normal fade-in could not reach 1 in the single step below.
  BlendController controller(right, A::STAND_WAVE_HAPPY_RIGHT, [](BlendController&) { return 1.0f; }, 1.0f);
  EXPECT_TRUE(controller.registered);
  Step(1);
  EXPECT_FLOAT_EQ(controller.boundaryEase.value(), 1);
  EXPECT_FLOAT_EQ(controller.easeDuration, 1) << "the fade-out keeps its own duration";
}

TEST_F(ArmTest, ABlendControllerAnsweringMinusOneCapsTheHoldIKToZeroWhilePresent) {
  // An answer of -1 makes the controller limit the hold IK instead of posing the arm, and the
  // limit tightens as the fade-in proceeds.
  BlendController controller(right, A::STAND_WAVE_HAPPY_RIGHT, [](BlendController&) { return -1.0f; }, 0.1f);
  right->NotifyAnimationChange(A::NONE, A::STAND_WAVE_HAPPY_RIGHT);
  Step(2);
  EXPECT_GT(right->HoldWeight(), 0) << "the cap grows with the fade-in";
  Step(5);
  EXPECT_FLOAT_EQ(right->HoldWeight(), 0);
  right->NotifyAnimationChange(A::STAND_WAVE_HAPPY_RIGHT, A::STAND_HAPPY_IDLE1);
  Step(10);
  EXPECT_TRUE(right->holdBlendMaxes.empty()) << "faded out, its cap is gone";
  // With no caps left the weight returns to its full value of 1.
  EXPECT_FLOAT_EQ(right->HoldWeight(), 1);
}

}  // namespace
}  // namespace quom::test
