#pragma once
// Her reaction to an empty hand of the player's coming down on her head. The hand is glued to
// her head sphere and follows its sideways motion, her upper spine, neck and head bend toward
// it, and two meters judge the motion: a gentle steady pat ("proper") can win an angry
// companion over, fast rubbing makes her angry and brushes the hand away, and lifting the hand
// ends the headpat with an ending chosen by posture and mood.
//
// Sound where the simple reading goes wrong: the rough outcome comes once per headpat (the fade
// after a brush-away does not punish again), the face-yaw count taken while she sits on the
// floor is given back whatever posture the headpat ends in, the player's hand never keeps the
// headpat as its idle, and the two animation callbacks leave the player's and her chains when
// she is disabled or destroyed mid-headpat.

#include <limits>
#include <memory>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "companion/hands/ArmIK.h"
#include "core/foundations/Tools.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class Character;
class HandState;
class Item;

class HeadpatBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HeadpatBehavior(Companion& self);
  ~HeadpatBehavior() override;

  bool                   wantsMoreHeadpats = false;  // toggled by each happy hand-lifted ending
  TwoBoneIK              spineIK;                    // spine3 (upper) and its child "neck"
  ArmIK::RetargetingInfo spineInfo;                  // world space
  Tools::EaseBlend       headpatBlend;               // 0..1 weight of the whole headpat
  float headpatRoughnessTolerance    = 0;  // seconds of rough steps still tolerated
  float headpatProper                = 0;  // 0..1.1
  float headpatProperCooldownMult    = 0;  // 0..1
  float headpatRoughness             = 0;  // 0..1
  float headpatRoughnessCooldownMult = 0;  // 0..1
  float headpatProperTotal           = 0;  // seconds with the proper meter full
  engine::Ref<HandState> headpatSourceHoldState;     // none while no headpat runs
  engine::Vector3        headpatSourceForce;         // m/s, horizontal, weighted by the blend
  double lastHeadpatIdleSadTime = -std::numeric_limits<double>::infinity();  // game time
  bool   refuseGoingHappy       = false;  // the next proper success of an angry her is refused
  bool   floorSitDisableYaw     = false;  // this reaction holds one face-yaw disable count
  engine::Vector3 headpatSpine3EulerOffset{-90, 180, 0};  // degrees
  engine::Vector3 headpatNeckEulerOffset{120, 0, 0};      // degrees

  // For her summary.
  int headpats = 0, properHeadpats = 0, roughHeadpats = 0;

  // A touch of her head by an item not hers; false leaves the touch to the face poke.
  bool AttemptBeginHeadpat(Item* sourceColliderItem);
  bool AllowedToBeginHeadpat(Item* sourceColliderItem);
  void InitializeHeadpat(Animation headpatStartAnimation, HandState* newHeadpatSourceHoldState);
  // NONE: back to her last returnable idle. Nothing without a source hand.
  void StopHeadpat(Animation forceHeadpatEndAnim);
  void EndHeadpatAsRough();
  void SucceedInProperHeadpat();
  // The action of her HEADPAT_PROPER_SOUND event.
  void PlayProperHeadpatSound();
  bool       IsHeadpatActive() const { return headpatBlend.getTarget() == 1; }
  HandState* GetLastHeadpatSourceHoldState() const { return headpatSourceHoldState.Get(); }
  // The ending when the hand leaves her head, by posture and mood (toggles wantsMoreHeadpats).
  Animation GetRegularHeadpatEndAnim();

  // The two modify-animation callbacks of a running headpat: the player's and hers.
  void AnimateHeadpatSourceHand();
  void AnimateReceiveHeadpat();
  // Rebuilds spineIK on her rig.
  void SecondaryHeadpatOnPostRigHierarchyChange();

  void OnFixedUpdate() override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

private:
  void RespondToHeadpatForces();
  void IncreaseHeadpatRough(float headpatForceMag);
  void IncreaseHeadpatProper();
  void DecreaseHeadpatProper();
  // Both callbacks off their chains, the face-yaw count back, the hand's idle back.
  void ReleaseSource();
  bool SheIsAround() const;

  engine::Ref<Character> m_sourceOwner;  // whose chain holds AnimateHeadpatSourceHand
  bool                   m_noSphereLogged = false;
  std::shared_ptr<HeadpatBehavior*> m_alive;  // read by her rig-change listener
};

}  // namespace quom
