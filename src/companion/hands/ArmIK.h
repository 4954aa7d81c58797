#pragma once
// The companion's analytic arm IK, applied on top of the animated pose: a two-bone solve puts
// the upper arm and forearm so the hand reaches a target with the elbow toward a pole, the
// shoulder rises and rolls forward with the upper arm, the twist bones take half of their
// neighbour's twist, and the hand may be turned to a given rotation, all blended with the
// animated pose by one weight. Goals live in hold space: the frame of the spine2 bone with x
// multiplied by the arm's side sign, so one goal serves both arms and moves with the chest.

#include <cstdint>
#include <optional>

#include "engine/core/Enum.h"
#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace quom {

class TwoBoneIK {
public:
  engine::Ref<engine::Transform> p0;  // upper bone (shoulder joint)
  float                          r0 = 0;
  engine::Quaternion             offset0;  // aiming frame -> the bone's own axes
  engine::Ref<engine::Transform> p1;  // lower bone (elbow joint)
  float                          r1 = 0;
  engine::Quaternion             offset1;

  TwoBoneIK() = default;
  TwoBoneIK(engine::Transform* upper, engine::Transform* lower, float upperLength, float lowerLength,
            const engine::Quaternion& upperOffset, const engine::Quaternion& lowerOffset)
      : p0(upper), r0(upperLength), offset0(upperOffset), p1(lower), r1(lowerLength), offset1(lowerOffset) {}

  // World rotations of both bones. A target out of reach gives a straight arm pointing at it;
  // a target at the shoulder joint itself leaves both bones as they are.
  void Solve(const engine::Vector3& target, const engine::Vector3& pole);
};

class ArmIK {
public:
  // A goal in hold space; none as hand rotation keeps the hand's own rotation.
  struct RetargetingInfo {
    engine::Vector3                   target;
    engine::Vector3                   pole;
    std::optional<engine::Quaternion> handRotation = engine::Quaternion::identity();  // world
  };

  TwoBoneIK                      ik;  // arm control bone and forearm control bone
  engine::Ref<engine::Transform> spine2;
  engine::Ref<engine::Transform> shoulder;
  engine::Ref<engine::Transform> upperArm;  // upper-arm twist bone
  engine::Ref<engine::Transform> arm;       // forearm bone, at the elbow
  engine::Ref<engine::Transform> wrist;     // wrist twist bone
  engine::Ref<engine::Transform> hand;
  float              shoulderIKUpRange      = 75;   // degrees of the largest shoulder raise
  float              shoulderIKForwardRange = -35;  // degrees of the largest roll; +35 on the left
  engine::Quaternion shoulderLocalBaseRotation;
  float              sign = 1;  // +1 right arm, -1 left arm
  // The shoulder bone's local axes of the raise and the roll. Our rig's shoulders carry the
  // spine's axes (y up, z forward), so the raise turns about z (mirrored on the left) and the
  // forward roll about y.
  engine::Vector3 shoulderRaiseAxis{0, 0, 1};
  engine::Vector3 shoulderRollAxis{0, 1, 0};

  explicit ArmIK(bool rightSide = true)
      : shoulderIKForwardRange(rightSide ? -35.0f : 35.0f), sign(rightSide ? 1.0f : -1.0f),
        shoulderRaiseAxis(0, 0, rightSide ? 1.0f : -1.0f) {}

  // Poses the arm; nothing for a blend of 0 or less or without bones.
  void Apply(const RetargetingInfo& retargeting, float blend);
  // Stores a world goal in hold space; the hand rotation goes in unchanged.
  void OverrideWorldRetargetingTransform(RetargetingInfo& retargeting, const engine::Vector3& worldTarget,
                                         const engine::Vector3& worldPole,
                                         const std::optional<engine::Quaternion>& handRotation) const;
  engine::Vector3 WorldToHoldSpace(const engine::Vector3& p) const;
  engine::Vector3 HoldSpaceToWorld(const engine::Vector3& h) const;
  // The twist bones take half of the arm control bone's and of the hand's twist.
  void FixUpperArm();
  void FixWrist();

private:
  void MoveShoulder(float blend);
};

// The stored arm goals of a companion, by use.
#define QUOM_IK_ANIMATION_LIST(X) X(HORSE_MOUNT_HOLD_RIGHT, 0) X(HORSE_MOUNT_HOLD_LEFT, 1)
ENGINE_ENUM(IKAnimation, int32_t, QUOM_IK_ANIMATION_LIST)
#undef QUOM_IK_ANIMATION_LIST
inline constexpr int kIKAnimationCount = 2;

// A stored arm goal (target, pole and hand euler in degrees), read in the frame of what the
// companion sits on or of her pelvis.
struct IKAnimationTarget {
  engine::Vector3 target;
  engine::Vector3 pole;
  engine::Vector3 eulerRotation;
  void Fields(engine::FieldVisitor& v) {
    v.Visit("target", target);
    v.Visit("pole", pole);
    v.Visit("eulerRotation", eulerRotation);
  }
};

// Writes the asset's goal, read in `frame`, into an arm's retargeting.
void SetupArmIKForLateUpdate(const ArmIK& armIK, ArmIK::RetargetingInfo& retargeting, const IKAnimationTarget& asset,
                             const engine::Transform& frame);

}  // namespace quom
