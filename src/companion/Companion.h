#pragma once
// The companion: one character made from the companion template. Her animated skeleton is
// driven by a three-layer animator (0 legs, 1 torso, 2 face; 3 and 4 are the hands' hold
// forms), her physical body (Marionel) follows the animated pose, and three job slots plus a
// task tree make her act. Behaviours never drive the animator: they ask with
// SetTargetAnimation and her physics step decides when a request plays.
//
// Index of the class (the .cpp files by concern):
//   [SECTION] Creation and the pumps            Companion.cpp
//   [SECTION] Physics step and level of detail  Companion.cpp
//   [SECTION] Root, floor, teleport, dirt       Companion.cpp
//   [SECTION] Animation requests and events     CompanionAnimationGraph.cpp
//   [SECTION] Body states                       CompanionBodyStates.cpp
//   [SECTION] Mood and idle                     CompanionMood.cpp
//   [SECTION] Body set-up, ground probe, push   CompanionPuppet.cpp

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/hands/ArmIK.h"
#include "companion/gaze/CompanionAnchors.h"
#include "companion/animation/CompanionAnimations.h"
#include "companion/animation/CompanionBodyStates.h"
#include "companion/gaze/CompanionGaze.h"
#include "companion/hands/FirstServeItemCallStack.h"
#include "companion/body/CompanionImpacts.h"
#include "companion/look/SpeechBubble.h"
#include "behaviours/jobs/PassiveBehaviorSettings.h"
#include "companion/gaze/ViewAwareness.h"
#include "companion/look/Voice.h"
#include "core/foundations/AnimationEvent.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Cloth.h"

namespace engine {
class Animator;
class AudioSource;
class CapsuleCollider;
class Collider;
class MeshRenderer;
class Texture2D;
class Renderer;
class Rigidbody;
class SkinnedMeshRenderer;
class Texture;
}  // namespace engine

namespace quom {

class ActiveBehaviors;
class Autonomy;
class CharacterSelectionTarget;
class CompanionAppearance;
class CompanionHandState;
class CompanionVoice;
class OutfitInstance;
class Outfit;
class QuomModel;
struct CompanionRig;
struct ModelBuildSettings;
class Item;
class Job;
class LocomotionBehaviors;
class Marionel;
class PassiveBehaviors;
class SpeechBubbleDisplay;

class Companion : public Character, public CompanionAnimations, public CompanionImpacts {
public:
#define QUOM_HAPPINESS_LIST(X) X(VERY_ANGRY, -2) X(ANGRY, -1) X(HAPPY, 0) X(VERY_HAPPY, 1)
  ENGINE_ENUM_NESTED(Happiness, int32_t, QUOM_HAPPINESS_LIST)
#undef QUOM_HAPPINESS_LIST

  using BodyStateAnimationSet = quom::BodyStateAnimationSet;
  using BodyStateNode         = quom::BodyStateNode;
  using BodyStateCallback     = engine::Callback<void(BodyState oldBodyState, BodyState newBodyState)>;
  using OnAnimationChangeCallback = engine::Callback<void(Animation oldAnim, Animation newAnim)>;

  // Level of detail: squared camera distances (m^2) where levels 1 and 2 begin.
  static constexpr float kLod1SqrDistance = 200;
  static constexpr float kLod2SqrDistance = 500;

  // [Content]
  engine::Ref<engine::Transform>             m_anchor;  // root of the animated skeleton; none: her own transform
  engine::Ref<engine::Transform>             m_spine1, m_spine2, m_spine3;
  engine::Ref<engine::Transform>             m_foot_r, m_foot_l, m_shoulder_r, m_shoulder_l;
  engine::Ref<engine::Transform>             m_bodyArmature;
  engine::Ref<Marionel>                      m_marionel;  // none: the first child carrying one
  engine::Ref<engine::Transform>             m_headBone;  // sight; none: her head, else her own transform
  std::vector<engine::Ref<engine::Renderer>> m_eyes;      // their materials carry the pupil values
  std::vector<std::string>                   m_voices;    // a Voice asset per voice type
  engine::Ref<SpeechBubbleDisplay>           m_speechBubbleDisplay;
  engine::Ref<CharacterSelectionTarget>      m_characterSelectionTarget;  // her selection ring
  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> m_bodySMRs;  // none listed: her own skinned mesh
  float m_dirt            = 0;     // 0..1
  PassiveBehaviorSettings passiveBehaviorSettings;  // given to the passive job

  void Fields(engine::FieldVisitor& v) override;

  // [Character operations]
  // True while her object is inactive or she is never saved.
  bool IgnorePersistance() override;
  engine::Vector3 CalculateFloorPosition() override { return lastFloorPos; }
  bool IsSittingOnFloor() override { return m_bodyState == BodyState::FLOOR_SIT; }
  // The creation order: appearance, hands, animation variables, job slots, body, id, floor.
  void OnCharacterAwake() override;
  // FixedUpdateAnimation, then view awareness, then FixedUpdateLOD.
  void OnCharacterFixedUpdate() override;
  // The job slots' frame hooks, then onUpdate.
  void OnCharacterUpdate() override;
  // The job slots' post-animation hooks, then onLateUpdatePostIK.
  void OnCharacterLateUpdatePostIK() override;
  // Dirt from footsteps on dirt and in water.
  void OnFootstep() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  // [SECTION] Physics step and level of detail
  void FixedUpdateAnimation();
  void FixedUpdateLOD();
  // Steps one physics step covers at a level (1, 2 or 4); falling companions count as level 0.
  static int StepMultiplier(int lodLevel, bool hasBalance);
  // The level of a squared camera distance.
  static int LevelForSqrDistance(float sqrDistance);
  void FixedUpdateTasks();       // simulated steps: autonomy, onFixedUpdate, the slots
  void LateUpdateTasks();        // every step: the slots, then onLateUpdate
  void UpdateTasks();
  void LateUpdatePostIKTasks();
  void HandleJobAnimationChange(Animation oldAnim, Animation newAnim);

  // [SECTION] Root, floor, teleport, dirt
  void UpdateRootTransform();
  engine::Vector3 CalculateCurrentFloorPosition();
  // The pelvis body at position (raised by its height above her floor) and rotation; velocities cleared.
  void Teleport(const engine::Vector3& position, const engine::Quaternion& rotation);
  // The pelvis body exactly at position and rotation; velocities cleared.
  void TeleportToSpawn(const engine::Vector3& position, const engine::Quaternion& rotation);
  void IncreaseDirt(float amount);
  void SetFloatParameter(int propertyId, float value);

  // [SECTION] Animation requests and events (CompanionAnimationGraph.cpp)
  // Asks for an animation; taken when her body state is its condition, its priority is at
  // least the pending one's and it is not the one playing. Plays at a later physics step.
  void SetTargetAnimation(Animation anim);
  void OverrideClearAnimationPriority(int32_t priority);
  // The transition step run by the playing record's handle.
  void UpdateAnimationTransition(Animation defaultAnim);
  // Normalized time of a layer's state (the incoming one during a fade); 0 legs, 1 torso, 2 face.
  float GetLayerAnimNormTime(int layer) const;
  float getLayerAnimLength(int layer) const;
  bool  IsAnimationChangingBodyState() const;
  bool  IsCurrentAnimationIdle() const;
  void  ForceImmediatePose(Animation anim);
  void  SetHandAnimationImmediate(int layer, int holdForm);
  void  ForceAnimateNextFrame() { lowLODstep = 0; }
  void  ClearSpeedHistory();
  void  HandleAnimationEvent(const FloatAnimationEvent& event);
  bool  AnimationAllowsBalanceCheck(Animation anim) const;
  // Checks every record against her animator; returns the number of missing states.
  int   DebugValidateAnimationInfos();
  void  FixedUpdateAnimationGraph();
  void  FixedUpdateAnimationEvents();
  // (x, z) speed and |speed| + 1, smoothed over four samples.
  engine::Vector3 CalculateSmoothSpeed();

  Animation lastAnim() const { return m_lastAnim; }
  Animation currentAnim() const { return m_currentAnim; }
  Animation targetAnim() const { return m_targetAnim; }
  int32_t   currentAnimPriority       = -1;
  int32_t   highestTargetAnimPriority = -1;
  bool      currentAnimationLoops     = false;
  // How many clip lengths the torso animation replaced by the latest change had played.
  float     lastTorsoNormTimePlayed   = 0;

  // [SECTION] Body states (CompanionBodyStates.cpp)
  BodyState bodyState() const { return m_bodyState; }
  BodyState onAnimationEndBodyState() const { return m_onAnimationEndBodyState; }
  // A random member of her posture's set; NONE when it has none.
  Animation GetAnimationFromSet(AnimationSet set);
  float     GetBodyStatePropertyValue(PropertyValue prop) const;
  // At once: listeners run when the posture differs.
  void      OverrideBodyState(BodyState state);
  // The transfer animations from start to end over her records; false (logged) when none leads there.
  static bool FindBodyStatePath(const Companion& companion, std::vector<Animation>& path, BodyState startBodyState,
                                BodyState endBodyState);
  BodyStateAnimationSet*       bodyStateAnimationSet(BodyState state);
  const BodyStateAnimationSet* bodyStateAnimationSet(BodyState state) const;
  void ApplyOnAnimationEndBodyState();
  BodyStateCallback OnBodyStateChanged;

  // [SECTION] Mood and idle (CompanionMood.cpp)
  bool IsHappy() const { return happiness >= 0; }
  bool FeelsAtLeast(Happiness minimum) const { return happiness >= int32_t(minimum); }
  void ShiftHappiness(int32_t amount);
  bool IsTired() const { return Tired; }
  Animation GetAnimationFromMood(Animation baseAnim) const;
  Animation GetLastReturnableIdleAnimation();
  // One of `sets` variants laid out every second member from baseAnim + side (0 right, 1 left).
  Animation GetAnimationFromSet(Animation baseAnim, int side, int sets);
  int32_t happiness = int32_t(Happiness::VERY_HAPPY);
  bool    Tired     = false;

  // [SECTION] Body set-up, ground probe and push (CompanionPuppet.cpp)
  void InitPuppet();
  void RecalculateGroundHeight();
  void StandOnGround(std::optional<float> groundHeight);
  // Her physical body once set up; none without one or when its set-up failed.
  Marionel* marionel();
  engine::Rigidbody* spine1RigidBody();
  engine::Rigidbody* headRigidBody();
  int  worldMask                    = 0;

  // [SECTION] Stages of other parts of her. Each runs at its named place in the creation
  // order, the physics step or the event dispatch.
  // Appearance: the outfit on her body (creation, first of all).
  void InitOutfit();  // (CompanionLook.cpp) the default outfit when she has none, applied
  // Voice.
  void Speak(int32_t voiceLine, bool bindToAnimation);
  void SpeakAtRandomIntervals(int32_t voiceLine, float minWait, float maxWait);
  void StopSpeaking();
  void PlayClapSound();
  // Hands: IK set-up at creation, the hold IK (first of the modify-animation chain), the
  // hold-blend maps read at each event pump and set by events (none: cleared).
  void InitializeHandIK();
  void ApplyAnimationIK();
  void UpdateAnimationHoldBlendMaps();
  void SetupAnimationHoldBlendMap(bool rightHand, const std::vector<float>* parameters);
  // The rest of her hands (CompanionHands.cpp): the holders, the hand that should take an item,
  // the stored arm goals and the development aid that drives a copy of the right arm.
  CompanionHandState* rightCompanionHandState() const;
  CompanionHandState* leftCompanionHandState() const;
  CompanionHandState* GetPreferredHandState(Item* item) const;
  std::vector<IKAnimationTarget> ikAnimationTargets = std::vector<IKAnimationTarget>(kIKAnimationCount);
  void SetupArmIKForLateUpdate(CompanionHandState* targetHandstate, IKAnimation ikAnim);
  void DebugIK();
  // "right hand <item or none>, left hand <item or none>".
  std::string HandsSummary() const;
  // Gaze: view awareness (after the step), look-at (after the modifiers), eyes (last of a
  // simulated step), the flags records and events set, the anchor stop.
  void FixedUpdateViewAwareness();
  void FixedUpdateLookAtLogic();
  void UpdateEyes();
  void setBodyVariables(int32_t bodyFlags, float bodyFlagPercent, float bodyFlagDuration);
  void SetEyeVariables(int32_t eyeFlags, float eyeFlagDuration);
  void StopActiveAnchor();
  // Pupils back to neutral on both eyes: "_PupilShrink" 1, "_PupilRight" 0, "_PupilUp" 0.
  void ResetEyeUniforms();
  // Within 60 degrees of her head's facing and no wall between.
  bool CanSeePoint(const engine::Vector3& point);

  // [Balance and collisions] her CompanionBalance and CompanionImpacts bases; what they ask of
  // her is answered in CompanionBalanceHost.cpp.
  engine::Object*    BalanceOwner() override;
  Marionel*          BalanceBody() override;
  engine::Transform* BalanceRoot() override;
  engine::Transform* AnimationAnchor() override;
  engine::Transform* AnimatedPelvis() override;
  Animation BalanceCurrentAnimation() const override;
  BodyState BalanceBodyState() const override;
  void RequestBalanceAnimation(Animation animation) override;
  void ResetAnimationPriorities() override;
  void EnterOffBalanceBodyState() override;
  bool IsPreviewCompanion() const override;
  bool LegsLayerInTransition() const override;
  void SetAnimationSpeed(float speed) override;
  void StopAnchorsForRagdoll() override;
  void SpeakBalanceLineAtRandomIntervals(VoiceLine line, float interval, float randomness) override;
  engine::Vector3 BalanceSoundPosition() override;
  bool BehaviourTablesReady() const override;
  void TeleportForOutOfBounds(const engine::Vector3& position, const engine::Quaternion& rotation) override;
  void SpeakImpactLine(VoiceLine line) override;
  bool IsSpeakingLine(VoiceLine line) const override;
  void OnCharacterCollisionEnter(CharacterCollisionCallback* ccc, const engine::Collision& collision) override;
  void OnCharacterTriggerEnter(CharacterTriggerCallback* ctc, engine::Collider* collider) override;
  void OnCharacterTriggerExit(CharacterTriggerCallback* ctc, engine::Collider* collider) override;
  // Her collisions reach her passive reactions.
  void ProximityTriggerEnter(Item* item) override;
  void ProximityTriggerExit(Item* item) override;
  bool TouchHeadpat(Item& source) override;
  bool TouchFacePoke(Item& source) override;
  bool TouchFootPoke(Item& source) override;
  bool TouchTummyPoke(Item& source) override;

  // "[Companion] summary " + session name + ": body, animation, level of detail, mood, steps".
  std::string Summary() const;

  // [Readings]
  int   lodLevel()            const { return m_lodLevel; }
  float animationDelta()      const { return m_animationDelta; }
  float lastPhysicsStepMult() const { return m_lastPhysicsStepMult; }
  float dirt()                const { return m_dirt; }
  int   companionID()         const { return m_companionID; }
  engine::Transform* anchor() const;
  engine::Transform* spine1() const { return m_spine1.Get(); }
  engine::Transform* spine2() const { return m_spine2.Get(); }
  engine::Transform* spine3() const { return m_spine3.Get(); }
  engine::Transform* headBone() const;
  engine::Animator*  animator() const;
  SpeechBubbleDisplay* speechBubbleDisplay() const;
  // Her voices, by voice type (none where an asset failed to load).
  const std::vector<std::shared_ptr<const Voice>>& voices() const { return m_loadedVoices; }
  Job* job(int slot) const;
  LocomotionBehaviors* locomotion() const;
  ActiveBehaviors*     active() const;
  PassiveBehaviors*    passive() const;
  Autonomy*            autonomy() const { return m_autonomy.get(); }
  CharacterSelectionTarget* characterSelectionTarget() const { return m_characterSelectionTarget.Get(); }
  FirstServeItemCallStack& onBegItemCallstack() { return m_onBegItemCallstack; }

  // [Shared with the stages] voice binding.
  bool    bindVoiceToCurrentAnim         = false;

  // [SECTION] Gaze (CompanionGazeStage.cpp): look-at and eyes, view awareness, anchors and face yaw.
  CompanionGaze    gaze;
  ViewAwareness    view;
  CompanionAnchors anchors;
  engine::Ref<engine::Transform> m_pupil_r, m_pupil_l;  // the pupil bones (look axis: their up)
  engine::Ref<engine::Transform> eyeball_r, eyeball_l;  // the animated eyeball bones
  float m_headRestPitch = -25;  // degrees about the head bone's local x at rest
  // Binds view awareness and anchors to her at creation, then look-at and eyes.
  void BindGaze();
  // Binds look-at and eyes to her rig and face again (a new head model calls it too).
  void RebindLookAtLogic();
  // Items meeting her view trigger (dispatched by her trigger hooks).
  void ViewTriggerEnter(Item* item) override;
  void ViewTriggerExit(Item* item) override;
  // "looking at <item or none>, blinks <n>" for her summary.
  std::string GazeSummary() const;

  bool  previewMode     = false;  // model-customiser preview: level 0, the root stays
  float animationSpeed  = 1;      // factor on a step's animation time
  int   lowLODstep      = 0;
  engine::Vector3 lastFloorPos;

  // Listeners.
  OnAnimationChangeCallback onAnimationChange;
  engine::OnGenericCallback onFixedUpdate, onUpdate, onLateUpdate, onLateUpdatePostIK;

  // Process-wide: the next companion id.
  inline static int32_t companionIDCounter = 0;
  static void ResetClassState();

  // [SECTION] Look, voice and save (CompanionLook.cpp, CompanionSave.cpp)
  // [Content]
  engine::Ref<engine::AudioSource>                  voiceSource;         // on her head
  std::string                                       m_clapping;          // sound set of her claps
  std::string                                       m_flexaItemSettings;  // item settings of hair strands
  std::vector<engine::Ref<engine::CapsuleCollider>> legCC;   // given to cloth clothing
  std::vector<engine::ClothSphereColliderPair>      handSC;  // given to cloth clothing
  engine::Ref<engine::MeshRenderer>                 nametagMR;
  // The stored outfit, saved as "outfit"; writing it applies nothing (SetOutfit does).
  std::shared_ptr<Outfit> m_outfit;
  // The card her head model comes from: the one she was last asked to load (kept when it failed
  // to load, so that her save still names it), or that of the head model built onto her.
  std::string sourceCardFilename;

  const std::vector<QuomProperty>& savedProperties() const override;
  void SetHeadModel(std::shared_ptr<QuomModel> newHeadModel, const ModelBuildSettings& mbs);
  void SetOutfit(std::shared_ptr<Outfit> outfit);
  // Paints her finger or toe nails in the colour (SetOutfit paints the outfit's own again).
  void ApplyFingerNailColor(const engine::Color& color);
  void ApplyToeNailColor(const engine::Color& color);
  void Hotswap(const QuomModel& targetModel);
  void ApplyToonAmbience(const engine::Vector3& cameraPosition, const engine::Color& toonAmbience);
  void SetNameTagTexture(std::shared_ptr<engine::Texture2D> texture, float yOffset);
  // The customiser's off-screen preview: no facing countdown, no ragdoll mapping, the root
  // out of its parent, her model on the offscreen layer (off: layer 0).
  void SetPreviewMode(bool enable);
  void SetModelLayer(int layer);
  // The voice of her head model's voice index.
  void RebuildVoice();
  bool IsSpeaking(int32_t voiceLine) const;
  bool IsSpeakingAtAll() const;
  QuomModel*                   headModel() const;
  engine::SkinnedMeshRenderer* headSMR() const;
  std::vector<engine::SkinnedMeshRenderer*> bodySMRs() const;
  CompanionAppearance& look();
  OutfitInstance&      outfitInstance();
  CompanionVoice&      voice();
  // Her cloth and hair simulated at level 0 only; the clothing's share of a float parameter.
  void ApplyLookLevelOfDetail(int level);
  void SetLookFloatParameter(int propertyId, float value);
  // "head <card>, outfit <n> pieces, hair chains <n>, voice lines <n>".
  std::string LookSummary() const;
  // Appends her record to the file's companions.
  void Save(GameDirector::QuomFile& file) override;
  // Routine (on the director): her head model from the card, then onFinish (also when the
  // card fails); none for a missing companion.
  static engine::Routine LoadCompanionFromSerializedCompanion(std::string cardFilename, engine::Ref<Companion> targetCompanion,
                                                              std::function<void()> onFinish);
  // Routine (on the director): the record onto her, then she joins the characters and onFinish runs.
  engine::Routine InitializeCompanion(std::shared_ptr<const GameDirector::QuomFile::SerializedCompanion> record,
                                      std::function<void()> onFinish);

  Companion();
  ~Companion() override;

private:
  friend class CompanionStepProbe;  // tests
  void InitAnimationVariables();
  void InitTaskManager();
  void InitializeBodyStateFunctions();
  void OnAnimationChange(Animation oldAnim, Animation newAnim);
  void StartAnimation(const AnimationInfo& entry);
  void ApplyAnimationSyncOptions();
  void SetSessionObjectName();
  Marionel* readyBody() const;  // the body once set up, without setting it up
  void OnCrawlBodyStateChanged(BodyState oldState, BodyState newState);
  void SetBodyState(BodyState state);  // with the listeners
  bool EventParametersFit(const FloatAnimationEvent& event) const;

  // Level of detail.
  int   m_lodLevel            = 0;
  int   m_companionID         = 0;
  float m_animationDelta      = 0;
  float m_lastPhysicsStepMult = 1;
  int64_t m_stepsSimulated    = 0;
  int64_t m_stepsSkipped      = 0;
  bool  m_created             = false;

  // Animation state.
  Animation m_lastAnim    = Animation::NONE;
  Animation m_currentAnim = Animation::NONE;
  Animation m_targetAnim  = Animation::NONE;
  int32_t   lastLegsAnimID = -1, lastTorsoAnimID = -1, lastFaceAnimID = -1;
  float     torsoStartNormTime      = 0;
  double    lastTorsoChangeTime     = 0;  // game time
  engine::Vector3 lastPos;
  std::array<engine::Vector3, 4> speedHistory{};
  double    lastSidewaysFlipTime = 0;  // game time
  Tools::EaseBlend sidewaysReverseEase;
  FloatAnimationEvent::Context animationEventContext;

  // Body states.
  BodyState m_bodyState               = BodyState::STAND;
  BodyState m_onAnimationEndBodyState = BodyState::NONE;
  std::vector<BodyStateAnimationSet> m_bodyStateAnimationSets;

  // Body.
  bool m_puppetSetUp = false;

  // Jobs. The offered-item stack outlives the behaviours that push their handlers on it.
  FirstServeItemCallStack              m_onBegItemCallstack;
  std::array<std::unique_ptr<Job>, 3> m_jobs;
  std::unique_ptr<Autonomy>            m_autonomy;
  std::unique_ptr<ArmIK>                   m_debugIK;
  void RelayAnimationChangeToHands(Animation oldAnim, Animation newAnim);

  std::vector<std::shared_ptr<const Voice>> m_loadedVoices;

  // Look and voice.
  CompanionRig               LookRig();
  void                       InitLook();
  void                       PrepareLookParts();
  std::unique_ptr<CompanionAppearance> m_look;
  std::unique_ptr<CompanionVoice>      m_voice;
};

}  // namespace quom
