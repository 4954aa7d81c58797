#pragma once
// Stand-in for the companion until her own code lands: only what the core calls. Her body is the
// template's rig and skinned mesh; she registers herself as a character and plays her few poses
// through her animator (no animation table, behaviours or ragdoll: the ragdoll is a record of the
// calls it received).

#include <cstdint>
#include <vector>

#include "core/items/Character.h"
#include "companion/SpeechBubble.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Animator;
class Renderer;
}

namespace quom {

class CompanionHair;
class SpeechBubbleDisplay;

// Stand-in of the companion's active-ragdoll body.
class Marionel {
public:
  void SetEnableGravity(bool enable) { m_gravity = enable; }
  bool gravityEnabled() const { return m_gravity; }
  void ClearVelocities() { ++clearVelocitiesCalls; }
  int  clearVelocitiesCalls = 0;

private:
  bool m_gravity = true;
};

class Companion : public Character {
public:
  // The hand's hold form per item kind; only the default exists here.
#define QUOM_HOLD_FORM_LIST(X) X(STRAWBERRY, 0)
  ENGINE_ENUM_NESTED(HoldFormAnimation, int32_t, QUOM_HOLD_FORM_LIST)
#undef QUOM_HOLD_FORM_LIST
  // The few animations the stand-in can pose.
#define QUOM_COMPANION_ANIMATION_LIST(X) \
  X(NONE, 0) X(STAND_HAPPY_IDLE1, 1) X(STAND_HAPPY_IDLE2, 2) X(STAND_HAPPY_TAKE_PHOTO_LOOP, 3)
  ENGINE_ENUM_NESTED(Animation, int32_t, QUOM_COMPANION_ANIMATION_LIST)
#undef QUOM_COMPANION_ANIMATION_LIST

  // Builds the static animation table once; it is only read afterwards.
  static void GenerateAnimations() { ++generateAnimationsCalls; }
  inline static int generateAnimationsCalls = 0;

  // [Content]
  engine::Ref<engine::Transform>             m_headBone;  // sight; none: her own transform
  std::vector<engine::Ref<engine::Renderer>> m_eyes;      // their materials carry the pupil values
  engine::Ref<CompanionHair>                 m_hair;      // the head's hair chains and strands
  engine::Ref<SpeechBubbleDisplay>           m_speechBubbleDisplay;

  void Fields(engine::FieldVisitor& v) override;

  // Pooled (inactive) companions are not saved.
  bool IgnorePersistance() override;

  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  // Sets up her hair, registers her with the director and finds her animator.
  void OnCharacterAwake() override;
  // Advances her animator by the step, keeping the torso in step with the legs; then her level
  // of detail.
  void OnCharacterFixedUpdate() override;
  void OnCharacterUpdate() override { ++frameTicks; }
  void OnCharacterLateUpdatePostIK() override { ++postIKTicks; }

  // Places body and ragdoll at the pose at once.
  void Teleport(const engine::Vector3& position, const engine::Quaternion& rotation);
  void TeleportToSpawn(const engine::Vector3& position, const engine::Quaternion& rotation) { Teleport(position, rotation); }
  // Puts the body in the animation's pose now; an animation without a pose changes nothing.
  void ForceImmediatePose(Animation animation);
  // Pupils back to neutral on both eyes: "_PupilShrink" 1, "_PupilRight" 0, "_PupilUp" 0.
  void ResetEyeUniforms();
  Animation GetLastReturnableIdleAnimation() const { return Animation::STAND_HAPPY_IDLE1; }
  // Within 60 degrees of her head's facing and no wall between.
  bool CanSeePoint(const engine::Vector3& point);

  // Her hair chains stay registered while she is at the nearest level of detail (closer to the
  // camera than this, squared).
  static constexpr float kNearestDetailSqrDistance = 200;
  void UpdateLevelOfDetail();

  Marionel&        marionel() { return m_marionel; }
  engine::Animator* animator() const;
  engine::Transform* headBone() const;

  // What the stand-in received (read by tests until the companion lands).
  Animation currentPose = Animation::NONE;
  int fixedTicks  = 0;
  int frameTicks  = 0;
  int postIKTicks = 0;
  int resetEyeCalls = 0;

private:
  Marionel m_marionel;
  int      m_syncParameter = 0;  // the torso's time follows the legs through it; 0: none
};

}  // namespace quom
