// The face-yaw counter, the root anchor and the pelvis anchor on a small skeleton.
#include "companion/CompanionTestKit.h"

#include "companion/gaze/CompanionAnchors.h"
#include "core/items/IdleCharacter.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Drives the anchors on a bare owner, anchor and pelvis chain, without physics or a real
// companion. The anchors register on the owner's modify-animations event, and the tests raise that
// event by hand, so one call stands for one animation step. Balance and cross-fade are plain flags
// that a test flips between steps. The number of registered callbacks shows whether an anchor is
// still at work.
class AnchorTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    owner  = Spawn<IdleCharacter>("Companion");
    anchor = engine::GameObject::Create("anchor", owner->transform())->transform();
    pelvis = engine::GameObject::Create("spine1", anchor)->transform();
    pelvis->SetLocalPosition({0, 0.8f, 0});
    // The lambdas read the fixture's flags at the time of the call, so a test can change them
    // after binding and the next step sees it.
    anchors.Bind({owner, anchor, pelvis, [this] { return balanced; }, [this] { return fading; }});
  }
  void Chain(int steps) {
    for (int i = 0; i < steps; ++i) owner->RunModifyAnimations();
  }

  IdleCharacter*            owner  = nullptr;
  engine::Transform* anchor = nullptr;
  engine::Transform* pelvis = nullptr;
  bool               balanced = true;
  bool               fading   = false;
  // Declared after the flags its callbacks read, so it is destroyed before them.
  CompanionAnchors   anchors;
};

TEST_F(AnchorTest, TheFaceYawCounterCountsEachHolderOnce) {
  bool headpat = false, cards = false;
  struct Op {
    bool* flag;
    bool  apply;
    int   sum;
  };
  // Repeated applies and removes are deliberate: the flag passed by reference remembers whether
  // its holder already counts, so the sums run 1, 1, 2, 1, 1, 0, 0 and never drop below zero.
  for (const Op op : {Op{&headpat, true, 1}, Op{&headpat, true, 1}, Op{&cards, true, 2}, Op{&headpat, false, 1},
                      Op{&headpat, false, 1}, Op{&cards, false, 0}, Op{&cards, false, 0}}) {
    op.apply ? anchors.ApplyDisableFaceYaw(*op.flag) : anchors.RemoveDisableFaceYaw(*op.flag);
    EXPECT_EQ(anchors.faceYawDisableSum, op.sum);
    EXPECT_EQ(anchors.IsFaceYawAnimationEnabled(), op.sum <= 0);
  }
  // An animation's own hold goes with the animation.
  anchors.ApplyDisableFaceYaw(headpat);
  // Adds a hold of its own on top of the headpat's, giving 2. The first animation change takes
  // back just that one, and the second finds nothing to release, so the headpat's hold stays.
  anchors.ToggleFaceYawForAnimation();
  EXPECT_EQ(anchors.faceYawDisableSum, 2);
  anchors.OnAnimationChange();
  EXPECT_EQ(anchors.faceYawDisableSum, 1);
  anchors.OnAnimationChange();
  EXPECT_EQ(anchors.faceYawDisableSum, 1);
}

TEST_F(AnchorTest, TheRootAnchorEasesToItsOffsetAndHoldsWhileOffBalance) {
  RootAnimationOffset offset{{0, 0.5f, 0.2f}, {0, 90, 0}};
  anchors.BeginAnchorTransformAnimation(offset, 1, nullptr, true);
  EXPECT_TRUE(anchors.anchorActive);
  Chain(25);  // half-way: the ease-in-out is at one half
  EXPECT_NEAR(anchor->localPosition().y, 0.25f, 1e-4f);
  balanced = false;
  // These ten steps off balance must leave the height at 0.25, half of the 0.5 offset, without
  // ending the anchor.
  Chain(10);
  EXPECT_NEAR(anchor->localPosition().y, 0.25f, 1e-4f);
  EXPECT_TRUE(anchors.anchorActive);
  balanced = true;
  // Twenty-five steps brought the one-second ease half-way, so 25 more finish it; 30 leaves a few
  // to spare and shows that the end pose is held.
  Chain(30);
  ExpectNear(anchor->localPosition(), offset.position);
  EXPECT_LT(Quaternion::Angle(anchor->localRotation(), Quaternion::Euler(0, 90, 0)), 0.01f);
  // Restarting while active eases from where it stands, registered once.
  anchors.BeginAnchorTransformAnimation(RootAnimationOffset{}, 0, nullptr, false);
  EXPECT_EQ(owner->onModifyAnimations.Count(), 1u);
  Chain(1);
  ExpectNear(anchor->localPosition(), Vector3::zero());
}

TEST_F(AnchorTest, StoppingTheRootAnchorResetsItsRotationOnceAndStoppingAgainDoesNothing) {
  anchors.BeginAnchorTransformAnimation(RootAnimationOffset{{}, {0, 45, 0}}, 0, nullptr, true);
  Chain(1);
  anchors.StopActiveAnchor();
  anchors.StopActiveAnchor();
  EXPECT_FALSE(anchors.anchorActive);
  // Stopping clears the active flag at once but leaves the callback registered for one more step,
  // which resets the rotation and then unregisters it.
  EXPECT_EQ(owner->onModifyAnimations.Count(), 1u);
  Chain(1);
  EXPECT_EQ(anchor->rotation(), Quaternion::identity());
  EXPECT_EQ(owner->onModifyAnimations.Count(), 0u);
}

TEST_F(AnchorTest, ThePelvisFollowsItsReferenceUntilACrossFadeHasComeAndGone) {
  engine::Transform* horse = engine::GameObject::Create("Horse spine")->transform();
  horse->SetPosition({0, 1, 0});
  fading = true;  // already in a cross-fade when it starts
  anchors.AnchorSpineUntilTransitionEnds(horse);
  // The pelvis' place in the horse's own space, taken before the horse moves. Following must keep
  // this offset through both the move and the turn below.
  const Vector3 held = horse->InverseTransformPoint(pelvis->position());
  anchors.AnchorSpineUntilTransitionEnds(engine::GameObject::Create("Other")->transform());  // ignored
  EXPECT_EQ(anchors.spineAnchorReference.Get(), horse);
  horse->SetPositionAndRotation({1, 1.2f, 0}, Quaternion::Euler(0, 30, 0));
  Chain(3);
  ExpectNear(pelvis->position(), horse->TransformPoint(held), 1e-4f);
  // The anchor moves along with the pelvis: it sits 0.8 below it, along its own up axis, which is
  // the local offset given in SetUp.
  ExpectNear(anchor->position(), pelvis->position() - anchor->rotation() * Vector3(0, 0.8f, 0), 1e-4f);
  fading = false;
  // The first step after the fade ends releases the pelvis: the callback is gone and the reference
  // is cleared.
  Chain(1);
  EXPECT_EQ(owner->onModifyAnimations.Count(), 0u);
  EXPECT_EQ(anchors.spineAnchorReference.Get(), nullptr);
}

}  // namespace
}  // namespace quom::test
