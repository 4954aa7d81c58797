/*
 * Fades an arm goal in while a hand plays one target animation and out when it leaves it.
 * Animation changes start the ease either way, and a per-update callback on the character then
 * applies its value until it is back at zero. Leaving the target also ends the listening, so
 * Restore must be called before the controller can react again.
 */
#include "companion/hands/BlendController.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace quom {

BlendController::BlendController(CompanionHandState* hand, Animation targetAnim, OnIKControl callback, float duration)
    : targetHandState(hand), m_character(hand ? hand->owner() : nullptr) {
  if (hand) {
    armIK           = hand->holdArmIK();
    targetAnimation = targetAnim;
    controlCallback = std::move(callback);
    Restore();
    // Replays the latest change, so a controller made while the target animation is already
    // current registers at once.
    ListenForAnimation(hand->lastAnimation, hand->currentAnimation);
  }
  // Stored last: a registration above fades in over the shortest time.
  easeDuration = duration;
}

BlendController::~BlendController() {
  // The hand state and the character were given pointers into this object, so they are withdrawn
  // before it goes.
  if (CompanionHandState* hand = targetHandState.Get()) {
    hand->onAnimationChange.Remove(this, &BlendController::ListenForAnimation);
    hand->RequestUnsetHoldBlendMax(&holdBlendMax);
  }
  if (Character* c = character()) c->RemoveModifyAnimationCallback(this, &BlendController::OnModifyAnimation);
}

void BlendController::Restore() {
  CompanionHandState* hand = targetHandState.Get();
  if (listening || !hand) return;
  listening = true;
  hand->onAnimationChange.Add(this, &BlendController::ListenForAnimation);
}

void BlendController::ListenForAnimation(Animation oldAnim, Animation newAnim) {
  if (newAnim == targetAnimation) Register();
  else if (oldAnim == targetAnimation) Unregister();
}

void BlendController::Register() {
  if (registered) return;
  registered = true;
  if (Character* c = character()) c->AddModifyAnimationCallback(this, &BlendController::OnModifyAnimation);
  if (boundaryEase.getTarget() != 1) boundaryEase.StartBlend(1, easeDuration);
}

void BlendController::Unregister() {
  if (!registered) return;
  registered = false;
  if (boundaryEase.getTarget() == 0) return;
  // The character's callback stays on to play the fade-out; OnModifyAnimation removes it once the
  // ease reaches zero.
  boundaryEase.StartBlend(0, easeDuration);
  if (CompanionHandState* hand = targetHandState.Get())
    hand->onAnimationChange.Remove(this, &BlendController::ListenForAnimation);
  listening = false;
}

void BlendController::OnModifyAnimation() {
  boundaryEase.Update(engine::Time::fixedDeltaTime());
  const float         b    = boundaryEase.value();
  CompanionHandState* hand = targetHandState.Get();
  if (b <= 0) {
    if (Character* c = character()) c->RemoveModifyAnimationCallback(this, &BlendController::OnModifyAnimation);
    if (hand) hand->RequestUnsetHoldBlendMax(&holdBlendMax);
    return;
  }
  // The sign picks the effect. A negative value limits the hold blend instead of posing the arm:
  // -0.8 with the ease at 0.5 gives a maximum of 1 - 0.5 = 0.5. Otherwise it is the IK weight,
  // held under the ease, and zero poses nothing.
  const float v = controlCallback ? controlCallback(*this) : 0.0f;
  if (v < 0) {
    holdBlendMax.value = 1 - std::min(b, -v);
    if (hand) hand->RequestSetHoldBlendMax(&holdBlendMax);
  } else {
    armIK.Apply(retargetingInfo, std::min(b, v));
  }
}

}  // namespace quom
