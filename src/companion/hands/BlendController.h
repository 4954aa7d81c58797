#pragma once
// Binds an arm-IK goal, or a cap on the hold IK, to one animation of one companion hand: it
// fades in when the animation starts, runs its control callback every simulated step while
// present, and fades out when the animation ends. After that it stays deaf to her animations
// until Restore(). Behaviours use it to reach for, give or drop things exactly while an
// animation plays.

#include <functional>

#include "companion/hands/ArmIK.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Tools.h"
#include "engine/core/Object.h"

namespace quom {

class BlendController {
public:
  using Animation = CompanionAnimations::Animation;
  // A weight of 0 or more is this step's arm-IK weight (the callback writes the goal into
  // retargetingInfo); a negative value means no IK and a cap of strength -value on the hold IK.
  using OnIKControl = std::function<float(BlendController&)>;

  float                            easeDuration = 0;  // seconds of the fades at the animation's ends
  engine::Ref<CompanionHandState>  targetHandState;
  ArmIK                            armIK;  // a copy of the hand's hold arm IK
  ArmIK::RetargetingInfo           retargetingInfo;
  Animation                        targetAnimation = Animation::NONE;
  Tools::EaseBlend                 boundaryEase;
  OnIKControl                      controlCallback;
  CompanionHandState::HoldBlendMax holdBlendMax;
  bool                             registered = false;  // on her modify-animation chain
  bool                             listening  = false;  // hears her animation changes

  // Made while its animation already plays, it registers at once with the shortest fade-in.
  BlendController(CompanionHandState* targetHandState, Animation targetAnim, OnIKControl controlCallback,
                  float easeDuration);
  ~BlendController();
  BlendController(const BlendController&)            = delete;
  BlendController& operator=(const BlendController&) = delete;

  // Listens to her animation changes again after an unregistration.
  void Restore();
  void ListenForAnimation(Animation oldAnim, Animation newAnim);
  void Register();
  void Unregister();
  // One simulated step on her modify-animation chain.
  void OnModifyAnimation();

private:
  Character* character() const { return m_character.Get(); }

  engine::Ref<Character> m_character;  // whose chain it joins; kept apart so a lost hand still leaves it
};

}  // namespace quom
