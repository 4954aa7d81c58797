// Configurable joints whose rest pose and anchors are set after they were made, and the distance
// limit of three limited linear axes.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Physics settings are static and outlive a test, so they are reset on both sides of it.
class JointPoseTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    Physics::ResetSettings();
  }
  void TearDown() override { Physics::ResetSettings(); }

  // The pose is set before the collider and body are added, so the body starts out at the given
  // place.
  Rigidbody* Body(const char* name, const Vector3& at, bool kinematic) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize(Vector3(0.1f, 0.1f, 0.1f));
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetIsKinematic(kinematic);
    return rb;
  }
  // A limb on a kinematic parent, its rotation driven hard toward the joint's target.
  ConfigurableJoint* DrivenLimb(Rigidbody* parent, Rigidbody* limb) {
    // The three linear axes are locked, so the anchors hold the position while the slerp drive
    // works on the rotation. With gravity off, nothing but the joint moves the limb away from
    // where a test puts it.
    auto* j = limb->gameObject()->AddComponent<ConfigurableJoint>();
    j->SetConnectedBody(parent);
    j->SetXMotion(ConfigurableJointMotion::LOCKED);
    j->SetYMotion(ConfigurableJointMotion::LOCKED);
    j->SetZMotion(ConfigurableJointMotion::LOCKED);
    j->SetRotationDriveMode(RotationDriveMode::SLERP);
    JointDrive d;
    d.positionSpring = 2000;
    d.positionDamper = 40;
    j->SetSlerpDrive(d);
    limb->SetUseGravity(false);
    return j;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.StepFrame(Time::fixedDeltaTime());
  }
  World world;
};

TEST_F(JointPoseTest, RetakingTheRestPoseHoldsTheLimbWhereItWasPlacedAfterTheJointWasMade) {
  Rigidbody* parent = Body("Parent", Vector3(0, 3, 0), true);
  Rigidbody* limb   = Body("Limb", Vector3(0, 2.5f, 0), false);
  ConfigurableJoint* j = DrivenLimb(parent, limb);
  Steps(1);  // the joint is made here, at the first pose
  const Vector3    placed = Vector3(0.3f, 2.6f, 0.1f);
  const Quaternion turned = Quaternion::Euler(30, 50, -20);
  // The pass without retaking must come first: it shows the original rest pose pulling the limb
  // back, and after RetakeRestPose that pose would be gone.
  for (bool retake : {false, true}) {
    limb->transform()->SetPositionAndRotation(placed, turned);
    // Speed left over from the previous pass would otherwise carry the limb off its new place.
    limb->SetVelocity(Vector3::zero());
    limb->SetAngularVelocity(Vector3::zero());
    if (retake) j->RetakeRestPose();
    Steps(60);
    const float angle = Quaternion::Angle(limb->transform()->rotation(), turned);
    const float off   = (limb->transform()->position() - placed).magnitude();
    if (retake) {
      EXPECT_LT(angle, 1.0f);
      EXPECT_LT(off, 0.01f);
      // Retaking also renews the connected anchor: with the unrotated parent at y 3, the placed
      // point becomes (0.3, -0.4, 0.1) in its space.
      EXPECT_LT((j->connectedAnchor() - parent->transform()->InverseTransformPoint(placed)).magnitude(), 1e-4f);
    } else {
      EXPECT_GT(angle, 20.0f) << "the first rest pose pulls it back";
    }
  }
}

TEST_F(JointPoseTest, TheLimbFollowsAConnectedAnchorMovedEveryStepAndKeepsItsRest) {
  Rigidbody* parent = Body("Parent", Vector3(0, 3, 0), true);
  Rigidbody* limb   = Body("Limb", Vector3(0, 2.5f, 0), false);
  limb->transform()->SetRotation(Quaternion::Euler(0, 40, 0));
  ConfigurableJoint* j = DrivenLimb(parent, limb);
  // Switched off so that the anchor set by hand is kept. The first one, 0.5 m below the parent, is
  // the limb's own starting place, so nothing jerks at the start.
  j->SetAutoConfigureConnectedAnchor(false);
  j->SetConnectedAnchor(Vector3(0, -0.5f, 0));
  Steps(2);
  for (int i = 0; i < 60; ++i) {
    j->SetConnectedAnchor(Vector3(0.005f * float(i), -0.5f, 0));
    Steps(1);
  }
  // The last pass has i = 59, which puts the anchor at x 0.005 * 59 = 0.295. The 40 degree turn
  // was set before the joint was added, so it is the rest pose to be kept.
  EXPECT_LT((limb->transform()->position() - Vector3(0.295f, 2.5f, 0)).magnitude(), 0.02f);
  EXPECT_LT(Quaternion::Angle(limb->transform()->rotation(), Quaternion::Euler(0, 40, 0)), 1.0f);
}

struct SphereCase {
  const char* name;
  Vector3     start;     // from the anchor
  Vector3     velocity;
  bool        gravity;
  float       wantDistance;  // after a second
};

class JointSphereTest : public JointPoseTest, public ::testing::WithParamInterface<SphereCase> {};

// The three limits must act together as one distance. Limits held per axis would let the body
// reach a corner such as (0.4, 0, 0.4), 0.57 m away, while the test allows at most 0.43 m.
TEST_P(JointSphereTest, ThreeLimitedLinearAxesKeepTheBodyWithinTheLimitDistance) {
  const SphereCase& c = GetParam();
  Rigidbody* post = Body("Post", Vector3(0, 5, 0), true);
  Rigidbody* ball = Body("Ball", Vector3(0, 5, 0) + c.start, false);
  ball->SetUseGravity(c.gravity);
  auto* j = ball->gameObject()->AddComponent<ConfigurableJoint>();
  j->SetConnectedBody(post);
  j->SetAutoConfigureConnectedAnchor(false);
  j->SetConnectedAnchor(Vector3::zero());
  j->SetXMotion(ConfigurableJointMotion::LIMITED);
  j->SetYMotion(ConfigurableJointMotion::LIMITED);
  j->SetZMotion(ConfigurableJointMotion::LIMITED);
  SoftJointLimit limit;
  limit.limit = 0.4f;
  j->SetLinearLimit(limit);
  // The joint is built during this step, so the velocity given afterwards meets the limit from the
  // first step on.
  Steps(1);
  ball->SetVelocity(c.velocity);
  float farthest = 0;
  // Fifty steps of 0.02 s make the one second the cases speak of: the free body starts at 0.1 m,
  // moves at 0.1 m/s and ends at 0.2 m. The farthest point is tracked as well, because a body
  // could overshoot and be back by the end.
  for (int i = 0; i < 50; ++i) {
    Steps(1);
    farthest = std::max(farthest, (ball->position() - Vector3(0, 5, 0)).magnitude());
  }
  EXPECT_NEAR((ball->position() - Vector3(0, 5, 0)).magnitude(), c.wantDistance, 0.02f);
  EXPECT_LT(farthest, 0.43f);
}

// The third field set serves as the test's name suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JointSphereTest,
    ::testing::Values(SphereCase{"insideMovesFreely", Vector3(0.1f, 0, 0), Vector3(0.1f, 0, 0), false, 0.2f},
                      SphereCase{"hangsOnTheSphereNotTheBoxCorner", Vector3(0.4f, 0, 0), Vector3::zero(), true, 0.4f},
                      SphereCase{"thrownOutwardIsCaught", Vector3(0, 0, 0.2f), Vector3(3, 0, 3), false, 0.4f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
