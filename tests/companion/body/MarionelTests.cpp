// The physical body's set-up, drive and mapping on a small fixture: a three-bone skeleton
// (hips, thigh, shin) and a muscle on each bone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "companion/body/Marionel.h"
#include "engine/core/Core.h"
#include "engine/core/Json.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace quom {
namespace {

using engine::ConfigurableJointMotion;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// Content values of a props record, read as the scene loader reads them.
struct PropsContent : engine::Component {
  Muscle::Props props;
  void Fields(engine::FieldVisitor& v) override { v.Visit("props", props); }
};
// Replaces the whole record, not only the named fields: whatever `fields` leaves out comes back at
// its default. Set other props after this call.
void ReadProps(Muscle::Props& props, const engine::Json& fields) {
  PropsContent holder;
  engine::ReadFields(&holder, engine::Json{{"props", fields}}, "test");
  props = holder.props;
}

// SetUp leaves the body unset, so a test can change joints, props or references before it calls
// SetUpBody. The members from Bone on are public because the failure cases spoil them from lambdas
// outside the class.
class MarionelTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    // Physics settings outlive a single test, so they are reset here and again in TearDown.
    engine::Physics::ResetSettings();
    skeleton = GameObject::Create("Skeleton")->transform();
    skeleton->SetPosition(Vector3(0, 2, 0));
    bones[0] = Bone("hips", skeleton, Vector3(0, 0.9f, 0), Quaternion::identity());
    // The half turn about X makes the thigh's local +Y point down, which is why the shin sits at
    // +0.4. The crooked rest pose also keeps a mix-up of rest and identity rotation from passing
    // unnoticed.
    bones[1] = Bone("thigh", bones[0], Vector3(0.1f, -0.05f, 0), Quaternion::Euler(180, 0, 10));
    bones[2] = Bone("shin", bones[1], Vector3(0, 0.4f, 0), Quaternion::Euler(-15, 0, 0));
    GameObject* root = GameObject::Create("Body");
    // The body root must stand where the animated root stands; an offset of 0.01 already makes
    // Initiate fail.
    root->transform()->SetPosition(skeleton->position());
    for (int i = 0; i < 3; ++i) {
      // Gives names such as muscle_shin, which the expected error texts quote.
      GameObject* go = GameObject::Create(std::string("muscle_") + bones[i]->gameObject()->name(), root->transform());
      go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.1f, 0.3f, 0.1f));
      rbs[i] = go->AddComponent<engine::Rigidbody>();
      rbs[i]->SetMass(i == 0 ? 8.0f : 3.0f);
      joints[i] = go->AddComponent<engine::ConfigurableJoint>();
      joints[i]->SetXMotion(ConfigurableJointMotion::LOCKED);
      joints[i]->SetYMotion(ConfigurableJointMotion::LOCKED);
      joints[i]->SetZMotion(ConfigurableJointMotion::LOCKED);
      joints[i]->SetAngularXMotion(ConfigurableJointMotion::LIMITED);
      joints[i]->SetLowAngularXLimit({-60, 0, 0});
      joints[i]->SetHighAngularXLimit({60, 0, 0});
      // The hips muscle gets no connected body. That makes it the root, and Initiate insists that
      // the root comes first in the list.
      if (i > 0) joints[i]->SetConnectedBody(rbs[i - 1]);
    }
    body = root->AddComponent<Marionel>();
    body->targetRoot = engine::Ref<engine::Transform>(skeleton);
    for (int i = 0; i < 3; ++i) {
      Muscle m;
      m.joint  = engine::Ref<engine::ConfigurableJoint>(joints[i]);
      m.target = engine::Ref<engine::Transform>(bones[i]);
      body->muscles.push_back(m);
    }
    rbs[0]->SetUseGravity(false);
    Steps(1);  // the joints are made before the muscles stand on their bones
  }
  void TearDown() override { engine::Physics::ResetSettings(); }

public:
  engine::Transform* Bone(const char* name, engine::Transform* parent, const Vector3& p, const Quaternion& q) {
    engine::Transform* t = GameObject::Create(name, parent)->transform();
    t->SetLocalPositionAndRotation(p, q);
    return t;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.StepFrame(engine::Time::fixedDeltaTime());
  }
  // The order matters: Initiate rejects a muscle that is away from its bone, so the muscles are
  // moved onto the bones first.
  bool SetUpBody() {
    body->FixMusclePositionsAndRotations();
    return body->Initiate();
  }
  // Companion steps: the animated pose (the bones' local pose when called), drive, physics, map.
  void DriveSteps(int n) {
    Vector3    at[3];
    Quaternion turn[3];
    for (int b = 0; b < 3; ++b) at[b] = bones[b]->localPosition(), turn[b] = bones[b]->localRotation();
    for (int i = 0; i < n; ++i) {
      for (int b = 0; b < 3; ++b) bones[b]->SetLocalPositionAndRotation(at[b], turn[b]);
      body->SimulatePhysics(1);
      Steps(1);
      body->ApplyCurrentPose();
    }
  }

  engine::World      world;
  engine::Transform* skeleton = nullptr;
  engine::Transform* bones[3]{};
  engine::Rigidbody* rbs[3]{};
  engine::ConfigurableJoint* joints[3]{};
  Marionel*          body = nullptr;
};

// [SECTION] Drive

struct DriveCase {
  const char* name;
  // The two axes need not be perpendicular or of unit length; the test builds a proper frame out
  // of them.
  Vector3     axis, secondary;  // the thigh joint's
  Vector3     thighEuler;       // its animated local turn
};

class MarionelDriveTest : public MarionelTest, public ::testing::WithParamInterface<DriveCase> {};

// The joint target brings the muscle's rotation relative to its parent exactly to the animated one,
// through the joint's own convention rest * L * inverse(target) * inverse(L).
TEST_P(MarionelDriveTest, TheMotorTargetIsTheAnimatedLocalRotationInTheJointsConvention) {
  const DriveCase& c = GetParam();
  // The axes have to be set before SetUpBody, because Initiate examines them and a later change
  // would not be part of the set-up.
  joints[1]->SetAxis(c.axis);
  joints[1]->SetSecondaryAxis(c.secondary);
  ASSERT_TRUE(SetUpBody());
  // The turn is applied on top of the rest pose, so thighEuler is the distance the motor has to
  // cover.
  const Quaternion animated = bones[1]->localRotation() * Quaternion::Euler(c.thighEuler);
  bones[1]->SetLocalRotation(animated);
  body->SimulatePhysics(1);
  const Muscle& thigh = body->muscles[1];
  // The joint's own frame: forward is axis x secondary, up is forward x axis. For plainAxes, right
  // x up is forward and forward x right is up, so L is the identity.
  const Quaternion L = Quaternion::LookRotation(Vector3::Cross(c.axis, c.secondary).normalized(),
                                                Vector3::Cross(Vector3::Cross(c.axis, c.secondary), c.axis).normalized());
  // With L the identity this is rest * inverse(target). The 40 degree turn about X is then reached
  // with a target of -40 degrees.
  const Quaternion reached = thigh.defaultLocalRotation * L * Quaternion::Inverse(joints[1]->targetRotation()) *
                             Quaternion::Inverse(L);
  // The muscle stands on its bone and hangs from the hips muscle, which stands on the hips bone.
  EXPECT_LT(Quaternion::Angle(reached, animated), 0.05f);
  EXPECT_LT(Quaternion::Angle(thigh.targetAnimatedRotation, animated), 0.05f);
  EXPECT_FLOAT_EQ(joints[1]->slerpDrive().positionSpring, 1000);  // weight 1 x spring 100 x 10
  EXPECT_FLOAT_EQ(joints[1]->slerpDrive().maximumForce, 1000);
  EXPECT_EQ(joints[1]->rotationDriveMode(), engine::RotationDriveMode::SLERP);
  // And the simulated limb gets there.
  DriveSteps(90);
  // Compared relative to the hips muscle, since the joint works between the two bodies. The 3
  // degrees leave room for a spring motor that carries a load.
  EXPECT_LT(Quaternion::Angle(Quaternion::Inverse(rbs[0]->rotation()) * rbs[1]->rotation(), animated), 3.0f);
}

// skewAxes has axes that are neither perpendicular nor both of unit length, so it fails if the
// frame is used without the cross products and normalizing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarionelDriveTest,
    ::testing::Values(DriveCase{"plainAxes", Vector3::right(), Vector3::up(), Vector3(40, 0, 0)},
                      DriveCase{"hingeAboutZ", Vector3::forward(), Vector3::up(), Vector3(0, 20, 35)},
                      DriveCase{"skewAxes", Vector3(0.3f, 0.5f, 0.8f), Vector3::right(), Vector3(-30, 25, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarionelTest, TheRootMuscleHasNoMotorAndKeepsItsSetUpRotation) {
  ASSERT_TRUE(SetUpBody());
  const Quaternion before = body->muscles[0].targetAnimatedRotation;
  // The hips bone turns by 70 degrees, yet the stored animated rotation must stay as it was: only
  // muscles with a motor follow their bone there.
  bones[0]->SetLocalRotation(Quaternion::Euler(0, 70, 0));
  body->SimulatePhysics(1);
  EXPECT_EQ(joints[0]->slerpDrive().positionSpring, 0);
  EXPECT_LT(Quaternion::Angle(body->muscles[0].targetAnimatedRotation, before), 1e-3f);
}

// The same pose is driven with multipliers 1 and 4, and spins and motor targets must agree.
TEST_F(MarionelTest, StepMultiplierChangesNeitherPinsNorMotors) {
  ASSERT_TRUE(SetUpBody());
  bones[1]->SetLocalRotation(bones[1]->localRotation() * Quaternion::Euler(30, 0, 0));
  std::vector<Vector3> spins[2];
  Quaternion targets[2];
  for (int pass = 0; pass < 2; ++pass) {
    // Pins work by changing velocities, so the second pass must start from rest or it would carry
    // the first pass's spin.
    body->ClearVelocities();
    body->SimulatePhysics(pass == 0 ? 1.0f : 4.0f);
    for (engine::Rigidbody* rb : rbs) spins[pass].push_back(rb->angularVelocity());
    targets[pass] = joints[1]->targetRotation();
  }
  for (int i = 0; i < 3; ++i) EXPECT_LT((spins[0][size_t(i)] - spins[1][size_t(i)]).magnitude(), 1e-5f);
  EXPECT_LT(Quaternion::Angle(targets[0], targets[1]), 1e-4f);
}

TEST_F(MarionelTest, TheRotationPinTurnsAMuscleOntoItsTargetInOneStep) {
  ASSERT_TRUE(SetUpBody());
  // Switches the motors off, so the spin measured below comes from the pin alone.
  body->muscleWeight = 0;
  bones[0]->SetLocalRotation(Quaternion::Euler(0, 30, 0));
  body->SimulatePhysics(1);
  const Vector3 spin = rbs[0]->angularVelocity();
  // The pin gives the velocity that covers the whole angle in one step. 30 degrees are 0.5236 rad,
  // which with a step of 0.02 s would be 26.2 rad/s.
  EXPECT_NEAR(spin.magnitude(), 30 * engine::Mathf::Deg2Rad / engine::Time::fixedDeltaTime(), 0.05f);
  EXPECT_NEAR(spin.normalized().y, 1, 1e-3f);
  // Two equal rotations have no turning axis; the result must be exactly zero and not NaN.
  const Vector3 a = GetAngularAcceleration(Quaternion::identity(), Quaternion::identity(), 0.02f);
  EXPECT_EQ(a, Vector3::zero());
}

// [SECTION] Limp and held limbs

TEST_F(MarionelTest, LimpWeightsLetTheBodyFallWhileFullWeightsHoldItUp) {
  ASSERT_TRUE(SetUpBody());
  rbs[0]->SetIsKinematic(true);  // the hips stay; the leg either holds its pose or hangs
  // A lifted leg has to be held against gravity, so the height of the shin tells driven from limp.
  bones[1]->SetLocalRotation(bones[1]->localRotation() * Quaternion::Euler(-50, 0, 0));  // leg lifted forward
  DriveSteps(60);
  const float held = rbs[2]->position().y;
  body->pinWeight    = 0;
  body->muscleWeight = 0.01f;
  // A limp leg swings, so its lowest point is kept rather than the place where it happens to be at
  // the end.
  float lowest = held;
  for (int i = 0; i < 90; ++i) {
    // With one step a call, each call takes the pose mapped by the step before as the animated
    // one.
    DriveSteps(1);
    lowest = std::min(lowest, rbs[2]->position().y);
  }
  EXPECT_LT(lowest, held - 0.07f);
}

TEST_F(MarionelTest, AZeroMultiplierStopsPinAndMotorButNotThePositionPin) {
  ASSERT_TRUE(SetUpBody());
  // Registered by address, so it has to stay alive for as long as the muscle refers to it.
  const Muscle::Props::Multiplier limp(0, 0);
  body->muscles[1].props.RegisterMultiplier(&limp);
  // Gives both the motor and the rotation pin something to correct, so the zeros below are not
  // just the result of a pose already reached.
  bones[1]->SetLocalRotation(bones[1]->localRotation() * Quaternion::Euler(40, 0, 0));
  body->ClearVelocities();
  body->SimulatePhysics(1);
  EXPECT_EQ(joints[1]->slerpDrive().positionSpring, 0);
  EXPECT_EQ(rbs[1]->angularVelocity(), Vector3::zero());
  // The pin cancels the velocity away from the animated centre of mass with the weight given.
  rbs[1]->SetVelocity(Vector3(1, 0, 0));
  // PinPosition uses the weight it is handed and does not look at the multiplier, so weight 1
  // stops the muscle although it is registered as limp.
  body->muscles[1].PinPosition(1);
  EXPECT_LT(rbs[1]->velocity().magnitude(), 0.01f);
}

TEST_F(MarionelTest, MultipliersCountEveryRegistrationAndRecomputeFromOne) {
  Muscle::Props props;
  const Muscle::Props::Multiplier half(0.5f, 0.25f);
  const Muscle::Props::Multiplier other(0.5f, 0.5f);
  struct Step {
    std::function<void()> act;
    float pin, muscle;
  };
  // The rows run in order on one record, and each expects the product of everything registered so
  // far. `half` twice gives 0.5 x 0.5 = 0.25 for the pin and 0.25 x 0.25 = 0.0625 for the muscle.
  // After a null registration the last row is back at 1, so null leaves no trace.
  const std::vector<Step> steps{
      {[&] { props.UnregisterMultiplier(&other); }, 1, 1},  // never registered: still from 1
      {[&] { props.RegisterMultiplier(&half); }, 0.5f, 0.25f},
      {[&] { props.RegisterMultiplier(&half); }, 0.25f, 0.0625f},  // twice counts twice
      {[&] { props.UnregisterMultiplier(&half); }, 0.5f, 0.25f},   // one occurrence stays
      {[&] { props.RegisterMultiplier(nullptr); }, 0.5f, 0.25f},
      {[&] { props.UnregisterMultiplier(&half); }, 1, 1},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].act();
    EXPECT_FLOAT_EQ(props.pinWeight(), steps[i].pin) << "step " << i;
    EXPECT_FLOAT_EQ(props.muscleWeight(), steps[i].muscle) << "step " << i;
  }
  // Multipliers carry only a pin and a muscle weight, so the mapping weight stays as it was.
  EXPECT_EQ(props.mappingWeight(), 1);
}

TEST_F(MarionelTest, ContentWeightsGiveWayAtTheFirstRecompute) {
  // A content weight other than 1, then an unregister of something never registered.
  Muscle::Props p;
  ReadProps(p, engine::Json{{"pinWeight", 0.3}, {"muscleWeight", 0.6}});
  EXPECT_FLOAT_EQ(p.pinWeight(), 0.3f);
  const Muscle::Props::Multiplier m(0.5f, 0.5f);
  // Even an unregister that finds nothing recomputes, and the product starts from 1 and not from
  // the 0.3 and 0.6 of the content.
  p.UnregisterMultiplier(&m);
  EXPECT_FLOAT_EQ(p.pinWeight(), 1);
  EXPECT_FLOAT_EQ(p.muscleWeight(), 1);
}

TEST_F(MarionelTest, PositionPinDoesNothingForZeroOrNegativeWeights) {
  ASSERT_TRUE(SetUpBody());
  // The shin is moved 0.2 off its target, so a pin that did act would change the velocity. A
  // negative weight let through would push it further away.
  rbs[2]->SetPosition(rbs[2]->position() + Vector3(0, 0.2f, 0));
  for (float w : {0.0f, -1.0f}) {
    rbs[2]->SetVelocity(Vector3(0.5f, 0, 0));
    body->muscles[2].PinPosition(w);
    EXPECT_EQ(rbs[2]->velocity(), Vector3(0.5f, 0, 0)) << w;
  }
}

// [SECTION] Reads and mapping

TEST_F(MarionelTest, TwoReadsInOneStepLeaveTheTargetVelocity) {
  ASSERT_TRUE(SetUpBody());
  bones[0]->SetPosition(bones[0]->position() + Vector3(0.02f, 0, 0));
  // One step moves the physics clock on, so the next read sees the 0.02 shift over exactly one
  // fixed step; at 0.02 s that would be a velocity of 1.
  Steps(1);
  body->SimulatePhysics(1);
  const Vector3 v = body->muscles[0].targetVelocity;
  EXPECT_NEAR(v.x, 0.02f / engine::Time::fixedDeltaTime(), 0.01f);
  // A large move with no step in between: dividing by a dt of 0 would give an infinite velocity,
  // so the former one has to stay.
  bones[0]->SetPosition(bones[0]->position() + Vector3(0.5f, 0, 0));
  body->SimulatePhysics(1);  // same physics clock: dt is 0
  EXPECT_EQ(body->muscles[0].targetVelocity, v);
}

struct MapCase {
  const char* name;
  float       bodyWeight;
  float       muscleWeight;  // the shin's content mapping weight
  // True when both weights are above zero. There is no blending, so 0.01 already shows the full
  // physical pose.
  bool        shinMapped;
};

class MarionelMapTest : public MarionelTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MarionelMapTest, AnyPositiveWeightCopiesTheWholePhysicalPose) {
  const MapCase& c = GetParam();
  // The content weight is read in before the set-up, as it would be for a loaded body.
  ReadProps(body->muscles[2].props, engine::Json{{"mappingWeight", c.muscleWeight}});
  ASSERT_TRUE(SetUpBody());
  body->mappingWeight = c.bodyWeight;
  // The expected rotation when nothing is mapped, taken before the muscle is turned.
  const Quaternion animated = bones[2]->rotation();
  const Quaternion turned   = Quaternion::Euler(0, 0, 40) * rbs[2]->rotation();
  rbs[2]->SetRotation(turned);
  body->ApplyCurrentPose();
  // A muscle's rotation need not equal its bone's. targetRotationRelative, fixed at set-up, takes
  // the one to the other.
  const Quaternion shown = c.shinMapped ? turned * body->muscles[2].targetRotationRelative : animated;
  EXPECT_LT(Quaternion::Angle(bones[2]->rotation(), shown), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarionelMapTest,
                         ::testing::Values(MapCase{"bodyWeightZero", 0, 1, false}, MapCase{"bodyWeightSmall", 0.01f, 1, true},
                                           MapCase{"bodyWeightFull", 1, 1, true}, MapCase{"muscleWeightZero", 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarionelTest, TheRootMusclesPositionIsMappedOntoItsBone) {
  ASSERT_TRUE(SetUpBody());
  // Nothing in the fixture sets this flag; the set-up turns it on for the root.
  EXPECT_TRUE(body->muscles[0].props.mapPosition);
  rbs[0]->SetPosition(rbs[0]->position() + Vector3(0.3f, 0, 0));
  body->ApplyCurrentPose();
  EXPECT_LT((bones[0]->position() - rbs[0]->position()).magnitude(), 1e-4f);
}

// [SECTION] Limits, collisions, lifecycle

TEST_F(MarionelTest, AngularLimitsFreeAndComeBackExceptLockedOnes) {
  ReadProps(body->muscles[2].props, engine::Json{{"lockAngularLimits", true}});
  ASSERT_TRUE(SetUpBody());
  // Freed first and then restored, so the second pass shows that the former LIMITED comes back.
  // The Y motion was never limited and must stay FREE both times, since restoring means the old
  // mode and not a fixed one.
  for (bool enable : {false, true}) {
    for (Muscle& m : body->muscles) m.SetEnableAngularLimits(enable);
    EXPECT_EQ(joints[1]->angularXMotion(), enable ? ConfigurableJointMotion::LIMITED : ConfigurableJointMotion::FREE);
    EXPECT_EQ(joints[1]->angularYMotion(), ConfigurableJointMotion::FREE);
    EXPECT_EQ(joints[2]->angularXMotion(), ConfigurableJointMotion::LIMITED);  // locked: never touched
  }
}

TEST_F(MarionelTest, ForceIgnoreFollowsEitherMusclesSettings) {
  struct Case {
    const char* name;
    std::function<void(Muscle&, Muscle&)> set;
    bool ignored;
  };
  const std::vector<Case> cases{
      {"nothing", [](Muscle&, Muscle&) {}, false},
      {"ignoreAllOnSecond", [](Muscle&, Muscle& b) { b.props.internalCollisionIgnores.ignoreAll = true; }, true},
      {"jointListedByFirst", [&](Muscle& a, Muscle&) { a.props.internalCollisionIgnores.muscles.push_back(body->muscles[2].joint); }, true},
      {"groupListedBySecond", [](Muscle& a, Muscle& b) { a.props.group = MuscleGroup::Spine; b.props.internalCollisionIgnores.groups = {MuscleGroup::Spine}; }, true},
      {"otherGroupListed", [](Muscle& a, Muscle& b) { a.props.group = MuscleGroup::Leg; b.props.internalCollisionIgnores.groups = {MuscleGroup::Spine}; }, false},
  };
  for (const Case& c : cases) {
    Muscle& a = body->muscles[0];
    Muscle& b = body->muscles[2];
    a.props = b.props = Muscle::Props();
    // Both records go back to defaults, so no row inherits an ignore from the one before.
    c.set(a, b);
    EXPECT_EQ(body->ForceIgnore(0, 2), c.ignored) << c.name;
    // Asked both ways round, since a setting on either muscle must count regardless of the order
    // of the arguments.
    EXPECT_EQ(body->ForceIgnore(2, 0), c.ignored) << c.name;
  }
  ASSERT_TRUE(SetUpBody());
  // Switching internal collisions off ignores the pair although its own settings don't ask for it;
  // switching them on again leaves only the pairs ForceIgnore names.
  body->SetEnableInternalCollisions(false);
  EXPECT_TRUE(engine::Physics::GetIgnoreCollision(body->muscles[0].colliders[0], body->muscles[2].colliders[0]));
  body->SetEnableInternalCollisions(true);  // only the last case's settings: the groups differ
  EXPECT_FALSE(engine::Physics::GetIgnoreCollision(body->muscles[0].colliders[0], body->muscles[2].colliders[0]));
}

TEST_F(MarionelTest, DeactivatingTheBodyPutsEveryMuscleBackToItsSetUpPose) {
  ASSERT_TRUE(SetUpBody());
  std::vector<Vector3> at;
  for (engine::Rigidbody* rb : rbs) at.push_back(rb->transform()->position());
  // All muscles are shifted alike and the shin is turned as well, so both position and rotation
  // have to be put back.
  for (engine::Rigidbody* rb : rbs) rb->transform()->SetPosition(rb->transform()->position() + Vector3(0.2f, -0.1f, 0.3f));
  rbs[2]->transform()->SetRotation(Quaternion::Euler(50, 0, 0));
  // Deactivating the object is what triggers the reset; no step is run before the check.
  body->gameObject()->SetActive(false);
  for (int i = 0; i < 3; ++i) {
    // The hips go back to their local pose, the others to theirs relative to the (moved back) hips.
    EXPECT_LT((rbs[i]->transform()->position() - at[size_t(i)]).magnitude(), 1e-3f) << i;
  }
}

// [SECTION] Failures

struct FailureCase {
  const char* name;
  // Runs after the muscles are placed and before Initiate, and should break one thing only, or
  // something that is checked after it.
  std::function<void(MarionelTest&)> spoil;
  const char* error;  // the one error logged, its start
};

class MarionelFailureTest : public MarionelTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MarionelFailureTest, AnInvalidBodyLogsTheFirstFailureOnlyAndStaysInert) {
  const FailureCase& c = GetParam();
  // Comes before the spoiling, because it would move a displaced muscle back onto its bone and
  // hide that failure.
  body->FixMusclePositionsAndRotations();
  c.spoil(*this);
  engine::LogCapture log;
  EXPECT_FALSE(body->Initiate());
  std::vector<std::string> errors;
  for (const auto& l : log.lines())
    if (l.level == engine::LogLevel::ERROR) errors.push_back(l.text);
  ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
  // rfind with position 0 matches only at the start, so the table needs just the beginning of each
  // message.
  EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  // Inert: nothing is driven or mapped, nothing breaks.
  const Quaternion bone = bones[1]->rotation();
  // A quarter turn of the thigh muscle: if mapping still ran, the bone would visibly follow.
  rbs[1]->SetRotation(Quaternion::Euler(0, 90, 0) * rbs[1]->rotation());
  body->SimulatePhysics(1);
  body->ApplyCurrentPose();
  // Called on each muscle directly, including those with a null joint or target, which must do
  // nothing instead of breaking.
  for (Muscle& m : body->muscles) m.PinPosition(1);
  EXPECT_EQ(joints[1]->slerpDrive().positionSpring, 0);
  EXPECT_LT(Quaternion::Angle(bones[1]->rotation(), bone), 1e-4f);
}

// Each row names the start of the one error expected. The offsets are small on purpose: 0.01 for
// the root and 0.05 for a muscle are already too far.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarionelFailureTest,
    ::testing::Values(
        FailureCase{"noMuscles", [](MarionelTest& t) { t.body->muscles.clear(); }, "Marionel has no muscles."},
        FailureCase{"noJoint", [](MarionelTest& t) { t.body->muscles[1].joint = nullptr; }, "Muscle joint is null"},
        FailureCase{"noTargetEndsTheCheckFirst",
                    [](MarionelTest& t) {
                      t.body->muscles[2].target = nullptr;
                      t.body->targetRoot        = nullptr;  // a later check: not reported
                    },
                    "Muscle muscle_shin target is null"},
        FailureCase{"noTargetRoot", [](MarionelTest& t) { t.body->targetRoot = nullptr; }, "'Target Root' of Marionel is null."},
        FailureCase{"targetRootElsewhere", [](MarionelTest& t) { t.skeleton->SetPosition(t.skeleton->position() + Vector3(0, 0, 0.01f)); },
                    "[Marionel] The animated character must stand"},
        FailureCase{"sharedJoint", [](MarionelTest& t) { t.body->muscles[2].joint = t.body->muscles[1].joint; },
                    "Joint muscle_thigh is used by multiple muscles (indexes 1 and 2)"},
        FailureCase{"firstMuscleNotTheRoot", [](MarionelTest& t) { t.joints[0]->SetConnectedBody(t.rbs[2]); },
                    "The first muscle needs to be the one that all the others are connected to (the hips)."},
        FailureCase{"muscleOffItsTarget", [](MarionelTest& t) { t.rbs[2]->transform()->SetPosition(t.bones[2]->position() + Vector3(0.05f, 0, 0)); },
                    "The position of each muscle needs to match with the position of it's target. Muscle 'muscle_shin'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarionelTest, AHeavyMuscleOnlyWarnsAndAPartlySetUpMuscleIsSkipped) {
  // The limit for the 3 kg leg is 300, so 400 is over it, but that alone must not stop the set-up.
  rbs[0]->SetMass(400);  // more than 100 x the 3 kg leg
  // Parallel axes span no joint frame, so this muscle can't be set up. Initiate still returns
  // true, and the muscle is left out of the drive and the mapping.
  joints[2]->SetSecondaryAxis(Vector3::right());  // parallel to its axis
  body->FixMusclePositionsAndRotations();
  engine::LogCapture log;
  EXPECT_TRUE(body->Initiate());
  EXPECT_EQ(log.Count("more than 100 times"), 1u);
  EXPECT_EQ(log.Count("Joint muscle_shin secondaryAxis is in the exact same direction as it's axis."), 1u);
  EXPECT_TRUE(body->muscles[1].initiated());
  EXPECT_FALSE(body->muscles[2].initiated());
  const Quaternion shin = bones[2]->rotation();
  // The skipped muscle is turned by 90 degrees, so a bone that keeps its rotation proves that it
  // was not mapped.
  rbs[2]->SetRotation(Quaternion::Euler(0, 90, 0) * rbs[2]->rotation());
  DriveSteps(2);
  EXPECT_FALSE(std::isnan(bones[1]->rotation().x));
  EXPECT_LT(Quaternion::Angle(bones[2]->rotation(), shin), 1e-4f);  // keeps the animated pose
  // The thigh is still driven: one skipped muscle doesn't switch off the others.
  EXPECT_GT(joints[1]->slerpDrive().positionSpring, 0);
}

}  // namespace
}  // namespace quom
