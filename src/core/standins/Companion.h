#pragma once
// Stand-in for the companion until her own code lands: only what the core calls. Her body is the
// template's rig and skinned mesh; she registers herself as a character and plays the animation
// table's records through her animator: requests by priority and body state, the records'
// transition handles, fades and body-state changes, and a scripted list of requests from her
// content (no look-at, eyes, animation events, moods or behaviours). She stands on her physical
// body (Marionel): each step the animated pose drives it and the simulated pose is shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/CompanionAnimations.h"
#include "companion/Marionel.h"
#include "core/standins/CompanionCalls.h"
#include "companion/Voice.h"
#include "core/items/Character.h"
#include "companion/SpeechBubble.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Animator;
class Rigidbody;
class Renderer;
}

namespace quom {

class CompanionHair;
class SpeechBubbleDisplay;

class Companion : public Character, public CompanionAnimations {
public:
  // A request of her scripted list: the animation, asked for this many seconds after her first step.
  struct AnimationRequest {
    std::string animation;
    float       at = 0;
    void Fields(engine::FieldVisitor& v);
  };

  // [Animation playback] (CompanionPlayback.cpp) the table's records through her animator.
  // Asks for an animation: taken when her body state is its condition and its priority is at
  // least the highest pending one.
  void SetTargetAnimation(Animation newTargetAnim);
  // The transition step of the current record's handle: starts the target, or defaultAnim once
  // the torso clip has ended.
  void UpdateAnimationTransition(Animation defaultAnim);
  // Normalized time of a layer's state (the incoming one during a fade); 0 legs, 1 torso, 2 face.
  float GetLayerAnimNormTime(int layer) const;
  // Checks every record against her animator; returns the number of missing states.
  int DebugValidateAnimationInfos();

  Animation currentAnimation = Animation::NONE;
  Animation lastAnimation    = Animation::NONE;
  BodyState bodyState        = BodyState::STAND;

  // [Content]
  engine::Ref<engine::Transform>             m_headBone;  // sight; none: her own transform
  std::vector<engine::Ref<engine::Renderer>> m_eyes;      // their materials carry the pupil values
  std::vector<std::string>                   m_voices;    // a Voice asset per voice type
  std::vector<AnimationRequest>              m_animationScript;  // stand-in: requests by time
  engine::Ref<CompanionHair>                 m_hair;      // the head's hair chains and strands
  engine::Ref<SpeechBubbleDisplay>           m_speechBubbleDisplay;

  void Fields(engine::FieldVisitor& v) override;

  // Pooled (inactive) companions are not saved.
  bool IgnorePersistance() override;

  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  // Sets up her hair, registers her with the director, loads her voices and finds her animator.
  void OnCharacterAwake() override;
  // Runs her animation graph, then advances her animator by the step; then her level of detail.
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

  // Her physical body; none when the template has none or its set-up failed.
  Marionel*        marionel();
  engine::Rigidbody* spine1RigidBody();
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;
  // Her voices, by voice type (none where an asset failed to load).
  const std::vector<std::shared_ptr<const Voice>>& voices() const { return m_loadedVoices; }
  engine::Animator* animator() const;
  engine::Transform* headBone() const;

  // Ground push tuning.
  float standingForce    = 10;
  float maxStandingForce = 0.1f;

  // [Stand-in calls of the player's hands and pointer] (CompanionCalls.h), each logged.
  CompanionCalls calls{this};
  bool    IsHappy() const { return calls.happiness >= 0; }
  int32_t IdentifyCollider(const engine::Collider* test) const {
    return test && test == calls.tummyCollider.Get() ? CompanionCalls::kTummyBodyPart : 0;
  }
  CharacterSelectionTarget*      characterSelectionTarget() const { return calls.characterSelectionTarget.Get(); }
  CompanionCalls::ItemCallStack& onBegItemCallstack() { return calls.onBegItemCallstack; }
  CompanionCalls::Active*        active() { return &calls.active; }
  CompanionCalls::Passive*       passive() { return &calls.passive; }
  CompanionCalls::Idle*          idleBehavior() { return &calls.idleBehavior; }
  CompanionCalls::Autonomy*      autonomy() { return &calls.autonomy; }

  // What the stand-in received (read by tests until the companion lands).
  Animation currentPose = Animation::NONE;
  int fixedTicks  = 0;
  int frameTicks  = 0;
  int postIKTicks = 0;
  int resetEyeCalls = 0;

private:
  void SetUpRagdoll();
  void UpdateRootTransform();
  void RecalculateGroundHeight();
  void StandOnGround();
  void StartAnimation(Animation key, const AnimationInfo& info);
  // Logs when the director's base pose does not fit her body mesh's bone list.
  void CheckBasePose() const;
  static void LogStart(Animation key, const AnimationInfo& info, float fade);
  void FixedUpdateAnimationGraph();

  engine::Ref<Marionel>                     m_marionel;
  bool                                      m_ragdollSetUp    = false;
  bool                                      m_hasGroundHeight = false;
  float                                     m_groundHeight    = 0;
  std::vector<std::shared_ptr<const Voice>> m_loadedVoices;
  Animation                                 m_targetAnimation        = Animation::NONE;
  Priority                                  m_highestPendingPriority = Priority::NONE;
  std::optional<BodyState>                  m_pendingBodyState;  // taken when the torso clip ends
  int32_t                                   m_layerStarted[3]        = {0, 0, 0};  // state hash per layer
  bool                                      m_tableValidated         = false;
  float                                     m_scriptClock            = 0;
  size_t                                    m_scriptNext             = 0;
};

}  // namespace quom
