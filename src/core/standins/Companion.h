#pragma once
// Stand-in for the companion until her own code lands: only what the core calls. The body is
// whatever her template builds (primitives until the real model exists); poses only swing the
// arm pivots, and the ragdoll is a record of the calls it received.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "companion/CompanionAnimations.h"
#include "companion/Voice.h"
#include "core/items/Character.h"
#include "core/standins/SpeechBubble.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Renderer;
}

namespace quom {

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

class Companion : public Character, public CompanionAnimations {
public:
  // The transition step of the current record's handle (no animator playback yet: it only
  // keeps the default it was handed).
  void UpdateAnimationTransition(Animation defaultAnim) { lastTransitionDefault = defaultAnim; }

  // [Content]
  engine::Ref<engine::Transform>             m_headBone;  // sight; none: her own transform
  engine::Ref<engine::Transform>             m_rightArm;  // shoulder pivots the poses turn
  engine::Ref<engine::Transform>             m_leftArm;
  std::vector<engine::Ref<engine::Renderer>> m_eyes;      // their materials carry the pupil values
  std::vector<std::string>                   m_voices;    // a Voice asset per voice type

  void Fields(engine::FieldVisitor& v) override;

  // Pooled (inactive) companions are not saved.
  bool IgnorePersistance() override;

  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override;
  void OnCharacterFixedUpdate() override { ++fixedTicks; }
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

  Marionel&        marionel() { return m_marionel; }
  // Her voices, by voice type (none where an asset failed to load).
  const std::vector<std::shared_ptr<const Voice>>& voices() const { return m_loadedVoices; }
  engine::Transform* headBone() const;

  // What the stand-in received (read by tests until the companion lands).
  Animation currentPose           = Animation::NONE;
  Animation lastTransitionDefault = Animation::NONE;
  int fixedTicks  = 0;
  int frameTicks  = 0;
  int postIKTicks = 0;
  int resetEyeCalls = 0;

private:
  Marionel                                  m_marionel;
  std::vector<std::shared_ptr<const Voice>> m_loadedVoices;
};

}  // namespace quom
