#pragma once
// Her gaze: her upper spine and head turn toward a look-at target, which changes along an eased
// path whose speed depends on the turn; her pupils (offsets on the two pupil materials) follow it
// with small saccades inside the head model's pupil circle and what the lids leave open; her lids
// follow the pupils' height and she blinks.
//
// [SECTION] LookAtBone       one driven bone with its follow weight
// [SECTION] CompanionGaze    look-at target, head and spine (CompanionLookAt.cpp), eyes (CompanionEyes.cpp)
//
// The companion owns one CompanionGaze, binds it when her head model is built and calls
// FixedUpdateLookAtLogic after her modify-animation chain and UpdateEyes last in a simulated step.
// Pieces that are not bound (no head model yet, a card that failed) are skipped, never touched.

#include <memory>
#include <string>

#include "core/foundations/Tools.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Material;
class SkinnedMeshRenderer;
}

namespace quom {

class Item;

// [SECTION] LookAtBone
class LookAtBone {
public:
  LookAtBone() = default;  // unbound: every driver does nothing
  // Logs "[LOOKATBONE] LookAt Bone is null!" for none; the object is still made.
  explicit LookAtBone(engine::Transform* bone);

  engine::Transform* bone() const { return m_bone.Get(); }
  void               setBone(engine::Transform* bone) { m_bone = bone; }

  engine::Quaternion lastQuaternion{0, 0, 0, 0};  // head: the smoothed look; all zero until the first step
  engine::Quaternion cachedQuaternion;            // the animated world rotation of this evaluation
  Tools::EaseBlend   easeBlend;                   // follow weight 0..1
  float              lastAngle = 0;               // spine: smoothed yaw offset, degrees

  // dt is the physics step time. restPitch: the head bone's rest turn about its local x, degrees.
  void lookAtHead(const engine::Vector3& targetPos, float dt, float restPitch);
  void lookAtSpine2(const engine::Vector3& targetPos, float maxAngle, float dt);
  // headUp is minus the head's up, so the pupil's up (its look axis) keeps the head's up as up.
  void LookAtEyeball(const engine::Vector3& targetPos, const engine::Vector3& headUp, float dt);

private:
  // Advances the weight; the bone to drive, or none when unbound or at weight 0.
  engine::Transform* Advance(float dt, float& outWeight);
  engine::Ref<engine::Transform> m_bone;
};

// [SECTION] CompanionGaze
class CompanionGaze {
public:
  // What binding reads of her rig and head model.
  struct Binding {
    engine::Transform*           root     = nullptr;  // her forward when she looks at nothing
    engine::Transform*           head     = nullptr;  // the head bone (its parent pitches as the neck)
    engine::Transform*           spine2   = nullptr;
    engine::Transform*           pupilR   = nullptr;  // look axis: the pupil bone's up
    engine::Transform*           pupilL   = nullptr;
    engine::Transform*           eyeballR = nullptr;  // the animated eyeball bones
    engine::Transform*           eyeballL = nullptr;
    engine::SkinnedMeshRenderer* headMesh = nullptr;  // the eye shapes and the "pupil_r"/"pupil_l" materials
    float                        pupilSpanRadius = 0;  // the head model's pupil circle
    engine::Vector2              pupilOffset;
    float                        headRestPitch = -25;  // degrees about the head bone's local x
    // False before she has a head model: the lids and blinks use headMesh's shapes, the pupils
    // stay unbound (quietly) until the head model's materials exist.
    bool                         pupils = true;
  };

  struct Eye {
    LookAtBone                        lookAt;         // on the pupil bone
    engine::Ref<engine::Transform>    animationBone;  // the eyeball bone
    std::shared_ptr<engine::Material> material;       // the pupil material
    engine::Quaternion                pupilRest;      // the pupil bone's local rotation on its eyeball
    bool                              valid = false;
  };

  CompanionGaze() = default;
  CompanionGaze(const CompanionGaze&)            = delete;
  CompanionGaze& operator=(const CompanionGaze&) = delete;

  // [Look-at] (CompanionLookAt.cpp)
  // Rebuilds the look-at bones (weights back to 0 until the next setBodyVariables) and the eyes.
  void RebindLookAtLogic(const Binding& binding);
  // None = straight ahead. speedMult scales the transition's speed.
  void SetLookAtTarget(engine::Transform* newLookAtTransform, float speedMult);
  // flags: BodyLogicFlags bits; percent 0..1; transitionTime seconds (the spine takes 1.4 times it).
  void setBodyVariables(int flags, float percent, float transitionTime);
  // The per-step evaluation: spine first, then head.
  void FixedUpdateLookAtLogic();
  // The transition-eased target point; each call advances the transition by a step.
  engine::Vector3 CalculateRealTargetLookAtPos(const engine::Vector3& targetLookAtPos);
  engine::Transform* currentLookAtTransform() const { return m_currentLookAtTransform.Get(); }
  Item*              GetCurrentLookAtItem() const { return currentLookAtItem.Get(); }

  LookAtBone                     headLookAt;
  LookAtBone                     spine2LookAt;
  float                          bodyFlagPercent   = 1;
  float                          bodyFlagSpeedMult = 1;  // stored only
  engine::Ref<engine::Transform> lastLookAtTransform;
  engine::Ref<Item>              currentLookAtItem;
  engine::Vector3                lookAtTargetPos;
  float                          changeLookAtTargetBlend = 1;  // 1 = settled
  float                          oldLookAtTargetRadius   = 1;  // metres
  engine::Vector3                oldLookAtTargetDiffNorm{0, 0, 1};
  float                          changeLookAtSpeed = 1;        // per second
  engine::Vector3                lookAtHeadOffset{0, -0.05f, 0};

  // [Eyes] (CompanionEyes.cpp)
  // flags: EyeLogicFlags bits; transitionTime seconds. animationNames names the animation pair
  // in the log line of an invalid combination.
  void SetEyeVariables(int flags, float transitionTime, const std::string& animationNames = "");
  void UpdateEyes();
  // Re-validates both eyes; false when one is invalid (logged).
  bool ValidateEyes();
  // Both pupil materials: "_PupilShrink" 1, "_PupilRight" 0, "_PupilUp" 0.
  void ResetEyeUniforms();
  // Writes the pupil values for two directions in the head's frame.
  void SetEyeRotations(const engine::Vector3& rightEyeDir, const engine::Vector3& leftEyeDir);
  // If the blink is below 0.1, a chance of 0.15 that she blinks now.
  void RandomChanceBlink();
  float SafeGetBlendShapeWeight(int id) const;
  void  SafeSetBlendShapeWeight(int id, float amount);
  // The pupil point kept inside the head model's pupil circle; side +1 right, -1 left.
  engine::Vector2 GetPupilShaderLookAt(float normYaw, float normalizedPitch, float side) const;
  // The pupil height limited by the squint and by what the lids leave open.
  float GetClampedPupilPitch(float normalizedPitch, float madEyelid) const;

  Eye&       rightEye() { return m_rightEye; }
  Eye&       leftEye() { return m_leftEye; }
  engine::SkinnedMeshRenderer* headMesh() const { return m_headMesh.Get(); }

  float           eyeFlagSpeedMult      = 1;  // stored only
  float           lastLeftPupilNormYaw  = 0;
  float           lastRightPupilNormYaw = 0;
  int             pupilShrinkBS = -1, upperEyelidRightBS = -1, upperEyelidLeftBS = -1, lowerEyelidRightBS = -1,
                  lowerEyelidLeftBS = -1, madEyelidRightBS = -1, madEyelidLeftBS = -1;
  float           eyelidFollowTargetBlend = 0;
  float           eyelidFollowRealBlend   = 0;
  float           currAvgPupilDown        = 0;
  float           randomEyeTimer = 0, randomEyeTimerWait = 0;  // seconds
  engine::Vector2 targetRandomEyeoffset, randomEyeOffset;
  float           randomEyeOffsetMult = 1;
  float           blink               = 0;  // 1 = shut, decays
  int             eyeFlags            = 0;
  float           upperEyelidRate     = 1;  // 0.7 without lower-lid shapes
  float           pupilSpanRadius     = 0;
  engine::Vector2 pupilOffset;
  int             blinkCount = 0;  // blinks begun, for her summary

private:
  void BindEyes(const Binding& binding);
  bool ValidateEye(Eye& eye, float side);
  void UpdateRandomEyeMovements(float dt);
  void UpdatePupilTargetLookAt();
  void UpdateFollowEyelids(float dt);
  void UpdateBlinkEyes(float dt);
  engine::Vector3 HeadForwardPoint() const;

  engine::Ref<engine::Transform>           m_currentLookAtTransform;
  engine::Ref<engine::Transform>           m_root;
  engine::Ref<engine::Transform>           m_head;
  engine::Ref<engine::SkinnedMeshRenderer> m_headMesh;
  float                                    m_headRestPitch = -25;
  Eye                                      m_rightEye, m_leftEye;
};

}  // namespace quom
