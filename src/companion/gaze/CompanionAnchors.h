#pragma once
// Three small holds on her skeleton, run inside her physics step through the modify-animation
// chain: the face-yaw counter (her body turns toward targets only while no holder switched it
// off), the root anchor (the skeleton root eased to an offset pose and kept there, while her step
// pins the body to the animated pose) and the pelvis anchor (the pelvis kept at its pose relative
// to a moving reference until the next torso cross-fade has come and gone).

#include <functional>
#include <optional>
#include <vector>

#include "core/foundations/Tools.h"
#include "engine/core/Enum.h"
#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace quom {

class Character;

// An anchor pose in the skeleton root's parent space (template content).
struct RootAnimationOffset {
  engine::Vector3 position;
  engine::Vector3 eulerRotation;  // degrees
  void Fields(engine::FieldVisitor& v);
};

class CompanionAnchors {
public:
#define QUOM_TRANSFORM_OFFSET_ANIMATION_LIST(X) X(HORSE_MOUNT_RIGHT, 0) X(HORSE_MOUNT_LEFT, 1) X(HORSE_IDLE, 2)
  ENGINE_ENUM_NESTED(TransformOffsetAnimation, int32_t, QUOM_TRANSFORM_OFFSET_ANIMATION_LIST)
#undef QUOM_TRANSFORM_OFFSET_ANIMATION_LIST
  using AnchorFinishCallback = std::function<void()>;

  struct Binding {
    Character*              owner  = nullptr;  // whose modify-animation chain runs the holds
    engine::Transform*      anchor = nullptr;  // the skeleton root
    engine::Transform*      pelvis = nullptr;  // the pelvis bone
    std::function<bool()>   hasBalance;        // none: always balanced
    std::function<bool()>   torsoInTransition; // the torso layer is cross-fading; none: never
  };

  CompanionAnchors() = default;
  ~CompanionAnchors();
  CompanionAnchors(const CompanionAnchors&)            = delete;
  CompanionAnchors& operator=(const CompanionAnchors&) = delete;

  void Bind(Binding binding);

  // [Face yaw] flag belongs to the caller and makes its hold idempotent.
  void ApplyDisableFaceYaw(bool& flag);
  void RemoveDisableFaceYaw(bool& flag);
  bool IsFaceYawAnimationEnabled() const { return faceYawDisableSum <= 0; }
  // The playing animation's own hold (its toggle event), flipped at each event.
  void ToggleFaceYawForAnimation();
  // An animation change lets go of the replaced animation's hold.
  void OnAnimationChange();

  // [Root anchor] a transition of 0 s reaches the offset at once. The callback and the flag
  // are recorded only: nothing reads them yet.
  void BeginAnchorTransformAnimation(const RootAnimationOffset& rootAnchorOffset, float transitionLength,
                                     AnchorFinishCallback onAnchorFinish, bool stopRootAnchorAfterFinished);
  void StopActiveAnchor();

  // [Pelvis anchor] ignored while a reference is set.
  void AnchorSpineUntilTransitionEnds(engine::Transform* reference);
  void StopAnchorSpineTransition() { spineAnchorReference = nullptr; }
  // Her animation event that ends both anchors.
  void OnStopSpineAnchorEvent();

  // By TransformOffsetAnimation (template content); an animation without an entry gets zeros.
  std::vector<RootAnimationOffset> rootAnimationOffsets = std::vector<RootAnimationOffset>(3);
  const RootAnimationOffset&       GetRootAnimationOffset(TransformOffsetAnimation which) const;

  int                            faceYawDisableSum        = 0;
  bool                           currentAnimFaceYawToggle = false;
  engine::Quaternion             cachedAnchorRotation;
  engine::Vector3                cachedAnchorPosition;
  RootAnimationOffset            rootAnchorOffset;
  Tools::EaseBlend               anchorBlend;
  AnchorFinishCallback           onAnchorFinish;
  bool                           anchorActive                = false;
  bool                           stopRootAnchorAfterFinished = false;
  engine::Quaternion             spineAnchorRotation;
  engine::Vector3                spineAnchorPosition;
  engine::Ref<engine::Transform> spineAnchorReference;
  std::optional<bool>            enteredTransition;
  bool                           canExitSpineAnchor = false;

private:
  void ModifyAnchorAnimation();
  void ResetAnchorRotationAfter();
  void AnchorSpineTransition();

  Binding                        m_binding;
  engine::Ref<Character>         m_owner;
  engine::Ref<engine::Transform> m_anchor;
  engine::Ref<engine::Transform> m_pelvis;
};

}  // namespace quom
