/*
 * Bends an arm onto a goal on top of its animated pose. Apply brings the goal from hold space to
 * the world, solves both bones, lets the shoulder follow the upper arm, solves again, then turns
 * the hand and last sets the twist bones. Each stage reads rotations the earlier ones wrote, so
 * the order matters. Goals are stored beforehand through OverrideWorldRetargetingTransform, which
 * moves no bone.
 */
#include "companion/hands/ArmIK.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundations/Tools.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

constexpr float kTiny = 1e-5f;

Vector3 UnitOrZero(const Vector3& v) {
  const float m = v.magnitude();
  return m > kTiny ? v / m : Vector3::zero();
}

// To (-180, 180].
float WrapAngle(float degrees) {
  float a = std::fmod(degrees + 180.0f, 360.0f);
  if (a <= 0) a += 360.0f;
  return a - 180.0f;
}

}  // namespace

// [SECTION] Two-bone solve

void TwoBoneIK::Solve(const Vector3& target, const Vector3& pole) {
  Transform* upper = p0.Get();
  Transform* lower = p1.Get();
  if (!upper || !lower || upper == lower) return;
  const Vector3 origin = upper->position();
  const Vector3 v      = target - origin;
  const float   f      = v.magnitude();
  // No direction to aim along: the arm stays as animated.
  if (f <= kTiny) return;
  // By the law of cosines g is (2 f h) squared, h being the elbow's distance from the
  // shoulder-to-target line; at zero or less the lengths form no bent triangle. With r0 = r1 = 1
  // and f = 1, x is 1, g is 3, h is 0.87 and the foot lies at 0.5.
  const float x = f * f + r0 * r0 - r1 * r1;
  const float g = 4 * f * f * r0 * r0 - x * x;
  if (g <= 0) {
    const Vector3 n = UnitOrZero(target - pole);
    upper->SetRotation(Quaternion::LookRotation(v, n) * offset0);
    lower->SetRotation(Quaternion::LookRotation(v, -n) * offset1);
    return;
  }
  const Vector3 a = v / f;
  const float   h = std::sqrt(g) / (2 * f);
  // The elbow's foot on the shoulder-to-target line, r0 cos from the shoulder.
  const Vector3 m = origin + a * (x / (2 * f));
  Vector3       w = pole - m;
  // Only the pole's part across the line counts, which keeps the elbow r0 from the shoulder. A
  // pole on the line leaves zero, and the elbow then lands on the foot.
  if (a.sqrMagnitude() >= std::numeric_limits<float>::min()) w -= a * Vector3::Dot(w, a);
  w = UnitOrZero(w);
  const Vector3 elbow = m + w * h;
  upper->SetRotation(Quaternion::LookRotation(elbow - origin, a) * offset0);
  lower->SetRotation(Quaternion::LookRotation(target - elbow, a) * offset1);
}

// [SECTION] Arm IK

Vector3 ArmIK::WorldToHoldSpace(const Vector3& p) const {
  const Transform* frame = spine2.Get();
  Vector3 h = frame ? frame->InverseTransformPoint(p) : p;
  h.x *= sign;
  return h;
}

Vector3 ArmIK::HoldSpaceToWorld(const Vector3& h) const {
  const Vector3 local(h.x * sign, h.y, h.z);
  const Transform* frame = spine2.Get();
  return frame ? frame->TransformPoint(local) : local;
}

void ArmIK::OverrideWorldRetargetingTransform(RetargetingInfo& retargeting, const Vector3& worldTarget,
                                              const Vector3& worldPole,
                                              const std::optional<Quaternion>& handRotation) const {
  retargeting.target       = WorldToHoldSpace(worldTarget);
  retargeting.pole         = WorldToHoldSpace(worldPole);
  retargeting.handRotation = handRotation;
}

void ArmIK::MoveShoulder(float blend) {
  Transform* s     = shoulder.Get();
  Transform* upper = ik.p0.Get();
  Transform* frame = spine2.Get();
  if (!s || !upper || !frame) return;
  const Vector3 d     = frame->InverseTransformDirection(upper->up()).normalized();
  // In spine2's frame an up axis with y at -0.6 or lower raises nothing and y = 1 raises fully; y
  // = 0 gives 0.375, squared to 0.14 before the easing.
  const float   up    = std::clamp((d.y + 0.6f) / 1.6f, 0.0f, 1.0f);
  const float   raise = shoulderIKUpRange * Tools::EaseInOutQuad(up * up) * blend;
  const float   fwd   = std::clamp(d.z, -0.5f, 1.0f);
  // Squared, so an axis pointing backward rolls the shoulder the same way as one pointing forward,
  // by at most a quarter of the range.
  const float   roll  = fwd * fwd * blend * shoulderIKForwardRange;
  const Quaternion goal = Quaternion::AngleAxis(roll, shoulderRollAxis) *
                          (shoulderLocalBaseRotation * Quaternion::AngleAxis(raise, shoulderRaiseAxis));
  // Blend has already scaled both angles and weighs the lerp too: at 0.5 the shoulder goes halfway
  // to a half-sized turn.
  s->SetLocalRotation(Quaternion::LerpUnclamped(s->localRotation(), goal, blend));
}

void ArmIK::Apply(const RetargetingInfo& retargeting, float blend) {
  Transform* upper = ik.p0.Get();
  Transform* lower = ik.p1.Get();
  if (blend <= 0 || !upper || !lower) return;
  const Vector3    target = HoldSpaceToWorld(retargeting.target);
  const Vector3    pole   = HoldSpaceToWorld(retargeting.pole);
  // Read before the first solve overwrites them, since the blends below start from the animated
  // rotations.
  const Quaternion r0     = upper->rotation();
  const Quaternion r1     = lower->rotation();

  ik.Solve(target, pole);
  upper->SetRotation(Quaternion::LerpUnclamped(r0, upper->rotation(), blend));
  MoveShoulder(blend);

  // Again from the moved shoulder.
  ik.Solve(target, pole);
  // Read before the upper arm is blended back, which would carry along a forearm parented below
  // it.
  const Quaternion s1 = lower->rotation();
  upper->SetRotation(Quaternion::LerpUnclamped(r0, upper->rotation(), blend));
  lower->SetRotation(Quaternion::LerpUnclamped(r1, s1, blend));

  if (retargeting.handRotation)
    if (Transform* h = hand.Get()) h->SetRotation(Quaternion::LerpUnclamped(h->rotation(), *retargeting.handRotation, blend));
  FixUpperArm();
  FixWrist();
}

void ArmIK::FixUpperArm() {
  Transform* twist = upperArm.Get();
  Transform* upper = ik.p0.Get();
  if (!twist || !upper) return;
  // Wrapped before halving so the twist goes the short way: y = 300 gives 60 and a half of 30,
  // where a bare -300 would give -150.
  const float t = WrapAngle(-upper->localEulerAngles().y);
  twist->SetLocalEulerAngles(Vector3(0, t / 2, 0));
}

void ArmIK::FixWrist() {
  Transform* twist = wrist.Get();
  Transform* h     = hand.Get();
  if (!twist || !h) return;
  const float t = WrapAngle(h->localEulerAngles().y);
  twist->SetLocalEulerAngles(Vector3(0, t / 2, 0));
}

// [SECTION] Stored goals

void SetupArmIKForLateUpdate(const ArmIK& armIK, ArmIK::RetargetingInfo& retargeting, const IKAnimationTarget& asset,
                             const Transform& frame) {
  armIK.OverrideWorldRetargetingTransform(retargeting, frame.TransformPoint(asset.target),
                                          frame.TransformPoint(asset.pole),
                                          frame.rotation() * Quaternion::Euler(asset.eulerRotation));
}

}  // namespace quom
