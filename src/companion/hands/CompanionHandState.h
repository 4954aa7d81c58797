#pragma once
// A companion's hand holder. On top of the holder protocol it poses her hand and arm for what
// she holds: at a pickup her hand layer jumps to the item's hold form, and every simulated step
// an arm IK carries the hand from where it took the item to the item's hold pose before her
// chest, weighted by the hold blend and limited by caps (an animation's cap curve and the
// blend controllers' caps). It keeps the held item from colliding with her own arm and hand,
// and completes the two objectives of giving her things.

#include <functional>
#include <optional>
#include <vector>

#include "companion/hands/ArmIK.h"
#include "companion/animation/CompanionAnimations.h"
#include "core/foundations/Tools.h"
#include "core/items/HandState.h"
#include "engine/core/Callback.h"

namespace engine {
class Animator;
class Collider;
}  // namespace engine

namespace quom {

class CompanionHandState : public HandState {
public:
  using Animation         = CompanionAnimations::Animation;
  using HoldFormAnimation = CompanionAnimations::HoldFormAnimation;
  using OnAnimationChangeCallback = engine::Callback<void(Animation, Animation)>;

  static constexpr float kTakeToHoldTime = 0.5f;  // seconds from the taking pose to the hold pose

  // A cap on the hold IK weight; the weight used is the smallest of 1 and every cap set.
  struct HoldBlendMax {
    float value = 1;
  };

  // What the hand needs of her ragdoll; without them the bones stand in for the bodies.
  struct BodyLink {
    std::function<engine::Quaternion()> spine2BodyRotation;  // her chest body's world rotation
    std::function<void()>               applyCurrentPose;    // map the bodies onto the bones now
  };

  // [Content]
  std::vector<engine::Ref<engine::Collider>> armAndHandColliders;  // her own arm and hand, this side
  engine::Quaternion                         m_handRestPoseRotation;

  // [Run time]
  ArmIK                       m_holdArmIK;
  ArmIK::RetargetingInfo      holdRetargeting;
  engine::Vector3             cachedIKTargetPos;  // hold space: where the hand took the item
  engine::Vector3             cachedIKPolePos;    // hold space: where the elbow was then
  engine::Quaternion          cachedIKHandRotation;
  Tools::EaseBlend            cacheIKEaseBlend;
  engine::Vector3             cachedSelfItemPos;
  engine::Quaternion          cachedSelfItemRot;
  std::vector<HoldBlendMax*>  holdBlendMaxes;  // each at most once; owned by whoever set it
  std::optional<std::vector<float>> animationHoldBlendMap;
  HoldBlendMax                animationHoldBlendMax;
  BodyLink                    body;
  // Her animation changes as the companion reports them (blend controllers listen here).
  OnAnimationChangeCallback onAnimationChange;
  Animation                 lastAnimation    = Animation::NONE;
  Animation                 currentAnimation = Animation::NONE;

  const ArmIK&              holdArmIK() const { return m_holdArmIK; }
  ArmIK&                    holdArmIK() { return m_holdArmIK; }
  const engine::Quaternion& handRestPoseRotation() const { return m_handRestPoseRotation; }
  // 3 for the right hand, 4 for the left.
  int GetAnimatorHandLayer() const { return rightSide() ? 3 : 4; }
  engine::Animator* animator() const { return m_animator.Get(); }

  void Fields(engine::FieldVisitor& v) override;

  // Builds the hold arm IK of this side on her rig and finds her animator.
  void InitializeIK();
  // The per-step hold IK (first on her modify-animation chain, right hand first).
  void ApplyIK();
  void RequestSetHoldBlendMax(HoldBlendMax* cap);
  void RequestUnsetHoldBlendMax(HoldBlendMax* cap);
  // Installs the current animation's cap curve; none or an empty curve removes it.
  void SetupAnimationHoldBlendMap(std::optional<std::vector<float>> curve);
  // The curve at the torso layer's normalized time, into animationHoldBlendMax.
  void UpdateAnimationHoldBlendMap();
  // Evenly spaced samples over one loop, linear between them; the last one holds to the end.
  static float EvaluateHoldBlendMap(const std::vector<float>& curve, float normalizedTime);
  // True, and the timer set to now, when more than waitAmount seconds passed since the timer.
  static bool UpdateHoldItemInteractTimer(double& timerVariable, float waitAmount);
  // Her animation changed: remembered and passed on to the listeners.
  void NotifyAnimationChange(Animation oldAnim, Animation newAnim);
  // The hold IK weight now: the smallest of 1 and every cap.
  float HoldWeight() const;

  // Cross-fade of length 0 on a hand layer, then an evaluation of 0.0001 s.
  static void SetHandAnimationImmediate(engine::Animator* animator, int layer, HoldFormAnimation form);
  // The hand that should take the item: with no item the first free hand, right first; with
  // an item, the side the item asks for first, testing only for a held item.
  static CompanionHandState* GetPreferredHandState(const Character& companion, Item* item);

  // [Holder operations]
  void OnPreDropItem() override;
  void OnPostPickupItem() override;
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& position, engine::Quaternion& rotation) override;
  void OnPreApplyHoldingTransform(Item* targetItem) override;
  void OnPostApplyHoldingTransform(engine::Transform* grabTransform) override;

private:
  void SetupItemHoldIK(Item* item);
  void SetHandLayerWeight(float weight);
  // Contacts of a held item with her own body and with what her other hand holds.
  void IgnoreArmContacts(Item* item, bool ignore);
  void CompleteObjectives(Item* item);
  engine::Quaternion Spine2BodyRotation() const;

  engine::Ref<engine::Animator> m_animator;
};

}  // namespace quom
