#pragma once
// What she does when she is doing nothing in particular, and the behaviour every other one
// returns to. Each frame while it is current she turns toward whatever she looks at, and
// whenever she plays an idle she plays with what she holds (wears a hat, eats a donut, waves a
// water reed, looks at a photo, or throws a hat, a duck or an egg at the player when she is
// unhappy), walks over to items held out to her or that she finds highly desirable, greets the
// player in the morning and varies her idle pose. It waves back at the player's wave. Its refuse,
// disinterest and impress reactions are common to other behaviours, and several of its
// operations are the actions of her animations' events. Its timers live as long as she does:
// leaving idle and coming back restarts none of them.
//
// A bite eats only food in her own hand, and a throw completes the duck objective and sends the
// item flying only when her hand really let it go.

#include <string>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/animation/CompanionAnimations.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
}

namespace quom {

class CompanionHandState;
class OccupyState;
class ShoulderState;

class IdleBehavior : public ActiveBehaviors::ActiveTask {
public:
  static constexpr float kInterestInterval   = 0.4f;  // seconds between two looks for interests
  static constexpr float kGreetingDistance   = 3;     // metres from her head to the player
  static constexpr float kThrowBearing       = 20;    // degrees: she throws once the player is this near her facing
  static constexpr float kThrowSpeed         = 4.5f;  // m/s
  static constexpr float kYummyInterval      = 20;    // seconds between two yummy reactions
  static constexpr float kWaterReedInterval  = 60;    // seconds
  static constexpr float kPhotoInterval      = 15;    // seconds

  explicit IdleBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::IDLE) {}

  double    nextIdleVariationTime      = 3;  // game time
  float     idleRootFacingTargetTimer  = 0;  // seconds
  float     checkForInterestsTimer     = 0;  // seconds
  float     ignoreDesirableItemsTimer  = 0;  // seconds
  int       idleVersion                = 0;  // 0..2
  bool      enableFaceTargetTimer      = true;
  bool      hasSaidGoodMorning         = true;
  double    lastYummyReactTime         = 0;  // game time
  double    eatTimer                   = 0;  // game time
  float     eatWaitTime                = 0.5f;
  double    polaroidFrameInspectTimer  = 0;  // game time
  double    waterReedInteractiontimer  = 0;  // game time
  Animation polaroidFrameReactAnim     = Animation::NONE;
  engine::Ref<engine::GameObject> targetEdible;

  // [Hooks]
  void OnUpdate() override;
  bool OnGesture(Item* source, Gesture gesture) override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;

  // [Animation-event actions]
  void AttachHandHat(CompanionHandState* handState);
  void EatTargetEdible();
  void ThrowHandObject(CompanionHandState* handState);
  // Her bag on a shoulder (true: right) opens, or takes the other hand's item.
  void OpenBag(bool rightSide);
  void PutItemInBag(bool rightSide);
  // A bag in her right hand asks to be worn on the left shoulder, else one in her left on the
  // right; the bag records it (it is never carried out).
  void AttachBagOnShoulder();
  // The hand across from the shoulder takes the bag off it.
  void RemoveBagOnShoulder();
  // The bag on her shoulder takes what her other hand holds (one that holds it on the bag's
  // side hands it across first).
  void UpdateShoulderBagInteraction(ShoulderState* shoulderState);

  // [Common reactions]
  void PlayAvailableRefuseAnimation();
  void PlayAvailableDisinterestedAnimation();
  bool AttemptImpress();

  Animation GetAvailableWaveAnimation();
  Animation GetAvailableIdleAnimation();
  void      CheckForVisibleNewInterests();
  void      IgnoreDesirableItems(float duration) { ignoreDesirableItemsTimer = duration; }
  void      ResetPolaroidFrameInspectTimer() { polaroidFrameInspectTimer = -15; }
  void      UpdateIdleHoldItemInteraction(CompanionHandState* handState);
  void      AttemptToThrowHandObject(CompanionHandState* handState);

  class TransitionToPolaroidFrameReact : public CompanionAnimations::TransitionHandle {
  public:
    TransitionToPolaroidFrameReact() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };

private:
  void UpdateIdleRootFacingTargetTimer();
  void UpdateIdleVariations();
  void CheckToSayGoodMorning();
  void UpdateEdibleItemInteraction(CompanionHandState* handState);
  void UpdateIdleHatInteraction(CompanionHandState* handState);
  void UpdateIdleWaterReedInteraction(CompanionHandState* handState);
  void UpdateIdlePolaroidFrameInteraction(CompanionHandState* handState);
};

}  // namespace quom
