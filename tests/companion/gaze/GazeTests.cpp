// Her gaze: look transitions, the head cone and spine limit, the follow flags, and the eyes
// (blink, lids, pupil circle, invalid eyes, shapes that never pile up).
#include "companion/gaze/GazeTestKit.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "companion/animation/CompanionAnimations.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using BodyFlags = CompanionAnimations::BodyLogicFlags;
using EyeFlags  = CompanionAnimations::EyeLogicFlags;

// One NaN or infinite component makes a rotation unusable, so all four have to be finite.
bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The turn is measured from where she looks now to the new target, and a wider turn gives a slower
// transition: 7 at 0 degrees, 1 at 90 and 0.5 at 180. The caller's multiplier is applied on top,
// so a half turn asked for at 2 gives 0.5 x 2 = 1.
TEST_F(GazeTest, TheTransitionSpeedFollowsTheTurnToTheNewTarget) {
  Bind(MakeFace());
  const Vector3 h = head->position();
  struct Case {
    Vector3 offset;
    float   speedMult;
    float   speed;
  };
  const Case cases[] = {{{0, 0, 2}, 1, 7},     // no turn: the fastest
                        {{0, 0, -2}, 1, 0.5f},  // a half turn
                        {{2, 0, 0}, 1, 1},      // a quarter turn
                        {{0, 0, -2}, 2, 1}};    // scaled by the caller
  for (const Case& c : cases) {
    // Clearing the target and letting her settle makes each case start from straight ahead.
    // Without it the turn would be measured from the previous case's target.
    gaze.SetLookAtTarget(nullptr, 1);
    Step(200);  // settled straight ahead again
    gaze.SetLookAtTarget(Target(h + c.offset), c.speedMult);
    EXPECT_NEAR(gaze.changeLookAtSpeed, c.speed, 1e-3f) << c.offset.x << " " << c.offset.z;
    // A new target restarts the blend at 0; it moves on only with the steps that follow.
    EXPECT_EQ(gaze.changeLookAtTargetBlend, 0);
  }
}

// Behaviours may ask for the same target again and again, so a repeated call must not restart the
// blend, draw a new eye offset or add a blink.
TEST_F(GazeTest, SettingTheSameTargetTwiceChangesNothing) {
  Bind(MakeFace());
  engine::Transform* t = Target(head->position() + Vector3(1, 0, 1));
  gaze.SetLookAtTarget(t, 1);
  // A few steps take the blend off its starting value, so that a restart by the repeated calls
  // would show.
  Step(3);
  const float blend = gaze.changeLookAtTargetBlend;
  const float mult  = gaze.randomEyeOffsetMult;
  const int   blinks = gaze.blinkCount;
  for (int i = 0; i < 50; ++i) gaze.SetLookAtTarget(t, 1);
  EXPECT_EQ(gaze.changeLookAtTargetBlend, blend);
  EXPECT_EQ(gaze.randomEyeOffsetMult, mult);
  EXPECT_EQ(gaze.blinkCount, blinks);
  // The first target replaced no target at all, so there is no last one. A repeated call treated
  // as a change would have stored the target itself here.
  EXPECT_EQ(gaze.lastLookAtTransform.Get(), nullptr);
}

TEST_F(GazeTest, RetargetingMidwayStartsFromTheOldTargetObjectNotThePointReached) {
  Bind(MakeFace());
  const Vector3      h = head->position();
  engine::Transform* a = Target(h + Vector3(3, 0, 0), "A");
  gaze.SetLookAtTarget(a, 1);
  Step(10);
  // Both bounds are needed: at 0 or 1 the transition would not be midway, and the old target and
  // the point reached could not be told apart.
  ASSERT_GT(gaze.changeLookAtTargetBlend, 0);
  ASSERT_LT(gaze.changeLookAtTargetBlend, 1);
  gaze.SetLookAtTarget(Target(h + Vector3(0, 0, 2), "B"), 1);
  EXPECT_EQ(gaze.lastLookAtTransform.Get(), a);
  // The old direction and radius describe the whole way to A, about 3 to her right, although her
  // look has covered only part of it. The head's position is read again because the steps may have
  // moved it.
  ExpectNear(gaze.oldLookAtTargetDiffNorm, (a->position() - head->position()).normalized());
  EXPECT_NEAR(gaze.oldLookAtTargetRadius, (a->position() - head->position()).magnitude(), 1e-5f);
}

// Deactivating the ball does not touch the gaze by itself; the next step notices it, drops the
// target and returns the look to a point one metre ahead along the root's forward.
TEST_F(GazeTest, ADeactivatedTargetIsClearedAtTheNextStep) {
  Bind(MakeFace());
  Item*              item = Spawn<Item>("Ball");
  engine::Transform* ball = item->transform();
  ball->SetPosition(head->position() + Vector3(1, 0, 2));
  gaze.SetLookAtTarget(ball, 1);
  // The gaze holds a transform, and the item is found from it, so both answers have to become null
  // together below.
  EXPECT_EQ(gaze.GetCurrentLookAtItem(), item);
  Step(5);
  ball->gameObject()->SetActive(false);
  Step();
  EXPECT_EQ(gaze.currentLookAtTransform(), nullptr);
  EXPECT_EQ(gaze.GetCurrentLookAtItem(), nullptr);
  ExpectNear(gaze.lookAtTargetPos, head->position() + root->forward(), 1e-4f);
}

// A target at the head's own position gives a direction of length zero, which cannot be
// normalised. The gaze then uses the head's forward at a distance of 1, both for the target now
// and for the old one when she looks away.
TEST_F(GazeTest, ATargetOnTheHeadItselfNeverGivesNaN) {
  Bind(MakeFace());
  gaze.setBodyVariables(int(BodyFlags::NORMAL), 1, 0);
  gaze.SetEyeVariables(int(EyeFlags::NORMAL), 0);
  engine::Transform* hat = engine::GameObject::Create("Hat", head)->transform();  // worn: at the head bone
  gaze.SetLookAtTarget(hat, 1);
  ExpectNear(gaze.lookAtTargetPos, head->position() + head->forward());
  Step(20);
  // Looking away from it starts from straight ahead at a metre.
  gaze.SetLookAtTarget(Target(head->position() + Vector3(2, 0, 0)), 1);
  ExpectNear(gaze.oldLookAtTargetDiffNorm, head->forward(), 1e-4f);
  EXPECT_EQ(gaze.oldLookAtTargetRadius, 1);
  const Vector3 q = gaze.CalculateRealTargetLookAtPos(head->position());  // a hand at her face
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
  Step(20);
  // One NaN in the look would spread from the head's rotation to the pupils and into the shader
  // values, so each of these ends is checked.
  EXPECT_TRUE(Finite(head->rotation()));
  EXPECT_TRUE(Finite(pupil[0]->rotation()));
  EXPECT_TRUE(std::isfinite(PupilMaterial(0)->GetFloat(Instance::pupilRightID)));
}

// Wherever the target is, the look the head moves toward stays within 40 degrees of its rest
// pose, and the upper spine turns at most 20 degrees.
TEST_F(GazeTest, HeadAndSpineStayInsideTheirLimitsWhateverTheTarget) {
  Bind(MakeFace());
  gaze.setBodyVariables(int(BodyFlags::NORMAL), 1, 0);
  // The targets lie behind her, far to the side, almost straight up, below, and to the left and
  // above, so the limits are met in yaw and in pitch.
  const Vector3 offsets[] = {{0, 0, -3}, {5, 0, 0.5f}, {0, 5, 0.1f}, {0.3f, -4, 0.5f}, {-2, 1, 1}};
  for (const Vector3& offset : offsets) {
    gaze.SetLookAtTarget(Target(head->position() + offset), 1);
    // The steps are enough for the look to settle, so the limit is checked on the turn she ends in
    // and not on one still under way.
    Step(300);
    const Quaternion rest = neck->rotation();  // the head's rest pitch is 0 on this rig
    // The limit is 40 degrees; the extra half degree is room for rounding in the angle between two
    // quaternions.
    EXPECT_LE(Quaternion::Angle(gaze.headLookAt.lastQuaternion, rest), 40.5f) << offset.x << " " << offset.y;
    // The spine's angle is signed, left or right, so its size is what the limit of 20 applies to.
    EXPECT_LE(std::fabs(gaze.spine2LookAt.lastAngle), 20.0f);
    EXPECT_LE(Quaternion::Angle(spine2->rotation(), root->rotation()), 20.5f);
  }
}

// Each flag turns one bone only. The bone without its flag is compared exactly, not nearly,
// because the gaze may not write even a tiny turn over the animation.
TEST_F(GazeTest, TheFollowFlagsLeaveTheOtherBoneExactlyAsAnimated) {
  Bind(MakeFace());
  engine::Transform* t = Target(head->position() + Vector3(2, 1, 1));
  gaze.SetLookAtTarget(t, 1);
  gaze.setBodyVariables(int(BodyFlags::HEAD_FOLLOW), 1, 0);
  Step(100);
  EXPECT_EQ(spine2->localRotation(), Quaternion::identity());
  EXPECT_GT(Quaternion::Angle(head->localRotation(), Quaternion::identity()), 5);

  // Going over from the head to the spine must also drop the turn the head had built up in the
  // steps before; a leftover would show as a rotation other than identity.
  gaze.setBodyVariables(int(BodyFlags::SPINE2_FOLLOW), 1, 0);
  Step(100);
  EXPECT_EQ(head->localRotation(), Quaternion::identity());
  EXPECT_EQ(neck->localRotation(), Quaternion::identity());
  EXPECT_GT(Quaternion::Angle(spine2->localRotation(), Quaternion::identity()), 5);
}

TEST_F(GazeTest, PupilsFollowTheTargetAcrossBothMaterials) {
  Bind(MakeFace());
  gaze.SetEyeVariables(int(EyeFlags::PUPIL_FOLLOW), 0);
  gaze.SetLookAtTarget(Target(head->position() + Vector3(1.5f, 0.6f, 1)), 1);
  Step(100);
  // To her right and up: the left pupil moves right, the right one carries the mirrored value.
  EXPECT_GT(PupilMaterial(1)->GetFloat(Instance::pupilRightID), 0.1f);
  // Index 0 is her right eye, whose side multiplier is -1, so the same look to the right is stored
  // with its sign turned. The value for up is not mirrored.
  EXPECT_LT(PupilMaterial(0)->GetFloat(Instance::pupilRightID), -0.1f);
  EXPECT_GT(PupilMaterial(0)->GetFloat(Instance::pupilUpID), 0.1f);
  EXPECT_EQ(PupilMaterial(0)->GetFloat(Instance::sideMultiplierID), -1);
  EXPECT_EQ(PupilMaterial(1)->GetFloat(Instance::sideMultiplierID), 1);
}

// The lids start partly closed at 20 and must end at exactly 100, not at a sum such as 120. The
// squint goes to 0, so that it does not add to a closed eye.
TEST_F(GazeTest, ABlinkShutsAllFourLidsAndLiftsTheSquint) {
  Bind(MakeFace());
  gaze.SetEyeVariables(int(EyeFlags::BLINK), 0);
  for (const char* s : {"upperEyelid_r", "upperEyelid_l", "lowerEyelid_r", "lowerEyelid_l"}) Shape(s, 20);
  Shape("madEye_r", 65), Shape("madEye_l", 65);
  gaze.blink = 1;
  // The eyes are updated once directly, so the lids are read at the blink's full strength. The
  // same call already lets the blink fade for the next one.
  gaze.UpdateEyes();
  for (const char* s : {"upperEyelid_r", "upperEyelid_l", "lowerEyelid_r", "lowerEyelid_l"}) EXPECT_EQ(Weight(s), 100) << s;
  EXPECT_EQ(Weight("madEye_r"), 0);
  EXPECT_EQ(Weight("madEye_l"), 0);
  EXPECT_LT(gaze.blink, 1);
}

// The blink value runs down by a factor of 0.7 with each update, 1 to 0.7 to 0.49, even when the
// flag is off. A blink begun earlier therefore does not wait to close the lids once the flag
// returns.
TEST_F(GazeTest, WithoutTheBlinkFlagABlinkFadesWithoutClosingTheLids) {
  Bind(MakeFace());
  gaze.SetEyeVariables(int(EyeFlags::NONE), 0);
  Shape("upperEyelid_r", 20);
  gaze.blink = 1;
  gaze.UpdateEyes();
  EXPECT_FLOAT_EQ(gaze.blink, 0.7f);
  gaze.UpdateEyes();
  EXPECT_FLOAT_EQ(gaze.blink, 0.49f);
  EXPECT_EQ(Weight("upperEyelid_r"), 20);
}

TEST_F(GazeTest, ClampWithFollowIsLoggedAndTheLidsStillFollow) {
  Bind(MakeFace());
  engine::LogCapture log;
  gaze.SetEyeVariables(int(EyeFlags::EYELID_PUPIL_CLAMP) | int(EyeFlags::EYELID_FOLLOW), 0.5f, "STAND_IDLE/STAND_WAVE");
  EXPECT_TRUE(log.Contains("Invalid PUPIL behavior [EYELID_PUPIL_CLAMP+EYELID_FOLLOW] at STAND_IDLE/STAND_WAVE = 10"));
  // The combination is reported but kept as given: both flags stay set.
  EXPECT_EQ(gaze.eyeFlags, 10);
  // The lid adjustment is added to whatever weight it finds, so the face's weights are written
  // again before each step. Otherwise the adjustments would pile up.
  for (int i = 0; i < 30; ++i) {
    Shape("upperEyelid_r", 50), Shape("lowerEyelid_r", 10);  // the face layer's weights
    Step();
  }
  EXPECT_GT(gaze.eyelidFollowRealBlend, 0.5f);
  EXPECT_LT(Weight("upperEyelid_r"), 50);  // the pupils sit a little above centre: the upper lid opens
  EXPECT_GT(Weight("lowerEyelid_r"), 10);
}

// A pupil outside keeps its direction from the circle's centre and is brought to a distance of
// 0.3. For side 1, x = 1.05 lies 1 from the centre at 0.05 and becomes 0.05 + 0.3 = 0.35; y = 2
// becomes -0.02 + 0.3 = 0.28. Side -1 mirrors the centre to -0.05, which gives -0.35.
TEST_F(GazeTest, APupilOutsideTheCircleIsDrawnOnItsEdge) {
  Bind(MakeFace());
  // Circle of radius 0.3 around (0.05 * side, -0.02).
  struct Case {
    Vector2 in;
    float   side;
    Vector2 out;
  };
  const Case cases[] = {{{0.1f, 0.0f}, 1, {0.1f, 0.0f}},     // inside: unchanged
                        {{1.05f, -0.02f}, 1, {0.35f, -0.02f}},  // right of the centre
                        {{-1.05f, -0.02f}, -1, {-0.35f, -0.02f}},
                        {{0.05f, 2.0f}, 1, {0.05f, 0.28f}}};
  for (const Case& c : cases) {
    const Vector2 p = gaze.GetPupilShaderLookAt(c.in.x, c.in.y, c.side);
    EXPECT_NEAR(p.x, c.out.x, 1e-5f);
    EXPECT_NEAR(p.y, c.out.y, 1e-5f);
  }
}

// A missing shape has the index -1, and reading its weight through the safe getter gives 0. The
// lid code can then run on such a face while only the upper lids move.
TEST_F(GazeTest, AFaceWithoutLowerLidsBindsAtRateSevenTenthsAndStillRuns) {
  Bind(MakeFace({"pupilShrink", "upperEyelid_r", "upperEyelid_l", "madEye_r", "madEye_l"}));
  EXPECT_FLOAT_EQ(gaze.upperEyelidRate, 0.7f);
  EXPECT_EQ(gaze.lowerEyelidRightBS, -1);
  EXPECT_EQ(gaze.SafeGetBlendShapeWeight(gaze.lowerEyelidRightBS), 0);
  gaze.SetEyeVariables(int(EyeFlags::NORMAL), 0);
  gaze.blink = 1;
  Step(5);
  EXPECT_EQ(Weight("upperEyelid_r"), 100);
}

TEST_F(GazeTest, BeforeAHeadModelTheLidsBlinkWhileThePupilsStayQuietlyUnbound) {
  engine::LogCapture      log;
  CompanionGaze::Binding b;
  b.root = root, b.head = head, b.spine2 = spine2, b.pupilR = pupil[0], b.pupilL = pupil[1];
  // With pupils off, unbound eyes are expected and not an error, so the log stays quiet; the lids
  // need only the head mesh.
  b.eyeballR = eyeball[0], b.eyeballL = eyeball[1], b.headMesh = MakeFace(), b.pupils = false;
  gaze.RebindLookAtLogic(b);
  EXPECT_FALSE(log.Contains("ERROR"));
  EXPECT_FALSE(gaze.rightEye().valid || gaze.leftEye().valid);
  gaze.SetEyeVariables(int(EyeFlags::NORMAL), 0);
  gaze.blink = 1;
  Step();
  EXPECT_EQ(Weight("upperEyelid_l"), 100);
}

// Pupils move as a pair. With one eye invalid neither material is written, not even that of the
// valid eye, so she never gets one moving and one still pupil.
TEST_F(GazeTest, OneInvalidEyeStillsBothPupils) {
  engine::LogCapture log;
  Bind(MakeFace(kEyeShapes, /*leftTexture=*/false));
  EXPECT_TRUE(log.Contains("ERROR One or more eyes are not valid!"));
  EXPECT_TRUE(gaze.rightEye().valid);
  EXPECT_FALSE(gaze.leftEye().valid);
  gaze.SetEyeVariables(int(EyeFlags::NORMAL), 0);
  gaze.SetLookAtTarget(Target(head->position() + Vector3(2, 0, 1)), 1);
  Step(50);
  EXPECT_FALSE(PupilMaterial(0)->HasProperty(Instance::pupilRightID));
  EXPECT_FALSE(PupilMaterial(1)->HasProperty(Instance::pupilRightID));
}

// With an empty binding the one trace is a log line: every call returns without touching a bone, a
// material or a mesh, while the target is still remembered.
TEST_F(GazeTest, NothingBoundIsSkippedNotTouched) {
  CompanionGaze::Binding none;
  engine::LogCapture     log;
  gaze.RebindLookAtLogic(none);
  EXPECT_TRUE(log.Contains("[LOOKATBONE] LookAt Bone is null!"));
  gaze.setBodyVariables(3, 1, 0);
  gaze.SetEyeVariables(7, 0);
  gaze.SetLookAtTarget(Target({1, 1, 1}), 1);
  gaze.FixedUpdateLookAtLogic();
  gaze.UpdateEyes();
  gaze.ResetEyeUniforms();
  EXPECT_EQ(gaze.currentLookAtTransform()->name(), "Target");
}

// The face layer rewrites every eye shape at each evaluation, so the lid and blink adjustments
// start from the clip's weights every step.
TEST_F(GazeTest, EyeShapesStayBoundedOverManyStepsOfAConstantFaceClip) {
  Bind(MakeFace());
  std::string err;
  engine::Json shapes = engine::Json::array();
  // Both keys of a shape hold the same value, so the clip gives constant weights and any change
  // seen later comes from the gaze.
  const float  clip[] = {10, 30, 30, 20, 20, 65, 65};
  for (size_t i = 0; i < kEyeShapes.size(); ++i)
    shapes.push_back(engine::Json{{"shape", kEyeShapes[i]}, {"keys", {0, clip[i], 1, clip[i]}}});
  auto c = engine::AnimationClip::FromJson(engine::Json{{"name", "gaze_face"}, {"shapes", shapes}}, err);
  ASSERT_TRUE(c) << err;
  // The layer refers to its clip by name, so the clip is registered before the controller is
  // built.
  engine::AnimationClip::Register(c);
  engine::Json layer{{"name", "face"},
                     {"shapes", kEyeShapes},
                     {"states", engine::Json::array({engine::Json{{"name", "calm"}, {"clip", "gaze_face"}}})}};
  auto ctrl = engine::AnimatorController::FromJson(engine::Json{{"layers", engine::Json::array({layer})}}, "gaze");
  ASSERT_TRUE(ctrl);
  auto* animator     = root->gameObject()->AddComponent<engine::Animator>();
  // The loop updates the animator itself, which fixes the order within each step: first the face's
  // weights, then the gaze on top of them.
  animator->m_manual = true;
  animator->SetController(ctrl);
  gaze.SetEyeVariables(int(EyeFlags::NORMAL), 0);
  gaze.SetLookAtTarget(Target(head->position() + Vector3(0.5f, -1, 1)), 1);
  // A fixed seed makes the random blinks and eye offsets the same on every run.
  engine::Random::InitState(28);
  for (int i = 0; i < 2000; ++i) {
    animator->Update(0.02f);
    // Checked before the gaze runs: the weights must be the clip's own again, with nothing left of
    // the last step's lid or blink adjustment.
    for (size_t s = 0; s < kEyeShapes.size(); ++s) ASSERT_EQ(Weight(kEyeShapes[s]), clip[s]) << i;
    Step();
    for (const std::string& s : kEyeShapes) {
      ASSERT_GE(Weight(s), 0);
      ASSERT_LE(Weight(s), 100);
    }
  }
  // Without at least one blink the bounds above would have been checked on open eyes only.
  EXPECT_GT(gaze.blinkCount, 0);
  // The caches outlive the test, and the clip and controller made here must not be found by later
  // ones.
  engine::AnimationClip::ClearCache();
  engine::AnimatorController::ClearCache();
}

}  // namespace
}  // namespace quom::test
